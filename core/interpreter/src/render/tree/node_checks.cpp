#include "core/interpreter/src/render/tree/node_checks.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "core/interpreter/src/action/executor/agent_action_kind.h"

namespace tavrin::interpreter::render {

namespace {

// A "button" of a non-zero mode whose "tap" list is not empty and runs only
// "pop" and "close_surface".
bool button_only_leaves(const compile::CompiledNode& node, std::uint8_t mode) {
  if (mode == 0 || node.atom != "button") return false;
  const compile::ActionList* tap = node.on.find("tap");
  if (tap == nullptr || !*tap || (*tap)->empty()) return false;
  return std::all_of((*tap)->begin(), (*tap)->end(), [](const compile::CompiledAction& action) {
    const auto kind = action::parse_kind(action.name);
    return kind == action::AgentActionKind::pop || kind == action::AgentActionKind::close_surface;
  });
}

std::optional<std::string_view> text_prop(const instance::MountedNode& node, std::string_view name) {
  if (!node.props) return std::nullopt;
  const json::JsonValue* value = node.props->find(name);
  if (value == nullptr) return std::nullopt;
  return value->as_str();
}

}  // namespace

bool RenderNode::closes_only(bool default_answer, const compile::CompiledNode& node, std::uint8_t mode) {
  return button_only_leaves(node, mode) ? true : default_answer;
}

bool RenderNode::is_labelled_press_target(bool suppress, const compile::CompiledNode& node) {
  const bool labelled = node.props.contains("accessibility_label");
  const std::string_view atom = node.atom;
  const bool press_target = node.on.contains("tap") || atom == "button" || atom == "tap_menu" ||
                            atom == "system_menu" || atom == "paste_button";
  return press_target && labelled && !suppress;
}

AccessibilityLabel RenderNode::accessibility_label(LabelRule rule, const instance::MountedNode& node) {
  if (rule.kind == 0 || rule.kind == 1 || rule.kind == 3) return rule;
  if (rule.kind == 2) return std::monostate{};
  const auto label = text_prop(node, "accessibility_label");
  if (!label || label->empty()) return std::monostate{};
  return LabelText{std::string(*label), rule.extra};
}

MotionPair RenderNode::motion_pair(const compile::CompiledNode& node, const NodeMotionMarks& marks,
                                   std::uint8_t byte, bool flag,
                                   const std::set<std::string, std::less<>>& settings_names) {
  const bool special = marks.names.contains("status") || marks.names.contains("usage");
  const bool hit = special && !settings_names.empty() &&
                   std::any_of(marks.names.begin(), marks.names.end(),
                               [&](const std::string& name) { return settings_names.contains(name); });
  if (hit && marks.mode == 0) return {2, true};
  if (button_only_leaves(node, marks.mode)) return {0, false};
  if (hit) return {2, true};
  if (flag || marks.mode == 0) return {0, false};
  if (special) return {2, true};
  return {static_cast<std::uint8_t>(byte == 1 && marks.mode != 2 ? 1 : 2), marks.strict};
}

void RenderNode::protected_panel_places(const instance::MountedNode& root, std::set<std::string>& places) {
  // Depth first, with a stack of its own: children are pushed in reverse so
  // they come off in order.
  // TODO: the compiled node's panel flag prunes subtrees without a panel;
  // until the definition compiler records it every subtree is walked, which
  // finds the same places.
  std::vector<const instance::MountedNode*> pending{&root};
  while (!pending.empty()) {
    const instance::MountedNode* node = pending.back();
    pending.pop_back();
    const compile::CompiledNode* compiled = node->compiled();
    if (compiled != nullptr && compiled->atom == "protected_panel") {
      if (const auto place = text_prop(*node, "place")) places.emplace(*place);
    }
    std::vector<const instance::MountedNode*> next;
    for (const auto& child : node->children) {
      if (child) next.push_back(child.get());
    }
    for (const auto& entry : node->stack) {
      if (entry.node) next.push_back(entry.node.get());
    }
    for (const auto& slot : node->slots) {
      if (const auto* single = std::get_if<std::unique_ptr<instance::MountedNode>>(&slot.content)) {
        if (*single) next.push_back(single->get());
        continue;
      }
      for (const auto& item : std::get<std::vector<instance::MountedItem>>(slot.content)) {
        if (item.node) next.push_back(item.node.get());
      }
    }
    pending.insert(pending.end(), next.rbegin(), next.rend());
  }
}

}  // namespace tavrin::interpreter::render
