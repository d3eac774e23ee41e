#include "core/client-protocol/text_readers.h"

#include "core/base/ascii.h"

namespace tavrin::client_protocol {
namespace {

// Reads exactly `count` digits at `pos`, advancing it.
bool read_digits(std::string_view text, std::size_t& pos, std::size_t count, std::uint32_t& value) {
  if (pos + count > text.size()) return false;
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const char c = text[pos + i];
    if (!ascii::is_digit(c)) return false;
    v = v * 10 + static_cast<std::uint32_t>(c - '0');
  }
  pos += count;
  value = v;
  return true;
}

bool expect(std::string_view text, std::size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}

std::uint32_t days_in_month(std::uint32_t year, std::uint32_t month) {
  static constexpr std::uint8_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2) {
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return leap ? 29 : 28;
  }
  return kDays[month - 1];
}

}  // namespace

std::optional<Version> Version::parse(std::string_view text) {
  Version version;
  std::size_t piece = 0;
  std::size_t pos = 0;
  for (;;) {
    if (piece == 4) return std::nullopt;
    const std::size_t start = pos;
    std::uint32_t value = 0;
    while (pos < text.size() && text[pos] != '.') {
      if (!ascii::is_digit(text[pos])) return std::nullopt;
      value = value * 10 + static_cast<std::uint32_t>(text[pos] - '0');
      ++pos;
      if (pos - start > 9) return std::nullopt;
    }
    const std::size_t length = pos - start;
    if (length == 0) return std::nullopt;
    if (length >= 2 && text[start] == '0') return std::nullopt;
    version.parts[piece++] = value;
    if (pos == text.size()) return version;
    ++pos;  // the dot
  }
}

std::int64_t days_since_epoch(std::uint16_t year_in, std::uint8_t month, std::uint8_t day) {
  std::int64_t year = year_in;
  if (month <= 2) year -= 1;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t year_of_era = year - era * 400;
  const std::int64_t m = month;
  const std::int64_t day_of_year = (153 * (m <= 2 ? m + 9 : m - 3) + 2) / 5 + day - 1;
  const std::int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146'097 + day_of_era - 719'468;
}

std::optional<std::int64_t> parse_timestamp(std::string_view text) {
  std::size_t pos = 0;
  std::uint32_t year = 0;
  std::uint32_t month = 0;
  std::uint32_t day = 0;
  if (!read_digits(text, pos, 4, year) || !expect(text, pos, '-') || !read_digits(text, pos, 2, month) ||
      !expect(text, pos, '-') || !read_digits(text, pos, 2, day)) {
    return std::nullopt;
  }
  if (pos >= text.size() || (text[pos] != 'T' && text[pos] != 't')) return std::nullopt;
  ++pos;
  std::uint32_t hour = 0;
  std::uint32_t minute = 0;
  std::uint32_t second = 0;
  std::uint32_t nanos = 0;
  bool has_seconds = false;
  if (!read_digits(text, pos, 2, hour) || !expect(text, pos, ':') || !read_digits(text, pos, 2, minute)) {
    return std::nullopt;
  }
  if (pos < text.size() && text[pos] == ':') {
    ++pos;
    if (!read_digits(text, pos, 2, second)) return std::nullopt;
    has_seconds = true;
    if (pos < text.size() && text[pos] == '.') {
      ++pos;
      std::size_t digits = 0;
      while (pos < text.size() && ascii::is_digit(text[pos]) && digits < 9) {
        nanos = nanos * 10 + static_cast<std::uint32_t>(text[pos] - '0');
        ++pos;
        ++digits;
      }
      for (std::size_t i = digits; i < 9; ++i) nanos *= 10;
    }
  }
  // Offset.
  if (pos >= text.size()) return std::nullopt;
  std::int64_t offset = 0;
  bool offset_has_minutes = false;
  bool zulu = false;
  const char sign = text[pos];
  if (sign == 'Z' || sign == 'z') {
    zulu = true;
    ++pos;
  } else if (sign == '+' || sign == '-') {
    ++pos;
    std::uint32_t oh = 0;
    std::uint32_t om = 0;
    std::uint32_t os = 0;
    if (!read_digits(text, pos, 2, oh)) return std::nullopt;
    if (pos < text.size() && text[pos] == ':') {
      ++pos;
      if (!read_digits(text, pos, 2, om)) return std::nullopt;
      offset_has_minutes = true;
      if (pos < text.size() && text[pos] == ':') {
        ++pos;
        if (!read_digits(text, pos, 2, os)) return std::nullopt;
      }
    }
    if (om > 59 || os > 59) return std::nullopt;
    offset = static_cast<std::int64_t>(oh) * 3600 + om * 60 + os;
    if (offset > 64'800) return std::nullopt;
    if (sign == '-') offset = -offset;
  } else {
    return std::nullopt;
  }
  if (pos != text.size()) return std::nullopt;

  const bool full_form = has_seconds && (zulu || offset_has_minutes);
  bool next_day = false;
  if (full_form && hour == 24 && minute == 0 && second == 0) {
    if (nanos != 0) return std::nullopt;
    hour = 0;
    next_day = true;
  } else if (full_form && hour == 23 && minute == 59 && second == 60) {
    second = 59;
  }
  if (month < 1 || month > 12) return std::nullopt;
  if (day < 1 || day > days_in_month(year, month)) return std::nullopt;
  if (minute > 59 || hour > 23 || second > 59) return std::nullopt;

  std::int64_t days = days_since_epoch(static_cast<std::uint16_t>(year), static_cast<std::uint8_t>(month),
                                       static_cast<std::uint8_t>(day));
  if (next_day) days += 1;
  const std::int64_t seconds = days * 86'400 + static_cast<std::int64_t>(hour) * 3600 + minute * 60 + second - offset;
  return seconds * 1000 + nanos / 1'000'000;
}

}  // namespace tavrin::client_protocol
