#include "core/client-protocol/client_runtime.h"

#include "core/client-protocol/account_opening.h"
#include "core/client-protocol/account_settling.h"
#include "core/client-protocol/identifiers.h"
#include "core/client-protocol/runtime_followers.h"
#include "core/client-protocol/session_room.h"
#include "core/client-protocol/telemetry.h"
#include "core/runtime/clock.h"

namespace tavrin::client_protocol::client_runtime {

using runtime::Async;

AccountRuntime::AccountRuntime(std::string account_id, AccountRequestContext context, AccountReceivers receivers,
                               std::shared_ptr<const AccountParts> parts)
    : account_id_(std::move(account_id)),
      context_(std::move(context)),
      receivers_(std::move(receivers)),
      parts_(std::move(parts)) {}

bool call_demand(const std::vector<CallEntry>& entries, bool forced) {
  if (forced) return true;
  for (const CallEntry& entry : entries) {
    if (entry.third == 1 || (entry.first == 0 && entry.third == 255)) return true;
  }
  return false;
}

std::uint8_t call_entry_byte(const std::vector<CallEntry>& entries, bool forced) {
  if (forced) return 0;
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    if (it->first == 1 && it->second == 2) return 2;
    if (it->second != 2) return it->second;
  }
  return 2;
}

RuntimeShared::RuntimeShared(RuntimeConfig config, runtime::RuntimeHandle runtime)
    : config_(std::move(config)), runtime_(std::move(runtime)) {
  if (!config_.random) config_.random = std::make_shared<OsRandomSource>();
  client_folder_ = config_.data_folder + "/client-protocol";
  call_session_ = std::make_shared<call_session::CallSessionHandle>(config_.call_machine, config_.caption_value);
  entry_sound_ = std::make_shared<CallEntrySoundCell>(config_.http, config_.environment);
}

SharedAccount RuntimeShared::current_account() const { return *current_account_.subscribe().borrow(); }

void RuntimeShared::set_current_account(SharedAccount account) {
  std::lock_guard host(host_mutex_);
  if (account) {
    // The account's host listener catches up with the host model.
    if (const auto& notice = account->receivers().host_notice) {
      notice(HostNotice::screen_usable, host_.screen_usable());
      notice(HostNotice::app_active, host_.app_active());
      notice(HostNotice::present, host_.present());
      notice(HostNotice::hold, host_.hold);
      notice(HostNotice::app_locked, app_locked_);
    }
  }
  room_->open_slot(account);
  current_account_.send(std::move(account));
}

void RuntimeShared::clear_current_account() {
  room_->forget_session();
  current_account_.send(nullptr);
}

void RuntimeShared::end_session() {
  {
    std::lock_guard lock(session_mutex_);
    session_record_ = SessionRecordNone{};
  }
  driver_->inbox.send_lifecycle(session::input::Stop{});
}

void RuntimeShared::send_begin_locked(const SharedAccount&) {
  bool foreground = false;
  bool demand = false;
  {
    std::lock_guard host(host_mutex_);
    foreground = host_.foreground != 0;
    demand = call_demand_;
  }
  driver_->inbox.send_lifecycle(
      session::input::Start{foreground, false, demand ? session::RoomDemand::voice : session::RoomDemand::none});
}

void RuntimeShared::end_begun_session_locked() {
  call_session_->submit_control_3(2);
  call_session_->close();
  driver_->inbox.send_lifecycle(session::input::Stop{});
}

void RuntimeShared::begin_session(const SharedAccount& account) {
  std::lock_guard lock(session_mutex_);
  if (!std::holds_alternative<SessionRecordNone>(session_record_) || account == nullptr ||
      account != current_account()) {
    return;
  }
  if (*account_deletion_.subscribe().borrow() != kNoAccountDeletion) {
    session_record_ = SessionRecordDeferred{account};
    return;
  }
  if (*account->watch_ready().borrow()) {
    send_begin_locked(account);
    session_record_ = SessionRecordBegun{account};
    return;
  }
  const std::uint64_t generation = ++session_generation_;
  auto waiter = runtime_.spawn(wait_until_ready(weak_from_this(), account, generation));
  session_record_ = SessionRecordWaiting{generation, account, std::make_unique<runtime::AbortOnDrop>(std::move(waiter))};
}

Async<void> RuntimeShared::wait_until_ready(std::weak_ptr<RuntimeShared> self, SharedAccount account,
                                            std::uint64_t generation) {
  auto ready = account->watch_ready();
  // The record keeps the account alive; this task only needs its watch.
  account.reset();
  for (;;) {
    if (*ready.borrow_and_update()) break;
    const bool open = co_await ready.changed();
    if (!open) co_return;
  }
  auto shared = self.lock();
  if (!shared) co_return;
  std::lock_guard lock(shared->session_mutex_);
  auto* waiting = std::get_if<SessionRecordWaiting>(&shared->session_record_);
  if (waiting == nullptr || waiting->generation != generation) co_return;
  SharedAccount begun = waiting->account;
  shared->send_begin_locked(begun);
  // The waiter is this very task: release its handle without aborting it.
  (void)waiting->waiter->release();
  shared->session_record_ = SessionRecordBegun{std::move(begun)};
}

void RuntimeShared::set_app_locked(bool locked) {
  SharedAccount account;
  {
    std::lock_guard host(host_mutex_);
    if (app_locked_ == locked) return;
    app_locked_ = locked;
    account = current_account();
  }
  if (account) {
    if (const auto& notice = account->receivers().host_notice) notice(HostNotice::app_locked, locked);
  }
}

bool RuntimeShared::app_locked() const {
  std::lock_guard host(host_mutex_);
  return app_locked_;
}

void RuntimeShared::apply_host_fact(const HostFact& fact) {
  std::lock_guard host(host_mutex_);
  apply_and_tell_locked(fact);
}

void RuntimeShared::apply_and_tell_locked(const HostFact& fact) {
  const SharedAccount account = current_account();
  const bool usable = host_.screen_usable();
  const bool active = host_.app_active();
  const bool present = host_.present();
  const bool hold = host_.hold;
  apply_host_fact_locked(fact, account);
  if (account) {
    if (const auto& notice = account->receivers().host_notice) {
      if (usable != host_.screen_usable()) notice(HostNotice::screen_usable, host_.screen_usable());
      if (active != host_.app_active()) notice(HostNotice::app_active, host_.app_active());
      if (present != host_.present()) notice(HostNotice::present, host_.present());
      if (hold != host_.hold) notice(HostNotice::hold, host_.hold);
    }
  }
  if (usable && !host_.screen_usable() && telemetry_flush_) telemetry_flush_();
  publish_rest_locked();
}

void RuntimeShared::apply_host_fact_locked(const HostFact& fact, const SharedAccount& account) {
  for (const HostEffect& effect : host_.step(fact)) run_host_effect_locked(effect, account);
}

void RuntimeShared::run_host_effect_locked(const HostEffect& effect, const SharedAccount& account) {
  namespace fx = host_effect;
  if (std::holds_alternative<fx::Foreground>(effect)) {
    if (!account) return;
    driver_->inbox.send_lifecycle(session::input::Resume{room_->room_state() == RoomState::joined});
  } else if (std::holds_alternative<fx::Background>(effect)) {
    if (!account) return;
    driver_->inbox.send_lifecycle(session::input::Suspend{});
  } else if (const auto* reach = std::get_if<fx::Reachability>(&effect)) {
    if (config_.network_port) config_.network_port(reach->byte);
    driver_->inbox.send_lifecycle(session::input::NetworkChanged{reach->byte != 0});
  } else if (std::holds_alternative<fx::AskIdle>(effect)) {
    const std::optional<double> idle = config_.idle_seconds ? config_.idle_seconds() : std::nullopt;
    apply_host_fact_locked(host_fact::IdleAnswer{idle.has_value(), idle.value_or(0)}, account);
  } else if (const auto* start = std::get_if<fx::StartTimer>(&effect)) {
    TimerSlot& slot = timers_.at(start->id);
    if (slot.task) slot.task->abort();
    slot.generation = ++timer_generation_;
    // The deadline is fixed now, when the timer starts, not when its task
    // first runs.
    const auto deadline = runtime_.clock()->deadline_after(
        std::chrono::duration_cast<runtime::Clock::duration>(std::chrono::duration<double>(start->seconds)));
    slot.task = tasks_.spawn_on(runtime_, host_timer(weak_from_this(), deadline, start->id, slot.generation));
  } else if (const auto* cancel = std::get_if<fx::CancelTimer>(&effect)) {
    TimerSlot& slot = timers_.at(cancel->id);
    if (slot.task) slot.task->abort();
    slot.task.reset();
  }
}

Async<void> RuntimeShared::host_timer(std::weak_ptr<RuntimeShared> self, runtime::Clock::time_point deadline,
                                      std::uint8_t id, std::uint64_t generation) {
  co_await runtime::sleep_until(deadline);
  auto shared = self.lock();
  if (!shared) co_return;
  std::lock_guard host(shared->host_mutex_);
  TimerSlot& slot = shared->timers_.at(id);
  if (slot.generation != generation || !slot.task) co_return;
  // This very task: its handle goes without aborting it.
  slot.task.reset();
  shared->apply_and_tell_locked(host_fact::TimerFired{id});
}

void RuntimeShared::publish_rest_locked() {
  const bool rest = host_.at_rest(occupant_ != nullptr);
  if (*rest_.borrow() != rest) rest_.send(rest);
}

HostState RuntimeShared::host_state() const {
  std::lock_guard host(host_mutex_);
  return host_;
}

void RuntimeShared::set_occupancy(std::shared_ptr<const void> occupant) {
  std::lock_guard host(host_mutex_);
  occupant_ = std::move(occupant);
  publish_rest_locked();
}

void RuntimeShared::set_telemetry_flush(std::function<void()> flush) {
  std::lock_guard host(host_mutex_);
  telemetry_flush_ = std::move(flush);
}

void RuntimeShared::calendar_changed() const {
  SharedAccount account = current_account();
  if (!account) return;
  if (const auto& notice = account->receivers().host_notice) notice(HostNotice::calendar_changed, true);
}

void RuntimeShared::set_call_demand(bool demand) {
  {
    std::lock_guard host(host_mutex_);
    call_demand_ = demand;
  }
  driver_->inbox.send_lifecycle(
      session::input::DemandChanged{demand ? session::RoomDemand::voice : session::RoomDemand::none});
}

void RuntimeShared::set_account_deletion(std::uint8_t state) { account_deletion_.send(state); }

void RuntimeShared::set_opening_flag(bool flag) {
  std::lock_guard lock(session_mutex_);
  opening_flag_ = flag;
}

runtime::WatchReceiver<session::SessionStatus> RuntimeShared::watch_session_status() const {
  return driver_->status;
}

const session::DriverInbox& RuntimeShared::driver_inbox() const { return driver_->inbox; }

std::size_t RuntimeShared::session_record_kind() const {
  std::lock_guard lock(session_mutex_);
  return session_record_.index();
}

void RuntimeShared::record_event(const std::string& name,
                                 const std::vector<std::pair<std::string, std::string>>& fields) const {
  if (!config_.telemetry) return;
  std::vector<TelemetryField> values;
  values.reserve(fields.size());
  for (const auto& [key, value] : fields) values.push_back(TelemetryField{key, TelemetryValue::text(value)});
  config_.telemetry->record(name, std::move(values), config_.telemetry->elapsed_seconds());
}

void RuntimeShared::notify_listener(std::uint8_t tag, std::uint8_t value) const {
  if (config_.listener) config_.listener(tag, value);
}

Async<std::uint64_t> RuntimeShared::stop(std::shared_ptr<RuntimeShared> shared) {
  {
    std::lock_guard host(shared->host_mutex_);
    for (TimerSlot& slot : shared->timers_) {
      if (slot.task) slot.task->abort();
      slot.task.reset();
    }
  }
  shared->notify_listener(kListenerStopPhase, 0);
  // No settle, close or deletion step runs alongside the stop.
  auto transition = co_await shared->transition_lock_.lock();
  (void)co_await end_call_session(shared->call_session_);
  shared->notify_listener(kListenerStopPhase, 1);
  std::uint64_t unsettled = 0;
  if (const SharedAccount account = shared->current_account()) {
    const auto& parts = account->parts();
    stop_account_clients(parts);
    if (parts) co_await parts->scope_tasks.shutdown();
    co_await account->tasks().shutdown();
    if (parts) {
      if (parts->event_seat) parts->event_seat->leave();
      if (parts->widget_seat) parts->widget_seat->leave();
    }
    unsettled = co_await stop_mirror_session(parts);
  }
  shared->notify_listener(kListenerStopPhase, 2);
  SessionRecord taken;
  {
    std::lock_guard lock(shared->session_mutex_);
    taken = std::exchange(shared->session_record_, SessionRecordNone{});
    shared->driver_->inbox.send_lifecycle(session::input::Stop{});
  }
  // A waiting task is aborted here, outside the lock.
  taken = SessionRecordNone{};
  shared->notify_listener(kListenerStopPhase, 3);
  if (shared->config_.flush_telemetry) co_await shared->config_.flush_telemetry();
  shared->notify_listener(kListenerStopPhase, 4);
  co_await shared->tasks_.shutdown();
  co_return unsettled;
}

std::shared_ptr<RuntimeHandle> RuntimeHandle::start(RuntimeConfig config, const runtime::RuntimeHandle& runtime) {
  auto shared = std::make_shared<RuntimeShared>(std::move(config), runtime);
  std::weak_ptr<RuntimeShared> weak = shared;
  auto recorder = [weak](std::string name, std::vector<std::pair<std::string, std::string>> fields) {
    if (auto strong = weak.lock()) strong->record_event(name, fields);
  };
  shared->room_ = std::make_shared<SessionRoom>(shared->config_.client_build, uuid_v4(*shared->config_.random),
                                                shared->config_.room_connector, std::move(recorder));
  shared->driver_.emplace(session::SessionDriver::start(shared->room_, shared->config_.random, runtime));
  shared->room_->start_pump(shared->tasks_, runtime, shared->driver_->inbox);
  // The followers that run for the runtime's whole life.
  const Tasks& tasks = shared->tasks_;
  if (auto signals = shared->room_->take_signals()) {
    (void)tasks.spawn_on(runtime, follow_session_signals(shared->call_session_, std::move(*signals)));
  }
  (void)tasks.spawn_on(runtime, follow_session_phase(shared->call_session_, shared->driver_->status));
  if (auto snapshots = shared->room_->take_snapshots()) {
    (void)tasks.spawn_on(runtime, follow_call_entry_sound(shared->entry_sound_, std::move(*snapshots)));
  }
  (void)tasks.spawn_on(runtime, follow_wanted_account(shared));
  return std::shared_ptr<RuntimeHandle>(new RuntimeHandle(std::move(shared)));
}

void RuntimeHandle::session_started(const SharedAccount& account) { shared_->begin_session(account); }

void RuntimeHandle::session_ended(const SharedAccount& account) {
  SessionRecord taken;
  {
    std::lock_guard lock(shared_->session_mutex_);
    const bool ours = std::visit(
        [&account](const auto& record) {
          if constexpr (std::is_same_v<std::decay_t<decltype(record)>, SessionRecordNone>) {
            return false;
          } else {
            return record.account == account;
          }
        },
        shared_->session_record_);
    if (!ours) return;
    taken = std::exchange(shared_->session_record_, SessionRecordNone{});
    if (std::holds_alternative<SessionRecordBegun>(taken)) shared_->end_begun_session_locked();
  }
  // A waiting task is aborted as `taken` goes, outside the lock.
}

void RuntimeHandle::set_call_entries(const std::vector<CallEntry>& entries, bool forced) {
  shared_->set_call_demand(call_demand(entries, forced));
  shared_->call_session_->submit_control_3(call_entry_byte(entries, forced));
}

void RuntimeHandle::restart_session() { shared_->driver_->inbox.send_lifecycle(session::input::RetryNow{}); }

void RuntimeHandle::build_refused() { shared_->driver_->inbox.send_lifecycle(session::input::UpdateRequired{}); }

}  // namespace tavrin::client_protocol::client_runtime
