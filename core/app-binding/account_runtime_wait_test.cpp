#include "core/app-binding/account_runtime_wait.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/runtime/oneshot.h"
#include "core/runtime/testing/runtime_fixture.h"

namespace tavrin::app_binding::delivery {
namespace {

using namespace std::chrono_literals;
using runtime::testing::TestRuntime;

using WantedSender = runtime::WatchSender<std::optional<std::string>>;
using RootSender = runtime::WatchSender<RootState>;

RootState root_of(std::string account) { return std::make_shared<AccountRuntime>(1, AccountStateRecord{}, std::move(account)); }

runtime::Async<void> wait_and_answer(WantedSender* wanted, RootSender* root,
                                     runtime::OneshotSender<AccountRuntimeWait> answer) {
  auto wanted_receiver = wanted->subscribe();
  auto root_receiver = root->subscribe();
  const AccountRuntimeWait result =
      co_await await_account_runtime(std::move(wanted_receiver), std::move(root_receiver));
  (void)std::move(answer).send(result);
}

// One wait, started as a task of the test runtime.
struct StartedWait {
  runtime::TaskHandle task;
  runtime::OneshotReceiver<AccountRuntimeWait> answer;
};

StartedWait start_wait(TestRuntime& rt, WantedSender& wanted, RootSender& root) {
  auto [sender, receiver] = runtime::oneshot<AccountRuntimeWait>();
  auto task = rt.handle().spawn(wait_and_answer(&wanted, &root, std::move(sender)));
  // The limit's timer is the wait's only sleeper: once it is parked, the
  // subscriptions are taken.
  EXPECT_TRUE(rt.clock->wait_for_sleepers(1));
  return StartedWait{std::move(task), std::move(receiver)};
}

TEST(AccountRuntimeWaitTest, AnswersAtOnceWhenNothingNeedsWaiting) {
  struct Case {
    std::string name;
    std::optional<std::string> wanted;
    RootState root;
    AccountRuntimeWait answer;
  };
  const std::vector<Case> cases = {
      {"runtime carries the wanted account", "acc-1", root_of("acc-1"), AccountRuntimeWait::Ready},
      {"no account wanted, none carried", std::nullopt, nullptr, AccountRuntimeWait::NoAccount},
      {"no account wanted, one carried", std::nullopt, root_of("acc-1"), AccountRuntimeWait::NoAccount},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestRuntime rt;
    WantedSender wanted(c.wanted);
    RootSender root(c.root);
    auto [sender, receiver] = runtime::oneshot<AccountRuntimeWait>();
    rt.run(wait_and_answer(&wanted, &root, std::move(sender)));
    EXPECT_EQ(receiver.blocking_recv(), c.answer);
    EXPECT_EQ(rt.clock->sleepers(), 0u);
  }
}

TEST(AccountRuntimeWaitTest, TimesOutAfterTwoSecondsOfTheRuntimeClock) {
  struct Case {
    std::string name;
    RootState root;
  };
  const std::vector<Case> cases = {
      {"runtime carries another account", root_of("acc-2")},
      {"runtime carries no account", nullptr},
      {"ids differ only in case", root_of("ACC-1")},
      {"id is a prefix", root_of("acc-")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestRuntime rt;
    WantedSender wanted(std::optional<std::string>("acc-1"));
    RootSender root(c.root);
    auto wait = start_wait(rt, wanted, root);
    rt.clock->advance(2s - 1ns);
    EXPECT_FALSE(wait.task.is_finished());
    rt.clock->advance(1ns);
    EXPECT_EQ(wait.answer.blocking_recv(), AccountRuntimeWait::TimedOut);
    ASSERT_TRUE(wait.task.join_blocking(20s));
    // The subscriptions went with the wait.
    EXPECT_EQ(wanted.receiver_count(), 0u);
    EXPECT_EQ(root.receiver_count(), 0u);
  }
}

TEST(AccountRuntimeWaitTest, FollowsChangesBeforeTheLimit) {
  struct Case {
    std::string name;
    std::function<void(WantedSender&, RootSender&)> change;
    AccountRuntimeWait answer;
  };
  const std::vector<Case> cases = {
      {"runtime takes up the wanted account",
       [](WantedSender&, RootSender& root) { root.send(root_of("acc-1")); }, AccountRuntimeWait::Ready},
      {"runtime passes through another account first",
       [](WantedSender&, RootSender& root) {
         root.send(root_of("acc-3"));
         root.send(nullptr);
         root.send(root_of("acc-1"));
       },
       AccountRuntimeWait::Ready},
      {"app core comes to want the carried account",
       [](WantedSender& wanted, RootSender&) { wanted.send(std::optional<std::string>("acc-2")); },
       AccountRuntimeWait::Ready},
      {"app core stops wanting an account",
       [](WantedSender& wanted, RootSender&) { wanted.send(std::nullopt); }, AccountRuntimeWait::NoAccount},
      {"runtime's publisher goes", [](WantedSender&, RootSender& root) { RootSender gone = std::move(root); },
       AccountRuntimeWait::NoAccount},
      {"app core's publisher goes",
       [](WantedSender& wanted, RootSender&) { WantedSender gone = std::move(wanted); },
       AccountRuntimeWait::NoAccount},
      {"both publishers go",
       [](WantedSender& wanted, RootSender& root) {
         WantedSender wanted_gone = std::move(wanted);
         RootSender root_gone = std::move(root);
       },
       AccountRuntimeWait::NoAccount},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestRuntime rt;
    WantedSender wanted(std::optional<std::string>("acc-1"));
    RootSender root(root_of("acc-2"));
    auto wait = start_wait(rt, wanted, root);
    rt.clock->advance(1999ms);
    c.change(wanted, root);
    EXPECT_EQ(wait.answer.blocking_recv(), c.answer);
    ASSERT_TRUE(wait.task.join_blocking(20s));
    EXPECT_EQ(rt.clock->sleepers(), 0u);
  }
}

TEST(AccountRuntimeWaitTest, SubscribesToTheClientRuntimesRootState) {
  class Wanted final : public WantedAccountSource {
   public:
    runtime::WatchReceiver<std::optional<std::string>> subscribe_wanted_account() const override {
      return wanted.subscribe();
    }
    WantedSender wanted{std::optional<std::string>("acc-1")};
  };
  TestRuntime rt;
  auto wanted = std::make_shared<Wanted>();
  auto client = std::make_shared<ClientRuntime>();
  client->root_state().send(root_of("acc-1"));
  EXPECT_EQ(rt.run(await_account_runtime(wanted, client)), AccountRuntimeWait::Ready);
  EXPECT_EQ(client->root_state().receiver_count(), 0u);
}

TEST(AccountRuntimeWaitTest, AbortingTheWaitDropsItsSubscriptionsAndTimer) {
  TestRuntime rt;
  WantedSender wanted(std::optional<std::string>("acc-1"));
  RootSender root(nullptr);
  auto wait = start_wait(rt, wanted, root);
  wait.task.abort();
  auto end = wait.task.join_blocking(20s);
  ASSERT_TRUE(end);
  EXPECT_EQ(*end, runtime::TaskEnd::aborted);
  EXPECT_EQ(wait.answer.blocking_recv(), std::nullopt);
  EXPECT_EQ(rt.clock->sleepers(), 0u);
  EXPECT_EQ(wanted.receiver_count(), 0u);
  EXPECT_EQ(root.receiver_count(), 0u);
}

}  // namespace
}  // namespace tavrin::app_binding::delivery
