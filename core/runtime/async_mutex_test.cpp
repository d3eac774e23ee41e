#include "core/runtime/async_mutex.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "core/runtime/notify.h"
#include "core/runtime/testing/runtime_fixture.h"

namespace tavrin::runtime {
namespace {

using namespace std::chrono_literals;
using testing::spin_until;
using testing::TestRuntime;

struct Log {
  std::mutex mutex;
  std::vector<std::string> lines;
  void add(std::string line) {
    std::lock_guard lock(mutex);
    lines.push_back(std::move(line));
  }
};

TEST(AsyncMutex, WaitersGetTheLockInArrivalOrder) {
  TestRuntime rt(4);
  AsyncMutex mutex;
  Log log;
  auto held = mutex.try_lock();
  ASSERT_TRUE(held);
  EXPECT_FALSE(mutex.try_lock());
  std::vector<TaskHandle> tasks;
  for (int i = 0; i < 5; ++i) {
    tasks.push_back(rt.handle().spawn([](AsyncMutex m, Log* l, int n) -> Async<void> {
      auto guard = co_await m.lock();
      l->add(std::to_string(n));
    }(mutex, &log, i)));
    spin_until([&] { return mutex.waiting() == static_cast<std::size_t>(i + 1); });
  }
  held.reset();
  for (auto& task : tasks) EXPECT_EQ(task.join_blocking(20s), TaskEnd::completed);
  EXPECT_EQ(log.lines, (std::vector<std::string>{"0", "1", "2", "3", "4"}));
  EXPECT_TRUE(mutex.try_lock());
}

TEST(AsyncMutex, AnAbortedWaiterLeavesTheQueueAndAnAbortedHolderReleases) {
  TestRuntime rt;
  AsyncMutex mutex;
  auto held = mutex.try_lock();
  auto waiter = rt.handle().spawn([](AsyncMutex m) -> Async<void> {
    auto guard = co_await m.lock();
  }(mutex));
  spin_until([&] { return mutex.waiting() == 1; });
  waiter.abort();
  EXPECT_EQ(waiter.join_blocking(20s), TaskEnd::aborted);
  EXPECT_EQ(mutex.waiting(), 0u);
  held.reset();

  // A holder parked on something else while holding: its abort unwinds the
  // guard and frees the lock.
  auto holder = rt.handle().spawn([](AsyncMutex m) -> Async<void> {
    auto guard = co_await m.lock();
    co_await pending();
  }(mutex));
  spin_until([&] { return !mutex.try_lock().has_value(); });
  holder.abort();
  EXPECT_EQ(holder.join_blocking(20s), TaskEnd::aborted);
  EXPECT_TRUE(mutex.try_lock());
}

TEST(AsyncRwLock, ReadersShareAndAQueuedWriterHoldsBackLaterReaders) {
  TestRuntime rt(4);
  AsyncRwLock lock;
  Log log;
  auto reader1 = lock.try_read();
  auto reader2 = lock.try_read();
  ASSERT_TRUE(reader1 && reader2);
  EXPECT_FALSE(lock.try_write());
  auto writer = rt.handle().spawn([](AsyncRwLock l, Log* out) -> Async<void> {
    auto guard = co_await l.write();
    out->add("writer");
  }(lock, &log));
  spin_until([&] { return lock.waiting() == 1; });
  EXPECT_FALSE(lock.try_read());  // first in, first out: no reader overtakes
  auto late_reader = rt.handle().spawn([](AsyncRwLock l, Log* out) -> Async<void> {
    auto guard = co_await l.read();
    out->add("late reader");
  }(lock, &log));
  spin_until([&] { return lock.waiting() == 2; });
  reader1.reset();
  // One reader still holds: both lockers are still queued, ungranted.
  EXPECT_EQ(lock.waiting(), 2u);
  EXPECT_FALSE(writer.is_finished());
  reader2.reset();
  EXPECT_EQ(writer.join_blocking(20s), TaskEnd::completed);
  EXPECT_EQ(late_reader.join_blocking(20s), TaskEnd::completed);
  EXPECT_EQ(log.lines, (std::vector<std::string>{"writer", "late reader"}));
}

TEST(Semaphore, PermitsAreTakenInArrivalOrderAndReturned) {
  TestRuntime rt;
  Semaphore semaphore(3);
  auto two = semaphore.try_acquire(2);
  ASSERT_TRUE(two);
  EXPECT_EQ(semaphore.available_permits(), 1u);
  // A waiter for 2 heads the queue; a later request for 1 must not overtake.
  auto big = rt.handle().spawn([](Semaphore s) -> Async<void> {
    auto permits = co_await s.acquire(2);
  }(semaphore));
  spin_until([&] { return semaphore.waiting() == 1; });
  EXPECT_FALSE(semaphore.try_acquire(1));
  two.reset();
  EXPECT_EQ(big.join_blocking(20s), TaskEnd::completed);
  EXPECT_EQ(semaphore.available_permits(), 3u);
  semaphore.add_permits(2);
  EXPECT_EQ(semaphore.available_permits(), 5u);
}

TEST(Semaphore, AnAbortedHeadLetsTheWaitersBehindItGo) {
  TestRuntime rt;
  Semaphore semaphore(1);
  auto big = rt.handle().spawn([](Semaphore s) -> Async<void> {
    auto permits = co_await s.acquire(2);
  }(semaphore));
  spin_until([&] { return semaphore.waiting() == 1; });
  auto small = rt.handle().spawn([](Semaphore s) -> Async<void> {
    auto permit = co_await s.acquire(1);
  }(semaphore));
  spin_until([&] { return semaphore.waiting() == 2; });
  EXPECT_FALSE(small.is_finished());  // queued behind the head, not granted
  big.abort();
  EXPECT_EQ(big.join_blocking(20s), TaskEnd::aborted);
  EXPECT_EQ(small.join_blocking(20s), TaskEnd::completed);
  EXPECT_EQ(semaphore.available_permits(), 1u);
}

}  // namespace
}  // namespace tavrin::runtime
