#include "core/client-protocol/list_fields.h"

#include "core/client-protocol/record_fields.h"

namespace tavrin::client_protocol::list_fields {

ElementOutcome<std::string> text_element(const json::JsonValue& value) {
  const auto text = value.as_str();
  if (!text) return Refused{};
  return std::string(*text);
}

ElementOutcome<std::string> text_or_left_out(const json::JsonValue& value) {
  const auto text = value.as_str();
  if (!text) return LeftOut{};
  return std::string(*text);
}

ElementOutcome<std::string> non_empty_text_or_left_out(const json::JsonValue& value) {
  const auto text = value.as_str();
  if (!text || text->empty()) return LeftOut{};
  return std::string(*text);
}

ElementOutcome<std::uint32_t> count_element(const json::JsonValue& value) {
  const auto number = record_fields::count(&value);
  if (!number) return Refused{};
  return *number;
}

bool is_note_key(std::string_view key) {
  if (key.empty() || key.size() > 16) return false;
  for (const char c : key) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    if (!allowed) return false;
  }
  return true;
}

MemberRead<std::size_t> count_texts_or_nulls(const json::JsonValue* value) {
  if (value == nullptr || value->is_null()) return std::optional<std::size_t>();
  const json::JsonArray* items = value->as_array();
  if (items == nullptr) return tl::unexpected(MemberFailure{});
  for (const auto& item : *items) {
    if (!item.is_string() && !item.is_null()) return tl::unexpected(MemberFailure{});
  }
  return std::optional<std::size_t>(items->size());
}

MemberRead<std::size_t> count_shaped_objects(const json::JsonValue* value,
                                             std::initializer_list<std::string_view> required,
                                             std::initializer_list<std::string_view> optional) {
  if (value == nullptr || value->is_null()) return std::optional<std::size_t>();
  const json::JsonArray* items = value->as_array();
  if (items == nullptr) return tl::unexpected(MemberFailure{});
  for (const auto& item : *items) {
    if (!item.is_object()) return tl::unexpected(MemberFailure{});
    for (const std::string_view key : required) {
      const json::JsonValue* member = item.get(key);
      if (member == nullptr || !member->is_string()) return tl::unexpected(MemberFailure{});
    }
    for (const std::string_view key : optional) {
      const json::JsonValue* member = item.get(key);
      if (member != nullptr && !member->is_string() && !member->is_null()) return tl::unexpected(MemberFailure{});
    }
  }
  return std::optional<std::size_t>(items->size());
}

std::optional<std::string> read_text(const json::JsonValue& value) {
  const auto text = value.as_str();
  if (!text) return std::nullopt;
  return std::string(*text);
}

std::optional<std::uint32_t> read_count(const json::JsonValue& value) { return record_fields::count(&value); }

}  // namespace tavrin::client_protocol::list_fields
