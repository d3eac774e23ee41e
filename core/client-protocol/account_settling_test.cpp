#include "core/client-protocol/account_settling.h"

#include <gtest/gtest.h>

#include "core/account-folder-name/account_folder_name.h"
#include "core/client-protocol/account_opening.h"
#include "core/client-protocol/testing/temp_dir.h"
#include "core/runtime/testing/runtime_fixture.h"

namespace tavrin::client_protocol::client_runtime {
namespace {

using testing::TempDir;
using testing::write_text;

// Records which mirrors each settle asked to keep.
class KeptMirrors final : public ChatMirrorStore {
 public:
  void keep_only(const std::optional<std::string>& account_id) override {
    std::lock_guard lock(mutex_);
    calls_.push_back(account_id.value_or("<none>"));
  }
  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
};

struct SettlingFixture {
  runtime::testing::TestRuntime rt;
  TempDir dir;
  std::shared_ptr<RuntimeHandle> handle;
  std::shared_ptr<KeptMirrors> mirrors = std::make_shared<KeptMirrors>();

  explicit SettlingFixture(const std::function<void(RuntimeConfig&)>& adjust = nullptr) {
    RuntimeConfig config;
    config.data_folder = dir.path().string();
    config.chat_mirrors = mirrors;
    if (adjust) adjust(config);
    auto guard = rt.runtime->enter();
    handle = RuntimeHandle::start(std::move(config), rt.handle());
  }
  RuntimeShared& shared() { return *handle->shared(); }
  std::filesystem::path cache_of(const std::string& id) const {
    return dir.path() / "client-protocol" / "accounts" / *account_folder_name::folder_name(id) / "cache";
  }
  std::string current_id() {
    auto account = shared().current_account();
    return account ? account->account_id() : "";
  }
  void want(WantedAccount wanted, const std::string& expected) {
    shared().set_wanted_account(std::move(wanted));
    runtime::testing::spin_until([&] { return current_id() == expected; });
  }
};

TEST(AccountSettling, FollowsTheWantedAccount) {
  SettlingFixture f;
  write_text(f.cache_of("old") / "values.json", "{}");
  // Not yet known: nothing opens.
  EXPECT_EQ(f.current_id(), "");

  f.want(WantedAccount::of("alice"), "alice");
  auto alice = f.shared().current_account();
  ASSERT_TRUE(alice && alice->parts());
  // Once alice is published, the other accounts' caches go.
  runtime::testing::spin_until([&] { return !std::filesystem::exists(f.cache_of("old")); });
  EXPECT_TRUE(std::filesystem::exists(f.cache_of("alice")));

  // The same account again: nothing is closed or opened.
  f.shared().set_wanted_account(WantedAccount::of("alice"));
  f.rt.run([](RuntimeShared& shared) -> runtime::Async<void> {
    // The follower settles under the transition lock: once the lock is free
    // again, the settle ran.
    auto guard = co_await shared.transition_lock().lock();
  }(f.shared()));
  EXPECT_EQ(f.shared().current_account(), alice);

  // Another account: alice's scope is closed and bob is opened.
  f.want(WantedAccount::of("bob"), "bob");
  EXPECT_TRUE(*alice->parts()->scope->closed().borrow());
  runtime::testing::spin_until([&] { return !std::filesystem::exists(f.cache_of("alice")); });

  // Nobody: bob is closed and every cache goes.
  auto bob = f.shared().current_account();
  f.want(WantedAccount::nobody(), "");
  auto closed = bob->parts()->scope->closed();
  runtime::testing::spin_until([&] { return *closed.borrow(); });
  runtime::testing::spin_until([&] { return !std::filesystem::exists(f.cache_of("bob")); });
  // Every settle that opened or emptied asked the mirror store to keep only
  // the wanted account's mirror.
  runtime::testing::spin_until([&] { return f.mirrors->calls().size() >= 3; });
  EXPECT_EQ(f.mirrors->calls(), (std::vector<std::string>{"alice", "bob", "<none>"}));
}

TEST(RuntimeStop, WindsDownInItsPhasesAndKeepsTheAccount) {
  std::mutex mutex;
  std::vector<int> told;
  bool flushed = false;
  SettlingFixture f([&](RuntimeConfig& config) {
    config.listener = [&](std::uint8_t tag, std::uint8_t value) {
      std::lock_guard lock(mutex);
      told.push_back(tag * 10 + value);
    };
    config.flush_telemetry = [&]() -> runtime::Async<void> {
      {
        std::lock_guard lock(mutex);
        flushed = true;
        told.push_back(-1);
      }
      co_return;
    };
  });
  f.want(WantedAccount::of("erin"), "erin");
  auto erin = f.shared().current_account();
  erin->set_ready(true);
  f.handle->session_started(erin);
  ASSERT_EQ(f.shared().session_record_kind(), 2u);
  // A task of the account that never ends on its own.
  f.rt.run([](SharedAccount account) -> runtime::Async<void> {
    (void)account->tasks().spawn([]() -> runtime::Async<void> { co_await runtime::pending(); }());
    co_return;
  }(erin));
  ASSERT_GE(erin->tasks().size(), 1u);
  auto seated = erin->parts()->event_seat->take();
  ASSERT_TRUE(seated.has_value());
  ASSERT_TRUE(erin->parts()->event_seat->is_occupied());

  const auto unsettled = f.rt.run(RuntimeShared::stop(f.handle->shared()));
  EXPECT_EQ(unsettled, 0u);
  {
    std::lock_guard lock(mutex);
    EXPECT_TRUE(flushed);
    // The flush comes between phases 3 and 4.
    EXPECT_EQ(told, (std::vector<int>{50, 51, 52, 53, -1, 54}));
  }
  EXPECT_EQ(f.shared().session_record_kind(), 0u);
  EXPECT_EQ(erin->tasks().size(), 0u);
  EXPECT_FALSE(erin->parts()->event_seat->is_occupied());
  // The account stays current and its scope gets no close input.
  EXPECT_EQ(f.shared().current_account(), erin);
  EXPECT_FALSE(*erin->parts()->scope->closed().borrow());
}

// A call session that takes its inputs and never settles.
class UnsettledCall final : public call_session::CallSessionMachine {
 public:
  // The phase follower's inputs (control 4) are left out.
  void step(const call_session::CallInput& input, std::uint8_t) override {
    if (input.kind == call_session::kInputControl && input.control == 4) return;
    std::lock_guard lock(mutex_);
    inputs_.push_back(input.kind == call_session::kInputControl ? input.kind * 100 + input.control : input.kind);
  }
  std::uint32_t settled_word() const override { return 0; }
  std::vector<int> inputs() const {
    std::lock_guard lock(mutex_);
    return inputs_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<int> inputs_;
};

// Runs the close of the current account in a task; the manual clock is moved
// on by `step` each time a timer waits, until the close ends.
std::uint64_t close_with_clock(SettlingFixture& f, std::chrono::milliseconds step) {
  auto count = std::make_shared<std::atomic<std::uint64_t>>(99);
  auto task = f.rt.handle().spawn([](std::shared_ptr<RuntimeShared> shared,
                                     std::shared_ptr<std::atomic<std::uint64_t>> out) -> runtime::Async<void> {
    auto guard = co_await shared->transition_lock().lock();
    *out = co_await close_current_account(shared, kCloseSignedOut);
  }(f.handle->shared(), count));
  while (!task.is_finished()) {
    if (f.rt.clock->wait_for_sleepers(1, std::chrono::milliseconds(50))) f.rt.clock->advance(step);
  }
  return count->load();
}

TEST(AccountClose, WaitsAtMostOneAndAHalfSecondsForTheCallToSettle) {
  auto call = std::make_shared<UnsettledCall>();
  SettlingFixture f([&](RuntimeConfig& config) { config.call_machine = call; });
  f.want(WantedAccount::of("erin"), "erin");
  ASSERT_EQ(f.rt.clock->sleepers(), 0u);
  auto task = f.rt.handle().spawn([](std::shared_ptr<RuntimeShared> shared) -> runtime::Async<void> {
    auto guard = co_await shared->transition_lock().lock();
    (void)co_await close_current_account(shared, kCloseSignedOut);
  }(f.handle->shared()));
  ASSERT_TRUE(f.rt.clock->wait_for_sleepers(1));
  f.rt.clock->advance(std::chrono::milliseconds(1499));
  // Only the end input so far: the closing pass waits for the deadline.
  EXPECT_EQ(call->inputs(), (std::vector<int>{2103}));
  f.rt.clock->advance(std::chrono::milliseconds(1));
  while (!task.is_finished()) {
    if (f.rt.clock->wait_for_sleepers(1, std::chrono::milliseconds(50))) {
      f.rt.clock->advance(std::chrono::milliseconds(1500));
    }
  }
  EXPECT_EQ(call->inputs(), (std::vector<int>{2103, 18, 2112}));
  EXPECT_EQ(f.current_id(), "");
}

TEST(AccountClose, AbortsAndCountsTheWithdrawalsThatOutliveTheirDeadline) {
  SettlingFixture f;
  f.want(WantedAccount::of("erin"), "erin");
  auto erin = f.shared().current_account();
  auto controller = erin->parts()->mirror_session;
  ASSERT_TRUE(controller);
  // Three withdrawals that never end and one that already did.
  for (int i = 0; i < 3; ++i) {
    controller->withdrawals().spawn(f.rt.handle(), []() -> runtime::Async<void> { co_await runtime::pending(); }());
  }
  controller->withdrawals().spawn(f.rt.handle(), []() -> runtime::Async<void> { co_return; }());
  EXPECT_EQ(close_with_clock(f, std::chrono::milliseconds(1500)), 3u);
  EXPECT_EQ(controller->withdrawals().size(), 0u);
  // The controller's thread was joined: a second stop finds none.
  f.rt.run(MirrorSessionController::stop(controller));
  // A close without a current account changes nothing and counts nothing.
  EXPECT_EQ(close_with_clock(f, std::chrono::milliseconds(1500)), 0u);
}

TEST(AccountSettling, DeletionHoldsSettlingBack) {
  SettlingFixture f;
  EXPECT_EQ(std::get<std::uint8_t>(AccountDeletion::begin(f.shared())), AccountDeletion::kNoAccount);
  f.want(WantedAccount::of("carol"), "carol");
  auto carol = f.shared().current_account();
  carol->set_ready(true);
  f.handle->session_started(carol);
  ASSERT_EQ(f.shared().session_record_kind(), 2u);

  // The deletion begins: the session is ended and kept deferred.
  const auto begun = AccountDeletion::begin(f.shared());
  ASSERT_TRUE(std::holds_alternative<SharedAccount>(begun));
  EXPECT_EQ(std::get<SharedAccount>(begun), carol);
  EXPECT_EQ(f.shared().session_record_kind(), 3u);
  EXPECT_EQ(*f.shared().watch_account_deletion().borrow(), 0);
  EXPECT_EQ(std::get<std::uint8_t>(AccountDeletion::begin(f.shared())), AccountDeletion::kBusy);

  // While the deletion runs, a new wanted account settles nothing.
  f.shared().set_wanted_account(WantedAccount::of("dave"));
  f.rt.run([](RuntimeShared& shared) -> runtime::Async<void> {
    auto guard = co_await shared.transition_lock().lock();
  }(f.shared()));
  EXPECT_EQ(f.current_id(), "carol");

  // The deletion succeeded: carol is closed, and the last step settles to
  // dave.
  AccountDeletion::set_state(f.shared(), 1);
  const auto count = f.rt.run([](std::shared_ptr<RuntimeShared> shared) -> runtime::Async<std::uint64_t> {
    auto guard = co_await shared->transition_lock().lock();
    const auto unsettled = co_await close_current_account(shared, kCloseDeleted);
    co_await AccountDeletion::run(shared);
    co_return unsettled;
  }(f.handle->shared()));
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(f.current_id(), "dave");
  EXPECT_EQ(*f.shared().watch_account_deletion().borrow(), kNoAccountDeletion);
  EXPECT_EQ(f.shared().session_record_kind(), 0u);
}

}  // namespace
}  // namespace tavrin::client_protocol::client_runtime
