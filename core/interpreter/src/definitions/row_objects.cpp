#include "core/interpreter/src/definitions/row_objects.h"

#include <algorithm>

namespace tavrin::interpreter::definitions {

using json::JsonValue;

std::optional<JsonValue> row_object(const RowEntry& entry, const std::vector<DefinitionRow>& rows,
                                    const std::optional<std::string>& selected) {
  std::string title;
  std::string icon_asset;
  double icon_size = 20;
  std::string icon_text;
  bool dot = false;
  if (entry.presentation) {
    title = entry.presentation->title;
    icon_text = entry.presentation->icon_text.empty() ? "\xF0\x9F\xA7\xA9" : entry.presentation->icon_text;
    dot = entry.presentation->dot && (!selected || *selected != entry.id);
  } else {
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const DefinitionRow& r) { return r.name == entry.id; });
    if (row == rows.end()) return std::nullopt;
    title = row->title;
    icon_asset = row->icon_asset;
    icon_size = row->icon_size;
  }
  json::JsonObject object;
  object.insert("id", JsonValue::from_str(entry.id));
  object.insert("route", JsonValue::from_str(entry.route));
  object.insert("title", JsonValue::from_str(title));
  object.insert("row_icon_asset", JsonValue::from_str(icon_asset));
  object.insert("row_icon_size", JsonValue::from_number(icon_size));
  object.insert("icon_text", JsonValue::from_str(icon_text));
  object.insert("dot", JsonValue::from_bool(dot));
  return JsonValue::from_object(std::move(object));
}

JsonValue row_objects(const std::vector<RowEntry>& entries, const std::vector<DefinitionRow>& rows,
                      const std::optional<std::string>& selected) {
  json::JsonArray made;
  for (const RowEntry& entry : entries) {
    if (auto object = row_object(entry, rows, selected)) made.push_back(std::move(*object));
  }
  return JsonValue::from_vec(std::move(made));
}

}  // namespace tavrin::interpreter::definitions
