#include "core/client-protocol/calendar_search.h"

#include <gtest/gtest.h>

namespace tavrin::client_protocol {
namespace {

constexpr CalendarMonth kNow{2026, 6};

CalendarSearch search_with(std::initializer_list<CalendarDate> days, CalendarMonth shown = {2026, 3}) {
  CalendarSearch search;
  search.shown = shown;
  search.earliest = CalendarMonth{2025, 1};
  for (const auto& day : days) search.day_counts[day] = 3;
  return search;
}

CalendarDate march(std::uint8_t day) { return {2026, 3, day}; }

TEST(CalendarSearchStep, MovesToTheNearestDayWithMessages) {
  struct Case {
    std::vector<CalendarDate> days;
    bool later;
    bool by_week;
    std::optional<CalendarDate> expected;
  };
  const std::vector<Case> cases{
      {{march(2), march(8), march(9)}, false, false, march(9)},
      {{march(8), march(12)}, false, false, march(8)},
      {{march(1), march(5)}, false, true, march(1)},   // a tie goes to the earlier day
      {{march(15), march(19)}, true, true, march(19)},  // a tie goes to the later day
      {{march(11), march(12)}, true, false, march(11)},
      {{march(12)}, false, false, std::nullopt},
  };
  for (const auto& c : cases) {
    auto search = search_with({});
    for (const auto& day : c.days) search.day_counts[day] = 1;
    search.day_counts[march(3)] = 0;  // no messages: never chosen
    search.focus = CalendarSearch::Focus::focused;
    search.focused = march(10);
    search.step_focus(c.later, c.by_week, kNow);
    EXPECT_EQ(search.focused, c.expected.value_or(march(10)));
  }
}

TEST(CalendarSearchStep, WithoutAFocusLeavesTheShownMonthWithinItsBounds) {
  auto earlier = search_with({{2026, 2, 20}, {2026, 3, 31}, {2024, 12, 1}}, {2026, 4});
  earlier.marked = CalendarDate{2026, 4, 2};
  earlier.step_focus(false, true, kNow);
  EXPECT_EQ(earlier.focused, (CalendarDate{2026, 3, 31}));
  EXPECT_EQ(earlier.shown, (CalendarMonth{2026, 3}));
  EXPECT_FALSE(earlier.marked.has_value());
  std::uint64_t counter = 4;
  std::vector<ShowDayRequest> requests;
  earlier.request_focused_day(counter, requests);
  EXPECT_TRUE(requests.empty());

  auto later = search_with({{2026, 5, 2}, {2026, 7, 1}}, {2026, 4});
  later.step_focus(true, false, kNow);
  EXPECT_EQ(later.focused, (CalendarDate{2026, 5, 2}));
  // Past the current month or before the earliest month: nothing.
  auto beyond = search_with({{2026, 7, 1}, {2024, 12, 31}}, {2026, 6});
  beyond.step_focus(true, false, kNow);
  beyond.step_focus(false, false, kNow);
  EXPECT_EQ(beyond.focus, CalendarSearch::Focus::none);

  later.marked = later.focused;
  later.request_focused_day(counter, requests);
  later.request_focused_day(counter, requests);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0], (ShowDayRequest{5, {2026, 5, 2}}));
}

TEST(CalendarSearchStep, GregorianMonthsAndDayNumbers) {
  EXPECT_EQ(days_in_month(2024, 2), 29);
  EXPECT_EQ(days_in_month(2000, 2), 29);
  EXPECT_EQ(days_in_month(2100, 2), 28);
  EXPECT_EQ(calendar_day_number({1970, 1, 1}), 0);
  EXPECT_EQ(calendar_day_number({2000, 3, 1}) - calendar_day_number({2000, 2, 28}), 2);
  EXPECT_EQ(calendar_day_number({1969, 12, 31}), -1);
}

}  // namespace
}  // namespace tavrin::client_protocol
