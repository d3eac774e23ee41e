// A node's "motion" member: the motion atom to play with its curve, trigger,
// transitions, haptic and overrides.

#include "core/interpreter/src/compile/compiler/compile.h"

namespace tavrin::interpreter::compile::node_motion {
namespace {

tl::unexpected<std::string> fault(std::string text) { return tl::unexpected(std::move(text)); }

Expected<void, std::string> check_node_declarable(const VocabularyDocument& vocabulary,
                                                  std::optional<vocabulary::MotionKind> kind, Mode mode) {
  if (mode == Mode::MotionRef || !kind) return {};
  const vocabulary::MotionKindDeclaration* declaration = vocabulary.motion_kind(*kind);
  if (declaration == nullptr || declaration->node_declarable) return {};
  return fault("motion kind '" + std::string(vocabulary::name_of(*kind)) + "' is not node declarable");
}

Expected<MotionOverride, std::string> compile_override(CompileContext& context, const JsonObject& object,
                                                       std::string_view member, const CompileScope& scope) {
  const JsonValue* value = object.get(member);
  if (value == nullptr) return MotionOverride{};
  if (auto number = value->as_number()) return MotionOverride{*number};
  auto text = value->as_str();
  if (!text) return fault("motion override " + std::string(member) + " must be a number");
  TAVRIN_TRY_ASSIGN(ExpressionBox compiled, expr::compile(context, *text, scope));
  return MotionOverride{std::move(compiled)};
}

Expected<std::optional<NodeMotionTransition>, std::string> compile_transition(CompileContext& context,
                                                                              const JsonObject& object,
                                                                              std::string_view member,
                                                                              const CompileScope& scope, Mode mode) {
  const JsonValue* value = object.get(member);
  if (value == nullptr) return std::nullopt;
  const std::string label(member);
  const JsonObject* transition = value->as_object();
  if (transition == nullptr) return fault(label + " must be an object");
  auto unknown = unknown_keys(*transition, [](std::string_view key) { return key == "atom" || key == "when"; });
  if (!unknown.empty()) return fault(label + ": unknown field " + debug_list(std::move(unknown)));
  const JsonValue* atom_value = transition->get("atom");
  const auto atom_name = atom_value ? atom_value->as_str() : std::nullopt;
  auto atom = atom_name ? context.motion_atom(*atom_name) : nullptr;
  if (!atom) return fault("unknown motion atom for " + label);
  TAVRIN_TRY(check_node_declarable(*context.vocabulary, atom->kind, mode));
  NodeMotionTransition result{std::move(atom), nullptr};
  if (const JsonValue* when = transition->get("when")) {
    auto text = when->as_str();
    if (!text) return fault(label + " when must be an expression string");
    TAVRIN_TRY_ASSIGN(result.when, expr::compile(context, *text, scope));
  }
  return result;
}

}  // namespace

motion::NodeMotionView view_of(const NodeMotion& motion) {
  motion::NodeMotionView view;
  view.atom = motion.atom.get();
  view.curve = motion.curve;
  if (const double* duration = std::get_if<double>(&motion.duration.value)) view.duration = *duration;
  if (const double* delay = std::get_if<double>(&motion.delay.value)) view.delay = *delay;
  if (motion.transition_anchor) {
    if (const auto* literal = std::get_if<expression::Literal>(&motion.transition_anchor->node)) {
      if (auto name = literal->value.as_str()) view.transition_anchor = motion::parse_alignment(*name);
    }
  }
  return view;
}

std::optional<std::uint8_t> parse_transition(std::string_view text) {
  static constexpr std::string_view kNames[] = {"fade",          "move_bottom",       "move_bottom_fade",
                                                "move_leading_fade", "move_top_fade", "move_trailing_fade"};
  for (std::uint8_t i = 0; i < 6; ++i) {
    if (kNames[i] == text) return i;
  }
  return std::nullopt;
}

Compiled<NodeMotion> compile(CompileContext& context, const JsonValue& value, const CompileScope& scope, Mode mode) {
  const VocabularyDocument& vocabulary = *context.vocabulary;
  NodeMotion motion;
  if (auto name = value.as_str()) {
    motion.atom = context.motion_atom(*name);
    if (!motion.atom) return fault("unknown motion atom " + std::string(*name));
    TAVRIN_TRY(check_node_declarable(vocabulary, motion.atom->kind, mode));
    return motion;
  }
  const JsonObject* object = value.as_object();
  const JsonValue* atom_value = object ? object->get("atom") : nullptr;
  const auto atom_name = atom_value ? atom_value->as_str() : std::nullopt;
  if (atom_name) motion.atom = context.motion_atom(*atom_name);
  if (!motion.atom) return fault("invalid motion reference");
  const motion::MotionAtom& atom = *motion.atom;
  TAVRIN_TRY(check_node_declarable(vocabulary, atom.kind, mode));

  if (const JsonValue* curve = object->get("curve")) {
    auto text = curve->as_str();
    auto found = text ? atom.curves.find(std::string(*text)) : atom.curves.end();
    if (found == atom.curves.end()) return fault("unknown motion curve for " + std::string(*atom_name));
    motion.curve = found->second;
  }
  const JsonValue* animate_on = object->get("animate_on");
  if (animate_on != nullptr) {
    auto text = animate_on->as_str();
    if (!text) return fault("animate_on must be an expression string");
    TAVRIN_TRY_ASSIGN(motion.animate_on, expr::compile(context, *text, scope));
  }
  if (const JsonValue* transition = object->get("transition")) {
    auto text = transition->as_str();
    auto code = text ? parse_transition(*text) : std::nullopt;
    if (!code || !vocabulary.enum_group(vocabulary::EnumGroupId::MotionTransition).contains(*text)) {
      return fault("unknown motion transition");
    }
    motion.transition = code;
  }
  const JsonValue* on_change = object->get("haptic_on_change");
  if (on_change != nullptr) {
    if (on_change->as_bool() != true) return fault("haptic_on_change must be true");
    if (animate_on == nullptr) return fault("haptic_on_change requires animate_on");
    if (!atom.haptic) return fault("motion atom " + std::string(*atom_name) + " has no haptic");
    motion.haptic = HapticMode::OnChange;
  }
  if (const JsonValue* haptic = object->get("haptic")) {
    if (haptic->as_bool() != false) return fault("motion haptic must be false");
    if (!atom.haptic) return fault("motion atom " + std::string(*atom_name) + " has no haptic");
    if (on_change != nullptr) return fault("motion haptic false conflicts with haptic_on_change");
    motion.haptic = HapticMode::Off;
  }
  if (const JsonValue* transition_atom = object->get("transition_atom")) {
    auto text = transition_atom->as_str();
    if (text) motion.transition_atom = context.motion_atom(*text);
    if (!motion.transition_atom) return fault("unknown motion atom for transition_atom");
    TAVRIN_TRY(check_node_declarable(vocabulary, motion.transition_atom->kind, mode));
  }
  TAVRIN_TRY_ASSIGN(motion.exit_transition, compile_transition(context, *object, "exit_transition", scope, mode));
  TAVRIN_TRY_ASSIGN(motion.enter_transition, compile_transition(context, *object, "enter_transition", scope, mode));
  if (const JsonValue* anchor = object->get("transition_anchor")) {
    auto text = anchor->as_str();
    if (!text) return fault("unknown motion transition_anchor");
    // An alignment name is the constant text; anything else is an expression.
    const std::string source = vocabulary.enum_group(vocabulary::EnumGroupId::Alignment).contains(*text)
                                   ? "'" + std::string(*text) + "'"
                                   : std::string(*text);
    TAVRIN_TRY_ASSIGN(motion.transition_anchor, expr::compile(context, source, scope));
  }
  TAVRIN_TRY_ASSIGN(motion.duration, compile_override(context, *object, "duration", scope));
  TAVRIN_TRY_ASSIGN(motion.delay, compile_override(context, *object, "delay", scope));
  return motion;
}

}  // namespace tavrin::interpreter::compile::node_motion
