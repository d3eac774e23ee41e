#include "core/interpreter/src/text_input/runtime_values.h"

#include "core/base/panic.h"
#include "core/phone-numbers/phone_metadata_table.h"

namespace tavrin::interpreter::text_input {

using json::JsonValue;

bool DataWatch::changed(std::uint8_t tick) {
  if (tick == last_tick) return false;
  last_tick = tick;
  if (!current) return false;
  if (current->kind() != compared.kind()) return true;
  if (current->is_null()) return false;
  return !JsonValue::eq(*current, compared);
}

bool set_local_if_changed(std::map<std::string, JsonValue>& locals, std::string_view name, JsonValue value) {
  const auto found = locals.find(std::string(name));
  if (found == locals.end()) return false;
  if (JsonValue::eq(found->second, value)) return false;
  found->second = std::move(value);
  return true;
}

std::int64_t item_count(const JsonValue& document) {
  if (const JsonValue* items = document.get("items"); items && items->is_array()) {
    return static_cast<std::int64_t>(items->as_array()->size());
  }
  const JsonValue* sections = document.get("sections");
  if (!sections || !sections->is_array()) return 0;
  std::int64_t count = 0;
  for (const JsonValue& section : *sections->as_array()) {
    if (const JsonValue* items = section.get("items"); items && items->is_array()) {
      count += static_cast<std::int64_t>(items->as_array()->size());
    }
  }
  return count;
}

void PagedDocument::merge_page(const JsonValue& page, const PageMerge& merge) {
  document = merge(document, page);
  const std::int64_t count = item_count(document);
  if (count > highest_count) {
    highest_count = count;
  } else {
    exhausted = true;
  }
}

std::optional<std::string> PagedDocument::next_cursor(const std::optional<JsonValue>& value) const {
  if (exhausted || !value || item_count(*value) <= highest_count) return std::nullopt;
  const JsonValue* cursor = document.get("cursor");
  if (!cursor || !cursor->is_string()) return std::nullopt;
  return std::string(*cursor->as_str());
}

const phone_numbers::PhoneMetadataTable& phone_table() {
  static const phone_numbers::PhoneMetadataTable table = [] {
    auto loaded = phone_numbers::PhoneMetadataTable::load_built_in();
    if (!loaded) base::panic("빌드 때 넣은 전화번호 표는 읽힌다");
    return *std::move(loaded);
  }();
  return table;
}

}  // namespace tavrin::interpreter::text_input
