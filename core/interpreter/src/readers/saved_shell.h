#pragma once

// The saved shell of a window: its tab runs, selected tab and drawer state as
// a short versioned JSON text, {"version":1,"selected_tab"?,"tab_runs"?,
// "drawer_open"?}. A text that does not read (bad JSON, another version, a
// member of the wrong type, one bad tab run) gives none, with nothing partly
// restored.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/interpreter/src/shell/saved_tab_run.h"

namespace tavrin::interpreter {

struct SavedShell {
  std::vector<shell::SavedTabRun> tab_runs;
  std::optional<std::string> selected_tab;
  bool drawer_open = false;

  [[nodiscard]] std::string to_json_text() const;
  [[nodiscard]] static std::optional<SavedShell> from_json_text(std::string_view text);
  friend bool operator==(const SavedShell&, const SavedShell&) = default;
};

}  // namespace tavrin::interpreter
