#pragma once

// An interaction tracker with fixed physics. A touchpad's smooth scroll
// moves the position directly (Interacting); the scroll's stop starts
// inertia: the velocity decays by 95 % per second, so the natural resting
// position is p + v / ln(1 / 0.05); the first resting-value modifier whose
// condition holds replaces it; the position then eases to the (clamped)
// rest along the same decay and the tracker goes Idle. Custom animations of
// "Position" run in the compositor's engine (CustomAnimation state).
//
// Expressions read "Position", "NaturalRestingPosition", "MinPosition" and
// "MaxPosition" by name.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/composition/composition.h"

namespace tavrin::platform::composition {

enum class InteractionTrackerState { Idle, Interacting, Inertia, CustomAnimation };

// A resting-value modifier: when `condition` holds, `resting_value` (both
// expressions over `this.Target` and the references) is the rest.
struct InertiaRestingValue {
  std::string condition;
  std::string resting_value;
  std::map<std::string, std::shared_ptr<CompositionObject>> references;
};

enum class InteractionSourceMode { Disabled, EnabledWithInertia, EnabledWithoutInertia };
enum class VisualInteractionSourceRedirectionMode {
  Off,
  CapableTouchpadOnly,
  PointerWheelOnly,
  CapableTouchpadAndPointerWheel
};

// Where a tracker's input comes from: scrolls over the source visual (its
// size under its own and its ancestors' transforms) move the tracker on the
// enabled axes. Touchpad scrolls are taken under CapableTouchpadOnly (and
// ...AndPointerWheel); mouse wheels stay pointer input unless the mode
// names the wheel. Touch and pen manipulations have no form here: presses
// stay pointer input, so no redirection ever succeeds.
class VisualInteractionSource {
 public:
  explicit VisualInteractionSource(std::shared_ptr<Visual> source) : source(std::move(source)) {}
  std::shared_ptr<Visual> source;
  InteractionSourceMode position_x_source_mode = InteractionSourceMode::Disabled;
  InteractionSourceMode position_y_source_mode = InteractionSourceMode::Disabled;
  VisualInteractionSourceRedirectionMode manipulation_redirection_mode = VisualInteractionSourceRedirectionMode::Off;
  [[nodiscard]] bool try_redirect_for_manipulation() const { return false; }
  // Whether a scroll of the kind is taken by this source.
  [[nodiscard]] bool takes(bool touchpad) const;
};

struct InteractionTrackerOwner {
  std::function<void(std::int32_t request_id)> idle_state_entered;
  std::function<void(std::int32_t request_id)> interacting_state_entered;
  std::function<void(std::int32_t request_id, Vector3 natural_rest, Vector3 modified_rest)> inertia_state_entered;
  std::function<void(std::int32_t request_id)> custom_animation_state_entered;
  std::function<void(std::int32_t request_id, Vector3 position)> values_changed;
  std::function<void(std::int32_t request_id)> request_ignored;
};

class InteractionTracker final : public CompositionObject {
 public:
  explicit InteractionTracker(Compositor& c);
  ~InteractionTracker() override;

  InteractionTrackerOwner owner;
  TAVRIN_COMPOSITION_PROPERTY(Vector3, position, set_position_value, "Position")
  TAVRIN_COMPOSITION_PROPERTY(Vector3, min_position, set_min_position, "MinPosition")
  TAVRIN_COMPOSITION_PROPERTY(Vector3, max_position, set_max_position, "MaxPosition")
  [[nodiscard]] Vector3 natural_resting_position() const { return get<Vector3>("NaturalRestingPosition"); }
  [[nodiscard]] InteractionTrackerState state() const { return state_; }
  std::vector<InertiaRestingValue> position_inertia_modifiers;
  double position_inertia_decay_rate = 0.95;

  // Each answers the request id; ignored requests are reported to the owner.
  std::int32_t try_update_position(Vector3 value);
  std::int32_t try_update_position_by(Vector3 delta);
  std::int32_t try_update_position_with_animation(const std::shared_ptr<CompositionAnimation>& animation);

  // The interaction source's input: a smooth-scroll delta (position units)
  // and the scroll's stop. Ignored unless the source is enabled.
  void scroll(Vector3 delta);
  void scroll_stop();
  bool source_enabled_with_inertia = true;

  // Routes a scroll at `point` of `root`'s space (a touchpad's smooth
  // delta, or a wheel's, in position units) to the topmost interaction
  // source under the point that takes it; its tracker moves by the delta on
  // the source's enabled axes. Answers whether a tracker took it. A scroll's
  // stop goes to the tracker that took the scroll.
  static bool route_scroll(Compositor& compositor, const Visual& root, Vector2 point, Vector2 delta, bool touchpad);
  static void route_scroll_stop(Compositor& compositor);
  std::vector<std::shared_ptr<VisualInteractionSource>> interaction_sources;

 private:
  friend class Compositor;
  void step(FrameTime now);
  void enter(InteractionTrackerState s, std::int32_t id);
  [[nodiscard]] Vector3 clamp(Vector3 v) const;
  InteractionTrackerState state_ = InteractionTrackerState::Idle;
  std::int32_t next_request_ = 0;
  std::int32_t request_ = 0;
  Vector3 velocity_{};
  FrameTime last_scroll_{-1};
  FrameTime inertia_start_{0};
  Vector3 inertia_from_{}, inertia_to_{};
  bool inertia_started_ = false;
};

}  // namespace tavrin::platform::composition
