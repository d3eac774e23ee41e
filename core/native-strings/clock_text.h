#pragma once

// Texts that follow the clock: a countdown to a moment, the time elapsed
// since a moment, or how long ago something happened, with the moment at
// which the text next changes. Localized parts come from the native string
// tables.
//
// Pure; any thread.

#include <cstdint>
#include <optional>
#include <string>

namespace tavrin::clock_text {

// The clock declaration of a text node, as the screen definitions give it.
struct ClockFormat {
  std::optional<double> anchor;  // milliseconds since the Unix epoch
  std::optional<std::string> prefix;
  std::optional<std::string> suffix;
  std::uint8_t kind = 0;  // 0 countdown, 1 elapsed, 2 and above ago
  std::optional<std::uint8_t> style;  // 0 duration, 1 clock, 2 units, 3 short; none acts as units
  bool bare_seconds = false;
  friend bool operator==(const ClockFormat&, const ClockFormat&) = default;
};

struct ClockText {
  std::string text;
  // The countdown's fixed-width form only: the suffix, held apart.
  std::optional<std::string> suffix_apart;
  // When the text next changes (ms since the Unix epoch), or none.
  std::optional<std::int64_t> next_change;
  friend bool operator==(const ClockText&, const ClockText&) = default;
};

[[nodiscard]] ClockText format(const ClockFormat& clock_format, std::int64_t now_ms, std::uint8_t language);

enum class AgoUnit : std::uint8_t { minute, hour, day, week, month };
struct AgoSpan {
  AgoUnit unit = AgoUnit::minute;
  std::int64_t count = 0;
};

// The time-ago wording of a span; none means under a minute. The short form
// is the compact one ("5m", "Now"), the long one reads "5m ago", "just now".
[[nodiscard]] std::string ago(std::optional<AgoSpan> span, bool short_form, std::uint8_t language);

}  // namespace tavrin::clock_text
