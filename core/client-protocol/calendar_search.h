#pragma once

// Two steps of the chat room's search by calendar: moving the focus to the
// nearest day with messages (by day or by week, earlier or later, within the
// months that may be shown), and turning the marked day into a request to
// show that day in the chat, once per focus.
//
// TODO: the calendar search of the chat row content and text presentation
// owns this state, its month paging and its request list; the record below
// holds only what these two steps read and write.
//
// Pure functions; the owner holds the state's lock.

#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace tavrin::client_protocol {

struct CalendarDate {
  std::int32_t year = 1970;
  std::uint8_t month = 1;
  std::uint8_t day = 1;
  friend auto operator<=>(const CalendarDate&, const CalendarDate&) = default;
};
struct CalendarMonth {
  std::int32_t year = 1970;
  std::uint8_t month = 1;
  friend auto operator<=>(const CalendarMonth&, const CalendarMonth&) = default;
};

// Days since 1970-01-01 of the proleptic Gregorian date.
[[nodiscard]] std::int64_t calendar_day_number(const CalendarDate& date);
[[nodiscard]] std::uint8_t days_in_month(std::int32_t year, std::uint8_t month);

struct ShowDayRequest {
  std::uint64_t number = 0;
  CalendarDate date;
  friend bool operator==(const ShowDayRequest&, const ShowDayRequest&) = default;
};

struct CalendarSearch {
  enum class Focus : std::uint8_t { none, focused, requested };
  CalendarMonth shown;
  std::optional<CalendarMonth> earliest;
  std::map<CalendarDate, std::uint32_t> day_counts;
  std::optional<CalendarDate> marked;
  Focus focus = Focus::none;
  CalendarDate focused;

  // Moves the focus to the nearest day with messages before (or, `later`,
  // after) the focused day, or the shown month when nothing is focused; by 7
  // days when `by_week` and a day is focused. A day of another month shows
  // that month and clears the marked day. No such day: nothing changes.
  void step_focus(bool later, bool by_week, CalendarMonth current);
  // Once per focus: a request to show the marked day.
  void request_focused_day(std::uint64_t& request_counter, std::vector<ShowDayRequest>& requests);
};

}  // namespace tavrin::client_protocol
