#pragma once

// Small operations on the values of a running screen instance: whether its
// data changed since it was last looked at, setting a declared local only
// when its value really changes, the count and
// next cursor of a paged screen-data document, and the built-in phone table
// the text input's phone grouping reads. (The truth of an expression is
// `expression::evaluate_to_bool`.)
//
// Owner: the kernel's thread; nothing here locks.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/json_value.h"

namespace tavrin::phone_numbers {
class PhoneMetadataTable;
}  // namespace tavrin::phone_numbers

namespace tavrin::interpreter::text_input {

struct DataWatch {
  // None until the instance has data.
  std::optional<json::JsonValue> current;
  json::JsonValue compared;
  std::uint8_t last_tick = 0;

  // Answers once per tick: whether the current value differs from the
  // compared one (a NaN always differs; nulls never do).
  [[nodiscard]] bool changed(std::uint8_t tick);
};

// Replaces a declared local's value when the new one differs; a name that is
// not declared is left alone. True when the value was replaced.
bool set_local_if_changed(std::map<std::string, json::JsonValue>& locals, std::string_view name,
                          json::JsonValue value);

// The item count of a screen-data document: the length of "items" when it
// is an array, else the summed lengths of the "items" arrays of the
// elements of "sections", else 0.
[[nodiscard]] std::int64_t item_count(const json::JsonValue& document);

// Merges a held document with a newly loaded page (the screen-data binding's
// merge).
using PageMerge = std::function<json::JsonValue(const json::JsonValue& document, const json::JsonValue& page)>;

struct PagedDocument {
  json::JsonValue document;
  std::int64_t highest_count = 0;
  bool exhausted = false;

  // A page that brings no new items ends the paging.
  void merge_page(const json::JsonValue& page, const PageMerge& merge);
  // The document's "cursor" text while paging goes on and the value holds
  // more items than were seen; otherwise none.
  [[nodiscard]] std::optional<std::string> next_cursor(const std::optional<json::JsonValue>& value) const;
};

// The phone metadata table built into the program, loaded on first use. A
// table that does not load is a fault of the build and stops the process.
[[nodiscard]] const phone_numbers::PhoneMetadataTable& phone_table();

}  // namespace tavrin::interpreter::text_input
