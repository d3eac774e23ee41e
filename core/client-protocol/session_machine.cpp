#include "core/client-protocol/session_machine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

namespace tavrin::client_protocol::session {
namespace {

template <class... F>
struct Overload : F... {
  using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool same_list(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), same_bits);
}

const char* timer_name(SessionTimer timer) {
  switch (timer) {
    case SessionTimer::Retry: return "Retry";
    case SessionTimer::Poll: return "Poll";
    case SessionTimer::Slow: return "Slow";
    case SessionTimer::Fail: return "Fail";
    case SessionTimer::Stable: return "Stable";
    case SessionTimer::RemovalWait: return "RemovalWait";
  }
  return "?";
}


std::string number_text(double value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

}  // namespace

const char* room_demand_text(RoomDemand demand) {
  switch (demand) {
    case RoomDemand::none: return "none";
    case RoomDemand::voice: return "voice";
    case RoomDemand::motion: return "motion";
    case RoomDemand::world: return "world";
  }
  return "none";
}

const char* phase_text(SessionPhase phase) {
  switch (phase) {
    case SessionPhase::Idle: return "idle";
    case SessionPhase::Suspended: return "suspended";
    case SessionPhase::Standby: return "standby";
    case SessionPhase::WaitingForNetwork: return "waiting_for_network";
    case SessionPhase::Requesting: return "requesting";
    case SessionPhase::Connecting: return "connecting";
    case SessionPhase::BackingOff: return "backing_off";
    case SessionPhase::AwaitingAgent: return "awaiting_agent";
    case SessionPhase::Established: return "established";
    case SessionPhase::AwaitingRemovalReason: return "awaiting_removal_reason";
    case SessionPhase::Superseded: return "superseded";
    case SessionPhase::BlockedUpdateRequired: return "blocked_update_required";
    case SessionPhase::BlockedOnboardingRequired: return "blocked_onboarding_required";
  }
  return "idle";
}

bool SessionSettings::same_as(const SessionSettings& o) const {
  return same_list(retry_delays, o.retry_delays) && same_bits(retry_last, o.retry_last) &&
         same_list(poll_delays, o.poll_delays) && same_bits(poll_last, o.poll_last) &&
         same_bits(slow_after, o.slow_after) && same_bits(fail_after, o.fail_after) &&
         same_bits(stable_after, o.stable_after) && same_bits(network_wait, o.network_wait) &&
         same_bits(retry_after_cap, o.retry_after_cap);
}

std::string describe(const SessionEffect& effect) {
  return std::visit(
      Overload{
          [](const effect::RequestSession& e) {
            return std::string("RequestSession(") + (e.reconnect ? "true," : "false,") + room_demand_text(e.demand) +
                   ")";
          },
          [](const effect::ConnectRoom& e) { return std::string("ConnectRoom(") + (e.reconnect ? "true)" : "false)"); },
          [](const effect::DisconnectRoom&) { return std::string("DisconnectRoom"); },
          [](const effect::StandbyNotice&) { return std::string("StandbyNotice"); },
          [](const effect::RequestEstablishment&) { return std::string("RequestEstablishment"); },
          [](const effect::RequestRemovalReason&) { return std::string("RequestRemovalReason"); },
          [](const effect::RoomReady& e) { return std::string("RoomReady(") + (e.reconnected ? "true)" : "false)"); },
          [](const effect::ArmTimer& e) {
            return "ArmTimer(" + number_text(e.delay) + "," + timer_name(e.timer) + ")";
          },
          [](const effect::CancelTimer& e) { return std::string("CancelTimer(") + timer_name(e.timer) + ")"; },
          [](const effect::CancelAllTimers&) { return std::string("CancelAllTimers"); },
          [](const effect::MarkAttemptStart&) { return std::string("MarkAttemptStart"); },
          [](const effect::RearmAttemptTimers& e) {
            return std::string("RearmAttemptTimers(") + (e.slow ? "true," : "false,") + number_text(e.slow_after) +
                   "," + number_text(e.fail_after) + ")";
          },
          [](const effect::AttemptMilestone& e) {
            return std::string("AttemptMilestone(") + milestone_text(e.milestone) + "," +
                   std::to_string(static_cast<int>(e.cause)) + ")";
          },
          [](const effect::OnboardingNotice&) { return std::string("OnboardingNotice"); },
          [](const effect::EstablishedNotice& e) {
            return std::string("EstablishedNotice(") + (e.again ? "true)" : "false)");
          },
          [](const effect::Telemetry& e) {
            std::string out = "Telemetry(" + e.event;
            for (const auto& [key, value] : e.fields) out += "," + key + "=" + value;
            return out + ")";
          },
      },
      effect);
}

SessionMachine::SessionMachine(SessionSettings settings)
    : settings_(std::move(settings)),
      retry_(settings_.retry_delays, settings_.retry_last),
      poll_(settings_.poll_delays, settings_.poll_last) {}

bool SessionMachine::ready_is_required() const { return ready_override_.value_or(ready_default_); }

namespace {

SessionPhase phase_of(const SessionState& state) {
  return std::visit(Overload{
                        [](const state::Idle&) { return SessionPhase::Idle; },
                        [](const state::Suspended&) { return SessionPhase::Suspended; },
                        [](const state::Standby&) { return SessionPhase::Standby; },
                        [](const state::WaitingForNetwork&) { return SessionPhase::WaitingForNetwork; },
                        [](const state::Requesting&) { return SessionPhase::Requesting; },
                        [](const state::Connecting&) { return SessionPhase::Connecting; },
                        [](const state::BackingOff&) { return SessionPhase::BackingOff; },
                        [](const state::AwaitingAgent&) { return SessionPhase::AwaitingAgent; },
                        [](const state::Established&) { return SessionPhase::Established; },
                        [](const state::AwaitingRemovalReason&) { return SessionPhase::AwaitingRemovalReason; },
                        [](const state::Superseded&) { return SessionPhase::Superseded; },
                        [](const state::Blocked& b) {
                          return b.reason == BlockReason::UpdateRequired ? SessionPhase::BlockedUpdateRequired
                                                                         : SessionPhase::BlockedOnboardingRequired;
                        },
                    },
                    state);
}

// The attempt of an attempt state (awaiting a removal reason counts only
// while its display is set), else null.
const Attempt* attempt_of(const SessionState& state) {
  if (const auto* s = std::get_if<state::WaitingForNetwork>(&state)) return &s->attempt;
  if (const auto* s = std::get_if<state::Requesting>(&state)) return &s->attempt;
  if (const auto* s = std::get_if<state::Connecting>(&state)) return &s->attempt;
  if (const auto* s = std::get_if<state::BackingOff>(&state)) return &s->attempt;
  if (const auto* s = std::get_if<state::AwaitingAgent>(&state)) return &s->attempt;
  if (const auto* s = std::get_if<state::AwaitingRemovalReason>(&state)) {
    return s->attempt.display ? &s->attempt : nullptr;
  }
  return nullptr;
}

Attempt* attempt_of(SessionState& state) {
  return const_cast<Attempt*>(attempt_of(static_cast<const SessionState&>(state)));
}

}  // namespace

SessionPhase SessionMachine::phase() const { return phase_of(state_); }

SessionDisplay SessionMachine::display() const {
  if (const auto* s = std::get_if<state::Suspended>(&state_)) return s->kept;
  if (const auto* s = std::get_if<state::Blocked>(&state_)) return s->kept;
  if (const Attempt* a = attempt_of(state_)) return a->display.value_or(SessionDisplay::Normal);
  return SessionDisplay::Normal;
}

SessionLifecycleSnapshot SessionMachine::snapshot() const {
  const SessionPhase p = phase();
  const bool attempting = p == SessionPhase::WaitingForNetwork || p == SessionPhase::Requesting ||
                          p == SessionPhase::Connecting || p == SessionPhase::BackingOff ||
                          p == SessionPhase::AwaitingAgent || p == SessionPhase::AwaitingRemovalReason;
  return SessionLifecycleSnapshot{p,
                                  display(),
                                  history_ == 2,
                                  history_ == 1 || history_ == 2,
                                  was_established_ && attempting,
                                  network_available_};
}

// One step: the routines of the machine over its fields and the effect list.
class SessionMachine::Step {
 public:
  Step(SessionMachine& m, double jitter) : m_(m), jitter_(jitter) {}

  std::vector<SessionEffect> take() { return std::move(effects_); }

  void emit(SessionEffect effect) { effects_.push_back(std::move(effect)); }
  void arm(double delay, SessionTimer timer) { emit(effect::ArmTimer{delay, timer}); }
  void cancel(SessionTimer timer) { emit(effect::CancelTimer{timer}); }
  void clear_presence() {
    m_.agent_present_ = false;
    m_.ready_signalled_ = false;
  }
  void mark_and_arm_thresholds() {
    emit(effect::MarkAttemptStart{});
    arm(m_.settings_.slow_after, SessionTimer::Slow);
    arm(m_.settings_.fail_after, SessionTimer::Fail);
  }

  void abandon_report() {
    if (const Attempt* a = attempt_of(m_.state_)) emit(effect::AttemptMilestone{Milestone::abandoned, a->cause});
  }

  void begin_attempt(AttemptCause cause) {
    RoomDemand kept = RoomDemand::none;
    if (const Attempt* a = attempt_of(m_.state_)) {
      kept = a->demand;
    } else if (const auto* e = std::get_if<state::Established>(&m_.state_)) {
      kept = e->attempt.demand;
    } else if (const auto* r = std::get_if<state::AwaitingRemovalReason>(&m_.state_)) {
      kept = r->attempt.demand;
    }
    mark_and_arm_thresholds();
    if (m_.network_available_) {
      m_.state_ = state::Requesting{Attempt{m_.room_demand_, SessionDisplay::Normal, cause}};
      emit(effect::RequestSession{false, m_.room_demand_});
    } else {
      m_.state_ = state::WaitingForNetwork{Attempt{kept, SessionDisplay::Normal, cause}};
      arm(m_.settings_.network_wait, SessionTimer::Retry);
    }
  }

  void restart(AttemptCause cause) {
    abandon_report();
    clear_presence();
    emit(effect::CancelAllTimers{});
    emit(effect::DisconnectRoom{});
    begin_attempt(cause);
  }

  void to_requesting(const Attempt& a) {
    m_.state_ = state::Requesting{Attempt{m_.room_demand_, a.display, a.cause}};
    emit(effect::RequestSession{false, m_.room_demand_});
  }

  void after_failure(Attempt a, double requested) {
    double delay = 0;
    if (m_.network_available_) {
      delay = delay_after_failure(m_.retry_, requested, m_.settings_.retry_after_cap, jitter_);
      m_.state_ = state::BackingOff{a};
    } else {
      delay = m_.settings_.network_wait;
      m_.state_ = state::WaitingForNetwork{a};
    }
    arm(delay, SessionTimer::Retry);
  }

  void after_drop(Attempt a) {
    if (!a.display) {
      mark_and_arm_thresholds();
      a = Attempt{a.demand, SessionDisplay::Normal, AttemptCause::Dropped};
    }
    after_failure(a, 0);
  }

  void to_awaiting_agent(const Attempt& a) {
    m_.state_ = state::AwaitingAgent{a, false};
    m_.poll_.set_attempt(0);
    cancel(SessionTimer::Retry);
    hand_over_room_text();
    try_establish();
    if (std::holds_alternative<state::AwaitingAgent>(m_.state_)) arm(m_.poll_.next_delay(jitter_), SessionTimer::Poll);
  }

  void hand_over_room_text() {
    if (!m_.text_required_ || !m_.room_text_) return;
    if (!std::holds_alternative<state::AwaitingAgent>(m_.state_) &&
        !std::holds_alternative<state::Established>(m_.state_)) {
      return;
    }
    const std::optional<bool> flag = std::exchange(m_.forward_flag_, std::nullopt);
    if (!flag && m_.forwarded_text_ == m_.room_text_) return;
    m_.forwarded_text_ = m_.room_text_;
    emit(effect::RoomReady{flag.value_or(false)});
  }

  void try_establish() {
    auto* awaiting = std::get_if<state::AwaitingAgent>(&m_.state_);
    if (awaiting == nullptr || !m_.agent_present_) return;
    if (m_.ready_is_required() && !m_.ready_signalled_) return;
    if (m_.text_required_ && !m_.room_text_) return;
    const Attempt attempt = awaiting->attempt;
    m_.state_ = state::Established{attempt};
    cancel(SessionTimer::Poll);
    cancel(SessionTimer::Retry);
    cancel(SessionTimer::Slow);
    cancel(SessionTimer::Fail);
    arm(m_.settings_.stable_after, SessionTimer::Stable);
    emit(effect::AttemptMilestone{Milestone::established, attempt.cause});
    emit(effect::EstablishedNotice{m_.was_established_});
    m_.was_established_ = true;
  }

  void standby_after_grant(AttemptCause cause) {
    emit(effect::CancelAllTimers{});
    m_.state_ = state::Standby{};
    m_.was_established_ = false;
    clear_presence();
    emit(effect::AttemptMilestone{Milestone::standby, cause});
    emit(effect::StandbyNotice{});
  }

  void leave_to_standby() {
    abandon_report();
    emit(effect::CancelAllTimers{});
    emit(effect::DisconnectRoom{});
    m_.state_ = state::Standby{};
    m_.was_established_ = false;
    clear_presence();
    emit(effect::StandbyNotice{});
  }

  void supersede() {
    abandon_report();
    m_.state_ = state::Superseded{};
    emit(effect::CancelAllTimers{});
  }

  void block_for_update() {
    abandon_report();
    SessionDisplay kept = SessionDisplay::Normal;
    if (const auto* s = std::get_if<state::Suspended>(&m_.state_)) {
      kept = s->kept;
    } else if (const auto* b = std::get_if<state::Blocked>(&m_.state_)) {
      kept = b->kept;
    } else if (const Attempt* a = attempt_of(m_.state_)) {
      kept = a->display.value_or(SessionDisplay::Normal);
    }
    m_.state_ = state::Blocked{BlockReason::UpdateRequired, kept};
    clear_presence();
    emit(effect::CancelAllTimers{});
    emit(effect::DisconnectRoom{});
  }

  void apply(const SessionInput& in);

 private:
  void on(const input::Start& in);
  void on(const input::Stop& in);
  void on(const input::DemandChanged& in);
  void on(const input::Suspend& in);
  void on(const input::Resume& in);
  void on(const input::NetworkChanged& in);
  void on(const input::ReadyRequired& in);
  void on(const input::SessionGranted& in);
  void on(const input::SessionRefused& in);
  void on(const input::RoomConnected& in);
  void on(const input::RoomConnectFailed& in);
  void on(const input::RoomDisconnected& in);
  void on(const input::RemovedFromRoom& in);
  void on(const input::RemovalReason& in);
  void on(const input::RoomText& in);
  void on(const input::AgentPresence& in);
  void on(const input::ReadySignal& in);
  void on(const input::EstablishmentAnswer& in);
  void on(const input::SettingsChanged& in);
  void on(const input::TimerFired& in);
  void on(const input::RenewalRequested& in);
  void on(const input::RetryNow& in);
  void on(const input::UpdateRequired& in);

  SessionMachine& m_;
  double jitter_;
  std::vector<SessionEffect> effects_;
};

void SessionMachine::Step::apply(const SessionInput& in) {
  std::visit([this](const auto& value) { on(value); }, in);
}

void SessionMachine::Step::on(const input::Start& in) {
  if (!std::holds_alternative<state::Idle>(m_.state_)) return;
  m_.ready_default_ = in.ready_default;
  m_.room_demand_ = in.demand;
  if (in.active) {
    begin_attempt(AttemptCause::Start);
  } else {
    m_.state_ = state::Suspended{SessionDisplay::Normal};
  }
}

void SessionMachine::Step::on(const input::Stop&) {
  if (std::holds_alternative<state::Idle>(m_.state_)) return;
  abandon_report();
  m_.state_ = state::Idle{};
  clear_presence();
  emit(effect::CancelAllTimers{});
  emit(effect::DisconnectRoom{});
}

void SessionMachine::Step::on(const input::DemandChanged& in) {
  if (in.demand == m_.room_demand_) return;
  m_.room_demand_ = in.demand;
  const RoomDemand d = in.demand;
  if (d != RoomDemand::none) {
    if (std::holds_alternative<state::Standby>(m_.state_)) {
      begin_attempt(AttemptCause::DemandChanged);
    } else if (auto* r = std::get_if<state::Requesting>(&m_.state_)) {
      cancel(SessionTimer::Retry);
      r->attempt.demand = d;
      emit(effect::RequestSession{false, d});
    } else {
      const Attempt* a = nullptr;
      if (const auto* c = std::get_if<state::Connecting>(&m_.state_)) a = &c->attempt;
      if (const auto* w = std::get_if<state::AwaitingAgent>(&m_.state_)) a = &w->attempt;
      if (const auto* e = std::get_if<state::Established>(&m_.state_)) a = &e->attempt;
      if (a != nullptr && a->demand != d) restart(AttemptCause::DemandChanged);
    }
    return;
  }
  if (auto* r = std::get_if<state::Requesting>(&m_.state_)) {
    if (m_.history_ == 0) {
      cancel(SessionTimer::Retry);
      r->attempt.demand = RoomDemand::none;
      emit(effect::RequestSession{false, RoomDemand::none});
    } else {
      leave_to_standby();
    }
  } else if (std::holds_alternative<state::WaitingForNetwork>(m_.state_) ||
             std::holds_alternative<state::BackingOff>(m_.state_)) {
    if (m_.history_ != 0) leave_to_standby();
  } else if (std::holds_alternative<state::Connecting>(m_.state_) ||
             std::holds_alternative<state::AwaitingAgent>(m_.state_) ||
             std::holds_alternative<state::Established>(m_.state_)) {
    leave_to_standby();
  }
}

void SessionMachine::Step::on(const input::Suspend&) {
  if (std::holds_alternative<state::Standby>(m_.state_)) {
    m_.state_ = state::Suspended{SessionDisplay::Normal};
    emit(effect::CancelAllTimers{});
    return;
  }
  const bool interruptible = attempt_of(m_.state_) != nullptr ||
                             std::holds_alternative<state::AwaitingRemovalReason>(m_.state_) ||
                             std::holds_alternative<state::Established>(m_.state_) ||
                             std::holds_alternative<state::Superseded>(m_.state_);
  if (!interruptible) return;
  abandon_report();
  const Attempt* a = attempt_of(m_.state_);
  const SessionDisplay kept = a != nullptr ? a->display.value_or(SessionDisplay::Normal) : SessionDisplay::Normal;
  m_.state_ = state::Suspended{kept};
  clear_presence();
  emit(effect::CancelAllTimers{});
  emit(effect::DisconnectRoom{});
}

void SessionMachine::Step::on(const input::Resume& in) {
  if (!std::holds_alternative<state::Suspended>(m_.state_)) return;
  if (!in.direct) {
    begin_attempt(AttemptCause::Resume);
    return;
  }
  mark_and_arm_thresholds();
  m_.state_ = state::AwaitingAgent{Attempt{m_.room_demand_, SessionDisplay::Normal, AttemptCause::Resume}, false};
  arm(m_.poll_.next_delay(jitter_), SessionTimer::Poll);
  hand_over_room_text();
}

void SessionMachine::Step::on(const input::NetworkChanged& in) {
  m_.network_available_ = in.available;
  if (in.available) {
    if (auto* w = std::get_if<state::WaitingForNetwork>(&m_.state_)) {
      const Attempt a = w->attempt;
      m_.retry_.set_attempt(0);
      cancel(SessionTimer::Retry);
      to_requesting(a);
    }
  } else if (auto* b = std::get_if<state::BackingOff>(&m_.state_)) {
    m_.state_ = state::WaitingForNetwork{b->attempt};
    arm(m_.settings_.network_wait, SessionTimer::Retry);
  }
}

void SessionMachine::Step::on(const input::ReadyRequired& in) {
  if (!in.on) return;
  m_.ready_default_ = true;
  if (std::holds_alternative<state::Superseded>(m_.state_) ||
      std::holds_alternative<state::WaitingForNetwork>(m_.state_) ||
      std::holds_alternative<state::Requesting>(m_.state_) || std::holds_alternative<state::Connecting>(m_.state_) ||
      std::holds_alternative<state::BackingOff>(m_.state_) || std::holds_alternative<state::AwaitingAgent>(m_.state_) ||
      std::holds_alternative<state::Established>(m_.state_)) {
    restart(AttemptCause::ReadyRequired);
  }
}

void SessionMachine::Step::on(const input::SessionGranted& in) {
  if (in.from_reconnect) return;
  auto* r = std::get_if<state::Requesting>(&m_.state_);
  if (r == nullptr) return;
  m_.text_required_ = in.text_required;
  m_.ready_override_ = in.ready_required;
  const Attempt a = r->attempt;
  if (in.update_required) {
    abandon_report();
    m_.state_ = state::Blocked{BlockReason::UpdateRequired, a.display.value_or(SessionDisplay::Normal)};
    emit(effect::CancelAllTimers{});
    return;
  }
  const std::uint8_t h = m_.history_;
  if (m_.history_ == 0) m_.history_ = 1;
  if (a.demand == RoomDemand::none) {
    standby_after_grant(a.cause);
  } else {
    m_.state_ = state::Connecting{a, h == 2};
    emit(effect::ConnectRoom{h == 2});
  }
}

void SessionMachine::Step::on(const input::SessionRefused& in) {
  if (!in.from_reconnect) {
    auto* r = std::get_if<state::Requesting>(&m_.state_);
    if (r == nullptr) return;
    const Attempt a = r->attempt;
    if (in.kind == 1) {
      abandon_report();
      m_.state_ = state::Blocked{BlockReason::OnboardingRequired, a.display.value_or(SessionDisplay::Normal)};
      emit(effect::CancelAllTimers{});
      emit(effect::OnboardingNotice{});
    } else {
      after_failure(a, in.retry_after);
    }
    return;
  }
  auto* w = std::get_if<state::AwaitingAgent>(&m_.state_);
  if (w == nullptr || !w->reconnect_pending || in.kind != 0 || in.retry_after == 0) return;
  const double cap = std::isnan(m_.settings_.retry_after_cap) ? kDefaultServerWaitCap : m_.settings_.retry_after_cap;
  const double floor =
      m_.settings_.retry_delays.empty() ? std::min(in.retry_after, cap) : m_.settings_.retry_delays.back();
  arm(std::max(server_wait(in.retry_after, m_.settings_.retry_after_cap, jitter_), floor), SessionTimer::Retry);
}

void SessionMachine::Step::on(const input::RoomConnected& in) {
  auto* c = std::get_if<state::Connecting>(&m_.state_);
  if (c == nullptr) return;
  const Attempt a = c->attempt;
  m_.agent_present_ = in.agent_present;
  m_.history_ = 2;
  m_.ready_signalled_ = false;
  m_.forward_flag_ = m_.text_required_ ? std::optional<bool>(c->reconnect) : std::nullopt;
  to_awaiting_agent(a);
}

void SessionMachine::Step::on(const input::RoomConnectFailed&) {
  if (auto* c = std::get_if<state::Connecting>(&m_.state_)) after_failure(c->attempt, 0);
}

void SessionMachine::Step::on(const input::RoomDisconnected& in) {
  std::optional<Attempt> a;
  if (const auto* w = std::get_if<state::AwaitingAgent>(&m_.state_)) a = w->attempt;
  if (const auto* e = std::get_if<state::Established>(&m_.state_)) {
    a = e->attempt;
    a->display.reset();
  }
  if (!a) return;
  clear_presence();
  if (in.superseded) {
    supersede();
    return;
  }
  cancel(SessionTimer::Poll);
  cancel(SessionTimer::Stable);
  after_drop(*a);
}

void SessionMachine::Step::on(const input::RemovedFromRoom&) {
  std::optional<Attempt> a;
  if (const auto* w = std::get_if<state::AwaitingAgent>(&m_.state_)) a = w->attempt;
  if (const auto* e = std::get_if<state::Established>(&m_.state_)) {
    a = e->attempt;
    a->display.reset();
  }
  if (!a) return;
  clear_presence();
  m_.state_ = state::AwaitingRemovalReason{*a};
  cancel(SessionTimer::Poll);
  cancel(SessionTimer::Stable);
  cancel(SessionTimer::Retry);
  emit(effect::RequestRemovalReason{});
  arm(m_.settings_.slow_after, SessionTimer::RemovalWait);
}

void SessionMachine::Step::on(const input::RemovalReason& in) {
  auto* r = std::get_if<state::AwaitingRemovalReason>(&m_.state_);
  if (r == nullptr) return;
  if (in.kind == 2) {
    arm(m_.retry_.next_delay(jitter_), SessionTimer::Retry);
  } else if (in.kind == 1) {
    const Attempt a = r->attempt;
    cancel(SessionTimer::RemovalWait);
    after_drop(a);
  } else {
    supersede();
  }
}

void SessionMachine::Step::on(const input::RoomText& in) {
  m_.room_text_ = in.text;
  hand_over_room_text();
  try_establish();
}

void SessionMachine::Step::on(const input::AgentPresence& in) {
  if (in.present) {
    m_.agent_present_ = true;
    try_establish();
    return;
  }
  clear_presence();
  if (auto* e = std::get_if<state::Established>(&m_.state_)) {
    const RoomDemand demand = e->attempt.demand;
    cancel(SessionTimer::Stable);
    mark_and_arm_thresholds();
    to_awaiting_agent(Attempt{demand, SessionDisplay::Normal, AttemptCause::AgentLeft});
  }
}

void SessionMachine::Step::on(const input::ReadySignal&) {
  if (!m_.ready_is_required()) return;
  m_.ready_signalled_ = true;
  try_establish();
}

void SessionMachine::Step::on(const input::EstablishmentAnswer& in) {
  auto* w = std::get_if<state::AwaitingAgent>(&m_.state_);
  if (w == nullptr) return;
  const double wait = in.kind == 3 ? std::max(in.retry_after, in.poll_after) : in.poll_after;
  if ((in.kind == 2 || in.kind == 4) && !w->reconnect_pending) {
    w->reconnect_pending = true;
    emit(effect::RequestSession{true, w->attempt.demand});
    arm(m_.retry_.next_delay(jitter_), SessionTimer::Retry);
  }
  const double poll = m_.poll_.next_delay(jitter_);
  arm(std::max(poll, server_wait(wait, m_.settings_.retry_after_cap, jitter_)), SessionTimer::Poll);
}

void SessionMachine::Step::on(const input::SettingsChanged& in) {
  const SessionSettings& s = in.settings;
  if (s.same_as(m_.settings_)) return;
  if (!same_list(s.retry_delays, m_.settings_.retry_delays)) m_.retry_ = RetrySchedule(s.retry_delays, s.retry_last);
  if (!same_list(s.poll_delays, m_.settings_.poll_delays)) m_.poll_ = RetrySchedule(s.poll_delays, s.poll_last);
  m_.settings_ = s;
  if (const Attempt* a = attempt_of(m_.state_)) {
    emit(effect::RearmAttemptTimers{a->display == SessionDisplay::Normal, s.slow_after, s.fail_after});
  }
}

void SessionMachine::Step::on(const input::TimerFired& in) {
  switch (in.timer) {
    case SessionTimer::Retry:
      if (const auto* w = std::get_if<state::WaitingForNetwork>(&m_.state_)) {
        to_requesting(w->attempt);
      } else if (const auto* b = std::get_if<state::BackingOff>(&m_.state_)) {
        to_requesting(b->attempt);
      } else if (auto* a = std::get_if<state::AwaitingAgent>(&m_.state_)) {
        a->reconnect_pending = false;
      } else if (std::holds_alternative<state::AwaitingRemovalReason>(m_.state_)) {
        emit(effect::RequestRemovalReason{});
      }
      break;
    case SessionTimer::Poll:
      if (std::holds_alternative<state::AwaitingAgent>(m_.state_)) emit(effect::RequestEstablishment{});
      break;
    case SessionTimer::Slow:
      if (Attempt* a = attempt_of(m_.state_); a != nullptr && a->display == SessionDisplay::Normal) {
        a->display = SessionDisplay::Slow;
        emit(effect::AttemptMilestone{Milestone::slow, a->cause});
      }
      break;
    case SessionTimer::Fail:
      if (Attempt* a = attempt_of(m_.state_);
          a != nullptr && (a->display == SessionDisplay::Normal || a->display == SessionDisplay::Slow)) {
        a->display = SessionDisplay::Failed;
        emit(effect::AttemptMilestone{Milestone::failed, a->cause});
      }
      break;
    case SessionTimer::Stable:
      if (std::holds_alternative<state::Established>(m_.state_)) m_.retry_.set_attempt(0);
      break;
    case SessionTimer::RemovalWait:
      if (const auto* r = std::get_if<state::AwaitingRemovalReason>(&m_.state_)) after_drop(r->attempt);
      break;
  }
}

void SessionMachine::Step::on(const input::RenewalRequested&) {
  if (!std::holds_alternative<state::Established>(m_.state_) || !m_.ready_is_required()) return;
  clear_presence();
  cancel(SessionTimer::Stable);
  mark_and_arm_thresholds();
  m_.state_ = state::Requesting{Attempt{m_.room_demand_, SessionDisplay::Normal, AttemptCause::Renewal}};
  emit(effect::RequestSession{false, m_.room_demand_});
}

void SessionMachine::Step::on(const input::RetryNow&) {
  const bool eligible =
      std::holds_alternative<state::Standby>(m_.state_) || std::holds_alternative<state::Blocked>(m_.state_) ||
      std::holds_alternative<state::Superseded>(m_.state_) ||
      std::holds_alternative<state::WaitingForNetwork>(m_.state_) ||
      std::holds_alternative<state::BackingOff>(m_.state_) || std::holds_alternative<state::AwaitingAgent>(m_.state_) ||
      std::holds_alternative<state::Established>(m_.state_) ||
      std::holds_alternative<state::AwaitingRemovalReason>(m_.state_);
  if (!eligible) return;
  if (std::holds_alternative<state::AwaitingRemovalReason>(m_.state_)) cancel(SessionTimer::RemovalWait);
  cancel(SessionTimer::Retry);
  cancel(SessionTimer::Poll);
  cancel(SessionTimer::Stable);
  clear_presence();
  m_.retry_.set_attempt(0);
  mark_and_arm_thresholds();
  m_.state_ = state::Requesting{Attempt{m_.room_demand_, SessionDisplay::Normal, AttemptCause::RetryNow}};
  emit(effect::RequestSession{false, m_.room_demand_});
}

void SessionMachine::Step::on(const input::UpdateRequired&) {
  if (std::holds_alternative<state::Idle>(m_.state_)) return;
  if (const auto* b = std::get_if<state::Blocked>(&m_.state_); b != nullptr && b->reason == BlockReason::UpdateRequired) {
    return;
  }
  block_for_update();
}

std::vector<SessionEffect> SessionMachine::step(const SessionInput& input, double jitter) {
  const SessionPhase before = phase();
  Step step(*this, jitter);
  step.apply(input);
  const SessionPhase after = phase();
  if (after != before) {
    step.emit(effect::Telemetry{"session_lifecycle", {{"from", phase_text(before)}, {"to", phase_text(after)}}});
  }
  return step.take();
}

const char* milestone_text(Milestone milestone) {
  switch (milestone) {
    case Milestone::slow: return "slow";
    case Milestone::failed: return "failed";
    case Milestone::established: return "established";
    case Milestone::abandoned: return "abandoned";
    case Milestone::standby: return "standby";
  }
  return "?";
}

}  // namespace tavrin::client_protocol::session
