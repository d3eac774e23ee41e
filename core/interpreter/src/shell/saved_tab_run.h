#pragma once

// One tab of a saved navigation shell: the tab's id, the route at the root
// of its drawer and the routes of its pane, with their JSON forms
// {"route", "params"} and {"tab", "drawer_root"?, "pane"?}. Reading never
// says why it failed: a malformed route or run is none.

#include <optional>
#include <string>
#include <vector>

#include "core/base/json_value.h"

namespace tavrin::interpreter::shell {

struct SavedRoute {
  std::string route;
  json::JsonObject params;

  [[nodiscard]] json::JsonValue to_json() const;
  [[nodiscard]] static std::optional<SavedRoute> from_json(const json::JsonValue& value);
  friend bool operator==(const SavedRoute&, const SavedRoute&) = default;
};

struct SavedTabRun {
  std::string tab;
  std::optional<SavedRoute> drawer_root;
  // Bottom first.
  std::vector<SavedRoute> pane;

  [[nodiscard]] json::JsonValue to_json() const;
  [[nodiscard]] static std::optional<SavedTabRun> from_json(const json::JsonValue& value);
  friend bool operator==(const SavedTabRun&, const SavedTabRun&) = default;
};

}  // namespace tavrin::interpreter::shell
