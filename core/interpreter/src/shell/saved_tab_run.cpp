#include "core/interpreter/src/shell/saved_tab_run.h"

namespace tavrin::interpreter::shell {

using json::JsonArray;
using json::JsonObject;
using json::JsonValue;

JsonValue SavedRoute::to_json() const {
  JsonObject object;
  object.insert("route", JsonValue::from_str(route));
  object.insert("params", JsonValue::from_object(params));
  return JsonValue::from_object(std::move(object));
}

std::optional<SavedRoute> SavedRoute::from_json(const JsonValue& value) {
  if (!value.is_object()) return std::nullopt;
  const JsonValue* route = value.get("route");
  const JsonValue* params = value.get("params");
  if (route == nullptr || !route->is_string() || params == nullptr || !params->is_object()) return std::nullopt;
  return SavedRoute{std::string(*route->as_str()), *params->as_object()};
}

JsonValue SavedTabRun::to_json() const {
  JsonObject object;
  object.insert("tab", JsonValue::from_str(tab));
  if (drawer_root) object.insert("drawer_root", drawer_root->to_json());
  if (!pane.empty()) {
    JsonArray routes;
    routes.reserve(pane.size());
    for (const SavedRoute& route : pane) routes.push_back(route.to_json());
    object.insert("pane", JsonValue::from_vec(std::move(routes)));
  }
  return JsonValue::from_object(std::move(object));
}

std::optional<SavedTabRun> SavedTabRun::from_json(const JsonValue& value) {
  if (!value.is_object()) return std::nullopt;
  SavedTabRun run;
  if (const JsonValue* drawer_root = value.get("drawer_root")) {
    run.drawer_root = SavedRoute::from_json(*drawer_root);
    if (!run.drawer_root) return std::nullopt;
  }
  if (const JsonValue* pane = value.get("pane")) {
    const JsonArray* routes = pane->as_array();
    if (routes == nullptr) return std::nullopt;
    for (const JsonValue& element : *routes) {
      auto route = SavedRoute::from_json(element);
      if (!route) return std::nullopt;
      run.pane.push_back(*std::move(route));
    }
  }
  const JsonValue* tab = value.get("tab");
  if (tab == nullptr || !tab->is_string()) return std::nullopt;
  run.tab = std::string(*tab->as_str());
  return run;
}

}  // namespace tavrin::interpreter::shell
