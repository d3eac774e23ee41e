#include "core/client-protocol/account_settling.h"

#include "core/account-folder-name/account_folder_name.h"
#include "core/client-protocol/account_opening.h"
#include "core/client-protocol/deadline_stop.h"
#include "core/client-protocol/session_room.h"
#include "core/client-protocol/store_jobs.h"

namespace tavrin::client_protocol::client_runtime {

namespace {

// Waits until the scope's closing ran (or its executor is gone).
runtime::Async<void> scope_closed(runtime::WatchReceiver<bool> closed) {
  for (;;) {
    if (*closed.borrow_and_update()) co_return;
    if (!co_await closed.changed()) co_return;
  }
}

std::optional<runtime::Clock::time_point> close_deadline(const std::shared_ptr<runtime::Clock>& clock, double seconds) {
  return clock->deadline_after(
      std::chrono::duration_cast<runtime::Clock::duration>(std::chrono::duration<double>(seconds)));
}

}  // namespace

runtime::Async<bool> end_call_session(std::shared_ptr<call_session::CallSessionHandle> call) {
  call->submit_control_3(2);
  auto clock = runtime::RuntimeHandle::current().clock();
  co_return co_await within(clock, close_deadline(clock, kCallEndLimit), call->wait_change());
}

runtime::Async<std::uint64_t> stop_mirror_session(std::shared_ptr<const AccountParts> parts) {
  if (!parts || !parts->mirror_session) co_return 0;
  co_await MirrorSessionController::stop(parts->mirror_session);
  auto clock = runtime::RuntimeHandle::current().clock();
  co_return co_await Withdrawals::drain(parts->mirror_session->withdrawals().take(), clock,
                                        close_deadline(clock, kWithdrawalsLimit));
}

void stop_account_clients(const std::shared_ptr<const AccountParts>& parts) {
  if (!parts) return;
  if (parts->stream_client) parts->stream_client->close();
  if (parts->action_client) {
    parts->action_tasks.reap_finished();
    parts->action_client->submit(action_input::Close{});
  }
}

runtime::Async<std::uint64_t> close_current_account(std::shared_ptr<RuntimeShared> shared, std::uint8_t reason) {
  SharedAccount account;
  {
    std::lock_guard lock(shared->session_mutex_);
    account = shared->current_account();
    if (!account) co_return 0;
    shared->current_account_.send(nullptr);
  }
  // The call session ends (waited for at most 1.5 s), then runs its closing
  // pass.
  (void)co_await end_call_session(shared->call_session_);
  shared->call_session_->close();
  SessionRecord taken;
  {
    std::lock_guard lock(shared->session_mutex_);
    taken = std::exchange(shared->session_record_, SessionRecordNone{});
    shared->driver_->inbox.send_lifecycle(session::input::Stop{});
    shared->account_deletion_.send(kNoAccountDeletion);
  }
  // A waiting task is aborted here, outside the lock.
  taken = SessionRecordNone{};
  shared->room_->forget_session();

  const auto& parts = account->parts();
  stop_account_clients(parts);
  if (parts && parts->scope) {
    parts->scope->end(static_cast<AccountCloseReason>(reason));
    auto clock = runtime::RuntimeHandle::current().clock();
    const auto deadline = clock->deadline_after(
        std::chrono::duration_cast<runtime::Clock::duration>(std::chrono::duration<double>(kScopeCloseLimit)));
    (void)co_await within(clock, deadline, scope_closed(parts->scope->closed()));
    parts->scope_tasks.reap_finished();
  }
  co_await account->tasks().shutdown();
  if (parts) {
    if (parts->event_seat) parts->event_seat->leave();
    if (parts->widget_seat) parts->widget_seat->leave();
  }
  co_return co_await stop_mirror_session(parts);
}

runtime::Async<void> settle_account(std::shared_ptr<RuntimeShared> shared) {
  if (*shared->account_deletion_.borrow() != kNoAccountDeletion) co_return;
  const WantedAccount wanted = *shared->wanted_account_.borrow();
  if (wanted.kind == WantedAccount::Kind::unknown) co_return;
  const SharedAccount current = shared->current_account();
  if (current && wanted.kind == WantedAccount::Kind::account && current->account_id() == wanted.account_id) {
    co_return;
  }
  (void)co_await close_current_account(shared, kCloseSettling);
  const std::filesystem::path accounts = std::filesystem::path(shared->client_folder()) / "accounts";
  const std::shared_ptr<ChatMirrorStore> mirrors = shared->config().chat_mirrors;
  if (wanted.kind == WantedAccount::Kind::none) {
    (void)co_await runtime::run_blocking([mirrors] {
      if (mirrors) mirrors->keep_only(std::nullopt);
    });
    (void)co_await runtime::run_blocking([accounts] { storage::prune_other_account_caches(accounts, std::nullopt); });
    co_return;
  }
  (void)co_await runtime::run_blocking([mirrors, id = wanted.account_id] {
    if (mirrors) mirrors->keep_only(id);
  });
  bool flag = false;
  {
    std::lock_guard lock(shared->session_mutex_);
    flag = shared->opening_flag_;
  }
  const auto& make_context = shared->config().account_context;
  AccountRequestContext context = make_context ? make_context(wanted.account_id) : AccountRequestContext{};
  auto account = co_await open_account_runtime(shared, wanted.account_id, std::move(context), flag, DistributionPorts{});
  shared->set_current_account(account);
  const auto kept = account_folder_name::folder_name(wanted.account_id);
  (void)co_await runtime::run_blocking([accounts, kept] { storage::prune_other_account_caches(accounts, kept); });
}

runtime::Async<void> follow_wanted_account(std::weak_ptr<RuntimeShared> weak) {
  std::optional<runtime::WatchReceiver<WantedAccount>> wanted;
  if (auto shared = weak.lock()) wanted.emplace(shared->watch_wanted_account());
  if (!wanted) co_return;
  for (;;) {
    (void)wanted->borrow_and_update();
    {
      auto shared = weak.lock();
      if (!shared) co_return;
      auto guard = co_await shared->transition_lock().lock();
      co_await settle_account(shared);
    }
    if (!co_await wanted->changed()) co_return;
  }
}

std::variant<SharedAccount, std::uint8_t> AccountDeletion::begin(RuntimeShared& shared) {
  SessionRecord taken;
  SharedAccount account;
  {
    std::lock_guard lock(shared.session_mutex_);
    if (*shared.account_deletion_.borrow() != kNoAccountDeletion) return kBusy;
    account = shared.current_account();
    if (!account) return kNoAccount;
    shared.account_deletion_.send(0);
    if (!std::holds_alternative<SessionRecordNone>(shared.session_record_)) {
      taken = std::exchange(shared.session_record_, SessionRecordDeferred{account});
      if (std::holds_alternative<SessionRecordBegun>(taken)) shared.end_begun_session_locked();
    }
  }
  return account;
}

void AccountDeletion::set_state(RuntimeShared& shared, std::uint8_t state) {
  std::lock_guard lock(shared.session_mutex_);
  shared.account_deletion_.send(state);
}

void AccountDeletion::clear_state(RuntimeShared& shared) { set_state(shared, kNoAccountDeletion); }

runtime::Async<void> AccountDeletion::run(std::shared_ptr<RuntimeShared> shared) {
  clear_state(*shared);
  if (*shared->account_deletion_.borrow() == kNoAccountDeletion) co_await settle_account(shared);
  SharedAccount deferred;
  {
    std::lock_guard lock(shared->session_mutex_);
    if (auto* record = std::get_if<SessionRecordDeferred>(&shared->session_record_)) {
      deferred = record->account;
      shared->session_record_ = SessionRecordNone{};
    }
  }
  if (deferred) shared->begin_session(deferred);
}

}  // namespace tavrin::client_protocol::client_runtime
