#include "core/interpreter/src/readers/saved_shell.h"

#include "core/base/json_text.h"

namespace tavrin::interpreter {

using json::JsonArray;
using json::JsonObject;
using json::JsonValue;

std::string SavedShell::to_json_text() const {
  JsonObject object;
  object.insert("version", JsonValue::from_number(1));
  if (selected_tab) object.insert("selected_tab", JsonValue::from_str(*selected_tab));
  if (!tab_runs.empty()) {
    JsonArray runs;
    runs.reserve(tab_runs.size());
    for (const shell::SavedTabRun& run : tab_runs) runs.push_back(run.to_json());
    object.insert("tab_runs", JsonValue::from_vec(std::move(runs)));
  }
  if (drawer_open) object.insert("drawer_open", JsonValue::from_bool(true));
  return json::to_text(JsonValue::from_object(std::move(object)));
}

std::optional<SavedShell> SavedShell::from_json_text(std::string_view text) {
  auto parsed = json::parse(text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const JsonValue* version = parsed->get("version");
  if (version == nullptr || version->as_number() != std::optional<double>(1.0)) return std::nullopt;
  SavedShell shell;
  if (const JsonValue* selected = parsed->get("selected_tab")) {
    if (!selected->is_string()) return std::nullopt;
    shell.selected_tab = std::string(*selected->as_str());
  }
  if (const JsonValue* runs = parsed->get("tab_runs")) {
    const JsonArray* items = runs->as_array();
    if (items == nullptr) return std::nullopt;
    for (const JsonValue& item : *items) {
      auto run = shell::SavedTabRun::from_json(item);
      if (!run) return std::nullopt;
      shell.tab_runs.push_back(*std::move(run));
    }
  }
  if (const JsonValue* drawer = parsed->get("drawer_open")) {
    if (!drawer->is_bool()) return std::nullopt;
    shell.drawer_open = *drawer->as_bool();
  }
  return shell;
}

}  // namespace tavrin::interpreter
