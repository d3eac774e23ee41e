#include "core/runtime/task_set.h"

#include <gtest/gtest.h>

#include <latch>

#include "core/runtime/notify.h"
#include "core/runtime/watch.h"
#include "core/runtime/testing/runtime_fixture.h"

namespace tavrin::runtime {
namespace {

using namespace std::chrono_literals;
using testing::DropProbe;
using testing::spin_until;
using testing::TestRuntime;

Async<void> quick() { co_return; }

// Ends once the gate opens (or its sender goes).
Async<void> after_gate(WatchReceiver<bool> gate) {
  while (!gate.get_and_update()) {
    const bool open = co_await gate.changed();
    if (!open) break;
  }
}

TEST(TaskSet, ASpawnCollectsEveryEndedTaskAndKeepsRunningOnes) {
  TestRuntime rt;
  TaskSet set;
  auto running = set.spawn(rt.handle(), pending());
  // The three end only after all are spawned: a spawn collects what ended
  // before it, which would otherwise depend on timing.
  auto [gate, gate_rx] = watch<bool>(false);
  std::vector<AbortHandle> ended;
  for (int i = 0; i < 3; ++i) ended.push_back(set.spawn(rt.handle(), after_gate(gate.subscribe())));
  gate.send(true);
  spin_until([&] {
    for (auto& h : ended) {
      if (!h.is_finished()) return false;
    }
    return true;
  });
  EXPECT_EQ(set.size(), 4u);  // ended entries wait for the next spawn
  auto next = set.spawn(rt.handle(), pending());
  EXPECT_EQ(set.size(), 2u);  // the running task and the new one
  EXPECT_FALSE(running.is_finished());
  set.abort_all();
  spin_until([&] { return running.is_finished() && next.is_finished(); });
  set.reap_finished();
  EXPECT_EQ(set.size(), 0u);  // aborted tasks are collected without a report
}

TEST(TaskSet, TheLastHolderGoingAbortsTheTasksAndWeakSpawnsThenDropTheWork) {
  TestRuntime rt;
  std::optional<TaskSet> set(std::in_place);
  WeakTaskSet weak = set->downgrade();
  auto copy = *set;
  auto handle = weak.spawn(rt.handle(), pending());
  ASSERT_TRUE(handle);
  set.reset();
  EXPECT_FALSE(handle->is_finished());  // a copy still holds the set
  { auto gone = std::move(copy); }
  spin_until([&] { return handle->is_finished(); });

  DropProbe probe;
  auto dropped = probe.watcher();
  auto refused = weak.spawn(rt.handle(), [](DropProbe) -> Async<void> { co_return; }(std::move(probe)));
  EXPECT_FALSE(refused);
  EXPECT_TRUE(*dropped);  // released at once, never run
  EXPECT_FALSE(WeakTaskSet().spawn(rt.handle(), quick()));
}

TEST(TaskSet, ShutdownWaitsForItsTasksAndSparesOnesSpawnedMeanwhile) {
  TestRuntime rt;
  TaskSet set;
  // An empty set shuts down at once.
  rt.run(set.shutdown());

  // A task whose clean-up waits for the test to let it go: the shutdown
  // cannot end before it.
  std::latch in_cleanup(1);
  std::latch finish_cleanup(1);
  struct SlowCleanup {
    std::latch* in;
    std::latch* finish;
    ~SlowCleanup() {
      if (in == nullptr) return;
      in->count_down();
      finish->wait();
    }
  };
  // The shutdown begins only once the task runs: a task aborted before its
  // start never makes its clean-up object at all.
  std::latch running(1);
  auto slow = set.spawn(rt.handle(), [](std::latch* running, std::latch* in, std::latch* finish) -> Async<void> {
    SlowCleanup cleanup{in, finish};
    running->count_down();
    co_await pending();
  }(&running, &in_cleanup, &finish_cleanup));
  running.wait();
  auto shutdown = rt.handle().spawn(set.shutdown());
  in_cleanup.wait();
  // The table was swapped out before the abort: this spawn survives.
  auto survivor = set.spawn(rt.handle(), pending());
  EXPECT_FALSE(shutdown.is_finished());
  finish_cleanup.count_down();
  EXPECT_EQ(shutdown.join_blocking(20s), TaskEnd::completed);
  EXPECT_TRUE(slow.is_finished());
  EXPECT_FALSE(survivor.is_finished());
  EXPECT_EQ(set.size(), 1u);
  survivor.abort();
}

TEST(TaskSet, TakeAllMovesTheTableOutAndLaterSpawnsLandInTheNewOne) {
  TestRuntime rt;
  TaskSet set;
  auto first = set.spawn(rt.handle(), pending());
  auto taken = set.take_all();
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(set.size(), 0u);
  auto later = set.spawn(rt.handle(), pending());
  for (auto& task : taken) task.abort();
  EXPECT_EQ(taken[0].join_blocking(20s), TaskEnd::aborted);
  EXPECT_FALSE(later.is_finished());
  EXPECT_EQ(set.size(), 1u);
  later.abort();
}

TEST(TaskSet, WorkSpawnedOnARuntimeThatShutDownIsCollectedLikeAnAbortedTask) {
  TestRuntime rt;
  TaskSet set;
  rt.runtime->shutdown_background(20s);
  auto handle = set.spawn(rt.handle(), quick());
  EXPECT_TRUE(handle.is_finished());
  set.reap_finished();
  EXPECT_EQ(set.size(), 0u);
}

}  // namespace
}  // namespace tavrin::runtime
