#pragma once

// The collection rules of list fields in backend records. An element rule
// gives, for one JSON value, an element, a left-out mark (skipped) or a
// refusal (the whole list is refused). `read_list` walks an array,
// `read_keyed_list` an object's members in their order in the text.
//
// Around them, the member readers of chat records: rule L (a list member),
// rule M (a map member, kept ordered by key), rule R (a nested record) and
// rule S (a shape check that counts the elements). Each gives absent for a
// missing key or null, a value, or a failure; the record reader decides what
// a failure does to the record.
//
// Pure functions; any thread.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/base/expected.h"
#include "core/base/json_value.h"

namespace tavrin::client_protocol::list_fields {

struct LeftOut {};
struct Refused {};
template <class T>
using ElementOutcome = std::variant<T, LeftOut, Refused>;

template <class T>
using KeyedList = std::vector<std::pair<std::string, T>>;

// Elements in array order; none at the first refusal.
template <class T, class Rule>
[[nodiscard]] std::optional<std::vector<T>> read_list(const json::JsonArray& items, Rule rule) {
  std::vector<T> out;
  for (const auto& item : items) {
    ElementOutcome<T> outcome = rule(item);
    if (std::holds_alternative<Refused>(outcome)) return std::nullopt;
    if (auto* element = std::get_if<T>(&outcome)) out.push_back(std::move(*element));
  }
  return out;
}

// (key, element) pairs in the object's member order; none at the first
// refusal. The rule gets the key and the value.
template <class T, class Rule>
[[nodiscard]] std::optional<KeyedList<T>> read_keyed_list(const json::JsonObject& object, Rule rule) {
  KeyedList<T> out;
  for (const auto& member : object) {
    ElementOutcome<T> outcome = rule(member.key, member.value);
    if (std::holds_alternative<Refused>(outcome)) return std::nullopt;
    if (auto* element = std::get_if<T>(&outcome)) out.emplace_back(member.key, std::move(*element));
  }
  return out;
}

// Element rules used by several fields.
// A string (an empty one counts); anything else is refused.
[[nodiscard]] ElementOutcome<std::string> text_element(const json::JsonValue& value);
// A string (an empty one counts); anything else is left out.
[[nodiscard]] ElementOutcome<std::string> text_or_left_out(const json::JsonValue& value);
// A non-empty string; anything else is left out.
[[nodiscard]] ElementOutcome<std::string> non_empty_text_or_left_out(const json::JsonValue& value);
// A number that, cut toward zero, lies in 0..2147483647; else refused.
[[nodiscard]] ElementOutcome<std::uint32_t> count_element(const json::JsonValue& value);
// A key of 1 to 16 bytes of ASCII letters, digits and "-".
[[nodiscard]] bool is_note_key(std::string_view key);

// The member failed its rule.
struct MemberFailure {
  friend bool operator==(const MemberFailure&, const MemberFailure&) = default;
};
template <class T>
using MemberRead = Expected<std::optional<T>, MemberFailure>;

// Rule L: an array read element by element (the reader gives none to refuse).
template <class T, class Reader>
[[nodiscard]] MemberRead<std::vector<T>> list_member(const json::JsonValue* value, Reader reader) {
  if (value == nullptr || value->is_null()) return std::optional<std::vector<T>>();
  const json::JsonArray* items = value->as_array();
  if (items == nullptr) return tl::unexpected(MemberFailure{});
  auto list = read_list<T>(*items, [&](const json::JsonValue& item) -> ElementOutcome<T> {
    std::optional<T> element = reader(item);
    if (!element) return Refused{};
    return std::move(*element);
  });
  if (!list) return tl::unexpected(MemberFailure{});
  return std::optional<std::vector<T>>(std::move(*list));
}

// Rule M: an object read member by member, ordered by key.
template <class T, class Reader>
[[nodiscard]] MemberRead<std::map<std::string, T>> map_member(const json::JsonValue* value, Reader reader) {
  if (value == nullptr || value->is_null()) return std::optional<std::map<std::string, T>>();
  const json::JsonObject* object = value->as_object();
  if (object == nullptr) return tl::unexpected(MemberFailure{});
  auto list = read_keyed_list<T>(*object, [&](const std::string&, const json::JsonValue& item) -> ElementOutcome<T> {
    std::optional<T> element = reader(item);
    if (!element) return Refused{};
    return std::move(*element);
  });
  if (!list) return tl::unexpected(MemberFailure{});
  std::map<std::string, T> out;
  for (auto& [key, element] : *list) out.emplace(std::move(key), std::move(element));
  return std::optional<std::map<std::string, T>>(std::move(out));
}

// Rule R: any value but null handed to the record reader.
template <class T, class Reader>
[[nodiscard]] MemberRead<T> record_member(const json::JsonValue* value, Reader reader) {
  if (value == nullptr || value->is_null()) return std::optional<T>();
  std::optional<T> record = reader(*value);
  if (!record) return tl::unexpected(MemberFailure{});
  return std::optional<T>(std::move(*record));
}

// Rule S over elements that are each a string or null.
[[nodiscard]] MemberRead<std::size_t> count_texts_or_nulls(const json::JsonValue* value);
// Rule S over objects: each required key holds a string, each optional key
// is missing, a string or null.
[[nodiscard]] MemberRead<std::size_t> count_shaped_objects(const json::JsonValue* value,
                                                           std::initializer_list<std::string_view> required,
                                                           std::initializer_list<std::string_view> optional);

// Element readers for rules L and M.
[[nodiscard]] std::optional<std::string> read_text(const json::JsonValue& value);
[[nodiscard]] std::optional<std::uint32_t> read_count(const json::JsonValue& value);

}  // namespace tavrin::client_protocol::list_fields
