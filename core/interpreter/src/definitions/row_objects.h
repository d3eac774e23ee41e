#pragma once

// Row objects: the entries a running program offers as rows become the JSON
// objects screens bind to, keys in the order "id", "route", "title",
// "row_icon_asset", "row_icon_size", "icon_text", "dot". An entry without a
// presentation takes its title and icon from the definition's row of the
// same name (and makes no row without one); an entry with a presentation
// shows its own title and icon text ("🧩" when empty) at size 20, with a dot
// unless it is the selected row.
//
// Pure; the kernel's thread.

#include <optional>
#include <string>
#include <vector>

#include "core/base/json_value.h"

namespace tavrin::interpreter::definitions {

struct RowPresentation {
  std::string title;
  std::string icon_text;
  bool dot = false;
};

struct RowEntry {
  std::string id;
  std::string route;
  std::optional<RowPresentation> presentation{};
};

struct DefinitionRow {
  std::string name;
  std::string title;
  std::string icon_asset;
  double icon_size = 0;
};

[[nodiscard]] std::optional<json::JsonValue> row_object(const RowEntry& entry, const std::vector<DefinitionRow>& rows,
                                                        const std::optional<std::string>& selected);
[[nodiscard]] json::JsonValue row_objects(const std::vector<RowEntry>& entries, const std::vector<DefinitionRow>& rows,
                                          const std::optional<std::string>& selected);

}  // namespace tavrin::interpreter::definitions
