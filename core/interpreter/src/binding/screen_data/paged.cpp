#include "core/interpreter/src/binding/screen_data/paged.h"

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/interpreter/src/text_input/runtime_values.h"

namespace tavrin::interpreter::screen_data {

using json::JsonArray;
using json::JsonObject;
using json::JsonValue;

namespace {

// The field two neighbouring sections are joined by: "key" when both carry
// one, else "date_label"; none when the sections cannot be joined.
std::optional<std::string_view> page_join_field(const JsonObject& held, const JsonObject& page) {
  if (held.empty()) return std::nullopt;
  const std::string_view field = held.contains_key("key") && page.contains_key("key") ? "key" : "date_label";
  const JsonValue* a = held.get(field);
  const JsonValue* b = page.get(field);
  if (!a || !b || !JsonValue::eq(*a, *b)) return std::nullopt;
  const JsonValue* held_items = held.get("items");
  const JsonValue* page_items = page.get("items");
  if (!held_items || !held_items->is_array() || !page_items || !page_items->is_array()) return std::nullopt;
  return field;
}

JsonValue joined_arrays(const JsonArray& first, const JsonArray& second) {
  JsonArray joined;
  joined.reserve(first.size() + second.size());
  joined.insert(joined.end(), first.begin(), first.end());
  joined.insert(joined.end(), second.begin(), second.end());
  return JsonValue::from_vec(std::move(joined));
}

JsonValue joined_sections(const JsonArray& held, const JsonArray& page) {
  if (!held.empty() && !page.empty() && held.back().is_object() && page.front().is_object() &&
      page_join_field(*held.back().as_object(), *page.front().as_object())) {
    JsonObject last = *held.back().as_object();
    last.insert("items", joined_arrays(*held.back().get("items")->as_array(), *page.front().get("items")->as_array()));
    JsonArray sections(held.begin(), held.end() - 1);
    sections.reserve(held.size() + page.size() - 1);
    sections.push_back(JsonValue::from_object(std::move(last)));
    sections.insert(sections.end(), page.begin() + 1, page.end());
    return JsonValue::from_vec(std::move(sections));
  }
  return joined_arrays(held, page);
}

}  // namespace

std::uint64_t ScreenDataDocument::item_count(const JsonValue& document) {
  return static_cast<std::uint64_t>(text_input::item_count(document));
}

JsonValue ScreenDataDocument::append_page(const JsonValue& held, const JsonValue& page) {
  const JsonObject* held_object = held.as_object();
  const JsonObject* page_object = page.as_object();
  if (!held_object || !page_object) return page;
  JsonObject merged = *held_object;
  for (const json::JsonMember& member : *page_object) {
    const JsonValue* before = held_object->get(member.key);
    const bool joined = member.key == "sections" || member.key == "items";
    if (joined && before && before->is_array() && member.value.is_array()) {
      merged.insert(member.key, member.key == "sections"
                                    ? joined_sections(*before->as_array(), *member.value.as_array())
                                    : joined_arrays(*before->as_array(), *member.value.as_array()));
    } else {
      merged.insert(member.key, member.value);
    }
  }
  if (!page_object->contains_key("cursor")) merged.remove("cursor");
  return JsonValue::from_object(std::move(merged));
}

bool ScreenDataDocument::page_kept(const JsonValue& loaded, const JsonValue& held) {
  const JsonValue* cursor = loaded.get("cursor");
  if (!cursor || !cursor->is_string()) return true;
  return item_count(loaded) >= item_count(held);
}

}  // namespace tavrin::interpreter::screen_data
