#include "core/client-protocol/tasks.h"

#include <gtest/gtest.h>

#include <latch>

#include "core/runtime/testing/runtime_fixture.h"

namespace tavrin::client_protocol {
namespace {

using namespace std::chrono_literals;
using runtime::pending;
using runtime::TaskEnd;
using runtime::testing::DropProbe;
using runtime::testing::spin_until;
using runtime::testing::TestRuntime;

Async<void> quick() { co_return; }

TEST(Tasks, SpawnsOnTheCallersRuntimeAndCollectsWhatEnded) {
  TestRuntime rt;
  auto guard = rt.runtime->enter();
  Tasks tasks;
  auto ended = tasks.spawn(quick());
  auto running = tasks.spawn(pending());
  spin_until([&] { return ended.is_finished(); });
  tasks.reap_finished();
  EXPECT_EQ(tasks.size(), 1u);
  // A task aborted by abort_all is collected silently by the next spawn.
  tasks.abort_all();
  spin_until([&] { return running.is_finished(); });
  auto next = tasks.spawn(pending());
  EXPECT_EQ(tasks.size(), 1u);
  // The abort handle of a task that has ended has no effect.
  ended.abort();
  next.abort();
}

TEST(Tasks, ShutdownEndsEveryTaskAndSparesLaterSpawns) {
  TestRuntime rt;
  Tasks tasks;
  rt.run([](Tasks t) -> Async<void> {
    co_await t.shutdown();  // an empty set returns at once
    auto first = t.spawn(pending());
    auto second = t.spawn(pending());
    co_await t.shutdown();
    EXPECT_TRUE(first.is_finished());
    EXPECT_TRUE(second.is_finished());
    auto later = t.spawn(pending());
    EXPECT_EQ(t.size(), 1u);
    later.abort();
  }(tasks));
}

TEST(Tasks, AWeakSpawnAfterTheLastStrongHolderWentDropsTheWorkUnrun) {
  TestRuntime rt;
  auto guard = rt.runtime->enter();
  std::optional<Tasks> tasks(std::in_place);
  WeakTasks weak = tasks->downgrade();
  auto kept = weak.spawn(pending());
  ASSERT_TRUE(kept);
  tasks.reset();  // the last holder: its tasks are aborted, not awaited
  spin_until([&] { return kept->is_finished(); });

  DropProbe probe;
  auto released = probe.watcher();
  std::atomic<bool> ran{false};
  auto refused = weak.spawn([](DropProbe, std::atomic<bool>* r) -> Async<void> {
    *r = true;
    co_return;
  }(std::move(probe), &ran));
  EXPECT_FALSE(refused);
  EXPECT_TRUE(*released);
  EXPECT_FALSE(ran);
}

TEST(TasksDeathTest, ASpawnOutsideTheRuntimeEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // the parent runs threads
  Tasks tasks;
  EXPECT_DEATH((void)tasks.spawn(quick()), "belongs to no asynchronous runtime");
}

TEST(RunBlocking, YieldsTheJobsValue) {
  TestRuntime rt;
  auto value = rt.run([]() -> Async<std::optional<int>> {
    auto job = [] { return 6 * 7; };
    co_return co_await run_blocking(job);
  }());
  EXPECT_EQ(value, 42);
}

}  // namespace
}  // namespace tavrin::client_protocol
