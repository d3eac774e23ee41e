#pragma once

// The mounted tree of a screen instance and the searches that go through it
// by render id. Every search but `find_node` uses one walk: the node itself,
// its children, the top entry of its navigation stack, and its slots only
// when no stack entry holds a mounted node; repeated items carry their scope
// entries on the scope path while they are visited. Absence is an answer
// (none, false, 254, 255), never a failure.
//
// Owner: the interpreter kernel's thread, under the kernel's lock.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/interpreter/src/compile/compiler/compiled_node.h"

namespace tavrin::interpreter::instance {

using json::JsonValue;

// What the planner made of a node: the compiled node it was planned from and
// the marks the searches read.
struct PlannedNode {
  compile::NodeBox compiled;
  // 0, 1 or 2 (2 a scroll with content).
  std::uint8_t content_mark = 0;
  // 2 for "chat_room" and "agent_page", else 255.
  std::uint8_t host_mark = 255;
  // 255 for none.
  std::uint8_t content_flag = 255;
  std::vector<std::string> key_props;
};

struct Route {
  std::string screen;
  std::optional<json::JsonObject> params;
  std::uint64_t serial = 0;
};

// The binding frame a repeat made for one item.
// TODO: the screen data binding's frame record; a shared value stands in.
using ScopeEntry = std::shared_ptr<const JsonValue>;
using ScopePath = std::vector<ScopeEntry>;

struct InlineTarget {
  std::uint64_t render_id = 0;
  // -2 marks a target the searches pass over; 254 a text target.
  std::int32_t tag = 0;
  std::string first_text;
  std::string second_text;
  std::shared_ptr<const compile::CompiledAction> action;
};

struct MountedNode;

struct MountedItem {
  std::optional<std::string> key;
  std::unique_ptr<MountedNode> node;
  std::uint64_t id = 0;
  std::uint8_t state = 0;
  ScopeEntry scope;
};

struct MountedSlot {
  // One optional child, or a run of repeated items.
  std::variant<std::unique_ptr<MountedNode>, std::vector<MountedItem>> content;
};

struct StackEntry {
  std::shared_ptr<const Route> route;
  compile::NodeBox root;
  std::unique_ptr<MountedNode> node;
};

// A stored node value: tag -1 none; 1 a word and two numbers; 2 an integer;
// 0, 3 and 4 one number.
struct NodeValue {
  std::int32_t tag = -1;
  std::uint64_t word = 0;
  double first = 0;
  double second = 0;
  std::int32_t integer = 0;
};

// Where a prop writes its value: (0, local name) or (1, dotted source path).
struct PropBinding {
  std::uint8_t kind = 0;
  std::string target;
};
struct NotFound {};
struct NoBinding {};

struct NodeContext {
  ScopePath scope;
  std::optional<NodeValue> value;
  compile::NodeBox compiled;
  vocabulary::OrderedMap<JsonValue> props;
};

struct EventAction {
  std::uint64_t render_id = 0;
  ScopePath scope;
  compile::ActionList actions;
};

struct InlineTargetMatch {
  ScopePath scope;
  const InlineTarget* target = nullptr;
};

struct InlineTargetTexts {
  std::string first_text;
  std::string second_text;
  std::uint64_t holder = 0;
  std::uint8_t content_flag = 255;
};

struct MountedNode {
  std::uint64_t render_id = 0;
  std::shared_ptr<const PlannedNode> planned;
  // The props as last evaluated; none before the first evaluation.
  std::optional<vocabulary::OrderedMap<JsonValue>> props;
  std::vector<InlineTarget> inline_targets;
  // Entries without a node are null.
  std::vector<std::unique_ptr<MountedNode>> children;
  std::vector<MountedSlot> slots;
  std::vector<StackEntry> stack;

  [[nodiscard]] const compile::CompiledNode* compiled() const noexcept {
    return planned && planned->compiled ? planned->compiled.get() : nullptr;
  }

  [[nodiscard]] bool holds(std::uint64_t id) const;
  [[nodiscard]] std::shared_ptr<const Route> route_of(std::uint64_t id) const;
  [[nodiscard]] std::uint8_t content_mark_of(std::uint64_t id) const;
  [[nodiscard]] std::uint8_t host_mark_of(std::uint64_t id) const;
  [[nodiscard]] std::optional<std::pair<std::string, std::string>> find_bound_locals(std::string_view type,
                                                                                    std::string_view a,
                                                                                    std::string_view b) const;
  [[nodiscard]] std::optional<std::pair<ScopePath, compile::NodeBox>> text_input_context(std::uint64_t id) const;
  void collect_event_actions(std::string_view event, std::vector<EventAction>& out) const;
  [[nodiscard]] std::optional<InlineTargetTexts> inline_target_texts(std::uint64_t id) const;
  [[nodiscard]] std::optional<std::uint64_t> owner_of_item(std::uint64_t item_id) const;
  [[nodiscard]] std::optional<std::string> type_of(std::uint64_t id) const;
  [[nodiscard]] const MountedSlot* repeat_slot_of(std::uint64_t id) const;
  [[nodiscard]] const MountedNode* find_node(std::uint64_t id) const;
  // The render id of the first "carousel" whose key props name "header".
  [[nodiscard]] std::optional<std::uint64_t> carousel_with_header() const;
  // 1 disabled, 0 not (or no bool "disabled" prop), 2 no node has the id.
  [[nodiscard]] std::uint8_t disabled_state(std::uint64_t id) const;
};

struct OverlayRoot {
  std::size_t index = 0;
  std::unique_ptr<MountedNode> node;
};

class MountedInstance {
 public:
  MountedSlot root;
  std::vector<OverlayRoot> overlays;
  std::map<std::uint64_t, NodeValue> values;
  std::set<std::uint64_t> changed;

  [[nodiscard]] std::shared_ptr<const Route> route_of(std::uint64_t id) const;
  [[nodiscard]] bool holds(std::uint64_t id) const;
  [[nodiscard]] bool is_filled_scroll(std::uint64_t id) const;
  [[nodiscard]] std::variant<PropBinding, NoBinding, NotFound> prop_binding_of(std::uint64_t id,
                                                                            std::string_view prop) const;
  [[nodiscard]] std::optional<NodeContext> node_context(std::uint64_t id) const;
  [[nodiscard]] std::variant<EventAction, NoBinding, NotFound> event_action_of(std::uint64_t id,
                                                                             std::string_view event) const;
  [[nodiscard]] std::optional<InlineTargetMatch> inline_target_of(std::uint64_t id) const;
  [[nodiscard]] std::optional<std::uint64_t> node_by_key_text(std::string_view text) const;
  // The carousel's id; 0 when only a vertical scroll is found; none else.
  [[nodiscard]] std::optional<std::uint64_t> carousel_header_or_scroll() const;
  void set_node_value(std::uint64_t id, const NodeValue& value);
};

}  // namespace tavrin::interpreter::instance
