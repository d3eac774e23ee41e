#include "core/client-protocol/answer_body_bounds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tavrin::client_protocol {
namespace {

using Outcome = BudgetVerdict::Outcome;

BudgetVerdict pass(std::size_t n) { return {Outcome::pass, n, false, false}; }

TEST(BodyBudget, StepsOverChunksTable) {
  struct Case {
    const char* what;
    BodyBound bound;
    std::vector<std::size_t> chunks;
    std::vector<BudgetVerdict> expected;
  };
  const BudgetVerdict over{Outcome::over_bound, 0, false, false};
  const Case cases[] = {
      {"limit 10: cut third chunk",
       {"t", 10, BoundKind::bounded_named},
       {4, 4, 4, 4},
       {pass(4), pass(4), {Outcome::pass, 2, true, true}, over}},
      {"limit 8: exact, then over",
       {"t", 8, BoundKind::bounded_named},
       {4, 4, 4, 4},
       {pass(4), pass(4), {Outcome::over_bound, 0, true, true}, over}},
      {"limit 0",
       {"t", 0, BoundKind::bounded_named},
       {1},
       {{Outcome::over_bound, 0, true, true}}},
      {"kind 1 does not name the limit",
       {"t", 3, BoundKind::bounded_unnamed},
       {5},
       {{Outcome::pass, 3, true, false}}},
      {"unbounded",
       {"t", 0, BoundKind::unbounded},
       {1 << 20, 1 << 20},
       {pass(1 << 20), pass(1 << 20)}},
  };
  for (const Case& c : cases) {
    BodyBudget budget(c.bound, c.bound.limit);
    std::vector<BudgetVerdict> got;
    for (std::size_t chunk : c.chunks) {
      got.push_back(budget.exceeded() ? BudgetVerdict{Outcome::over_bound, 0, false, false}
                                      : budget.take(chunk));
    }
    EXPECT_EQ(got, c.expected) << c.what;
  }
}

TEST(BodyBudget, OpenBudgetBelowTheLimit) {
  BodyBudget budget({"t", 100, BoundKind::bounded_named}, 5);
  EXPECT_EQ(budget.take(5), pass(5));
  EXPECT_EQ(budget.remaining(), 0u);
  EXPECT_EQ(budget.take(1), (BudgetVerdict{Outcome::over_bound, 0, true, true}));
  EXPECT_EQ(budget.state(), BodyBudget::State::exceeded);
  EXPECT_EQ(budget.limit(), 100u);
  EXPECT_EQ(budget.label(), "t");
}

TEST(BodyAccumulator, ExactLimitFitsOneMoreDropsAll) {
  const std::vector<std::uint8_t> four(4, 7);
  BodyAccumulator exact({"t", 8, BoundKind::bounded_named});
  EXPECT_TRUE(exact.add(four));
  EXPECT_TRUE(exact.add(four));
  EXPECT_EQ(exact.take().size(), 8u);

  BodyAccumulator over({"t", 8, BoundKind::bounded_named});
  EXPECT_TRUE(over.add(four));
  EXPECT_FALSE(over.add(std::vector<std::uint8_t>(5, 1)));
  EXPECT_TRUE(over.take().empty());
}

TEST(StallLimits, DurationFromSeconds) {
  using std::chrono::nanoseconds;
  EXPECT_EQ(duration_from_seconds(1.5), nanoseconds(1'500'000'000));
  EXPECT_EQ(duration_from_seconds(0), nanoseconds(0));
  EXPECT_EQ(duration_from_seconds(0.4e-9), nanoseconds(0));
  // Rounded to the nearest nanosecond, never cut.
  EXPECT_EQ(duration_from_seconds(0.6e-9), nanoseconds(1));
  EXPECT_EQ(duration_from_seconds(2.5e-9), nanoseconds(3));
  EXPECT_EQ(duration_from_seconds(1.0000000017), nanoseconds(1'000'000'002));
  EXPECT_EQ(duration_from_seconds(-1), nanoseconds::max());
  EXPECT_EQ(duration_from_seconds(std::nan("")), nanoseconds::max());
  EXPECT_EQ(duration_from_seconds(1e300), nanoseconds::max());
  EXPECT_EQ(duration_from_seconds(std::numeric_limits<double>::infinity()), nanoseconds::max());
}

TEST(StallLimits, RemainingLimitRunsOutAtZero) {
  using std::chrono::seconds;
  EXPECT_EQ(remaining_limit(seconds(10), seconds(4)), seconds(6));
  EXPECT_EQ(remaining_limit(seconds(10), seconds(10)), seconds(0));
  EXPECT_EQ(remaining_limit(seconds(10), seconds(11)), seconds(0));
}

TEST(StallLimits, ChunkDeadlineWithoutOverflow) {
  const auto now = std::chrono::steady_clock::time_point(std::chrono::seconds(100));
  EXPECT_EQ(chunk_deadline(now, std::chrono::seconds(60)), now + std::chrono::seconds(60));
  EXPECT_FALSE(chunk_deadline(now, std::chrono::nanoseconds::max()));
}

TEST(StallLimits, StallWatchSleepsTheRestAndSeesProgress) {
  using namespace std::chrono;
  StallWatch watch(seconds(60));
  const auto t0 = steady_clock::time_point(seconds(1));
  watch.start(t0);
  EXPECT_EQ(watch.sleep_for(seconds(0)), seconds(60));
  EXPECT_EQ(watch.sleep_for(seconds(45)), seconds(15));
  EXPECT_EQ(watch.sleep_for(seconds(90)), seconds(0));
  // Progress was marked: not stalled; no progress since: stalled.
  EXPECT_FALSE(watch.stalled(t0 + seconds(30)));
  EXPECT_TRUE(watch.stalled(t0 + seconds(30)));
}

}  // namespace
}  // namespace tavrin::client_protocol
