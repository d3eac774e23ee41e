// Contention tests of the kit's primitives: many tasks on several workers for
// a fixed number of cycles each. Every wait must be woken by the release,
// send or notice that made it ready; a lost wake-up shows as a task that
// never ends, which the helpers turn into a failure after a generous bound.
// Shared counters are plain integers where the primitive must exclude others,
// so that ThreadSanitizer sees any overlap.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "core/runtime/async_mutex.h"
#include "core/runtime/channel.h"
#include "core/runtime/clock.h"
#include "core/runtime/notify.h"
#include "core/runtime/oneshot.h"
#include "core/runtime/task_set.h"
#include "core/runtime/testing/runtime_fixture.h"
#include "core/runtime/testing/stress.h"
#include "core/runtime/watch.h"

namespace tavrin::runtime {
namespace {

using namespace std::chrono_literals;
using testing::expect_all_complete;
using testing::kHangBound;
using testing::spin_until_bounded;
using testing::TestRuntime;

constexpr std::size_t kWorkers = 4;
constexpr int kTasks = 8;

// --- locks -------------------------------------------------------------------

struct Exclusion {
  std::atomic<int> writers{0};
  std::atomic<int> readers{0};
  std::atomic<bool> broken{false};
  std::uint64_t guarded = 0;  // touched only by a holder of exclusive access
};

Async<void> lock_cycles(AsyncMutex mutex, Exclusion* ex, int cycles) {
  for (int i = 0; i < cycles; ++i) {
    auto guard = co_await mutex.lock();
    if (ex->writers.fetch_add(1) != 0) ex->broken = true;
    ++ex->guarded;
    ex->writers.fetch_sub(1);
  }
}

TEST(KitStress, AsyncMutexUnderContention) {
  constexpr int kCycles = 2000;
  TestRuntime rt(kWorkers);
  AsyncMutex mutex;
  Exclusion ex;
  std::vector<TaskHandle> tasks;
  for (int t = 0; t < kTasks; ++t) tasks.push_back(rt.handle().spawn(lock_cycles(mutex, &ex, kCycles)));
  expect_all_complete(tasks, "AsyncMutex");
  EXPECT_FALSE(ex.broken);
  EXPECT_EQ(ex.guarded, std::uint64_t{kTasks} * kCycles);
  EXPECT_EQ(mutex.waiting(), 0u);
  EXPECT_TRUE(mutex.try_lock());
}

Async<void> read_write_cycles(AsyncRwLock lock, Exclusion* ex, int id, int cycles) {
  for (int i = 0; i < cycles; ++i) {
    if ((i + id) % 4 == 0) {
      auto guard = co_await lock.write();
      if (ex->writers.fetch_add(1) != 0 || ex->readers.load() != 0) ex->broken = true;
      ++ex->guarded;
      ex->writers.fetch_sub(1);
    } else {
      auto guard = co_await lock.read();
      ex->readers.fetch_add(1);
      if (ex->writers.load() != 0) ex->broken = true;
      ex->readers.fetch_sub(1);
    }
  }
}

TEST(KitStress, AsyncRwLockUnderContention) {
  constexpr int kCycles = 2000;
  TestRuntime rt(kWorkers);
  AsyncRwLock lock;
  Exclusion ex;
  std::vector<TaskHandle> tasks;
  for (int t = 0; t < kTasks; ++t) {
    tasks.push_back(rt.handle().spawn(read_write_cycles(lock, &ex, t, kCycles)));
  }
  expect_all_complete(tasks, "AsyncRwLock");
  EXPECT_FALSE(ex.broken);
  EXPECT_EQ(ex.guarded, std::uint64_t{kTasks} * kCycles / 4);
  EXPECT_EQ(lock.waiting(), 0u);
  EXPECT_TRUE(lock.try_write());
}

struct PermitUse {
  std::atomic<std::size_t> in_use{0};
  std::atomic<std::size_t> most{0};
};

Async<void> permit_cycles(Semaphore semaphore, PermitUse* use, int id, int cycles) {
  for (int i = 0; i < cycles; ++i) {
    const std::size_t want = (i + id) % 3 == 0 ? 2 : 1;
    auto permits = co_await semaphore.acquire(want);
    const std::size_t now = use->in_use.fetch_add(want) + want;
    std::size_t most = use->most.load();
    while (now > most && !use->most.compare_exchange_weak(most, now)) {
    }
    use->in_use.fetch_sub(want);
  }
}

TEST(KitStress, SemaphoreUnderContention) {
  constexpr int kCycles = 2000;
  constexpr std::size_t kPermits = 3;
  TestRuntime rt(kWorkers);
  Semaphore semaphore(kPermits);
  PermitUse use;
  std::vector<TaskHandle> tasks;
  for (int t = 0; t < kTasks; ++t) {
    tasks.push_back(rt.handle().spawn(permit_cycles(semaphore, &use, t, kCycles)));
  }
  expect_all_complete(tasks, "Semaphore");
  EXPECT_LE(use.most.load(), kPermits);
  EXPECT_EQ(semaphore.available_permits(), kPermits);
  EXPECT_EQ(semaphore.waiting(), 0u);
}

// --- notify ------------------------------------------------------------------

Async<void> count_wakes(Notify notify, std::atomic<int>* wakes) {
  for (;;) {
    co_await notify.notified();
    wakes->fetch_add(1);
  }
}

// Every round waits until all waiters are parked, then wakes them together:
// each must be woken exactly once per round, none twice and none left out.
TEST(KitStress, NotifyWaitersWakesEveryWaiterOncePerRound) {
  constexpr int kRounds = 300;
  TestRuntime rt(kWorkers);
  Notify notify;
  std::vector<std::atomic<int>> wakes(kTasks);
  std::vector<TaskHandle> tasks;
  for (auto& count : wakes) tasks.push_back(rt.handle().spawn(count_wakes(notify, &count)));
  auto all_woken = [&](int rounds) {
    for (auto& count : wakes) {
      if (count.load() < rounds) return false;
    }
    return true;
  };
  for (int round = 0; round < kRounds; ++round) {
    if (!spin_until_bounded([&] { return notify.waiting() == kTasks && all_woken(round); },
                            "Notify::notify_waiters")) {
      break;
    }
    notify.notify_waiters();
  }
  spin_until_bounded([&] { return notify.waiting() == kTasks && all_woken(kRounds); },
                     "Notify::notify_waiters");
  for (auto& count : wakes) EXPECT_EQ(count.load(), kRounds);
  for (auto& task : tasks) task.abort();
  for (auto& task : tasks) EXPECT_EQ(task.join_blocking(kHangBound), TaskEnd::aborted);
}

// One wake passes from waiter to waiter: each woken task hands it on with
// `notify_one`, so a lost wake stops the relay.
Async<void> relay(Notify notify, std::atomic<int>* passes, int total) {
  for (;;) {
    co_await notify.notified();
    if (passes->fetch_add(1) + 1 >= total) co_return;
    notify.notify_one();
  }
}

TEST(KitStress, NotifyOneRelaysASingleWakeAcrossWaiters) {
  constexpr int kPasses = 3000;
  TestRuntime rt(kWorkers);
  Notify notify;
  std::atomic<int> passes{0};
  std::vector<TaskHandle> tasks;
  for (int t = 0; t < kTasks; ++t) tasks.push_back(rt.handle().spawn(relay(notify, &passes, kPasses)));
  notify.notify_one();
  spin_until_bounded([&] { return passes.load() >= kPasses; }, "Notify::notify_one");
  EXPECT_EQ(passes.load(), kPasses);  // the last pass hands nothing on
  for (auto& task : tasks) task.abort();
  for (auto& task : tasks) EXPECT_TRUE(task.join_blocking(kHangBound));
}

// --- channels ----------------------------------------------------------------

Async<void> send_range(Sender<int> tx, int from, int count) {
  for (int i = from; i < from + count; ++i) {
    const bool sent = co_await tx.send(i);
    if (!sent) co_return;
  }
}

Async<void> sum_until_end(Receiver<int> rx, std::int64_t* sum, std::int64_t* received) {
  for (;;) {
    auto value = co_await rx.recv();
    if (!value) co_return;
    *sum += *value;
    ++*received;
  }
}

TEST(KitStress, BoundedChannelManySendersOneReceiver) {
  constexpr int kPerSender = 500;
  for (std::size_t capacity : {std::size_t{1}, std::size_t{4}}) {
    SCOPED_TRACE(capacity);
    TestRuntime rt(kWorkers);
    std::int64_t sum = 0;
    std::int64_t received = 0;
    std::vector<TaskHandle> tasks;
    {
      auto [tx, rx] = channel<int>(capacity);
      tasks.push_back(rt.handle().spawn(sum_until_end(std::move(rx), &sum, &received)));
      for (int s = 0; s < kTasks - 1; ++s) tasks.push_back(rt.handle().spawn(send_range(tx, s * kPerSender, kPerSender)));
    }
    expect_all_complete(tasks, "bounded channel");
    const std::int64_t n = std::int64_t{kTasks - 1} * kPerSender;
    EXPECT_EQ(received, n);
    EXPECT_EQ(sum, n * (n - 1) / 2);
  }
}

Async<void> send_unbounded(UnboundedSender<int> tx, int from, int count) {
  for (int i = from; i < from + count; ++i) {
    const bool sent = tx.send(i);
    if (!sent) co_return;
  }
  co_return;
}

Async<void> sum_unbounded(UnboundedReceiver<int> rx, std::int64_t* sum, std::int64_t* received) {
  for (;;) {
    auto value = co_await rx.recv();
    if (!value) co_return;
    *sum += *value;
    ++*received;
  }
}

TEST(KitStress, UnboundedChannelSendersOnTasksAndPlainThreads) {
  constexpr int kPerSender = 2000;
  constexpr int kThreads = 2;
  TestRuntime rt(kWorkers);
  std::int64_t sum = 0;
  std::int64_t received = 0;
  std::vector<TaskHandle> tasks;
  std::vector<std::thread> threads;
  {
    auto [tx, rx] = unbounded_channel<int>();
    tasks.push_back(rt.handle().spawn(sum_unbounded(std::move(rx), &sum, &received)));
    for (int s = 0; s < kTasks - 1; ++s) {
      tasks.push_back(rt.handle().spawn(send_unbounded(tx, s * kPerSender, kPerSender)));
    }
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([sender = tx, from = (kTasks - 1 + t) * kPerSender] {
        for (int i = from; i < from + kPerSender; ++i) (void)sender.send(i);
      });
    }
  }
  for (auto& thread : threads) thread.join();
  expect_all_complete(tasks, "unbounded channel");
  const std::int64_t n = std::int64_t{kTasks - 1 + kThreads} * kPerSender;
  EXPECT_EQ(received, n);
  EXPECT_EQ(sum, n * (n - 1) / 2);
}

Async<void> answer_later(OneshotSender<int> tx, int value) {
  (void)std::move(tx).send(value);
  co_return;
}

// Each round hands a one-shot's sender to a fresh task, which may run on any
// worker, and waits for its value.
Async<void> oneshot_rounds(int rounds, std::int64_t* sum) {
  for (int i = 0; i < rounds; ++i) {
    auto [tx, rx] = oneshot<int>();
    spawn(answer_later(std::move(tx), i));
    auto value = co_await rx.recv();
    *sum += value.value_or(-1'000'000);
  }
}

TEST(KitStress, OneshotAcrossWorkersAndPlainThreads) {
  constexpr int kRounds = 250;
  constexpr int kThreads = 2;
  TestRuntime rt(kWorkers);
  std::vector<std::int64_t> sums(kTasks + kThreads, 0);
  std::vector<TaskHandle> tasks;
  for (int t = 0; t < kTasks; ++t) tasks.push_back(rt.handle().spawn(oneshot_rounds(kRounds, &sums[t])));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&rt, sum = &sums[kTasks + t]] {
      for (int i = 0; i < kRounds; ++i) {
        auto [tx, rx] = oneshot<int>();
        rt.handle().spawn(answer_later(std::move(tx), i));
        auto value = rx.blocking_recv_for(kHangBound);
        if (!value) {
          ADD_FAILURE() << "a blocking one-shot receive was never woken";
          return;
        }
        *sum += value->value_or(-1'000'000);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  expect_all_complete(tasks, "one-shot");
  for (auto sum : sums) EXPECT_EQ(sum, std::int64_t{kRounds} * (kRounds - 1) / 2);
}

// A receiver follows the versions; it may skip some but never goes back, and
// it always sees the last one before the sender goes.
struct Follower {
  int last = 0;
  bool backwards = false;
};

Async<void> follow(WatchReceiver<int> rx, Follower* seen) {
  for (;;) {
    const bool more = co_await rx.changed();
    if (!more) co_return;
    const int value = *rx.borrow();
    if (value < seen->last) seen->backwards = true;
    seen->last = value;
  }
}

TEST(KitStress, WatchFollowersSeeTheLastValue) {
  constexpr int kVersions = 3000;
  TestRuntime rt(kWorkers);
  std::vector<Follower> followers(kTasks);
  std::vector<TaskHandle> tasks;
  {
    WatchSender<int> tx(0);
    for (auto& follower : followers) tasks.push_back(rt.handle().spawn(follow(tx.subscribe(), &follower)));
    std::thread publisher([&tx] {
      for (int v = 1; v <= kVersions; ++v) tx.send(v);
    });
    publisher.join();
  }
  expect_all_complete(tasks, "watch");
  for (const auto& follower : followers) {
    EXPECT_EQ(follower.last, kVersions);
    EXPECT_FALSE(follower.backwards);
  }
}

// --- tasks -------------------------------------------------------------------

Async<void> wait_gate(WatchReceiver<bool> gate) {
  while (!gate.get_and_update()) {
    const bool open = co_await gate.changed();
    if (!open) break;
  }
}

Async<void> join_all(std::vector<TaskHandle> leaves, std::atomic<int>* aborted) {
  for (auto& leaf : leaves) {
    const TaskEnd end = co_await leaf.join();
    if (end == TaskEnd::aborted) aborted->fetch_add(1);
  }
}

// Several tasks join the same tasks while the test thread aborts half of them
// and lets the other half end.
TEST(KitStress, JoinersOfTasksEndingAndAbortedMeanwhile) {
  constexpr int kRounds = 60;
  constexpr int kLeaves = 8;
  constexpr int kJoiners = 4;
  TestRuntime rt(kWorkers);
  for (int round = 0; round < kRounds; ++round) {
    WatchSender<bool> gate(false);
    std::vector<TaskHandle> leaves;
    for (int l = 0; l < kLeaves; ++l) leaves.push_back(rt.handle().spawn(wait_gate(gate.subscribe())));
    std::atomic<int> aborted{0};
    std::vector<TaskHandle> joiners;
    for (int j = 0; j < kJoiners; ++j) joiners.push_back(rt.handle().spawn(join_all(leaves, &aborted)));
    for (int l = 0; l < kLeaves; l += 2) leaves[l].abort();
    gate.send(true);
    expect_all_complete(joiners, "join");
    // An abort that comes after its leaf saw the open gate finds it ended.
    int leaves_aborted = 0;
    for (auto& leaf : leaves) leaves_aborted += leaf.end() == TaskEnd::aborted ? 1 : 0;
    EXPECT_EQ(aborted.load(), leaves_aborted * kJoiners);
    if (::testing::Test::HasFailure()) break;
  }
}

Async<void> bump(std::atomic<int>* ran) {
  ran->fetch_add(1);
  co_return;
}

Async<void> spawn_into_set(TaskSet set, RuntimeHandle runtime, std::atomic<int>* ran, int count) {
  for (int i = 0; i < count; ++i) {
    if (i % 10 == 0) {
      set.spawn(runtime, pending());
    } else {
      set.spawn(runtime, bump(ran));
    }
  }
  co_return;
}

// Tasks spawn into one set from several workers while their tasks end and the
// test thread collects; the set's shutdown then ends every task left.
TEST(KitStress, TaskSetSpawnsCollectsAndShutsDown) {
  constexpr int kPerSpawner = 300;
  TestRuntime rt(kWorkers);
  TaskSet set;
  std::atomic<int> ran{0};
  std::vector<TaskHandle> spawners;
  for (int t = 0; t < kTasks; ++t) {
    spawners.push_back(rt.handle().spawn(spawn_into_set(set, rt.handle(), &ran, kPerSpawner)));
  }
  for (int i = 0; i < 200; ++i) {
    set.reap_finished();
    (void)set.size();
  }
  expect_all_complete(spawners, "task set spawners");
  // Work aborted before it started never runs: let every short task run first.
  const int expected = kTasks * (kPerSpawner - kPerSpawner / 10);
  spin_until_bounded([&] { return ran.load() == expected; }, "task set");
  auto shutdown = rt.handle().spawn(set.shutdown());
  expect_all_complete({shutdown}, "task set shutdown");
  EXPECT_EQ(set.size(), 0u);
  EXPECT_EQ(ran.load(), expected);
}

// --- clock -------------------------------------------------------------------

Async<void> tick(int sleeps, std::atomic<int>* done) {
  for (int i = 0; i < sleeps; ++i) co_await sleep_for(1ms);
  done->fetch_add(1);
}

// Sleepers on every worker while another thread moves the manual clock.
TEST(KitStress, ManualClockSleepersWhileTimeMoves) {
  constexpr int kSleeps = 200;
  TestRuntime rt(kWorkers);
  std::atomic<int> done{0};
  std::vector<TaskHandle> tasks;
  for (int t = 0; t < kTasks; ++t) tasks.push_back(rt.handle().spawn(tick(kSleeps, &done)));
  spin_until_bounded(
      [&] {
        rt.clock->advance(1ms);
        return done.load() == kTasks;
      },
      "ManualClock");
  expect_all_complete(tasks, "ManualClock");
  EXPECT_EQ(rt.clock->sleepers(), 0u);
}

}  // namespace
}  // namespace tavrin::runtime
