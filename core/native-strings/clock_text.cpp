#include "core/native-strings/clock_text.h"

#include <cmath>

#include "core/native-strings/native_strings.h"

namespace tavrin::clock_text {
namespace {

constexpr std::uint8_t kDuration = 0;
constexpr std::uint8_t kClock = 1;
constexpr std::uint8_t kShort = 3;

constexpr std::int64_t kMinute = 60;
constexpr std::int64_t kHour = 3600;
constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kWeek = 604800;
constexpr std::int64_t kMonth = 2592000;  // 30 days

// Millisecond arithmetic that never overflows: moments are below 9e18 in
// size, so their differences and sums fit in 128 bits and are clamped back.
using Wide = __int128;
std::int64_t clamp64(Wide value) {
  constexpr Wide kMax = INT64_MAX;
  constexpr Wide kMin = INT64_MIN;
  return static_cast<std::int64_t>(value > kMax ? kMax : value < kMin ? kMin : value);
}

std::string two_digits(std::int64_t value) {
  return value < 10 ? "0" + std::to_string(value) : std::to_string(value);
}

// M:SS, or H:MM:SS from one hour.
std::string clock_form(std::int64_t seconds) {
  const std::int64_t hours = seconds / kHour;
  const std::int64_t minutes = seconds % kHour / kMinute;
  const std::int64_t rest = seconds % kMinute;
  if (hours == 0) return std::to_string(minutes) + ":" + two_digits(rest);
  return std::to_string(hours) + ":" + two_digits(minutes) + ":" + two_digits(rest);
}

// MM:SS, or HH:MM:SS from one hour.
std::string fixed_form(std::int64_t seconds) {
  const std::int64_t hours = seconds / kHour;
  const std::int64_t minutes = seconds % kHour / kMinute;
  const std::int64_t rest = seconds % kMinute;
  if (hours == 0) return two_digits(minutes) + ":" + two_digits(rest);
  return two_digits(hours) + ":" + two_digits(minutes) + ":" + two_digits(rest);
}

std::string_view unit_key_text(AgoUnit unit, std::uint8_t language, std::string& holder) {
  using native_strings::NativeKey;
  static constexpr NativeKey kUnits[] = {NativeKey::Feed_minuteUnit, NativeKey::Feed_hourUnit,
                                         NativeKey::Feed_dayUnit, NativeKey::Feed_weekUnit,
                                         NativeKey::Feed_monthUnit};
  holder = native_strings::text(kUnits[static_cast<int>(unit)], language);
  return holder;
}

}  // namespace

std::string ago(std::optional<AgoSpan> span, bool short_form, std::uint8_t language) {
  using native_strings::NativeKey;
  if (!span) return native_strings::text(short_form ? NativeKey::Feed_agoNow : NativeKey::Feed_agoJustNow, language);
  std::string unit;
  (void)unit_key_text(span->unit, language, unit);
  return native_strings::text(short_form ? NativeKey::Feed_agoShort : NativeKey::Feed_agoLong, language,
                              {span->count, std::move(unit)});
}

ClockText format(const ClockFormat& clock_format, std::int64_t now_ms, std::uint8_t language) {
  if (!clock_format.anchor) return {};
  const double floor_anchor = std::floor(*clock_format.anchor);
  const double ceil_anchor = std::ceil(*clock_format.anchor);
  constexpr double kLimit = 9e18;
  if (!std::isfinite(floor_anchor) || !std::isfinite(ceil_anchor) || std::fabs(floor_anchor) >= kLimit ||
      std::fabs(ceil_anchor) >= kLimit) {
    return {};
  }
  const auto floor_ms = static_cast<std::int64_t>(floor_anchor);
  const auto ceil_ms = static_cast<std::int64_t>(ceil_anchor);
  const std::string prefix = clock_format.prefix.value_or("");
  const std::string suffix = clock_format.suffix.value_or("");
  const std::optional<std::uint8_t> style = clock_format.style;
  ClockText out;

  if (clock_format.kind == 0) {
    const Wide remaining_ms = std::max<Wide>(Wide(floor_ms) - now_ms, 0);
    const std::int64_t seconds = clamp64(remaining_ms / 1000);
    std::int64_t shown = seconds;
    std::string time;
    if (style == kClock) {
      time = clock_form(seconds);
    } else if (style == kDuration) {
      shown = seconds / kMinute * kMinute;
      using native_strings::NativeKey;
      time = seconds < kHour ? native_strings::text(NativeKey::Format_durationMinutes, language, {seconds / kMinute})
                             : native_strings::text(NativeKey::Format_durationHoursMinutes, language,
                                                    {seconds / kHour, seconds % kHour / kMinute});
    } else if (clock_format.bare_seconds) {
      time = std::to_string(seconds) + "s";
    } else {
      out.text = prefix + fixed_form(seconds);
      out.suffix_apart = suffix;
    }
    if (!out.suffix_apart) out.text = prefix + time + suffix;
    if (shown > 0) out.next_change = clamp64(Wide(floor_ms) - Wide(shown) * 1000 + 1);
    return out;
  }

  const Wide elapsed_ms = std::max<Wide>(Wide(now_ms) - ceil_ms, 0);
  const std::int64_t seconds = clamp64(elapsed_ms / 1000);

  if (clock_format.kind == 1) {
    std::string time;
    bool by_minute = false;
    if (style == kClock) {
      time = clock_form(seconds);
    } else if (seconds >= kHour) {
      time = std::to_string(seconds / kHour) + "h " + std::to_string(seconds % kHour / kMinute) + "m";
      by_minute = true;
    } else if (clock_format.bare_seconds && seconds < kMinute) {
      time = std::to_string(seconds) + "s";
    } else {
      time = std::to_string(seconds / kMinute) + "m " + std::to_string(seconds % kMinute) + "s";
    }
    out.text = prefix + time + suffix;
    out.next_change = by_minute ? clamp64(Wide(ceil_ms) + (Wide(seconds / kMinute) + 1) * kMinute * 1000)
                                : clamp64(Wide(ceil_ms) + (Wide(seconds) + 1) * 1000);
    return out;
  }

  const bool short_form = style == kShort;
  if (seconds < kMinute) {
    out.text = prefix + ago(std::nullopt, short_form, language) + suffix;
    out.next_change = clamp64(Wide(ceil_ms) + kMinute * 1000);
    return out;
  }
  AgoUnit unit = AgoUnit::month;
  std::int64_t unit_seconds = kMonth;
  if (seconds < kHour) {
    unit = AgoUnit::minute;
    unit_seconds = kMinute;
  } else if (seconds < kDay) {
    unit = AgoUnit::hour;
    unit_seconds = kHour;
  } else if (seconds < kWeek) {
    unit = AgoUnit::day;
    unit_seconds = kDay;
  } else if (seconds < kMonth) {
    unit = AgoUnit::week;
    unit_seconds = kWeek;
  }
  const std::int64_t count = seconds / unit_seconds;
  out.text = prefix + ago(AgoSpan{unit, count}, short_form, language) + suffix;
  Wide next = Wide(ceil_ms) + (Wide(count) + 1) * unit_seconds * 1000;
  if (unit == AgoUnit::week) next = std::min<Wide>(next, Wide(ceil_ms) + Wide(kMonth) * 1000);
  out.next_change = clamp64(next);
  return out;
}

}  // namespace tavrin::clock_text
