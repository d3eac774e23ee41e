#pragma once

// Strict readers of two kinds of backend field: dotted version texts and RFC
// 3339 date-time texts. A text outside the grammar gives no value (the reader
// of the enclosing document decides what that means); neither reader
// allocates, and both scan the text once.
//
// Pure functions; any thread.

#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tavrin::client_protocol {

// Four unsigned components in text order; missing trailing ones are 0, so
// "2.1" equals "2.1.0.0".
struct Version {
  std::uint32_t parts[4] = {0, 0, 0, 0};

  // One to four dot-separated pieces of 1 to 9 ASCII digits, no leading zero
  // on a piece of two or more digits.
  [[nodiscard]] static std::optional<Version> parse(std::string_view text);

  friend auto operator<=>(const Version&, const Version&) = default;
  friend bool operator==(const Version&, const Version&) = default;
};

// Milliseconds since 1970-01-01T00:00:00Z of an RFC 3339 date-time: a
// four-digit year, "T" or "t", hours and minutes, optional seconds with an
// optional fraction of up to nine digits, and a required offset ("Z"/"z" or
// +hh[:mm[:ss]] up to 18 hours). In full form (seconds, and an offset "Z" or
// with minutes) 24:00:00 is the next day's midnight and 23:59:60 reads as
// 23:59:59. Sub-millisecond digits are dropped.
[[nodiscard]] std::optional<std::int64_t> parse_timestamp(std::string_view text);

// Days since 1970-01-01 of a proleptic Gregorian date; the caller checks the
// ranges first.
[[nodiscard]] std::int64_t days_since_epoch(std::uint16_t year, std::uint8_t month, std::uint8_t day);

}  // namespace tavrin::client_protocol
