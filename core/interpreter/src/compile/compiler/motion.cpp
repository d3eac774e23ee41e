#include "core/interpreter/src/compile/compiler/motion.h"

#include "core/interpreter/src/vocabulary/section.h"

namespace tavrin::interpreter::motion {
namespace {

using json::JsonObject;
using json::JsonValue;

tl::unexpected<DefinitionFault> fault(std::string path, std::string message) {
  return tl::unexpected<DefinitionFault>(DefinitionFault{std::move(path), std::move(message)});
}

std::string join(std::string_view prefix, std::string_view key) {
  if (prefix.empty()) return std::string(key);
  std::string path(prefix);
  path += '.';
  path += key;
  return path;
}

// A faults's path gains `prefix` in front.
DefinitionFault under(std::string_view prefix, DefinitionFault inner) {
  inner.path = inner.path.empty() ? std::string(prefix) : join(prefix, inner.path);
  return inner;
}

Expected<double, DefinitionFault> read_number(const JsonValue& value, std::string_view key) {
  const JsonValue* member = value.get(key);
  if (member == nullptr) return fault(std::string(key), "is required");
  if (auto number = member->as_number()) return *number;
  return fault(std::string(key), "must be a number");
}

Expected<std::string, DefinitionFault> read_text(const JsonValue& value, std::string_view key) {
  const JsonValue* member = value.get(key);
  if (member == nullptr) return fault(std::string(key), "is required");
  if (auto text = member->as_str()) return std::string(*text);
  return fault(std::string(key), "must be a string");
}

constexpr std::string_view kAlignments[] = {"top_leading", "top",    "top_trailing", "leading",        "center",
                                            "trailing",    "bottom_leading", "bottom", "bottom_trailing"};

void set_duration(MotionCurve& curve, double duration) {
  if (auto* timing = std::get_if<TimingCurve>(&curve.kind)) timing->duration = duration;
  if (auto* ease = std::get_if<Ease>(&curve.kind)) ease->duration = duration;
}

// The node's overrides applied to a curve of the atom.
std::optional<MotionCurve> with_overrides(std::optional<MotionCurve> curve, const NodeMotionView& motion) {
  if (!curve) return curve;
  if (motion.duration) set_duration(*curve, *motion.duration);
  if (motion.delay) curve->delay = *motion.delay;
  return curve;
}

std::optional<MotionCurve> atom_curve(const MotionAtom* atom, std::string_view name) {
  if (atom == nullptr) return std::nullopt;
  auto found = atom->curves.find(std::string(name));
  if (found == atom->curves.end()) return std::nullopt;
  return found->second;
}

// The curve of a phase ("enter", "exit", or none for the phase-less lookup).
std::optional<MotionCurve> phase_curve(const NodeMotionView& motion, std::optional<std::string_view> phase) {
  if (motion.curve) return motion.curve;
  const MotionAtom* atom = motion.atom;
  if (atom == nullptr || atom->curves.empty()) return std::nullopt;
  std::optional<MotionCurve> curve;
  if (phase) curve = atom_curve(atom, *phase);
  if (!curve) curve = atom_curve(atom, "main");
  if (!curve) curve = atom_curve(atom, "enter");
  if (!curve) curve = atom->curves.begin()->second;
  return with_overrides(std::move(curve), motion);
}

std::optional<MotionCurve> named_curve(const NodeMotionView& motion, std::string_view name) {
  return with_overrides(atom_curve(motion.atom, name), motion);
}

double scalar(const NodeMotionView& motion, std::string_view name, double fallback) {
  if (motion.atom == nullptr) return fallback;
  auto found = motion.atom->scalars.find(std::string(name));
  return found == motion.atom->scalars.end() ? fallback : found->second;
}

bool changes_something(const EntranceMove& move) {
  return move.from_scale != 1 || move.blur != 0 || move.lift != 0 || move.edge || move.fade;
}

}  // namespace

EaseKind parse_ease_kind(std::string_view text) {
  if (text == "in") return EaseKind::EaseIn;
  if (text == "out") return EaseKind::EaseOut;
  if (text == "linear") return EaseKind::EaseLinear;
  return EaseKind::EaseInOut;
}

std::optional<std::uint8_t> parse_alignment(std::string_view text) {
  for (std::uint8_t code = 0; code < 9; ++code) {
    if (kAlignments[code] == text) return code;
  }
  return std::nullopt;
}

std::optional<MotionCurve> MotionAtom::consumed_curve(const std::optional<MotionCurve>& given) const {
  if (given) return given;
  auto found = curves.find("main");
  if (found != curves.end()) return found->second;
  return std::nullopt;
}

Expected<MotionCurve, DefinitionFault> read_motion_curve(const JsonValue& value) {
  MotionCurve curve;
  TAVRIN_TRY_ASSIGN(const std::string type, read_text(value, "type"));
  if (type == "ease") {
    Ease ease;
    TAVRIN_TRY_ASSIGN(const std::string kind, read_text(value, "kind"));
    ease.kind = parse_ease_kind(kind);
    TAVRIN_TRY_ASSIGN(ease.duration, read_number(value, "duration"));
    curve.kind = ease;
  } else if (type == "spring") {
    Spring spring;
    TAVRIN_TRY_ASSIGN(spring.response, read_number(value, "response"));
    TAVRIN_TRY_ASSIGN(spring.damping, read_number(value, "damping"));
    const JsonValue* blend = value.get("blend_duration");
    spring.blend_duration = blend != nullptr && blend->is_number() ? *blend->as_number() : 0.0;
    curve.kind = spring;
  } else if (type == "timing_curve") {
    TimingCurve timing;
    TAVRIN_TRY_ASSIGN(timing.c1x, read_number(value, "c1x"));
    TAVRIN_TRY_ASSIGN(timing.c1y, read_number(value, "c1y"));
    TAVRIN_TRY_ASSIGN(timing.c2x, read_number(value, "c2x"));
    TAVRIN_TRY_ASSIGN(timing.c2y, read_number(value, "c2y"));
    TAVRIN_TRY_ASSIGN(timing.duration, read_number(value, "duration"));
    curve.kind = timing;
  } else if (type == "interpolating_spring") {
    InterpolatingSpring spring;
    TAVRIN_TRY_ASSIGN(spring.mass, read_number(value, "mass"));
    TAVRIN_TRY_ASSIGN(spring.stiffness, read_number(value, "stiffness"));
    TAVRIN_TRY_ASSIGN(spring.damping, read_number(value, "damping"));
    TAVRIN_TRY_ASSIGN(spring.initial_velocity, read_number(value, "initial_velocity"));
    curve.kind = spring;
  } else {
    return fault("type", "unknown curve type " + type);
  }
  if (const JsonValue* repeat = value.get("repeat"); repeat != nullptr && repeat->is_object()) {
    const JsonValue* reverse = repeat->get("autoreverse");
    curve.repeat = reverse != nullptr && reverse->as_bool() == std::optional<bool>(true) ? Repeat::Autoreverse
                                                                                         : Repeat::Forward;
  }
  if (const JsonValue* delay = value.get("delay"); delay != nullptr && delay->is_number()) {
    curve.delay = *delay->as_number();
  }
  return curve;
}

Expected<MotionAtoms, DefinitionFault> read_motion_section(const JsonValue& value) {
  const JsonObject* section = value.as_object();
  if (section == nullptr) return fault("motion", "must be an object");
  MotionAtoms atoms;
  for (const json::JsonMember& member : *section) {
    const std::string at = join("motion", member.key);
    if (!vocabulary::is_ascii(member.key)) return fault(at, "the name is not ASCII");
    if (!member.value.is_object()) return fault(at, "must be an object");
    MotionAtom atom;
    if (const JsonValue* curves = member.value.get("curves"); curves != nullptr && curves->is_object()) {
      for (const json::JsonMember& curve : *curves->as_object()) {
        const std::string curve_at = join(join(at, "curves"), curve.key);
        if (!vocabulary::is_ascii(curve.key)) return fault(curve_at, "the name is not ASCII");
        auto read = read_motion_curve(curve.value);
        if (!read) return tl::unexpected(under(curve_at, std::move(read).error()));
        atom.curves.insert_or_assign(curve.key, *std::move(read));
      }
    }
    if (const JsonValue* scalars = member.value.get("scalars"); scalars != nullptr && scalars->is_object()) {
      for (const json::JsonMember& scalar : *scalars->as_object()) {
        if (!vocabulary::is_ascii(scalar.key)) {
          return fault(join(join(at, "scalars"), scalar.key), "the name is not ASCII");
        }
        if (auto number = scalar.value.as_number()) atom.scalars.insert_or_assign(scalar.key, *number);
      }
    }
    if (const JsonValue* phases = member.value.get("phases"); phases != nullptr && phases->is_array()) {
      std::vector<PhaseStep> steps;
      std::size_t index = 0;
      for (const JsonValue& step : *phases->as_array()) {
        const std::string step_at = join(join(at, "phases"), std::to_string(index++));
        if (!step.is_object()) return fault(step_at, "must be an object");
        const JsonValue* duration = step.get("duration");
        const JsonValue* hold = step.get("hold");
        const bool has_duration = duration != nullptr && duration->is_number();
        const bool has_hold = hold != nullptr && hold->is_number();
        if (has_duration == has_hold) {
          return fault(step_at, "exactly one of a number duration and a number hold is required");
        }
        const JsonValue* curve = step.get("curve");
        if (has_hold) {
          if (curve != nullptr) return fault(join(step_at, "curve"), "belongs to a duration phase");
          steps.push_back(PhaseStep{true, *hold->as_number(), std::nullopt});
          continue;
        }
        PhaseStep duration_step{false, *duration->as_number(), std::nullopt};
        if (curve != nullptr) {
          auto read = read_motion_curve(*curve);
          if (!read) return tl::unexpected(under(join(step_at, "curve"), std::move(read).error()));
          duration_step.curve = *std::move(read);
        }
        steps.push_back(std::move(duration_step));
      }
      atom.phases = std::move(steps);
    }
    if (auto kind = member.value.get("kind"); kind != nullptr && kind->is_string()) {
      atom.kind = vocabulary::parse_motion_kind(*kind->as_str());
    }
    if (auto haptic = member.value.get("haptic"); haptic != nullptr && haptic->is_string()) {
      atom.haptic = std::string(*haptic->as_str());
    }
    if (auto reduce = member.value.get("reduce_motion"); reduce != nullptr) {
      if (reduce->as_str() == std::optional<std::string_view>("disable")) atom.reduce_motion = 0;
      if (reduce->as_str() == std::optional<std::string_view>("freeze")) atom.reduce_motion = 1;
    }
    if (auto anchor = member.value.get("transition_anchor"); anchor != nullptr && anchor->is_string()) {
      atom.transition_anchor = parse_alignment(*anchor->as_str());
    }
    if (auto shape = member.value.get("transition_shape"); shape != nullptr) {
      atom.identity_shape = shape->as_str() == std::optional<std::string_view>("identity");
    }
    atoms.insert_or_assign(member.key, std::move(atom));
  }
  return atoms;
}

Expected<WindowTransitions, std::string> check_window_transitions(const MotionAtoms& atoms) {
  struct Required {
    const char* atom;
    const char* window;
  };
  constexpr Required kAtoms[] = {{"sheet-present", "full sheet fade"},
                                 {"below-sheet-hide", "full sheet fade"},
                                 {"stack-push", "stack transition"},
                                 {"region-settle", "region transition"}};
  for (const Required& required : kAtoms) {
    if (!atoms.contains(required.atom)) {
      return tl::unexpected("motion: " + std::string(required.atom) + " is missing: the window's " +
                            required.window + " requires it");
    }
  }
  auto curve = [&](const char* atom, const char* name, const char* window) -> Expected<MotionCurve, std::string> {
    const MotionAtom& found = atoms.at(atom);
    auto entry = found.curves.find(name);
    if (entry == found.curves.end()) {
      return tl::unexpected("motion: " + std::string(atom) + ".curves." + name + " is missing: the window's " +
                            window + " requires it");
    }
    return entry->second;
  };
  WindowTransitions transitions;
  TAVRIN_TRY_ASSIGN(transitions.sheet_enter, curve("sheet-present", "enter", "full sheet fade"));
  TAVRIN_TRY_ASSIGN(transitions.sheet_exit, curve("sheet-present", "exit", "full sheet fade"));
  TAVRIN_TRY_ASSIGN(const MotionCurve hide, curve("below-sheet-hide", "exit", "full sheet fade"));
  transitions.below_sheet_hide_delay = hide.delay.value_or(0.0);
  TAVRIN_TRY_ASSIGN(transitions.stack_enter, curve("stack-push", "enter", "stack transition"));
  TAVRIN_TRY_ASSIGN(transitions.stack_exit, curve("stack-push", "exit", "stack transition"));
  const MotionAtom& stack = atoms.at("stack-push");
  auto shift = stack.scalars.find("under_shift");
  if (shift == stack.scalars.end()) {
    return tl::unexpected<std::string>(
        "motion: stack-push.scalars.under_shift is missing: the window's stack transition requires it");
  }
  transitions.stack_under_shift = shift->second;
  TAVRIN_TRY_ASSIGN(transitions.region_settle, curve("region-settle", "main", "region transition"));
  std::uint32_t splash_code = 2;
  if (auto splash = atoms.find("splash-dissolve"); splash != atoms.end()) {
    splash_code = splash->second.reduce_motion;
    if (auto main = splash->second.curves.find("main"); main != splash->second.curves.end()) {
      transitions.splash_dissolve = main->second;
    }
  }
  transitions.reduce_motion_codes = (splash_code << 24) |
                                    (std::uint32_t{atoms.at("region-settle").reduce_motion} << 16) |
                                    (std::uint32_t{stack.reduce_motion} << 8) |
                                    std::uint32_t{atoms.at("sheet-present").reduce_motion};
  return transitions;
}

Expected<void, std::string> check_motion_atoms(const JsonValue& motion,
                                               const vocabulary::VocabularyDocument& vocabulary) {
  const JsonObject* atoms = motion.as_object();
  if (atoms == nullptr) return {};
  for (const json::JsonMember& member : *atoms) {
    const std::string location = "motion." + member.key;
    if (!member.value.is_object()) return tl::unexpected(location + ": motion atom must be an object");
    const JsonValue* kind_value = member.value.get("kind");
    if (kind_value == nullptr || !kind_value->is_string()) {
      return tl::unexpected(location + ": motion atom requires kind");
    }
    const std::string kind_name(*kind_value->as_str());
    const auto kind = vocabulary::parse_motion_kind(kind_name);
    const vocabulary::MotionKindDeclaration* declaration = kind ? vocabulary.motion_kind(*kind) : nullptr;
    if (declaration == nullptr) return tl::unexpected(location + ": unknown motion kind '" + kind_name + "'");
    const JsonValue* scalars = member.value.get("scalars");
    const bool scalars_object = scalars != nullptr && scalars->is_object();
    for (const std::string& required : declaration->required_scalars) {
      if (!scalars_object || !scalars->as_object()->contains_key(required)) {
        return tl::unexpected(location + ": motion kind '" + kind_name + "' requires scalar '" + required + "'");
      }
    }
    const bool has_phases = member.value.get("phases") != nullptr;
    if (declaration->phases && !has_phases) {
      return tl::unexpected(location + ": motion kind '" + kind_name + "' requires phases");
    }
    if (!declaration->phases && has_phases) {
      return tl::unexpected(location + ": motion kind '" + kind_name + "' does not take phases");
    }
    if (*kind == vocabulary::MotionKind::Press) {
      const bool scale = scalars_object && scalars->as_object()->contains_key("scale");
      const bool scale_x = scalars_object && scalars->as_object()->contains_key("scale_x");
      const bool scale_y = scalars_object && scalars->as_object()->contains_key("scale_y");
      const bool one_form = scale ? (!scale_x && !scale_y) : (scale_x && scale_y);
      if (!scalars_object || !one_form) {
        return tl::unexpected(location + ": press kind requires exactly one of scale or scale_x+scale_y");
      }
    }
  }
  return {};
}

bool takes_press_motion(std::string_view atom, bool press_prop_is_atom, bool press_flag) {
  if (atom == "button" || atom == "tap_menu") return true;
  return press_prop_is_atom || press_flag;
}

std::vector<EntranceMove> entrance_moves(std::uint8_t kind, const NodeMotionView& motion, std::uint8_t mode) {
  std::vector<EntranceMove> moves;
  const std::uint8_t reduce = motion.atom != nullptr ? motion.atom->reduce_motion : 2;
  if (mode == 1) {
    if (!(reduce == 2 || reduce % 2 == 1)) return moves;
  } else if (mode != 0) {
    return moves;
  }
  switch (kind) {
    case 0: {
      EntranceMove move;
      move.fade = true;
      move.curve = phase_curve(motion, "enter");
      moves.push_back(move);
      break;
    }
    case 1: {
      EntranceMove move;
      move.lift = scalar(motion, "enter_offset", 0);
      move.curve = phase_curve(motion, "enter");
      moves.push_back(move);
      break;
    }
    case 2: {
      EntranceMove move;
      move.lift = scalar(motion, "offset", 0);
      move.fade = true;
      move.curve = phase_curve(motion, std::nullopt);
      moves.push_back(move);
      break;
    }
    case 3: {
      EntranceMove blur;
      blur.blur = scalar(motion, "blur_radius", 0);
      blur.fade = true;
      blur.curve = named_curve(motion, "blur");
      if (!blur.curve) blur.curve = phase_curve(motion, std::nullopt);
      EntranceMove scale;
      scale.from_scale = scalar(motion, "from_scale", 1);
      scale.anchor = motion.transition_anchor.value_or(
          motion.atom != nullptr && motion.atom->transition_anchor ? *motion.atom->transition_anchor : 4);
      scale.curve = phase_curve(motion, std::nullopt);
      EntranceMove slide;
      slide.lift = scalar(motion, "enter_offset", 0);
      slide.curve = named_curve(motion, "slide");
      if (!slide.curve) slide.curve = phase_curve(motion, std::nullopt);
      moves = {blur, scale, slide};
      break;
    }
    case 4: {
      EntranceMove move;
      move.from_scale = scalar(motion, "from_scale", 1);
      move.fade = true;
      move.curve = phase_curve(motion, std::nullopt);
      moves.push_back(move);
      break;
    }
    default:
      break;
  }
  std::erase_if(moves, [](const EntranceMove& move) { return !move.curve || !changes_something(move); });
  return moves;
}

}  // namespace tavrin::interpreter::motion
