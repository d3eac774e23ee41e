#pragma once

// The design tokens and motions the render tree planner draws the same way
// on every screen (the loading skeleton, the reorder lift and step, the
// popover entrance, the press scale, the gradient sweep, the ellipsis cycle
// and the window transitions), resolved once when a screen instance is
// first planned so that planning never looks a token up by name; the typing
// wave reader; and the change flags between two render settings.
//
// Nothing here fails: a missing or invalid source leaves its field absent.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/json_value.h"
#include "core/interpreter/src/compile/compiler/compile_context.h"
#include "core/interpreter/src/compile/compiler/motion.h"
#include "core/interpreter/src/render/tree/plan.h"

namespace tavrin::interpreter::render::tree {

using MotionBox = std::shared_ptr<const motion::MotionAtom>;

// A perpetual motion with its valid period in seconds.
struct PeriodicMotion {
  MotionBox motion;
  double period = 0;
};

struct PlanningSkeleton {
  compile::ColorValue base;
  compile::ColorValue highlight;
  MotionBox motion;
  double period = 0;
  double corner_radius = 0;
  double highlight_width = 0;
};

struct ReorderLift {
  std::optional<double> scale;
  std::optional<motion::MotionCurve> enter;
  std::optional<motion::MotionCurve> main;
  // 0 disable, 1 freeze, 2 not declared (also when the motion is missing).
  std::uint8_t reduce_motion = 2;
};
struct ReorderStep {
  std::optional<motion::MotionCurve> main;
  std::uint8_t reduce_motion = 2;
};

struct PlanningLook {
  ReorderLift reorder_lift;
  ReorderStep reorder_step;
  std::optional<motion::MotionCurve> popover_entrance;
  std::optional<motion::WindowTransitions> window_transitions;
  std::optional<compile::ColorValue> text_color;
  std::optional<compile::ColorValue> link_color;
  std::optional<compile::ColorValue> screen_color;
  std::optional<compile::ColorValue> soft_fill_color;
  std::optional<PlanningSkeleton> skeleton;
  // "Profile QR code" in the user's language.
  std::string profile_qr_text;
  MotionBox press_scale;
  std::optional<PeriodicMotion> gradient_sweep;
  std::optional<PeriodicMotion> ellipsis_cycle;
  // TODO: the chat room look and the control look, once their lookups
  // (built from the same tokens and the "press-scale" motion) land.

  // `motions` is the definitions' motion section; shared references into it
  // keep it alive. `language` is the language code of localized texts.
  [[nodiscard]] static PlanningLook resolve(const compile::DesignTokens& tokens,
                                            const std::shared_ptr<const motion::MotionAtoms>& motions,
                                            std::uint8_t language);
};

// What one planning pass reads of the instance's planning look: the press
// scale motion is the default press of buttons and tap menus.
[[nodiscard]] PlanLooks plan_looks(const PlanningLook& look);

// A finite number above 0 (positive subnormals count).
[[nodiscard]] bool is_valid_period(double seconds) noexcept;

struct TypingWave {
  MotionBox motion;
  double period = 1;
  double phase_step = 0;
  double amplitude = 0;

  // None when the motion's "period" is present but not a valid period.
  [[nodiscard]] static std::optional<TypingWave> read(const MotionBox& motion);
};

// The settings a screen instance is planned under.
struct RenderSettings {
  std::vector<std::string> overlay_names;
  // An object whose "items" or "sections" member supplies appended items.
  std::optional<json::JsonValue> appended_items;
  std::map<std::string, json::JsonValue, std::less<>> keyed;
  // 1 when the instance is planned without animation.
  std::uint8_t still = 0;
  double text_scale = 1;
  std::uint64_t volatile_generation = 0;
  std::array<std::uint8_t, 2> appearance{};
  // 0, 1 or 2.
  std::uint8_t motion_level = 0;

  // Six flags, 1 where the part differs: text scale; still, keyed values or
  // appended items; appearance; overlay names; volatile generation; motion
  // level.
  [[nodiscard]] static std::array<std::uint8_t, 6> change_flags(const RenderSettings& before,
                                                                const RenderSettings& after);
};

}  // namespace tavrin::interpreter::render::tree
