#include "core/interpreter/src/render/tree/planning_look.h"

#include <cmath>

#include "core/native-strings/native_strings.h"

namespace tavrin::interpreter::render::tree {

namespace {

MotionBox motion_named(const std::shared_ptr<const motion::MotionAtoms>& motions, const std::string& name) {
  if (!motions) return nullptr;
  const auto found = motions->find(name);
  if (found == motions->end()) return nullptr;
  // Shares the section's ownership.
  return MotionBox(motions, &found->second);
}

std::optional<motion::MotionCurve> curve_named(const MotionBox& motion, const std::string& name) {
  if (!motion) return std::nullopt;
  const auto found = motion->curves.find(name);
  if (found == motion->curves.end()) return std::nullopt;
  return found->second;
}

std::optional<double> scalar_named(const MotionBox& motion, const std::string& name) {
  if (!motion) return std::nullopt;
  const auto found = motion->scalars.find(name);
  if (found == motion->scalars.end()) return std::nullopt;
  return found->second;
}

std::optional<compile::ColorValue> color_named(const compile::DesignTokens& tokens, std::string_view name) {
  const compile::ColorValue* color = tokens.colors.find(name);
  return color ? std::optional(*color) : std::nullopt;
}

std::optional<PeriodicMotion> periodic(const MotionBox& motion) {
  const auto period = scalar_named(motion, "period");
  if (!period || !is_valid_period(*period)) return std::nullopt;
  return PeriodicMotion{motion, *period};
}

// The colour with its alpha (both of a pair; the number of the adaptive
// form) multiplied.
compile::ColorValue with_alpha_times(compile::ColorValue color, double factor) {
  if (auto* rgba = std::get_if<compile::Rgba>(&color)) {
    rgba->alpha *= factor;
  } else if (auto* pair = std::get_if<compile::ColorPair>(&color)) {
    pair->light.alpha *= factor;
    pair->dark.alpha *= factor;
  } else {
    std::get<compile::AdaptiveColor>(color).alpha *= factor;
  }
  return color;
}

bool same_number(double a, double b) { return a == b; }

bool same_optional_json(const std::optional<json::JsonValue>& a, const std::optional<json::JsonValue>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || *a == *b;
}

}  // namespace

bool is_valid_period(double seconds) noexcept { return std::isfinite(seconds) && seconds > 0; }

PlanningLook PlanningLook::resolve(const compile::DesignTokens& tokens,
                                   const std::shared_ptr<const motion::MotionAtoms>& motions,
                                   std::uint8_t language) {
  PlanningLook look;
  look.screen_color = color_named(tokens, "surfaceScreen");
  look.soft_fill_color = color_named(tokens, "surfaceFillSoft");
  look.text_color = color_named(tokens, "textPrimary");
  look.link_color = color_named(tokens, "accentLink");
  look.press_scale = motion_named(motions, "press-scale");
  look.gradient_sweep = periodic(motion_named(motions, "gradient-sweep"));
  look.popover_entrance = curve_named(motion_named(motions, "popover-in"), "main");
  look.ellipsis_cycle = periodic(motion_named(motions, "ellipsis-cycle"));

  const double* tile_radius = tokens.radius.find("radiusTile");
  const auto sweep = periodic(motion_named(motions, "skeleton-sweep"));
  if (look.screen_color && look.soft_fill_color && tile_radius != nullptr && sweep) {
    PlanningSkeleton skeleton;
    const double opacity = scalar_named(sweep->motion, "highlight_opacity").value_or(0.6);
    skeleton.highlight_width = scalar_named(sweep->motion, "highlight_width").value_or(96.0);
    skeleton.base = *look.soft_fill_color;
    skeleton.highlight = with_alpha_times(*look.screen_color, opacity);
    skeleton.corner_radius = *tile_radius;
    skeleton.period = sweep->period;
    skeleton.motion = sweep->motion;
    look.skeleton = std::move(skeleton);
  }

  if (motions) {
    if (auto transitions = motion::check_window_transitions(*motions)) look.window_transitions = *transitions;
  }

  const MotionBox lift = motion_named(motions, "reorder-lift");
  look.reorder_lift.scale = scalar_named(lift, "scale");
  look.reorder_lift.enter = curve_named(lift, "enter");
  look.reorder_lift.main = curve_named(lift, "main");
  look.reorder_lift.reduce_motion = lift ? lift->reduce_motion : 2;
  const MotionBox step = motion_named(motions, "reorder-step");
  look.reorder_step.main = curve_named(step, "main");
  look.reorder_step.reduce_motion = step ? step->reduce_motion : 2;

  look.profile_qr_text = native_strings::text(native_strings::NativeKey::Common_profileQrCode, language);
  return look;
}

PlanLooks plan_looks(const PlanningLook& look) {
  PlanLooks looks;
  looks.default_press = look.press_scale;
  // TODO: the press tint colour comes with the control look.
  return looks;
}

std::optional<TypingWave> TypingWave::read(const MotionBox& motion) {
  if (!motion) return std::nullopt;
  TypingWave wave;
  wave.motion = motion;
  if (const auto period = scalar_named(motion, "period")) {
    if (!is_valid_period(*period)) return std::nullopt;
    wave.period = *period;
  }
  wave.phase_step = scalar_named(motion, "phase_step").value_or(0);
  wave.amplitude = scalar_named(motion, "amplitude").value_or(0);
  return wave;
}

std::array<std::uint8_t, 6> RenderSettings::change_flags(const RenderSettings& a, const RenderSettings& b) {
  std::array<std::uint8_t, 6> flags{};
  flags[0] = same_number(a.text_scale, b.text_scale) ? 0 : 1;
  bool keyed_same = a.keyed.size() == b.keyed.size();
  if (keyed_same) {
    for (auto left = a.keyed.begin(), right = b.keyed.begin(); left != a.keyed.end(); ++left, ++right) {
      if (left->first != right->first || !(left->second == right->second)) {
        keyed_same = false;
        break;
      }
    }
  }
  flags[1] = a.still != b.still || !keyed_same || !same_optional_json(a.appended_items, b.appended_items) ? 1 : 0;
  flags[2] = a.appearance != b.appearance ? 1 : 0;
  flags[3] = a.overlay_names != b.overlay_names ? 1 : 0;
  flags[4] = a.volatile_generation != b.volatile_generation ? 1 : 0;
  flags[5] = a.motion_level != b.motion_level ? 1 : 0;
  return flags;
}

}  // namespace tavrin::interpreter::render::tree
