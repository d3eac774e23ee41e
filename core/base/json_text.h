#pragma once

// JSON text: the strict reader `parse` and the compact writer `to_text`.
//
// The reader takes exactly one RFC 8259 JSON text (the whole input): no
// byte-order mark, comments, trailing commas, NaN or leading `+`; strings must
// be valid UTF-8 without raw control bytes; every number becomes the nearest
// double (ties to even), and one beyond the double range is refused; a key
// given twice keeps the first member's place and the last value; at most 127
// arrays and objects may be open at once. A fault gives `JsonParseError`
// whose message is "<reason> at line <L> column <C>" (C being the 1-based
// byte column of the offending byte, or the end of the input when it ended
// early), and nothing of the input is kept.
//
// The writer's text is fixed to the byte, since stored records and texts for
// other components are written with it: no whitespace; integral numbers below
// 2^53 in magnitude as integers (negative zero as `0`), NaN and infinities as
// `null`, other numbers by their shortest round-trip digits, plainly for
// decimal exponents -5..15 and as `d.ddde±x` beyond; in strings only `"`,
// backslash and bytes below 0x20 are escaped. Writing never fails and handles
// trees of any depth.

#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>

#include "core/base/expected.h"
#include "core/base/json_value.h"

namespace tavrin::json {

// The failure of `parse`: the fault text, for example
// "trailing characters at line 1 column 3".
struct JsonParseError {
  std::string message;

  // "JsonParseError { message: \"...\" }".
  [[nodiscard]] std::string debug_text() const;

  friend bool operator==(const JsonParseError&, const JsonParseError&) = default;
};

std::ostream& operator<<(std::ostream& out, const JsonParseError& error);

// The most arrays and objects that may be open at once while reading.
inline constexpr int kMaxNesting = 127;

[[nodiscard]] Expected<JsonValue, JsonParseError> parse(std::string_view bytes);
[[nodiscard]] Expected<JsonValue, JsonParseError> parse(std::span<const std::uint8_t> bytes);

[[nodiscard]] std::string to_text(const JsonValue& value);

// The same reader and writer under the names the platform services and the
// secure program runner use.
[[nodiscard]] inline Expected<JsonValue, JsonParseError> parse_text(std::string_view text) {
  return parse(text);
}
[[nodiscard]] inline std::string write_text(const JsonValue& value) { return to_text(value); }

}  // namespace tavrin::json
