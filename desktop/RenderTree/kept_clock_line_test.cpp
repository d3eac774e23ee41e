// Kept clock lines count their changes; wake moments fold within 16 ms.

#include "desktop/RenderTree/kept_clock_line.h"

#include <gtest/gtest.h>

#include <limits>

namespace tavrin::desktop::render_tree {
namespace {

TEST(KeptClockLine, CountsEveryChangeOfItsLine) {
  MirrorNode node;
  KeptClockLine& kept = KeptClockLine::of(node);
  EXPECT_EQ(&kept, &KeptClockLine::of(node));  // one per node
  const ClockAnswer five{FlowingClockLine{"5m"}, 1000};
  EXPECT_TRUE(kept.answered(3, five));
  EXPECT_FALSE(kept.answered(4, five));  // the same line twice changes once
  EXPECT_EQ(kept.version(), 1);
  EXPECT_EQ(kept.asked_for(), 4);
  EXPECT_EQ(kept.changes_at(), 1000);
  EXPECT_TRUE(kept.answered(4, std::nullopt));  // no answer after a line changes it again
  EXPECT_EQ(kept.version(), 2);
  EXPECT_FALSE(kept.changes_at());
  EXPECT_TRUE(kept.answered(5, ClockAnswer{FixedWidthClockLine{"12 05", ""}, std::nullopt}));
  kept.forget();
  EXPECT_EQ(kept.version(), 4);
  EXPECT_FALSE(kept.asked());
  kept.forget();  // nothing kept: the version stays
  EXPECT_EQ(kept.version(), 4);
}

TEST(KeptClockLine, LinesReadAlikeByCaseAndText) {
  struct Case {
    std::optional<ClockLine> a, b;
    bool alike;
  } cases[] = {
      {std::nullopt, std::nullopt, true},
      {std::nullopt, FlowingClockLine{""}, false},
      {FlowingClockLine{"1"}, FlowingClockLine{"1"}, true},
      {FlowingClockLine{"1"}, FixedWidthClockLine{"1", ""}, false},
      {FixedWidthClockLine{"1", "a"}, FixedWidthClockLine{"1", "b"}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(KeptClockLine::read_alike(c.a, c.b), c.alike);
}

TEST(ClockWakeInstant, FoldsMomentsWithin16Milliseconds) {
  using V = std::vector<std::int64_t>;
  EXPECT_EQ(clock_wake_instant::of(V{1000, 1010, 1016, 1017}), 1016);
  EXPECT_EQ(clock_wake_instant::of(V{1017, 1000}), 1000);
  EXPECT_EQ(clock_wake_instant::of(V{42}), 42);
  EXPECT_FALSE(clock_wake_instant::of(V{}));
  const auto top = std::numeric_limits<std::int64_t>::max();
  EXPECT_EQ(clock_wake_instant::of(V{top - 3, top}), top);
}

}  // namespace
}  // namespace tavrin::desktop::render_tree
