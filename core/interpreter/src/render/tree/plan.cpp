#include "core/interpreter/src/render/tree/plan.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace tavrin::interpreter::render::tree {

namespace {

using compile::CompiledNode;
using compile::CompiledProp;
using expression::ExpressionBox;

// The compiled node's state set: the definition compiler's press-surface
// marks. State 4: the node is a press surface; state 5: it holds one.
constexpr auto kPressedState = compile::NodeMark::PressSurface;
constexpr auto kHoldsPressSurface = compile::NodeMark::HoldsPressSurface;

bool literal_true(const CompiledNode& node, std::string_view name) {
  const CompiledProp* prop = node.prop(name);
  if (prop == nullptr) return false;
  if (prop->is_true()) return true;
  const auto* flag = std::get_if<CompiledProp::ExpressionBool>(&prop->value);
  return flag != nullptr && std::get_if<bool>(&flag->value) != nullptr && std::get<bool>(flag->value);
}

const std::string* literal_text(const CompiledNode& node, std::string_view name) {
  const CompiledProp* prop = node.prop(name);
  if (prop == nullptr) return nullptr;
  const auto* text = std::get_if<CompiledProp::Text>(&prop->value);
  return text != nullptr ? &text->text : nullptr;
}

bool has_event(const CompiledNode& node, std::string_view name) { return node.on.contains(name); }

// The compiled node's named style.
// TODO: the compiled node keeps no "style" name yet; until the definition
// compiler records it, no node has a named style.
const std::string* style_name_of(const CompiledNode&) { return nullptr; }

// The compiled node's own cascade setting: 0 inherit, 1 off, 2 on.
// TODO: the definition compiler records no cascade byte yet; every node
// inherits.
std::uint8_t cascade_byte_of(const CompiledNode&) { return 0; }

void collect_box(DependencySet& set, const ExpressionBox& box, RootNameTable& table) {
  if (box) dependencies::collect(set, *box, table);
}

// A data path written as text, split at each "." into name segments.
DependencyKey dotted_key(std::string_view path) {
  DependencyKey key;
  std::size_t start = 0;
  while (true) {
    const auto dot = path.find('.', start);
    key.push_back(PlanKey{PlanKey::Name{std::string(path.substr(start, dot - start))}});
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return key;
}

DependencyKey names_key(std::initializer_list<std::string_view> names) {
  DependencyKey key;
  for (auto name : names) key.push_back(PlanKey{PlanKey::Name{std::string(name)}});
  return key;
}

void collect_actions_free_runs(DependencySet& set, const std::vector<compile::RunEntry>& entries,
                               RootNameTable& table) {
  for (const auto& entry : entries) {
    if (const auto* run = std::get_if<compile::TextRun>(&entry)) {
      collect_box(set, run->text, table);
      continue;
    }
    const auto& group = std::get<compile::RunGroup>(entry);
    collect_box(set, group.source, table);
    for (const auto& option : group.cases) {
      collect_box(set, option.when, table);
      collect_box(set, option.run.text, table);
    }
  }
}

void collect_params(DependencySet& set, const compile::ParamsMap& params, RootNameTable& table) {
  for (const auto& [name, param] : params) {
    if (const auto* box = std::get_if<ExpressionBox>(&param.value)) collect_box(set, *box, table);
  }
}

// The expressions a prop of each compiled kind holds; node-valued and
// nested-navigation props are planned by the caller.
void collect_prop(DependencySet& set, const CompiledProp& prop, RootNameTable& table) {
  std::visit(
      [&](const auto& value) {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, CompiledProp::Template> || std::is_same_v<T, CompiledProp::AssetName> ||
                      std::is_same_v<T, CompiledProp::DataRef>) {
          collect_box(set, value.expression, table);
        } else if constexpr (std::is_same_v<T, CompiledProp::ExpressionNumber> ||
                             std::is_same_v<T, CompiledProp::ExpressionBool> ||
                             std::is_same_v<T, CompiledProp::ColorOrExpression>) {
          if (const auto* box = std::get_if<ExpressionBox>(&value.value)) collect_box(set, *box, table);
        } else if constexpr (std::is_same_v<T, compile::ColorOrGradient>) {
          if (const auto* bound = std::get_if<compile::BoundExpression>(&value)) {
            collect_box(set, bound->expression, table);
          }
        } else if constexpr (std::is_same_v<T, compile::WritePath>) {
          if (value.is_source) set.add_key(dotted_key(value.path), table);
        } else if constexpr (std::is_same_v<T, CompiledProp::Runs>) {
          collect_actions_free_runs(set, value.entries, table);
        } else if constexpr (std::is_same_v<T, compile::TextFormat>) {
          collect_box(set, value.anchor, table);
          collect_box(set, value.prefix, table);
          collect_box(set, value.suffix, table);
        } else if constexpr (std::is_same_v<T, CompiledProp::MenuRows>) {
          for (const auto& row : value.rows) {
            collect_box(set, row.label, table);
            collect_box(set, row.icon, table);
            collect_box(set, row.checked, table);
            collect_box(set, row.visible, table);
          }
        } else if constexpr (std::is_same_v<T, CompiledProp::Segments>) {
          for (const auto& segment : value.segments) collect_box(set, segment.label, table);
        } else if constexpr (std::is_same_v<T, compile::Landing>) {
          collect_params(set, value.params, table);
          collect_box(set, value.when, table);
        } else if constexpr (std::is_same_v<T, compile::ParamsMap>) {
          collect_params(set, value, table);
        }
      },
      prop.value);
}

// The expressions of the node's style, in field order.
void collect_style(DependencySet& set, const compile::CompiledStyle& look, RootNameTable& table) {
  if (const auto* radii = std::get_if<std::array<std::variant<double, ExpressionBox>, 4>>(&look.corner_radii)) {
    for (const auto& radius : *radii) {
      if (const auto* box = std::get_if<ExpressionBox>(&radius)) collect_box(set, *box, table);
    }
  }
  if (look.background) {
    if (const auto* bound = std::get_if<compile::BoundExpression>(&*look.background)) {
      collect_box(set, bound->expression, table);
    }
  }
  if (look.glass_tint) {
    if (const auto* box = std::get_if<ExpressionBox>(&*look.glass_tint)) collect_box(set, *box, table);
  }
  if (look.press_motion) collect_box(set, look.press_motion->active, table);
  collect_box(set, look.hit_disabled, table);
  if (look.bound) {
    for (const auto& value : *look.bound) collect_box(set, value.expression, table);
  }
}

void collect_motion(DependencySet& set, const compile::NodeMotion& motion, RootNameTable& table) {
  collect_box(set, motion.animate_on, table);
  collect_box(set, motion.transition_anchor, table);
  for (const auto* value : {&motion.duration, &motion.delay}) {
    if (const auto* box = std::get_if<ExpressionBox>(&value->value)) collect_box(set, *box, table);
  }
  if (motion.exit_transition) collect_box(set, motion.exit_transition->when, table);
  if (motion.enter_transition) collect_box(set, motion.enter_transition->when, table);
}

bool is_name(const expression::PathSegment& step, std::string_view name) {
  const auto* field = std::get_if<expression::PathSegment::Field>(&step.step);
  return field != nullptr && field->name == name;
}

// The types that are not interactive unless they have a "tap" event or an
// interactive child.
constexpr std::string_view kPassiveTypes[] = {
    "grid",         "flow",           "text",          "stack",           "image",         "glyph",
    "shape",        "spacer",         "avatar",        "qr_code",         "page_dots",     "blur_fill",
    "radius_map",   "arc_spinner",    "typing_dots",   "anchor_frame",    "spinner_ring",  "shimmer_text",
    "shimmer_fill", "subagent_face",  "video_sequence", "audio_spectrum", "progress_spinner",
    "progressive_blur", "loading_placeholder"};

bool is_passive_type(std::string_view type) {
  return std::find(std::begin(kPassiveTypes), std::end(kPassiveTypes), type) != std::end(kPassiveTypes);
}

bool any_child(const std::vector<PlannedBox>& children, bool Summaries::*member) {
  return std::any_of(children.begin(), children.end(),
                     [&](const PlannedBox& child) { return child && child->summary.*member; });
}

// Whether a "text" node's markdown content is written entirely in the
// definition: a template whose embedded expressions are all literal trees.
bool is_literal_tree(const expression::Expression& expression) {
  if (expression.kind() == expression::Expression::Case::Literal) return true;
  if (expression.kind() != expression::Expression::Case::Conditional) return false;
  const auto& conditional = std::get<expression::Conditional>(expression.node);
  return conditional.then_branch && conditional.else_branch && is_literal_tree(*conditional.then_branch) &&
         is_literal_tree(*conditional.else_branch);
}

bool content_is_literal(const CompiledNode& node) {
  const CompiledProp* content = node.prop("content");
  const auto* text = content ? std::get_if<CompiledProp::Template>(&content->value) : nullptr;
  if (text == nullptr || !text->expression) return false;
  const auto* pieces = std::get_if<expression::Template>(&text->expression->node);
  if (pieces == nullptr) return is_literal_tree(*text->expression);
  return std::all_of(pieces->pieces.begin(), pieces->pieces.end(), [](const expression::TemplatePiece& piece) {
    const auto* box = std::get_if<ExpressionBox>(&piece.piece);
    return box == nullptr || (*box && is_literal_tree(**box));
  });
}

std::uint8_t markdown_mode_of(const CompiledNode& node) {
  if (node.atom != "text") return 255;
  const CompiledProp* markdown = node.prop("markdown");
  if (markdown == nullptr) return 255;
  bool qualifies = markdown->is_true();
  if (const auto* flag = std::get_if<CompiledProp::ExpressionBool>(&markdown->value)) {
    qualifies = std::holds_alternative<ExpressionBox>(flag->value) || std::get<bool>(flag->value);
  }
  if (!qualifies) return 255;
  const std::string* origin = literal_text(node, "link_origin");
  return origin != nullptr && *origin == "definition" && content_is_literal(node) ? 1 : 2;
}

std::uint8_t lazy_mode_of(const CompiledNode& node, const PlanFlags& flags) {
  if (node.atom != "stack") return 0;
  if (!literal_true(node, "lazy") && !literal_true(node, "lazy_in_fixed_extent")) return 0;
  return flags.eager_stacks ? 1 : 2;
}

std::vector<std::uint8_t> runtime_pictures_of(const CompiledNode& node) {
  std::vector<std::uint8_t> pictures;
  if ((node.atom == "image" || node.atom == "avatar") && node.prop("runtime_path") != nullptr) pictures.push_back(0);
  if (node.atom == "avatar" && node.prop("badge_runtime_path") != nullptr) pictures.push_back(1);
  return pictures;
}

// Whether a button's taps all leave: every "tap" action is "pop" or
// "close_surface".
bool taps_only_dismiss(const CompiledNode& node) {
  const compile::ActionList* tap = node.on.find("tap");
  if (tap == nullptr || !*tap || (*tap)->empty()) return false;
  return std::all_of((*tap)->begin(), (*tap)->end(), [](const compile::CompiledAction& action) {
    return action.name == "pop" || action.name == "close_surface";
  });
}

bool has_dismissing_tap(const CompiledNode& node) {
  if (node.atom != "button") return false;
  const compile::ActionList* tap = node.on.find("tap");
  if (tap == nullptr || !*tap) return false;
  return std::any_of((*tap)->begin(), (*tap)->end(), [](const compile::CompiledAction& action) {
    return action.name == "pop" || action.name == "close_surface";
  });
}

void set_duration_members(PlannedNode& planned, const compile::NodeMotion& motion) {
  // An inline motion is its own primary phase: its literal duration.
  // TODO: named motions with phases and steps: the compiled node keeps
  // neither the motion's name nor its phase names, so primary and total
  // durations wait for the definition compiler to record them.
  if (const auto* seconds = std::get_if<double>(&motion.duration.value)) planned.primary_seconds = *seconds;
}

// Part of the appear and entry flags: the motion block sets neither its
// enter nor its exit transition.
bool phases_marked_none(const compile::NodeMotion& motion) {
  return !motion.exit_transition && !motion.enter_transition;
}

bool appear_flag_of(const CompiledNode& node) {
  if (!node.motion || !node.motion->animate_on || node.identity) return false;
  if (node.motion->atom && node.motion->atom->kind) {
    // Bounce, the two haptic kinds and shake play on changes, never on
    // appearing.
    const auto kind = static_cast<std::uint8_t>(*node.motion->atom->kind);
    if (kind == 3 || kind == 8 || kind == 9 || kind == 20) return false;
  }
  // TODO: the node's entrance class decides between 1 (appear) and 2 (no
  // appear); until the screen-data binding offers it, class 0 applies.
  return phases_marked_none(*node.motion);
}

bool entry_flag_of(const CompiledNode& node) {
  if (!node.motion || node.visible) return !node.identity;
  return phases_marked_none(*node.motion) && !node.identity;
}

}  // namespace

PlanFlags instance_root_flags(const CompiledNode& root) {
  PlanFlags flags;
  flags.is_screen = root.atom == "screen";
  flags.is_root = true;
  return flags;
}

PlanFlags further_root_flags(bool eager_stacks) {
  PlanFlags flags;
  flags.eager_stacks = eager_stacks;
  return flags;
}

Duration duration_from_seconds(double seconds) {
  if (!(seconds > 0)) return {};
  // 2^64 seconds and more saturate.
  if (seconds >= 18446744073709551616.0) return kLongestDuration;
  double whole = std::floor(seconds);
  // The fraction in nanoseconds, to the nearest, ties to even.
  double nanos = std::nearbyint((seconds - whole) * 1e9);
  if (nanos >= 1e9) {
    whole += 1;
    nanos -= 1e9;
    if (whole >= 18446744073709551616.0) return kLongestDuration;
  }
  return Duration{static_cast<std::uint64_t>(whole), static_cast<std::uint32_t>(nanos)};
}

Duration saturating_add(Duration a, Duration b) {
  std::uint64_t seconds = 0;
  if (__builtin_add_overflow(a.seconds, b.seconds, &seconds)) return kLongestDuration;
  std::uint32_t nanos = a.nanoseconds + b.nanoseconds;
  if (nanos > 999'999'999) {
    nanos -= 1'000'000'000;
    if (seconds == ~std::uint64_t{0}) return kLongestDuration;
    ++seconds;
  }
  return Duration{seconds, nanos};
}

const MotionPhase* primary_phase(const std::vector<MotionPhase>& phases) {
  for (std::string_view name : {"exit", "main", "enter"}) {
    for (const auto& phase : phases) {
      if (phase.name == name) return &phase;
    }
  }
  return phases.size() == 1 ? &phases.front() : nullptr;
}

std::uint8_t data_list_kind(const expression::Expression& path) {
  const auto* steps = std::get_if<expression::Path>(&path.node);
  if (steps == nullptr || steps->segments.size() != 2 || !is_name(steps->segments[0], "data")) return 2;
  if (is_name(steps->segments[1], "items")) return 0;
  if (is_name(steps->segments[1], "sections")) return 1;
  return 2;
}

void apply_lazy_mode(std::uint8_t lazy_mode, bool suppress, wire::Props& props) {
  if (lazy_mode == 0) return;
  std::erase_if(props, [](const auto& prop) { return prop.first == "lazy"; });
  if (lazy_mode == 2 && !suppress) props.emplace_back("lazy", wire::WireValue{RenderValue{true}});
}

bool is_sensitive(const CompiledNode& node) {
  if (node.atom != "text_input") return false;
  if (literal_true(node, "secure")) return true;
  const std::string* type = literal_text(node, "content_type");
  if (type == nullptr) return false;
  for (std::string_view secret : {"password", "totp_secret", "secret_value", "one_time_code", "recovery_code",
                                  "credit_card_number", "credit_card_security_code"}) {
    if (*type == secret) return true;
  }
  return false;
}

PressVisual press_visual(const CompiledNode& node, const std::shared_ptr<const motion::MotionAtom>& default_press,
                         const PlanFlags& flags) {
  PressVisual visual;
  const bool has_style_name = style_name_of(node) != nullptr;
  visual.pressed_state = node.look.has_mark(kPressedState);
  if (node.is_press_target()) {
    const CompiledProp* press = node.prop("press");
    const auto* value = press ? std::get_if<compile::PressValue>(&press->value) : nullptr;
    if (value != nullptr) {
      const auto* atom = std::get_if<std::shared_ptr<const motion::MotionAtom>>(&value->press);
      visual.motion = atom ? *atom : nullptr;
      visual.source = visual.motion ? 0 : 2;
    } else if (node.atom == "tap_menu" || node.atom == "button") {
      visual.motion = default_press;
      visual.source = default_press ? 0 : 2;
    } else {
      visual.motion = node.look.press_motion ? node.look.press_motion->atom : nullptr;
      visual.source = visual.motion ? 1 : 2;
    }
    if (has_style_name) {
      visual.mode = 2;
      visual.hover = 0;
    } else {
      visual.mode = 0;
      visual.hover = node.look.has_mark(kHoldsPressSurface) ? 1 : 2;
    }
  } else {
    visual.hover = 255;
    visual.source = 0;
    if (visual.pressed_state && flags.tint.present) {
      visual.tint_opacity = flags.tint.opacity;
      visual.tint_opacity_on_dark = flags.tint.opacity_on_dark;
      visual.mode = has_style_name ? 2 : 1;
    }
  }
  if (node.atom == "shape" && (visual.mode == 1 || (visual.mode == 0 && !has_style_name))) {
    visual.press_surface = literal_true(node, "press_surface");
  }
  return visual;
}

PressTint child_tint(const PressVisual& press, const CompiledNode& node, const PlanFlags& flags) {
  if (press.hover == 255) return flags.tint;
  const bool has_paint = node.look.background.has_value() || node.look.material.has_value() ||
                         node.look.glass.has_value();
  if (!press.motion || press.hover == 0 || (press.hover != 1 && !has_paint)) return {};
  const auto& scalars = press.motion->scalars;
  const auto opacity = scalars.find("tint_opacity");
  if (opacity == scalars.end() || !(opacity->second > 0)) return {};
  const auto on_dark = scalars.find("tint_opacity_on_dark");
  return PressTint{true, opacity->second, on_dark != scalars.end() ? on_dark->second : opacity->second};
}

bool press_tint_member(const PressVisual& press, const CompiledNode& node, const PlanLooks& looks) {
  if (press.mode == 2) return false;
  if (press.mode == 1) return looks.has_tint_color;
  if (press.hover == 0 || press.hover == 255 || !press.motion) return false;
  const bool has_paint = node.look.background.has_value() || node.look.material.has_value() ||
                         node.look.glass.has_value();
  if (press.hover != 1 && !has_paint) return false;
  const auto opacity = press.motion->scalars.find("tint_opacity");
  if (opacity == press.motion->scalars.end() || !(opacity->second > 0)) return false;
  if (!has_paint && !press.pressed_state) return false;
  return looks.has_tint_color;
}

bool is_interactive(const CompiledNode& node, const std::vector<PlannedBox>& children) {
  return has_event(node, "tap") || !is_passive_type(node.atom) || any_child(children, &Summaries::interactive);
}

bool has_accessible_text(const CompiledNode& node, const std::vector<PlannedBox>& children) {
  return node.atom == "text" || node.prop("accessibility_label") != nullptr ||
         any_child(children, &Summaries::accessible_text);
}

AccessibilityGroup accessibility_group(const CompiledNode& node, const std::vector<PlannedBox>& children,
                                       const std::vector<std::pair<std::string, PlannedBox>>& slot_nodes) {
  const bool tappable = has_event(node, "tap") || node.atom == "toggle";
  const std::string_view type = node.atom;
  if (type == "qr_code") return {0, tappable};
  if (type == "toggle") {
    for (const auto& [name, slot] : slot_nodes) {
      if (name == "label" && slot && !slot->summary.interactive) return {0, tappable};
    }
    return {2, false};
  }
  if (type == "image") return {4, tappable};
  const bool has_interactive_child = any_child(children, &Summaries::interactive);
  const bool labelled = node.prop("accessibility_label") != nullptr;
  if (type == "stack" || type == "glyph" || type == "shape") {
    const bool announced = type == "stack" && (labelled || node.prop("accessibility_value") != nullptr ||
                                               node.prop("accessibility_selected") != nullptr);
    if (!tappable) return announced ? AccessibilityGroup{static_cast<std::uint8_t>(has_interactive_child ? 1 : 0), false}
                                    : AccessibilityGroup{2, false};
    if (has_interactive_child) return announced ? AccessibilityGroup{1, true} : AccessibilityGroup{2, false};
    if (labelled || any_child(children, &Summaries::accessible_text)) return {0, true};
    return announced ? AccessibilityGroup{0, true} : AccessibilityGroup{2, false};
  }
  if (is_passive_type(type)) {
    if (!tappable || has_interactive_child) return {2, false};
    if (type == "text" || labelled || any_child(children, &Summaries::accessible_text)) return {0, true};
    return {2, false};
  }
  return {2, false};
}

std::vector<PlannedBox> plan_entry(const std::vector<PlanRoot>& roots, PlanContext& context) {
  std::vector<PlannedBox> planned;
  planned.reserve(roots.size());
  for (const auto& root : roots) {
    if (!root.node) {
      planned.push_back(nullptr);
      continue;
    }
    const PlanFlags flags =
        planned.empty() ? instance_root_flags(*root.node) : further_root_flags(root.kind == 2);
    planned.push_back(plan_node(root.node, context, flags));
  }
  return planned;
}

PlannedBox plan_node(const compile::NodeBox& box, PlanContext& context, const PlanFlags& flags) {
  auto planned = std::make_shared<PlannedNode>();
  planned->compiled = box;
  const CompiledNode& node = *box;
  auto& table = context.root_names;

  // 1. Press visual and the tint the children get.
  planned->press = press_visual(node, context.looks.default_press, flags);
  planned->child_tint = child_tint(planned->press, node, flags);

  // 2. Cascade and data list.
  const std::uint8_t cascade_byte = cascade_byte_of(node);
  const bool cascade = cascade_byte == 1 ? false : cascade_byte == 2 ? true : flags.cascade;
  if (node.repeat && node.repeat->source) planned->data_list = data_list_kind(*node.repeat->source);

  // 3. Child flags.
  PlanFlags child_flags;
  child_flags.tint = planned->child_tint;
  child_flags.cascade = cascade;
  // A button whose taps all leave makes its subtree dismissing; otherwise the
  // inherited value passes on, except into repeated lists.
  child_flags.in_dismissing_button = (node.atom == "button" && taps_only_dismiss(node)) ||
                                     (planned->data_list == 2 && flags.in_dismissing_button);
  child_flags.eager_stacks = flags.eager_stacks;

  // 4. Own dependencies, in a fixed order.
  auto& set = planned->dependencies;
  if (node.visible) {
    dependencies::collect(set, *node.visible, table);
    std::vector<ClockThreshold> visible;
    if (!expression::clock_thresholds(*node.visible, visible)) planned->visible_thresholds = std::move(visible);
  }
  collect_box(set, node.identity, table);
  bool hosts_nested = false;
  for (const auto& [name, prop] : node.props) {
    if (const auto* slot = std::get_if<compile::NodeBox>(&prop.value)) {
      if (*slot) planned->slot_nodes.emplace_back(name, plan_node(*slot, context, child_flags));
      continue;
    }
    if (const auto* destinations = std::get_if<CompiledProp::Destinations>(&prop.value)) {
      // 6. Nested navigation: the last such prop wins; a later entry of the
      // same name replaces an earlier one.
      NestedNavigation nested;
      nested.prop = name;
      for (const auto& [entry, destination] : destinations->destinations) {
        if (!destination.tree) continue;
        PlanFlags entry_flags;
        entry_flags.is_screen = destination.tree->atom == "screen";
        entry_flags.eager_stacks = flags.eager_stacks;
        nested.entries[entry] = plan_node(destination.tree, context, entry_flags);
      }
      planned->nested = std::move(nested);
      hosts_nested = true;
      set.add_key(names_key({"nested_nav path"}), table);
      continue;
    }
    collect_prop(set, prop, table);
  }
  collect_style(set, node.look, table);
  if (node.atom == "chat_room") {
    set.add_key(names_key({"device", "chat_bubble_color"}), table);
    set.add_key(names_key({"character", "bubble_tint"}), table);
  }
  const CompiledProp* cell_width = node.prop("cell_width");
  if (literal_true(node, "wide_column") || (cell_width != nullptr && std::holds_alternative<double>(cell_width->value))) {
    set.add_key(names_key({"device", "screen_width"}), table);
  }
  if (node.motion) collect_motion(set, *node.motion, table);

  // 5. Children; under a nested-navigation host a "screen" child is a screen.
  planned->children.reserve(node.children.size());
  for (const auto& child : node.children) {
    if (!child) continue;
    PlanFlags flags_for_child = child_flags;
    flags_for_child.is_screen = hosts_nested && child->atom == "screen";
    planned->children.push_back(plan_node(child, context, flags_for_child));
  }

  // 7. Motion timing.
  if (node.motion) set_duration_members(*planned, *node.motion);

  // 9. Repeat part, after the subtree: names first met here get later bits.
  if (node.repeat) {
    RepeatPart repeat;
    collect_box(repeat.dependencies, node.repeat->source, table);
    if (node.repeat->filter) collect_box(repeat.dependencies, node.repeat->filter->query, table);
    collect_box(repeat.dependencies, node.repeat->where, table);
    repeat.source = node.repeat->source;
    if (node.repeat->filter) {
      repeat.filter_query = node.repeat->filter->query;
      repeat.filter_fields = node.repeat->filter->fields;
    }
    repeat.where = node.repeat->where;
    repeat.names = node.repeat->item_names;
    if (repeat.names) {
      for (std::size_t i = 0; i < repeat.name_masks.size() && i < repeat.names->size(); ++i) {
        if (auto bit = table.find((*repeat.names)[i])) repeat.name_masks[i] = std::uint64_t{1} << *bit;
      }
    }
    planned->repeat = std::move(repeat);
  }

  // 10. The named style's table entry, except on a screen.
  if (const std::string* style = style_name_of(node); style != nullptr && !flags.is_screen) {
    if (auto found = context.named_styles.find(*style); found != context.named_styles.end()) {
      planned->style_entry = found->second;
    }
  }

  // 11. Atom names and decorations.
  if (auto found = context.atom_names.find(node.atom); found != context.atom_names.end()) {
    planned->atom_names = found->second;
  }
  planned->lazy_mode = lazy_mode_of(node, flags);
  planned->markdown_mode = markdown_mode_of(node);
  planned->progress_spinner = node.atom == "progress_spinner";
  planned->surface_marker = node.atom == "chat_room" || node.atom == "agent_page" ? 2 : 255;
  planned->reorder_stack = node.atom == "reorder_stack";
  // TODO: the screen-data binding's content test over the planned children
  // decides the scroll kind of other nodes; until it lands only lists over
  // data.items and data.sections scroll.
  planned->scroll_kind = planned->data_list <= 1 ? 1 : 0;
  planned->runtime_pictures = runtime_pictures_of(node);
  planned->accessibility = accessibility_group(node, planned->children, planned->slot_nodes);
  planned->appear_flag = appear_flag_of(node);
  planned->entry_flag = entry_flag_of(node);
  planned->dismissing_tap = has_dismissing_tap(node);
  planned->sensitive = is_sensitive(node);
  if (planned->style_entry) planned->style_members |= std::uint64_t{1} << 17;
  // The press response resolves when its motion has a kind.
  if (planned->press.motion && planned->press.motion->kind && planned->press.source == 1 &&
      planned->press.hover != 255) {
    planned->style_members |= std::uint64_t{1} << 28;
  }
  if (press_tint_member(planned->press, node, context.looks)) planned->style_members |= std::uint64_t{1} << 29;
  // TODO: the style's own member numbers and member 12 (the gradient over
  // the looks' gradient base) come from the node's resolved style.

  planned->is_screen = flags.is_screen;
  planned->cascade = cascade;
  planned->is_root = flags.is_root;

  // 8. Subtree summaries, folded bottom-up.
  auto& summary = planned->summary;
  summary.root_mask = set.root_mask | (planned->repeat ? planned->repeat->dependencies.root_mask : 0);
  summary.has_clock_thresholds =
      !set.thresholds.empty() || (planned->repeat && !planned->repeat->dependencies.thresholds.empty());
  summary.has_motion_timing = node.motion.has_value() && planned->motion_name.has_value();
  summary.has_protected_panel = node.atom == "protected_panel";
  summary.has_embedded_route = embedded_screen::route(node).has_value();
  summary.has_sensitive_input = planned->sensitive;
  summary.has_runtime_pictures = !planned->runtime_pictures.empty();
  summary.has_text = node.atom == "text";
  summary.interactive = is_interactive(node, planned->children);
  summary.accessible_text = has_accessible_text(node, planned->children);
  auto fold = [&](const PlannedBox& below, bool counts_text) {
    if (!below) return;
    const Summaries& other = below->summary;
    summary.root_mask |= other.root_mask;
    summary.has_clock_thresholds |= other.has_clock_thresholds;
    summary.has_motion_timing |= other.has_motion_timing;
    summary.has_protected_panel |= other.has_protected_panel;
    summary.has_embedded_route |= other.has_embedded_route;
    if (node.atom != "protected_panel") summary.has_sensitive_input |= other.has_sensitive_input;
    summary.has_runtime_pictures |= other.has_runtime_pictures;
    if (counts_text) summary.has_text |= other.has_text;
  };
  for (const auto& child : planned->children) fold(child, true);
  for (const auto& slot : planned->slot_nodes) fold(slot.second, true);
  if (planned->nested) {
    for (const auto& entry : planned->nested->entries) fold(entry.second, false);
  }

  // 12. Built once; shared from here on.
  return planned;
}

}  // namespace tavrin::interpreter::render::tree

namespace tavrin::interpreter::embedded_screen {

std::optional<std::string> route(const compile::CompiledNode& node) {
  if (node.atom != "embedded_screen") return std::nullopt;
  const compile::CompiledProp* prop = node.prop("route");
  const auto* text = prop ? std::get_if<compile::CompiledProp::Text>(&prop->value) : nullptr;
  if (text == nullptr) return std::nullopt;
  return text->text;
}

}  // namespace tavrin::interpreter::embedded_screen
