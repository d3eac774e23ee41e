#pragma once

// Lenient field rules of backend records: unknown keys are ignored, an
// optional text that is missing, not a string or empty reads as absent, and
// numbers are cut toward zero before their range is checked.
//
// Pure functions; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/json_value.h"

namespace tavrin::client_protocol::record_fields {

// The member's string, empty ones included; none otherwise.
[[nodiscard]] std::optional<std::string> text(const json::JsonValue& object, std::string_view key);
// The member's string when it has at least one byte; none otherwise.
[[nodiscard]] std::optional<std::string> non_empty_text(const json::JsonValue& object, std::string_view key);
// A number that, cut toward zero, lies in 0..2147483647.
[[nodiscard]] std::optional<std::uint32_t> count(const json::JsonValue* value);
// A number that, cut toward zero, lies in 0..2^63-1.
[[nodiscard]] std::optional<std::uint64_t> revision_number(const json::JsonValue* value);
// A number as a finite 64-bit float.
[[nodiscard]] std::optional<double> time(const json::JsonValue* value);

}  // namespace tavrin::client_protocol::record_fields
