#pragma once

// Shared readers of optional members of backend documents, so that every
// document treats an absent member, a null, a wrong type and an empty text
// alike. Each takes the member as found (or nothing when absent) and gives a
// value, none, or wrong type (which the calling reader turns into its own
// parse failure naming the member).
//
// Pure functions; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "core/base/json_value.h"

namespace tavrin::client_protocol::json_fields {

struct WrongType {
  friend bool operator==(const WrongType&, const WrongType&) = default;
};

// The reading of one member: none (std::nullopt inside), a value, or wrong type.
template <class T>
using Field = std::variant<std::optional<T>, WrongType>;

// A number whose value, truncated toward zero, lies in 0..2147483647.
[[nodiscard]] Field<std::uint32_t> optional_u32(const json::JsonValue* member);
// A non-empty text; an empty text is none.
[[nodiscard]] Field<std::string> optional_string(const json::JsonValue* member);
// Any text, the empty one included.
[[nodiscard]] Field<std::string> optional_text(const json::JsonValue* member);
// A text, or none for anything else (never wrong type).
[[nodiscard]] std::optional<std::string> text_or_none(const json::JsonValue* member);

}  // namespace tavrin::client_protocol::json_fields

namespace tavrin::client_protocol::text {

[[nodiscard]] inline std::string into_owned_or_empty(std::optional<std::string> text) {
  return text ? std::move(*text) : std::string();
}

}  // namespace tavrin::client_protocol::text
