#include "core/client-protocol/json_fields.h"

#include <cmath>

namespace tavrin::client_protocol::json_fields {
namespace {

bool absent(const json::JsonValue* member) { return member == nullptr || member->is_null(); }

}  // namespace

Field<std::uint32_t> optional_u32(const json::JsonValue* member) {
  if (absent(member)) return std::optional<std::uint32_t>();
  const auto number = member->as_number();
  if (!number) return WrongType{};
  // Numbers are doubles here: integers and fractions both truncate toward
  // zero, so -1 is refused while -0.5 reads as 0.
  const double truncated = std::trunc(*number);
  if (!(truncated >= 0.0) || truncated > 2'147'483'647.0) return WrongType{};
  return std::optional<std::uint32_t>(static_cast<std::uint32_t>(truncated));
}

Field<std::string> optional_string(const json::JsonValue* member) {
  if (absent(member)) return std::optional<std::string>();
  const auto text = member->as_str();
  if (!text) return WrongType{};
  if (text->empty()) return std::optional<std::string>();
  return std::optional<std::string>(std::string(*text));
}

Field<std::string> optional_text(const json::JsonValue* member) {
  if (absent(member)) return std::optional<std::string>();
  const auto text = member->as_str();
  if (!text) return WrongType{};
  return std::optional<std::string>(std::string(*text));
}

std::optional<std::string> text_or_none(const json::JsonValue* member) {
  if (member == nullptr) return std::nullopt;
  const auto text = member->as_str();
  if (!text) return std::nullopt;
  return std::string(*text);
}

}  // namespace tavrin::client_protocol::json_fields
