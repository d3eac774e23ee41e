#include "core/app-binding/tasks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "core/base/thread_name.h"
#include "core/runtime/notify.h"
#include "core/runtime/oneshot.h"
#include "core/runtime/testing/runtime_fixture.h"

namespace tavrin::app_binding {
namespace {

using namespace std::chrono_literals;
using client_protocol::AccountScopeState;
using runtime::pending;
using runtime::TaskEnd;
using runtime::testing::DropProbe;
using runtime::testing::spin_until;
using runtime::testing::TestRuntime;

struct Scope {
  runtime::WatchSender<AccountScopeState> sender{AccountScopeState{2, "room-1"}};
  ScopeReceiver receiver() const { return sender.subscribe(); }
  void end() { sender.send(AccountScopeState{3, "room-1"}); }
};

TEST(BindingTasks, ASpawnFromAThreadWithoutARuntimeRunsOnTheBindingRuntime) {
  TestRuntime rt;
  Tasks tasks(rt.handle());
  auto [tx, rx] = runtime::oneshot<std::string>();
  tasks.spawn([](runtime::OneshotSender<std::string> out) -> Async<void> {
    (void)std::move(out).send(base::current_thread_name());
    co_return;
  }(std::move(tx)));
  EXPECT_EQ(rx.blocking_recv(), "app-binding-runtime");
}

TEST(BindingTasks, ASpawnCollectsEndedAndAbortedTasksAndDroppingAHandleStopsNothing) {
  TestRuntime rt;
  Tasks tasks(rt.handle());
  std::vector<runtime::AbortHandle> ended;
  for (int i = 0; i < 3; ++i) ended.push_back(tasks.spawn([]() -> Async<void> { co_return; }()));
  auto aborted = tasks.spawn(pending());
  { auto dropped = tasks.spawn(pending()); }  // dropping the handle stops nothing
  aborted.abort();
  spin_until([&] {
    for (auto& h : ended) {
      if (!h.is_finished()) return false;
    }
    return aborted.is_finished();
  });
  // Ended and aborted entries stay until the next spawn, which removes them all.
  auto next = tasks.spawn(pending());
  EXPECT_EQ(tasks.size(), 2u);  // the dropped-handle task and the new one
  for (auto& task : tasks.take_all()) task.abort();
  (void)next;
}

TEST(BindingTasks, ScopeBoundWorkNeverStartsOnceTheScopeEnded) {
  TestRuntime rt;
  Tasks tasks(rt.handle());
  Scope scope;
  scope.end();
  std::atomic<bool> ran{false};
  auto task = tasks.spawn_until_stop(scope.receiver(), [](std::atomic<bool>* r) -> Async<void> {
    *r = true;
    co_return;
  }(&ran));
  spin_until([&] { return task.is_finished(); });
  EXPECT_FALSE(ran);
}

TEST(BindingTasks, TheScopesEndEndsScopeBoundTasksWhilePlainOnesRunOn) {
  TestRuntime rt;
  Tasks tasks(rt.handle());
  Scope scope;
  DropProbe probe;
  auto cleaned = probe.watcher();
  auto bound = tasks.spawn_until_stop(scope.receiver(), [](DropProbe p) -> Async<void> {
    co_await pending();
  }(std::move(probe)));
  auto bound_too = tasks.spawn_until_stop(scope.receiver(), pending());
  auto plain = tasks.spawn(pending());
  scope.end();
  spin_until([&] { return bound.is_finished() && bound_too.is_finished(); });
  EXPECT_TRUE(*cleaned);
  EXPECT_FALSE(plain.is_finished());
  plain.abort();
}

TEST(BindingTasks, ThePublisherGoingAwayEndsTheScope) {
  TestRuntime rt;
  Tasks tasks(rt.handle());
  auto scope = std::make_unique<Scope>();
  auto receiver = scope->receiver();
  auto bound = tasks.spawn_until_stop(receiver, pending());
  auto [result_tx, result_rx] = runtime::oneshot<std::optional<int>>();
  tasks.spawn([](Tasks t, ScopeReceiver r, runtime::OneshotSender<std::optional<int>> out) -> Async<void> {
    auto work = []() -> Async<int> {
      co_await pending();
      co_return 1;
    }();
    (void)std::move(out).send(co_await t.until_stop(r, std::move(work)));
  }(tasks, receiver, std::move(result_tx)));
  scope.reset();  // the phase is still 2, but nobody can publish any more
  spin_until([&] { return bound.is_finished(); });
  auto result = result_rx.blocking_recv();
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, std::nullopt);
}

TEST(BindingTasks, UntilStopYieldsTheWorkOrNothing) {
  TestRuntime rt;
  Tasks tasks(rt.handle());
  Scope scope;
  struct Case {
    const char* name;
    bool end_before;       // the scope ended before the step
    bool end_during_work;  // the work itself ends the scope, then completes
    std::optional<int> expected;
  };
  const Case cases[] = {
      {"live scope", false, false, 5},
      {"scope already ended", true, false, std::nullopt},
      {"both ready on the same wake-up", false, true, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scope local;
    if (c.end_before) local.end();
    auto sender = std::make_shared<runtime::WatchSender<AccountScopeState>>(std::move(local.sender));
    auto result = rt.run([](Tasks t, ScopeReceiver r, std::shared_ptr<runtime::WatchSender<AccountScopeState>> s,
                            bool end_during) -> Async<std::optional<int>> {
      auto work = [](std::shared_ptr<runtime::WatchSender<AccountScopeState>> publisher,
                     bool end) -> Async<int> {
        if (end) publisher->send(AccountScopeState{3, ""});
        co_return 5;
      }(s, end_during);
      co_return co_await t.until_stop(r, std::move(work));
    }(tasks, sender->subscribe(), sender, c.end_during_work));
    EXPECT_EQ(result, c.expected);
  }
}

TEST(BindingTasks, WaitForStopCompletesWhenThePhaseLeavesTwo) {
  TestRuntime rt;
  Scope scope;
  auto task = rt.handle().spawn(wait_for_stop(scope.receiver()));
  EXPECT_FALSE(task.join_blocking(1ms));
  scope.sender.send(AccountScopeState{2, "room-2"});  // still live
  EXPECT_FALSE(task.join_blocking(1ms));
  scope.end();
  EXPECT_EQ(task.join_blocking(20s), TaskEnd::completed);
}

TEST(BindingTasks, ASpawnAfterTheStagedStopTookTheTableIsNotAbortedByIt) {
  TestRuntime rt;
  Tasks tasks(rt.handle());
  auto before = tasks.spawn(pending());
  auto taken = tasks.take_all();
  auto after = tasks.spawn(pending());
  for (auto& task : taken) task.abort();
  EXPECT_EQ(taken.at(0).join_blocking(20s), TaskEnd::aborted);
  EXPECT_TRUE(before.is_finished());
  EXPECT_FALSE(after.is_finished());
  EXPECT_EQ(tasks.size(), 1u);
  after.abort();
}

}  // namespace
}  // namespace tavrin::app_binding
