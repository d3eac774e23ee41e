#include "core/client-protocol/session_driver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "core/client-protocol/retry_schedule.h"
#include "core/runtime/clock.h"

namespace tavrin::client_protocol::session {

namespace {

using runtime::Async;
using runtime::Clock;

// Seconds as a clock duration: NaN and negative values give 0, huge values
// saturate.
Clock::duration seconds(double value) {
  if (!(value > 0)) return Clock::duration::zero();
  const double nanos = value * 1e9;
  if (nanos >= static_cast<double>(Clock::duration::max().count())) return Clock::duration::max();
  return Clock::duration(static_cast<Clock::duration::rep>(nanos));
}

double to_seconds(Clock::duration d) { return static_cast<double>(d.count()) / 1e9; }

// A ladder: a JSON array of 1 to 12 numbers, each clamped to 0.5..600, in
// non-decreasing order.
std::optional<std::vector<double>> read_ladder(const json::JsonValue* value) {
  if (value == nullptr) return std::nullopt;
  const auto* items = value->as_array();
  if (items == nullptr || items->empty() || items->size() > 12) return std::nullopt;
  std::vector<double> out;
  for (const auto& item : *items) {
    const auto number = item.as_number();
    if (!number || !std::isfinite(*number)) return std::nullopt;
    const double clamped = std::clamp(*number, 0.5, 600.0);
    if (!out.empty() && clamped < out.back()) return std::nullopt;
    out.push_back(clamped);
  }
  return out;
}

std::optional<double> read_clamped(const json::JsonValue* value, double low, double high) {
  if (value == nullptr) return std::nullopt;
  const auto number = value->as_number();
  if (!number || std::isnan(*number)) return std::nullopt;
  return std::clamp(*number, low, high);
}

struct RoomCommand {
  bool connect = false;
  bool reconnect = false;
  std::uint64_t epoch = 0;
};
struct ConnectDone {
  std::uint64_t epoch = 0;
  bool connected = false;
};
struct ConnectDeadline {
  std::uint64_t epoch = 0;
};
using RunnerEvent = std::variant<RoomCommand, ConnectDone, ConnectDeadline>;

Async<void> run_connect(std::shared_ptr<SessionHost> host, runtime::UnboundedSender<RunnerEvent> events,
                        std::uint64_t epoch, bool reconnect) {
  const bool connected = co_await host->connect_room(reconnect);
  events.send(ConnectDone{epoch, connected});
}

Async<void> run_deadline(runtime::UnboundedSender<RunnerEvent> events, std::uint64_t epoch,
                         Clock::time_point deadline) {
  co_await runtime::sleep_until(deadline);
  events.send(ConnectDeadline{epoch});
}

// The room runner: one connect or leave at a time; a new command abandons a
// connect still under way, and a connect that outlasts the limit is left and
// reported as failed.
Async<void> room_runner(std::shared_ptr<SessionHost> host, runtime::UnboundedReceiver<RunnerEvent> events,
                        runtime::UnboundedSender<RunnerEvent> self, DriverInbox inbox) {
  struct Connecting {
    std::uint64_t epoch = 0;
    bool reconnect = false;
    runtime::AbortOnDrop connect;
    runtime::AbortOnDrop deadline;
  };
  std::optional<Connecting> current;
  for (;;) {
    auto event = co_await events.recv();
    if (!event) co_return;
    if (auto* command = std::get_if<RoomCommand>(&*event)) {
      current.reset();
      if (command->connect) {
        inbox.send(driver_input::RoomStarted{command->epoch});
        // The limit counts from the start of the connect.
        const auto deadline =
            runtime::RuntimeHandle::current().clock()->deadline_after(seconds(kRoomConnectLimitSeconds));
        current.emplace();
        current->epoch = command->epoch;
        current->reconnect = command->reconnect;
        current->connect = runtime::AbortOnDrop(runtime::spawn(run_connect(host, self, command->epoch, command->reconnect)));
        current->deadline = runtime::AbortOnDrop(runtime::spawn(run_deadline(self, command->epoch, deadline)));
      } else {
        co_await host->leave_room();
      }
    } else if (auto* done = std::get_if<ConnectDone>(&*event)) {
      if (!current || current->epoch != done->epoch) continue;
      const bool reconnect = current->reconnect;
      current.reset();
      inbox.send(driver_input::RoomFinished{done->epoch, reconnect, done->connected});
    } else if (auto* deadline = std::get_if<ConnectDeadline>(&*event)) {
      if (!current || current->epoch != deadline->epoch) continue;
      const bool reconnect = current->reconnect;
      current.reset();
      co_await host->leave_room();
      host->record_event("room_connect_timeout", {{"reconnect", reconnect ? "true" : "false"}, {"timeout_s", "30"}});
      inbox.send(driver_input::RoomFinished{deadline->epoch, reconnect, false});
    }
  }
}

// The driver's record, owned by the driver task alone.
class Driver {
 public:
  Driver(std::shared_ptr<SessionHost> host, std::shared_ptr<RandomSource> random,
         runtime::UnboundedSender<DriverInput> inbox, runtime::WatchSender<SessionStatus> status,
         runtime::RuntimeHandle runtime)
      : host_(std::move(host)),
        random_(std::move(random)),
        machine_(ClientSessionConfig::defaults().settings),
        inbox_(std::move(inbox)),
        status_(std::move(status)),
        runtime_(std::move(runtime)),
        room_(start_room_runner()) {
    phase_start_ = runtime_.clock()->now();
  }

  runtime::UnboundedSender<RunnerEvent> start_room_runner() {
    auto [room_sender, room_receiver] = runtime::unbounded_channel<RunnerEvent>();
    tasks_.spawn(runtime_, room_runner(host_, std::move(room_receiver), room_sender, DriverInbox(inbox_)));
    return std::move(room_sender);
  }

  void take(DriverInput input) {
    std::visit([this](auto& in) { on(in); }, input);
  }

 private:
  void on(driver_input::Lifecycle& in) {
    const SessionPhase phase = machine_.phase();
    if (std::holds_alternative<input::RoomText>(in.input) || std::holds_alternative<input::AgentPresence>(in.input)) {
      if (!room_live_) return;
    }
    if (std::holds_alternative<input::RoomDisconnected>(in.input) ||
        std::holds_alternative<input::RemovedFromRoom>(in.input)) {
      if (phase == SessionPhase::AwaitingAgent || phase == SessionPhase::Established) room_live_ = false;
    }
    step(in.input);
  }

  void on(driver_input::SessionAnswered& in) {
    if (in.generation != request_generation_ && !in.forced) return;
    if (auto* established = std::get_if<RequestEstablished>(&in.outcome)) {
      step(input::SettingsChanged{established->config.settings});
      input::SessionGranted granted;
      granted.from_reconnect = in.forced;
      granted.update_required = established->update_required != 0;
      granted.text_required = established->session_app != 0;
      step(granted);
    } else if (std::holds_alternative<RequestStale>(in.outcome)) {
      input::SessionGranted granted;
      granted.from_reconnect = in.forced;
      step(granted);
    } else {
      const auto& failed = std::get<RequestFailed>(in.outcome);
      step(input::SessionRefused{in.forced, failed.kind, failed.retry_after});
    }
  }

  void on(driver_input::RoomStarted& in) {
    if (in.epoch == room_epoch_) room_live_ = true;
  }

  void on(driver_input::RoomFinished& in) {
    const SessionPhase phase = machine_.phase();
    if (in.epoch == room_epoch_ && phase == SessionPhase::Connecting) {
      if (in.connected) {
        host_->flag_hook(in.reconnect);
        step(input::RoomConnected{machine_.agent_present()});
      } else {
        room_live_ = false;
        step(input::RoomConnectFailed{});
      }
      return;
    }
    if (in.connected &&
        (phase == SessionPhase::Idle || phase == SessionPhase::Suspended || phase == SessionPhase::Standby)) {
      room_live_ = false;
      room_.send(RoomCommand{false, false, room_epoch_});
    }
  }

  void on(driver_input::EstablishmentPolled& in) {
    step(input::EstablishmentAnswer{in.poll.state, in.poll.failed_retry, in.poll.poll_delay});
  }

  void on(driver_input::Reconnected& in) {
    if (in.generation != reconnect_generation_ || machine_.phase() != SessionPhase::AwaitingRemovalReason) return;
    step(input::RemovalReason{in.result});
  }

  void on(driver_input::TimerFired& in) {
    const auto found = timers_.find(in.timer);
    if (found == timers_.end() || found->second.first != in.generation) return;
    timers_.erase(found);
    step(input::TimerFired{in.timer});
  }

  void step(const SessionInput& in) {
    const double jitter = jitter_factor(*random_);
    run_step(in, jitter);
    // Outside a live room the room's text and flag are cleared at once.
    if (!room_live_) {
      if (room_text_set_) run_step(input::RoomText{std::nullopt}, jitter);
      if (machine_.agent_present()) run_step(input::AgentPresence{false}, jitter);
    }
    publish();
  }

  void run_step(const SessionInput& in, double jitter) {
    if (const auto* text = std::get_if<input::RoomText>(&in)) room_text_set_ = text->text.has_value();
    for (auto& effect : machine_.step(in, jitter)) std::visit([this](auto& e) { apply(e); }, effect);
  }

  void apply(effect::RequestSession& e) {
    const std::uint64_t generation = ++request_generation_;
    tasks_.spawn(runtime_, request_task(host_, DriverInbox(inbox_), generation, e.reconnect,
                                        e.demand != RoomDemand::none));
  }
  void apply(effect::ConnectRoom& e) {
    room_live_ = false;
    room_.send(RoomCommand{true, e.reconnect, ++room_epoch_});
  }
  void apply(effect::DisconnectRoom&) {
    ++request_generation_;
    room_live_ = false;
    room_.send(RoomCommand{false, false, ++room_epoch_});
  }
  void apply(effect::StandbyNotice&) { host_->hook(); }
  void apply(effect::RequestEstablishment&) { tasks_.spawn(runtime_, poll_task(host_, DriverInbox(inbox_))); }
  void apply(effect::RequestRemovalReason&) {
    tasks_.spawn(runtime_, reconnect_task(host_, DriverInbox(inbox_), ++reconnect_generation_));
  }
  void apply(effect::RoomReady& e) { host_->flag_hook(e.reconnected); }
  void apply(effect::ArmTimer& e) { start_timer(e.timer, e.delay); }
  void apply(effect::CancelTimer& e) {
    if (const auto found = timers_.find(e.timer); found != timers_.end()) {
      found->second.second.abort();
      timers_.erase(found);
    }
  }
  void apply(effect::CancelAllTimers&) {
    for (auto& [kind, entry] : timers_) entry.second.abort();
    timers_.clear();
  }
  void apply(effect::MarkAttemptStart&) { phase_start_ = runtime_.clock()->now(); }
  void apply(effect::RearmAttemptTimers& e) {
    const double elapsed = to_seconds(runtime_.clock()->now() - phase_start_);
    if (e.slow) start_timer(SessionTimer::Slow, std::max(e.slow_after - elapsed, 0.0));
    start_timer(SessionTimer::Fail, std::max(e.fail_after - elapsed, 0.0));
  }
  void apply(effect::AttemptMilestone& e) {
    const double waited = to_seconds(runtime_.clock()->now() - phase_start_);
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", waited);
    host_->record_event("session_establishment",
                        {{"kind", milestone_text(e.milestone)}, {"cause", cause_text(e.cause)}, {"waited_s", text}});
  }
  void apply(effect::OnboardingNotice&) { host_->request_account_pass(); }
  void apply(effect::EstablishedNotice& e) { host_->signal_waiters(e.again); }
  void apply(effect::Telemetry& e) { host_->record_event(std::move(e.event), std::move(e.fields)); }

  void start_timer(SessionTimer timer, double delay) {
    if (const auto found = timers_.find(timer); found != timers_.end()) found->second.second.abort();
    const std::uint64_t generation = ++timer_generation_;
    // The deadline is fixed when the timer is started, not when its task runs.
    const auto deadline = runtime_.clock()->deadline_after(seconds(delay));
    auto handle = tasks_.spawn(runtime_, timer_task(DriverInbox(inbox_), generation, timer, deadline));
    timers_.insert_or_assign(timer, std::make_pair(generation, std::move(handle)));
  }

  void publish() {
    const SessionLifecycleSnapshot snapshot = machine_.snapshot();
    SessionStatus next;
    next.room_reached = snapshot.ever_connected;
    next.session_reached = snapshot.ever_bootstrapped;
    next.pending = snapshot.is_reestablishing;
    next.network_reachable = snapshot.network_satisfied;
    next.phase_detail = static_cast<std::uint8_t>(snapshot.display);
    next.phase = status_phase(snapshot.phase);
    status_.send_if_modified([&next](SessionStatus& current) {
      if (current == next) return false;
      current = next;
      return true;
    });
  }

  static Async<void> request_task(std::shared_ptr<SessionHost> host, DriverInbox inbox, std::uint64_t generation,
                                  bool forced, bool voice) {
    auto outcome = co_await host->request_session(forced, voice);
    inbox.send(driver_input::SessionAnswered{std::move(outcome), generation, forced});
  }
  static Async<void> poll_task(std::shared_ptr<SessionHost> host, DriverInbox inbox) {
    const EstablishmentPoll poll = co_await host->poll_establishment();
    inbox.send(driver_input::EstablishmentPolled{poll});
  }
  static Async<void> reconnect_task(std::shared_ptr<SessionHost> host, DriverInbox inbox, std::uint64_t generation) {
    const std::uint8_t result = co_await host->reconnect_session();
    inbox.send(driver_input::Reconnected{generation, result});
  }
  static Async<void> timer_task(DriverInbox inbox, std::uint64_t generation, SessionTimer timer,
                                Clock::time_point deadline) {
    co_await runtime::sleep_until(deadline);
    inbox.send(driver_input::TimerFired{generation, timer});
  }

  std::shared_ptr<SessionHost> host_;
  std::shared_ptr<RandomSource> random_;
  SessionMachine machine_;
  runtime::UnboundedSender<DriverInput> inbox_;
  runtime::WatchSender<SessionStatus> status_;
  runtime::RuntimeHandle runtime_;
  // Every task the driver started; declared before the room channel, which
  // starting the room runner needs.
  runtime::TaskSet tasks_;
  runtime::UnboundedSender<RunnerEvent> room_;
  std::map<SessionTimer, std::pair<std::uint64_t, runtime::AbortHandle>> timers_;
  std::uint64_t timer_generation_ = 0;
  std::uint64_t request_generation_ = 0;
  std::uint64_t room_epoch_ = 0;
  std::uint64_t reconnect_generation_ = 0;
  bool room_live_ = false;
  bool room_text_set_ = false;
  Clock::time_point phase_start_{};
};

Async<void> driver_task(std::shared_ptr<SessionHost> host, std::shared_ptr<RandomSource> random,
                        runtime::UnboundedSender<DriverInput> inbox_sender,
                        runtime::UnboundedReceiver<DriverInput> inbox, runtime::WatchSender<SessionStatus> status) {
  Driver driver(std::move(host), std::move(random), std::move(inbox_sender), std::move(status),
                runtime::RuntimeHandle::current());
  for (;;) {
    auto input = co_await inbox.recv();
    if (!input) break;
    driver.take(std::move(*input));
  }
  inbox.close();
}

}  // namespace

ClientSessionConfig ClientSessionConfig::defaults() {
  ClientSessionConfig config;
  SessionSettings& s = config.settings;
  s.retry_delays = {1, 2, 4, 8, 15, 30};
  s.retry_last = 30;
  s.poll_delays = {2, 3, 5, 8};
  s.poll_last = 8;
  s.slow_after = 20;
  s.fail_after = 150;
  s.stable_after = 30;
  s.network_wait = 30;
  s.retry_after_cap = 300;
  return config;
}

ClientSessionConfig ClientSessionConfig::from_json(const json::JsonValue& value) {
  ClientSessionConfig config = defaults();
  SessionSettings& s = config.settings;
  if (!value.is_object()) return config;
  if (auto ladder = read_ladder(value.get("session_request_ladder_s"))) {
    s.retry_last = ladder->back();
    s.retry_delays = std::move(*ladder);
  }
  if (auto ladder = read_ladder(value.get("establishment_poll_ladder_s"))) {
    s.poll_last = ladder->back();
    s.poll_delays = std::move(*ladder);
  }
  if (auto v = read_clamped(value.get("establishment_slow_s"), 5, 600)) s.slow_after = *v;
  if (auto v = read_clamped(value.get("establishment_deadline_s"), 30, 1800)) s.fail_after = *v;
  s.fail_after = std::max(s.fail_after, s.slow_after + 5);
  if (auto v = read_clamped(value.get("ladder_reset_stable_s"), 5, 600)) s.stable_after = *v;
  if (auto v = read_clamped(value.get("offline_probe_s"), 5, 600)) s.network_wait = *v;
  if (auto v = read_clamped(value.get("server_delay_cap_s"), 30, 3600)) s.retry_after_cap = *v;
  return config;
}

const char* cause_text(AttemptCause cause) {
  switch (cause) {
    case AttemptCause::Start: return "launch";
    case AttemptCause::Resume: return "foreground";
    case AttemptCause::AgentLeft: return "agent_lost";
    case AttemptCause::Dropped: return "room_disconnected";
    case AttemptCause::Renewal: return "transport_dead";
    case AttemptCause::RetryNow: return "user_retry";
    case AttemptCause::ReadyRequired: return "world_ready";
    case AttemptCause::DemandChanged: return "room_demand";
  }
  return "launch";
}

StatusPhase status_phase(SessionPhase phase) {
  switch (phase) {
    case SessionPhase::Idle: return StatusPhase::idle;
    case SessionPhase::Suspended: return StatusPhase::suspended;
    case SessionPhase::Standby: return StatusPhase::standby;
    case SessionPhase::WaitingForNetwork: return StatusPhase::waiting_for_network;
    case SessionPhase::Requesting: return StatusPhase::requesting;
    case SessionPhase::Connecting: return StatusPhase::connecting;
    case SessionPhase::BackingOff: return StatusPhase::backing_off;
    case SessionPhase::AwaitingAgent: return StatusPhase::awaiting_agent;
    case SessionPhase::Established: return StatusPhase::established;
    case SessionPhase::AwaitingRemovalReason: return StatusPhase::awaiting_removal_reason;
    case SessionPhase::Superseded: return StatusPhase::superseded;
    case SessionPhase::BlockedUpdateRequired: return StatusPhase::blocked_update_required;
    case SessionPhase::BlockedOnboardingRequired: return StatusPhase::blocked_onboarding_required;
  }
  return StatusPhase::idle;
}

DriverHandle SessionDriver::start(std::shared_ptr<SessionHost> host, std::shared_ptr<RandomSource> random,
                                  const runtime::RuntimeHandle& runtime) {
  auto [sender, receiver] = runtime::unbounded_channel<DriverInput>();
  runtime::WatchSender<SessionStatus> status{SessionStatus{}};
  auto status_receiver = status.subscribe();
  runtime::TaskSet task;
  task.spawn(runtime, driver_task(std::move(host), std::move(random), sender, std::move(receiver), std::move(status)));
  return DriverHandle{DriverInbox(std::move(sender)), std::move(status_receiver), std::move(task)};
}

}  // namespace tavrin::client_protocol::session
