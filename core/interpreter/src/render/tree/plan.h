#pragma once

// Render tree planning: one compiled node of a screen definition, with
// everything below it, becomes a tree of planned nodes. A planned node is
// the per-instance, per-pass record that the render pass and the node
// emission work from: its compiled node, the planned nodes below it, what
// its rendering reads, the timing of its motion, the decorations that come
// from the design tokens, and subtree summaries that let a consumer decide
// about a whole subtree from one node.
//
// Planning evaluates no prop and never fails: a prop that is missing or of
// another compiled kind than a rule asks for leaves the default. Planned
// nodes are immutable once built and shared by atomic reference counts, so
// other threads may hold and read them; planning itself runs on the
// interpreter kernel's thread.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/interpreter/src/compile/compiler/compiled_node.h"
#include "core/interpreter/src/render/tree/dependencies.h"
#include "core/interpreter/src/render/wire/wire_records.h"

namespace tavrin::interpreter::render::tree {

// The press tint in force above a node, handed down to its children.
struct PressTint {
  bool present = false;
  double opacity = 0;
  double opacity_on_dark = 0;
  friend bool operator==(const PressTint&, const PressTint&) = default;
};

// The press response of one node.
struct PressVisual {
  // 0 pressable without a named style, 1 not pressable but showing the
  // inherited tint, 2 otherwise.
  std::uint8_t mode = 2;
  bool pressed_state = false;
  double tint_opacity = 0;
  double tint_opacity_on_dark = 0;
  bool press_surface = false;
  std::shared_ptr<const motion::MotionAtom> motion;
  // 0 from the node's "press" prop or the looks' default press motion, 1
  // from the compiled node's own press motion, 2 none.
  std::uint8_t source = 0;
  // 0 pressable with a named style, 1 pressable and holding a press surface,
  // 2 pressable otherwise, 255 not pressable.
  std::uint8_t hover = 255;
};

// What a parent hands to each node it plans.
struct PlanFlags {
  PressTint tint;
  bool is_screen = false;
  bool cascade = true;
  bool in_dismissing_button = false;
  bool is_root = false;
  bool eager_stacks = false;
};

// The flags of an instance's first root, and of each further root.
[[nodiscard]] PlanFlags instance_root_flags(const compile::CompiledNode& root);
[[nodiscard]] PlanFlags further_root_flags(bool eager_stacks);

// The members of the window's native looks that planning reads.
// TODO: the native looks builder resolves the numeric transition, sweep,
// format, markdown, text, chat and calendar looks and the gradient base;
// until it lands planning reads the default press motion and the tint colour.
struct PlanLooks {
  std::shared_ptr<const motion::MotionAtom> default_press;
  bool has_tint_color = false;
};

// Borrowed for a whole planning pass and shared by every call of the pass.
struct PlanContext {
  RootNameTable root_names;
  PlanLooks looks;
  // Style name to the shared compiled style.
  std::map<std::string, std::shared_ptr<const compile::CompiledStyle>, std::less<>> named_styles;
  // Atom (node type) name to a list of texts from the vocabulary.
  std::map<std::string, std::vector<std::string>, std::less<>> atom_names;
};

// Whole seconds and nanoseconds below one second.
struct Duration {
  std::uint64_t seconds = 0;
  std::uint32_t nanoseconds = 0;
  friend bool operator==(const Duration&, const Duration&) = default;
};

inline constexpr Duration kLongestDuration{~std::uint64_t{0}, 999'999'999};

// Seconds as a duration: nothing above 0 (or NaN) gives 0; the rest rounds
// to the nearest nanosecond, ties to even, and saturates at the longest
// duration.
[[nodiscard]] Duration duration_from_seconds(double seconds);
// The sum, saturating at the longest duration.
[[nodiscard]] Duration saturating_add(Duration a, Duration b);

// One phase of a named motion: its name, kind and seconds (kinds 2 and 3
// have no duration).
struct MotionPhase {
  std::string name;
  std::uint8_t kind = 0;
  double seconds = 0;
};
// The primary phase: "exit", else "main", else "enter", else the only one.
[[nodiscard]] const MotionPhase* primary_phase(const std::vector<MotionPhase>& phases);

struct PlannedNode;
using PlannedBox = std::shared_ptr<const PlannedNode>;

struct NestedNavigation {
  std::string prop;
  // Entry name to its planned tree, in byte order.
  std::map<std::string, PlannedBox> entries;
};

struct RepeatPart {
  DependencySet dependencies;
  expression::ExpressionBox source;
  expression::ExpressionBox filter_query;
  std::vector<std::string> filter_fields;
  expression::ExpressionBox where;
  // Item, index, first, last.
  std::shared_ptr<const std::vector<std::string>> names;
  // The root-name bit of each of the four names; 0 when the pass never met
  // the name.
  std::array<std::uint64_t, 4> name_masks{};
};

// (group, tappable): how assistive technology groups the node.
struct AccessibilityGroup {
  std::uint8_t group = 2;
  bool tappable = false;
  friend bool operator==(const AccessibilityGroup&, const AccessibilityGroup&) = default;
};

// Each covers the node and everything planned below it, except where noted.
struct Summaries {
  std::uint64_t root_mask = 0;
  bool has_clock_thresholds = false;
  bool has_motion_timing = false;
  bool has_protected_panel = false;
  bool has_embedded_route = false;
  // A protected panel keeps its own value and ignores its descendants.
  bool has_sensitive_input = false;
  bool has_runtime_pictures = false;
  // Over children and slot nodes only.
  bool has_text = false;
  // Over children only.
  bool interactive = false;
  bool accessible_text = false;
};

struct PlannedNode {
  compile::NodeBox compiled;
  std::vector<PlannedBox> children;
  // One per node-valued prop, in prop order.
  std::vector<std::pair<std::string, PlannedBox>> slot_nodes;
  std::optional<NestedNavigation> nested;
  // 0 the repeat reads exactly data.items, 1 data.sections, 2 otherwise.
  std::uint8_t data_list = 2;

  DependencySet dependencies;
  std::vector<ClockThreshold> visible_thresholds;
  std::optional<RepeatPart> repeat;

  std::optional<double> primary_seconds;
  std::optional<std::string> motion_name;
  std::optional<Duration> total_duration;
  std::optional<Duration> primary_duration;

  PressVisual press;
  PressTint child_tint;
  // 0 not lazy; a lazy "stack" 2, or 1 under eager stacks.
  std::uint8_t lazy_mode = 0;
  // 255 unless a "text" whose "markdown" prop qualifies: 1 with literal
  // definition content, else 2.
  std::uint8_t markdown_mode = 255;
  bool progress_spinner = false;
  // 2 for "chat_room" and "agent_page", else 255.
  std::uint8_t surface_marker = 255;
  bool reorder_stack = false;
  std::uint8_t scroll_kind = 0;
  // Bit n: the node declares style member n.
  std::uint64_t style_members = 0;
  // Ascending: 0 an image's or avatar's runtime path, 1 an avatar's badge.
  std::vector<std::uint8_t> runtime_pictures;
  AccessibilityGroup accessibility;
  bool appear_flag = false;
  bool entry_flag = false;
  bool dismissing_tap = false;
  bool sensitive = false;

  bool is_screen = false;
  bool cascade = true;
  bool is_root = false;
  std::shared_ptr<const compile::CompiledStyle> style_entry;
  std::vector<std::string> atom_names;

  Summaries summary;
};

// Plans one compiled node and everything below it.
[[nodiscard]] PlannedBox plan_node(const compile::NodeBox& node, PlanContext& context, const PlanFlags& flags);

// One root of a screen instance; roots of kind 2 plan their stacks eagerly.
struct PlanRoot {
  compile::NodeBox node;
  std::uint8_t kind = 0;
};
// Plans an instance's roots in one pass over a fresh context: the first as
// the instance root, the others as further roots.
[[nodiscard]] std::vector<PlannedBox> plan_entry(const std::vector<PlanRoot>& roots, PlanContext& context);

// 0 for the path data.items, 1 for data.sections, 2 for any other.
[[nodiscard]] std::uint8_t data_list_kind(const expression::Expression& path);

[[nodiscard]] PressVisual press_visual(const compile::CompiledNode& node,
                                       const std::shared_ptr<const motion::MotionAtom>& default_press,
                                       const PlanFlags& flags);
[[nodiscard]] PressTint child_tint(const PressVisual& press, const compile::CompiledNode& node,
                                   const PlanFlags& flags);
[[nodiscard]] bool press_tint_member(const PressVisual& press, const compile::CompiledNode& node,
                                     const PlanLooks& looks);
[[nodiscard]] bool is_interactive(const compile::CompiledNode& node, const std::vector<PlannedBox>& children);
[[nodiscard]] bool has_accessible_text(const compile::CompiledNode& node, const std::vector<PlannedBox>& children);
[[nodiscard]] AccessibilityGroup accessibility_group(
    const compile::CompiledNode& node, const std::vector<PlannedBox>& children,
    const std::vector<std::pair<std::string, PlannedBox>>& slot_nodes);

// At emission: a lazy stack (mode 2) gets the prop "lazy" true unless the
// emission suppresses it; mode 1, or 2 suppressed, removes the prop; mode 0
// leaves the props alone.
void apply_lazy_mode(std::uint8_t lazy_mode, bool suppress, wire::Props& props);

// A "text_input" holding secret content by its literal props.
[[nodiscard]] bool is_sensitive(const compile::CompiledNode& node);

}  // namespace tavrin::interpreter::render::tree

namespace tavrin::interpreter::embedded_screen {

// The literal route of an "embedded_screen" node; none for any other.
[[nodiscard]] std::optional<std::string> route(const compile::CompiledNode& node);

}  // namespace tavrin::interpreter::embedded_screen
