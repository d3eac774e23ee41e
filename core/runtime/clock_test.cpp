#include "core/runtime/clock.h"

#include <gtest/gtest.h>

#include <atomic>

#include "core/runtime/testing/runtime_fixture.h"

namespace tavrin::runtime {
namespace {

using namespace std::chrono_literals;
using testing::TestRuntime;

Async<void> sleep_then_mark(Clock::duration d, std::atomic<int>* woke, int mark) {
  co_await sleep_for(d);
  *woke = mark;
}

TEST(ManualClock, SleepersWakeOnlyWhenTheirDeadlineComes) {
  TestRuntime rt;
  std::atomic<int> short_woke{0};
  std::atomic<int> long_woke{0};
  auto short_task = rt.handle().spawn(sleep_then_mark(5s, &short_woke, 1));
  auto long_task = rt.handle().spawn(sleep_then_mark(10s, &long_woke, 2));
  ASSERT_TRUE(rt.clock->wait_for_sleepers(2));

  struct Step {
    Clock::duration advance;
    int short_expected;
    int long_expected;
    std::size_t sleepers_left;
  };
  const Step steps[] = {
      {4999ms, 0, 0, 2},
      {1ms, 1, 0, 1},  // exactly at the deadline
      {4999ms, 1, 0, 1},
      {1ms, 1, 2, 0},
  };
  for (const auto& step : steps) {
    rt.clock->advance(step.advance);
    if (step.short_expected != 0) (void)short_task.join_blocking(20s);
    if (step.long_expected != 0) (void)long_task.join_blocking(20s);
    EXPECT_EQ(short_woke, step.short_expected);
    EXPECT_EQ(long_woke, step.long_expected);
    EXPECT_EQ(rt.clock->sleepers(), step.sleepers_left);
  }
}

TEST(ManualClock, TheLongestSleepNeverOverflowsAndNeverFires) {
  TestRuntime rt;
  EXPECT_EQ(rt.clock->deadline_after(Clock::duration::max()), Clock::time_point::max());
  std::atomic<int> woke{0};
  auto task = rt.handle().spawn(sleep_then_mark(Clock::duration::max(), &woke, 1));
  ASSERT_TRUE(rt.clock->wait_for_sleepers(1));
  rt.clock->advance(24h * 365 * 100);
  EXPECT_EQ(rt.clock->sleepers(), 1u);
  EXPECT_EQ(woke, 0);
  task.abort();
  EXPECT_EQ(task.join_blocking(20s), TaskEnd::aborted);
  EXPECT_EQ(rt.clock->sleepers(), 0u);
}

TEST(ManualClock, ZeroAndPastDeadlinesReturnAtOnce) {
  TestRuntime rt;
  rt.run([](std::shared_ptr<ManualClock> clock) -> Async<void> {
    co_await sleep_for(0s);
    co_await sleep_for(-5s);
    co_await sleep_until(clock->now() - 1s);
  }(rt.clock));
}

TEST(ManualClock, WallTimeMovesWithTheClock) {
  auto clock = ManualClock::create(1'000);
  clock->advance(1500ms);
  EXPECT_EQ(clock->now_millis(), 2'500);
  EXPECT_EQ(clock->now().time_since_epoch(), 1500ms);
}

TEST(SystemClock, AZeroSleepCompletesAndAnAbortEndsALongOne) {
  auto started = Runtime::start(RuntimeOptions{"system-clock-test", 1, 1, nullptr});
  ASSERT_TRUE(started);
  auto runtime = std::move(started).value();
  EXPECT_TRUE(block_on(runtime->handle(), []() -> Async<void> { co_await sleep_for(0s); }()));
  auto task = runtime->handle().spawn(sleep_for(Clock::duration::max()));
  task.abort();
  EXPECT_EQ(task.join_blocking(20s), TaskEnd::aborted);
}

}  // namespace
}  // namespace tavrin::runtime
