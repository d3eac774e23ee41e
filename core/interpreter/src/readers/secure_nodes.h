#pragma once

// Two questions asked of compiled definitions: whether a node is a text
// input holding secret content (its secure mark, 4 or 0, which the planner
// ors up to the node's ancestors), and whether a compiled screen's tree holds
// a node that confirms an action. Only literal props count: a prop computed
// from an expression answers nothing here.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/json_value.h"

namespace tavrin::interpreter::definitions {

inline constexpr std::uint8_t kSecureMark = 4;

// `literal_props`: the node's props written as literals in the definition
// (none when it has no props).
[[nodiscard]] std::uint8_t secure_mark(std::string_view type, const json::JsonObject* literal_props);

// Whether the screen named `name` holds a node whose literal prop
// "confirming_action" is true. `Screens` maps names to root nodes
// (`find(name)` gives a pointer to the root or null); `children_of(node)`
// gives a node's children and `literal_props_of(node)` its literal props.
// The walk keeps its own stack, so trees of any depth are safe.
template <class Screens, class Node, class ChildrenOf, class LiteralPropsOf>
[[nodiscard]] bool has_confirming_node(const Screens& screens, std::string_view name, ChildrenOf&& children_of,
                                       LiteralPropsOf&& literal_props_of) {
  const Node* root = screens.find(name);
  if (root == nullptr) return false;
  std::vector<const Node*> stack{root};
  while (!stack.empty()) {
    const Node* node = stack.back();
    stack.pop_back();
    if (const json::JsonObject* props = literal_props_of(*node)) {
      const json::JsonValue* confirming = props->get("confirming_action");
      if (confirming != nullptr && confirming->as_bool() == std::optional<bool>(true)) return true;
    }
    for (const Node* child : children_of(*node)) stack.push_back(child);
  }
  return false;
}

}  // namespace tavrin::interpreter::definitions
