#include "core/client-protocol/calendar_search.h"

#include <cstdlib>

namespace tavrin::client_protocol {
namespace {

bool is_leap(std::int32_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

}  // namespace

std::uint8_t days_in_month(std::int32_t year, std::uint8_t month) {
  static constexpr std::uint8_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && is_leap(year)) return 29;
  return kDays[(month - 1) % 12];
}

std::int64_t calendar_day_number(const CalendarDate& date) {
  // Days from civil (H. Hinnant's algorithm).
  const std::int64_t y = static_cast<std::int64_t>(date.year) - (date.month <= 2 ? 1 : 0);
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t m = date.month;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + date.day - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CalendarSearch::step_focus(bool later, bool by_week, CalendarMonth current) {
  CalendarDate start;
  std::int64_t step = 1;
  if (focus != Focus::none) {
    start = focused;
    if (by_week) step = 7;
  } else if (!later) {
    start = CalendarDate{shown.year, shown.month, 1};
  } else {
    start = CalendarDate{shown.year, shown.month, days_in_month(shown.year, shown.month)};
  }
  const std::int64_t start_number = calendar_day_number(start);
  const std::int64_t target = later ? start_number + step : start_number - step;
  const CalendarMonth first = earliest.value_or(current);

  std::optional<CalendarDate> best;
  std::int64_t best_distance = 0;
  auto consider = [&](const CalendarDate& date, std::uint32_t count) {
    const CalendarMonth month{date.year, date.month};
    if (count == 0 || month < first || month > current) return;
    if (later ? !(date > start) : !(date < start)) return;
    const std::int64_t distance = std::llabs(calendar_day_number(date) - target);
    if (!best || distance < best_distance) {
      best = date;
      best_distance = distance;
    }
  };
  if (later) {
    for (auto it = day_counts.rbegin(); it != day_counts.rend(); ++it) consider(it->first, it->second);
  } else {
    for (const auto& [date, count] : day_counts) consider(date, count);
  }
  if (!best) return;
  const CalendarMonth month{best->year, best->month};
  if (month != shown) {
    shown = month;
    marked.reset();
  }
  focus = Focus::focused;
  focused = *best;
}

void CalendarSearch::request_focused_day(std::uint64_t& request_counter, std::vector<ShowDayRequest>& requests) {
  if (focus == Focus::requested || !marked) return;
  focus = Focus::requested;
  ++request_counter;
  requests.push_back(ShowDayRequest{request_counter, *marked});
}

}  // namespace tavrin::client_protocol
