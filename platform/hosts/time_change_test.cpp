// The clock change watcher hears a set of the wall clock. Each set is a
// step of one microsecond forward (clock_adjtime with ADJ_SETOFFSET): the
// kernel cancels the timer only when the wall clock's distance from the
// monotonic one changed, and a tiny forward step never makes the wall clock
// run backwards for anyone else on the machine.

#include "platform/hosts/time_change.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/timex.h>

#include <cerrno>
#include <ctime>

#include "platform/hosts/testing/main_loop.h"

namespace tavrin::platform::hosts {
namespace {

// Steps the wall clock 1 µs forward; false when this process may not.
bool step_clock() {
  timex tx{};
  tx.modes = ADJ_SETOFFSET | ADJ_NANO;
  tx.time.tv_sec = 0;
  tx.time.tv_usec = 1000;  // nanoseconds under ADJ_NANO
  return ::clock_adjtime(CLOCK_REALTIME, &tx) >= 0;
}

TEST(TimeChangeWatcher, HearsEachSetOfTheClock_AndNothingElse) {
  int heard = 0;
  auto watcher = TimeChangeWatcher::start([&] { ++heard; });
  ASSERT_TRUE(watcher.has_value()) << watcher.error().message;

  // Time passing is no set.
  for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(heard, 0);

  if (!step_clock()) GTEST_SKIP() << "this process may not set the clock (errno " << errno << ")";
  EXPECT_TRUE(testing::pump_until([&] { return heard == 1; }));
  // Armed again: a second set is heard too.
  ASSERT_TRUE(step_clock());
  EXPECT_TRUE(testing::pump_until([&] { return heard == 2; }));
  EXPECT_EQ((*watcher)->changes_heard(), 2);

  // A handler may end the watcher it was called by.
  std::unique_ptr<TimeChangeWatcher> self_ending;
  int last = 0;
  self_ending = std::move(*TimeChangeWatcher::start([&] {
    ++last;
    self_ending.reset();
  }));
  ASSERT_TRUE(step_clock());
  EXPECT_TRUE(testing::pump_until([&] { return last == 1 && heard == 3; }));
  EXPECT_EQ(self_ending, nullptr);
}

}  // namespace
}  // namespace tavrin::platform::hosts
