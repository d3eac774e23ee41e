#include "core/client-protocol/record_fields.h"

#include <cmath>

namespace tavrin::client_protocol::record_fields {

std::optional<std::string> text(const json::JsonValue& object, std::string_view key) {
  const json::JsonValue* value = object.get(key);
  const auto found = value == nullptr ? std::nullopt : value->as_str();
  if (!found) return std::nullopt;
  return std::string(*found);
}

std::optional<std::string> non_empty_text(const json::JsonValue& object, std::string_view key) {
  auto found = text(object, key);
  if (!found || found->empty()) return std::nullopt;
  return found;
}

std::optional<std::uint32_t> count(const json::JsonValue* value) {
  const auto number = value == nullptr ? std::nullopt : value->as_number();
  if (!number || !std::isfinite(*number)) return std::nullopt;
  const double cut = std::trunc(*number);
  if (cut < 0 || cut > 2147483647.0) return std::nullopt;
  return static_cast<std::uint32_t>(cut);
}

std::optional<std::uint64_t> revision_number(const json::JsonValue* value) {
  const auto number = value == nullptr ? std::nullopt : value->as_number();
  if (!number || !std::isfinite(*number)) return std::nullopt;
  const double cut = std::trunc(*number);
  // 2^63 is exactly representable; everything from it on is out of range.
  if (cut < 0 || cut >= 9223372036854775808.0) return std::nullopt;
  return static_cast<std::uint64_t>(cut);
}

std::optional<double> time(const json::JsonValue* value) {
  const auto number = value == nullptr ? std::nullopt : value->as_number();
  if (!number || !std::isfinite(*number)) return std::nullopt;
  return *number;
}

}  // namespace tavrin::client_protocol::record_fields
