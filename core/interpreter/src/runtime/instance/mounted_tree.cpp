#include "core/interpreter/src/runtime/instance/mounted_tree.h"

#include <cmath>

namespace tavrin::interpreter::instance {
namespace {

// The top of a node's navigation stack: the last entry holding a node.
const StackEntry* top_of(const MountedNode& node) {
  for (auto entry = node.stack.rbegin(); entry != node.stack.rend(); ++entry) {
    if (entry->node) return &*entry;
  }
  return nullptr;
}

// The walk: `match(node, path)` answers true to end the search. Gives true
// when some node matched.
template <class Match>
bool walk(const MountedNode& node, ScopePath& path, Match& match);

template <class Match>
bool walk_slot(const MountedSlot& slot, ScopePath& path, Match& match) {
  if (const auto* child = std::get_if<std::unique_ptr<MountedNode>>(&slot.content)) {
    return *child && walk(**child, path, match);
  }
  for (const MountedItem& item : std::get<std::vector<MountedItem>>(slot.content)) {
    path.push_back(item.scope);
    const bool found = item.node && walk(*item.node, path, match);
    path.pop_back();
    if (found) return true;
  }
  return false;
}

template <class Match>
bool walk(const MountedNode& node, ScopePath& path, Match& match) {
  if (match(node, path)) return true;
  const StackEntry* top = top_of(node);
  for (const auto& child : node.children) {
    if (child && walk(*child, path, match)) return true;
  }
  if (top != nullptr) return walk(*top->node, path, match);
  for (const MountedSlot& slot : node.slots) {
    if (walk_slot(slot, path, match)) return true;
  }
  return false;
}

template <class Match>
bool walk_instance(const MountedInstance& instance, Match& match) {
  ScopePath path;
  if (walk_slot(instance.root, path, match)) return true;
  for (const OverlayRoot& overlay : instance.overlays) {
    if (overlay.node && walk(*overlay.node, path, match)) return true;
  }
  return false;
}

template <class Match>
bool walk_from(const MountedNode& node, Match& match) {
  ScopePath path;
  return walk(node, path, match);
}

// The first node with the id, with its scope path.
template <class Walker>
std::optional<std::pair<const MountedNode*, ScopePath>> find_with_path(Walker walker, std::uint64_t id) {
  std::optional<std::pair<const MountedNode*, ScopePath>> found;
  auto match = [&](const MountedNode& node, const ScopePath& path) {
    if (node.render_id != id) return false;
    found.emplace(&node, path);
    return true;
  };
  walker(match);
  return found;
}

std::string_view atom_of(const MountedNode& node) {
  const compile::CompiledNode* compiled = node.compiled();
  return compiled ? std::string_view(compiled->atom) : std::string_view();
}

bool is_value_local(const compile::CompiledNode& node, std::string_view prop) {
  return node.atom == "text_input" &&
         (prop == "value_local" || prop == "contains_han_local" || prop == "blocked_words_local");
}

bool same_contents(const NodeValue& a, const NodeValue& b) {
  if (a.tag != b.tag) return false;
  switch (a.tag) {
    case 1: return a.word == b.word && a.first == b.first && a.second == b.second;
    case 2: return a.integer == b.integer;
    default: return a.first == b.first;
  }
}

std::shared_ptr<const Route> slot_route_of(const MountedSlot& slot, std::uint64_t id) {
  if (const auto* single = std::get_if<std::unique_ptr<MountedNode>>(&slot.content)) {
    return *single ? (*single)->route_of(id) : nullptr;
  }
  for (const MountedItem& item : std::get<std::vector<MountedItem>>(slot.content)) {
    if (!item.node) continue;
    if (auto route = item.node->route_of(id)) return route;
  }
  return nullptr;
}

// A mark of the planned record of the node with the id.
std::uint8_t planned_mark(const MountedNode& start, std::uint64_t id, std::uint8_t not_found,
                          std::uint8_t unplanned, std::uint8_t PlannedNode::*mark) {
  std::uint8_t answer = not_found;
  auto match = [&](const MountedNode& node, const ScopePath&) {
    if (node.render_id != id) return false;
    answer = node.planned ? (*node.planned).*mark : unplanned;
    return true;
  };
  walk_from(start, match);
  return answer;
}

}  // namespace

// ---- Node queries ----

bool MountedNode::holds(std::uint64_t id) const {
  auto match = [&](const MountedNode& node, const ScopePath&) { return node.render_id == id; };
  return walk_from(*this, match);
}

std::shared_ptr<const Route> MountedNode::route_of(std::uint64_t id) const {
  const StackEntry* top = top_of(*this);
  if (top != nullptr && top->node->holds(id)) return top->route;
  for (const auto& child : children) {
    if (!child) continue;
    if (auto route = child->route_of(id)) return route;
  }
  // A stack covers the slots, and nothing under its top holds the node.
  if (top != nullptr) return nullptr;
  for (const MountedSlot& slot : slots) {
    if (auto route = slot_route_of(slot, id)) return route;
  }
  return nullptr;
}

std::uint8_t MountedNode::content_mark_of(std::uint64_t id) const {
  return planned_mark(*this, id, 255, 0, &PlannedNode::content_mark);
}

std::uint8_t MountedNode::host_mark_of(std::uint64_t id) const {
  return planned_mark(*this, id, 254, 255, &PlannedNode::host_mark);
}

std::optional<std::pair<std::string, std::string>> MountedNode::find_bound_locals(std::string_view type,
                                                                                 std::string_view a,
                                                                                 std::string_view b) const {
  std::optional<std::pair<std::string, std::string>> found;
  auto match = [&](const MountedNode& node, const ScopePath&) {
    const compile::CompiledNode* compiled = node.compiled();
    if (compiled == nullptr || compiled->atom != type) return false;
    const compile::CompiledProp* first = compiled->prop(a);
    const compile::CompiledProp* second = compiled->prop(b);
    const auto* first_name = first ? std::get_if<compile::CompiledProp::LocalName>(&first->value) : nullptr;
    const auto* second_name = second ? std::get_if<compile::CompiledProp::LocalName>(&second->value) : nullptr;
    if (first_name == nullptr || second_name == nullptr) return false;
    found.emplace(first_name->name, second_name->name);
    return true;
  };
  walk_from(*this, match);
  return found;
}

std::optional<std::pair<ScopePath, compile::NodeBox>> MountedNode::text_input_context(std::uint64_t id) const {
  auto found = find_with_path([&](auto& match) { return walk_from(*this, match); }, id);
  if (!found || atom_of(*found->first) != "text_input") return std::nullopt;
  return std::make_pair(std::move(found->second), found->first->planned->compiled);
}

void MountedNode::collect_event_actions(std::string_view event, std::vector<EventAction>& out) const {
  auto match = [&](const MountedNode& node, const ScopePath& path) {
    const compile::CompiledNode* compiled = node.compiled();
    if (compiled == nullptr) return false;
    if (const compile::ActionList* actions = compiled->on.find(event)) {
      out.push_back(EventAction{node.render_id, path, *actions});
    }
    return false;
  };
  walk_from(*this, match);
}

std::optional<InlineTargetTexts> MountedNode::inline_target_texts(std::uint64_t id) const {
  std::optional<InlineTargetTexts> found;
  auto match = [&](const MountedNode& node, const ScopePath&) {
    const std::uint8_t flag = node.planned ? node.planned->content_flag : 255;
    if (flag == 255) return false;
    for (const InlineTarget& target : node.inline_targets) {
      if (target.render_id != id || target.tag != 254) continue;
      found = InlineTargetTexts{target.first_text, target.second_text, node.render_id, flag};
      return true;
    }
    return false;
  };
  walk_from(*this, match);
  return found;
}

std::optional<std::uint64_t> MountedNode::owner_of_item(std::uint64_t item_id) const {
  std::optional<std::uint64_t> owner;
  auto match = [&](const MountedNode& node, const ScopePath&) {
    for (const MountedSlot& slot : node.slots) {
      const auto* items = std::get_if<std::vector<MountedItem>>(&slot.content);
      if (items == nullptr) continue;
      for (const MountedItem& item : *items) {
        if (item.id == item_id || (item.node && item.node->render_id == item_id)) {
          owner = node.render_id;
          return true;
        }
      }
    }
    return false;
  };
  walk_from(*this, match);
  return owner;
}

std::optional<std::string> MountedNode::type_of(std::uint64_t id) const {
  auto found = find_with_path([&](auto& match) { return walk_from(*this, match); }, id);
  if (!found || found->first->compiled() == nullptr) return std::nullopt;
  return std::string(atom_of(*found->first));
}

const MountedSlot* MountedNode::repeat_slot_of(std::uint64_t id) const {
  auto found = find_with_path([&](auto& match) { return walk_from(*this, match); }, id);
  if (!found) return nullptr;
  for (const MountedSlot& slot : found->first->slots) {
    if (std::holds_alternative<std::vector<MountedItem>>(slot.content)) return &slot;
  }
  return nullptr;
}

const MountedNode* MountedNode::find_node(std::uint64_t id) const {
  // Itself, its children, then its slots; navigation stacks are not entered.
  std::vector<const MountedNode*> pending{this};
  while (!pending.empty()) {
    const MountedNode* node = pending.back();
    pending.pop_back();
    if (node->render_id == id) return node;
    std::vector<const MountedNode*> next;
    for (const auto& child : node->children) {
      if (child) next.push_back(child.get());
    }
    for (const MountedSlot& slot : node->slots) {
      if (const auto* single = std::get_if<std::unique_ptr<MountedNode>>(&slot.content)) {
        if (*single) next.push_back(single->get());
        continue;
      }
      for (const MountedItem& item : std::get<std::vector<MountedItem>>(slot.content)) {
        if (item.node) next.push_back(item.node.get());
      }
    }
    pending.insert(pending.end(), next.rbegin(), next.rend());
  }
  return nullptr;
}

std::optional<std::uint64_t> MountedNode::carousel_with_header() const {
  std::optional<std::uint64_t> found;
  auto match = [&](const MountedNode& node, const ScopePath&) {
    if (atom_of(node) != "carousel" || !node.planned) return false;
    for (const std::string& name : node.planned->key_props) {
      if (name == "header") {
        found = node.render_id;
        return true;
      }
    }
    return false;
  };
  walk_from(*this, match);
  return found;
}

std::uint8_t MountedNode::disabled_state(std::uint64_t id) const {
  std::uint8_t state = 2;
  auto match = [&](const MountedNode& node, const ScopePath&) {
    if (node.render_id != id) return false;
    state = 0;
    const JsonValue* disabled = node.props ? node.props->find("disabled") : nullptr;
    if (disabled != nullptr && disabled->as_bool() == true) state = 1;
    return true;
  };
  walk_from(*this, match);
  return state;
}

// ---- Instance queries ----

std::shared_ptr<const Route> MountedInstance::route_of(std::uint64_t id) const {
  if (auto route = slot_route_of(root, id)) return route;
  for (const OverlayRoot& overlay : overlays) {
    if (!overlay.node) continue;
    if (auto route = overlay.node->route_of(id)) return route;
  }
  return nullptr;
}

bool MountedInstance::holds(std::uint64_t id) const {
  auto match = [&](const MountedNode& node, const ScopePath&) { return node.render_id == id; };
  return walk_instance(*this, match);
}

bool MountedInstance::is_filled_scroll(std::uint64_t id) const {
  auto found = find_with_path([&](auto& match) { return walk_instance(*this, match); }, id);
  return found && found->first->planned && found->first->planned->content_mark == 2;
}

std::variant<PropBinding, NoBinding, NotFound> MountedInstance::prop_binding_of(std::uint64_t id,
                                                                               std::string_view prop) const {
  auto found = find_with_path([&](auto& match) { return walk_instance(*this, match); }, id);
  if (!found) return NoBinding{};
  const compile::CompiledNode* compiled = found->first->compiled();
  const compile::CompiledProp* value = compiled ? compiled->prop(prop) : nullptr;
  if (value == nullptr || is_value_local(*compiled, prop)) return NoBinding{};
  if (const auto* local = std::get_if<compile::CompiledProp::LocalName>(&value->value)) {
    return PropBinding{0, local->name};
  }
  if (const auto* path = std::get_if<compile::WritePath>(&value->value)) {
    return PropBinding{static_cast<std::uint8_t>(path->is_source ? 1 : 0), path->path};
  }
  return NoBinding{};
}

std::optional<NodeContext> MountedInstance::node_context(std::uint64_t id) const {
  auto found = find_with_path([&](auto& match) { return walk_instance(*this, match); }, id);
  if (!found) return std::nullopt;
  NodeContext context;
  context.scope = std::move(found->second);
  if (auto value = values.find(id); value != values.end()) context.value = value->second;
  if (found->first->planned) context.compiled = found->first->planned->compiled;
  if (found->first->props) context.props = *found->first->props;
  return context;
}

std::variant<EventAction, NoBinding, NotFound> MountedInstance::event_action_of(std::uint64_t id,
                                                                               std::string_view event) const {
  auto found = find_with_path([&](auto& match) { return walk_instance(*this, match); }, id);
  if (!found) return NotFound{};
  const compile::CompiledNode* compiled = found->first->compiled();
  const compile::ActionList* actions = compiled ? compiled->on.find(event) : nullptr;
  if (actions == nullptr) return NoBinding{};
  return EventAction{id, std::move(found->second), *actions};
}

std::optional<InlineTargetMatch> MountedInstance::inline_target_of(std::uint64_t id) const {
  std::optional<InlineTargetMatch> found;
  auto match = [&](const MountedNode& node, const ScopePath& path) {
    for (const InlineTarget& target : node.inline_targets) {
      if (target.render_id != id || target.tag == -2) continue;
      found = InlineTargetMatch{path, &target};
      return true;
    }
    return false;
  };
  walk_instance(*this, match);
  return found;
}

std::optional<std::uint64_t> MountedInstance::node_by_key_text(std::string_view text) const {
  std::optional<std::uint64_t> found;
  auto match = [&](const MountedNode& node, const ScopePath&) {
    if (!node.planned || !node.props) return false;
    for (const std::string& name : node.planned->key_props) {
      const JsonValue* value = node.props->find(name);
      if (value != nullptr && value->as_str() == text) {
        found = node.render_id;
        return true;
      }
    }
    return false;
  };
  walk_instance(*this, match);
  return found;
}

std::optional<std::uint64_t> MountedInstance::carousel_header_or_scroll() const {
  std::optional<std::uint64_t> carousel;
  ScopePath path;
  // The carousel test looks at one node; the walk goes down the tree.
  auto at_node = [&](const MountedNode& node, const ScopePath&) {
    if (atom_of(node) != "carousel" || !node.planned) return false;
    for (const std::string& name : node.planned->key_props) {
      if (name == "header") {
        carousel = node.render_id;
        return true;
      }
    }
    return false;
  };
  if (walk_slot(root, path, at_node)) return carousel;
  auto vertical_scroll = [&](const MountedNode& node, const ScopePath&) {
    if (atom_of(node) != "scroll") return false;
    const JsonValue* axis = node.props ? node.props->find("axis") : nullptr;
    return axis == nullptr || axis->as_str() != "h";
  };
  if (walk_slot(root, path, vertical_scroll)) return std::uint64_t{0};
  return std::nullopt;
}

void MountedInstance::set_node_value(std::uint64_t id, const NodeValue& value) {
  auto entry = values.find(id);
  if (value.tag == -1) {
    if (entry != values.end()) {
      values.erase(entry);
      changed.insert(id);
    }
    return;
  }
  if (entry == values.end()) {
    values.emplace(id, value);
    changed.insert(id);
    return;
  }
  const bool same = same_contents(entry->second, value);
  entry->second = value;
  if (!same) changed.insert(id);
}

}  // namespace tavrin::interpreter::instance
