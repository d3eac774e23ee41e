#include "core/client-protocol/client_runtime.h"

#include "core/client-protocol/identifiers.h"
#include "core/client-protocol/session_room.h"
#include "core/client-protocol/telemetry.h"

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
}

void RuntimeShared::submit_call_event(const AccountEvent& event) const {
  if (!config_.call_session) return;
  if (auto input = call_session_input(event)) config_.call_session(std::move(*input));
}

SharedAccount RuntimeShared::current_account() const { return *current_account_.subscribe().borrow(); }

void RuntimeShared::set_current_account(SharedAccount account) {
  std::lock_guard host(host_mutex_);
  if (account) {
    if (const auto& notice = account->receivers().host_notice) {
      notice(HostNotice::app_active, foreground_);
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
    foreground = foreground_;
    demand = call_demand_;
  }
  driver_->inbox.send_lifecycle(
      session::input::Start{foreground, false, demand ? session::RoomDemand::voice : session::RoomDemand::none});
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

void RuntimeShared::set_foreground(bool foreground) {
  {
    std::lock_guard host(host_mutex_);
    if (foreground_ == foreground) return;
    foreground_ = foreground;
  }
  if (foreground) {
    driver_->inbox.send_lifecycle(session::input::Resume{false});
  } else {
    driver_->inbox.send_lifecycle(session::input::Suspend{});
  }
}

void RuntimeShared::set_network_reachable(bool reachable) {
  {
    std::lock_guard host(host_mutex_);
    network_reachable_ = reachable;
  }
  driver_->inbox.send_lifecycle(session::input::NetworkChanged{reachable});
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
    if (std::holds_alternative<SessionRecordBegun>(taken)) {
      // TODO: the call session gets its end-of-session step here once the
      // call session handle is built.
      shared_->driver_->inbox.send_lifecycle(session::input::Stop{});
    }
  }
  // A waiting task is aborted as `taken` goes, outside the lock.
}

void RuntimeHandle::set_call_entries(const std::vector<CallEntry>& entries, bool forced) {
  shared_->set_call_demand(call_demand(entries, forced));
  // TODO: the call session gets `call_entry_byte(entries, forced)` once the
  // call session handle is built.
}

void RuntimeHandle::network_path_changed(bool reachable) { shared_->set_network_reachable(reachable); }

void RuntimeHandle::foreground_changed(bool foreground) { shared_->set_foreground(foreground); }

void RuntimeHandle::restart_session() { shared_->driver_->inbox.send_lifecycle(session::input::RetryNow{}); }

void RuntimeHandle::build_refused() { shared_->driver_->inbox.send_lifecycle(session::input::UpdateRequired{}); }

}  // namespace tavrin::client_protocol::client_runtime
