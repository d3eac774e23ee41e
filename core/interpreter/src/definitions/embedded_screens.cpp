#include "core/interpreter/src/definitions/embedded_screens.h"

namespace tavrin::interpreter::definitions {

namespace {

using compile::CompiledNode;
using compile::CompiledProp;
using compile::NodeBox;

}  // namespace

std::vector<std::string> embedded_routes(const NodeBox& root) {
  std::vector<std::string> routes;
  // Depth first in document order: the stack holds what is still to visit,
  // the next node on top.
  std::vector<const CompiledNode*> stack;
  if (root) stack.push_back(root.get());
  while (!stack.empty()) {
    const CompiledNode* node = stack.back();
    stack.pop_back();
    if (node->atom == "embedded_screen") {
      if (const CompiledProp* route = node->prop("route")) {
        if (const auto* text = std::get_if<CompiledProp::Text>(&route->value)) routes.push_back(text->text);
      }
    }
    std::vector<const CompiledNode*> next;
    for (const auto& [name, prop] : node->props) {
      if (const auto* child = std::get_if<NodeBox>(&prop.value)) {
        if (*child) next.push_back(child->get());
      } else if (const auto* destinations = std::get_if<CompiledProp::Destinations>(&prop.value)) {
        for (const auto& [destination, entry] : destinations->destinations) {
          if (entry.tree) next.push_back(entry.tree.get());
        }
      }
    }
    for (const NodeBox& child : node->children) {
      if (child) next.push_back(child.get());
    }
    stack.insert(stack.end(), next.rbegin(), next.rend());
  }
  return routes;
}

std::vector<std::string> embedded_routes(const compile::CompiledScreen& screen) {
  std::vector<std::string> routes = embedded_routes(screen.root);
  for (const auto& [name, overlay] : screen.overlays) {
    auto more = embedded_routes(overlay.root);
    routes.insert(routes.end(), more.begin(), more.end());
  }
  return routes;
}

bool can_embed(const compile::CompiledScreen& screen) {
  if (screen.root && screen.root->atom == "nested_nav") return false;
  return embedded_routes(screen).empty();
}

std::optional<std::string> check_embedded_screen(
    const compile::CompiledScreen& screen, const CompiledScreens& screens,
    const vocabulary::OrderedMap<compile::NavigationDefinition::Route>& routes) {
  for (const std::string& route : embedded_routes(screen)) {
    const std::string named = "embedded_screen route " + route;
    const auto* entry = routes.find(route);
    const auto compiled = screens.find(route);
    if (entry == nullptr || compiled == screens.end() || !compiled->second.screen) {
      return named + " is not a definition screen of the routes table";
    }
    if (entry->kind == "chat_card") return named + " is a chat_card screen";
    const compile::CompiledScreen& embedded = *compiled->second.screen;
    if (embedded.root && embedded.root->atom == "nested_nav") return named + " has a nested_nav root";
    if (!embedded_routes(embedded).empty()) return named + " embeds a screen again";
  }
  return std::nullopt;
}

}  // namespace tavrin::interpreter::definitions
