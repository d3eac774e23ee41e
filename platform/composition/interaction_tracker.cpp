#include "platform/composition/interaction_tracker.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/composition/expression.h"

namespace tavrin::platform::composition {

namespace {

constexpr double kRestTolerance = 0.5;  // position units

Vector3 add(Vector3 a, Vector3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vector3 sub(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vector3 mul(Vector3 a, double k) { return {a.x * k, a.y * k, a.z * k}; }
double length(Vector3 a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }
Vector3 finite(Vector3 a) { return {finite_or_zero(a.x), finite_or_zero(a.y), finite_or_zero(a.z)}; }

}  // namespace

InteractionTracker::InteractionTracker(Compositor& c) : CompositionObject(c) {
  define("Position", Vector3{});
  define("MinPosition", Vector3{});
  define("MaxPosition", Vector3{});
  define("NaturalRestingPosition", Vector3{});
  c.trackers_.push_back(this);
}

InteractionTracker::~InteractionTracker() {
  if (compositor().scrolled_tracker_ == this) compositor().scrolled_tracker_ = nullptr;
  auto& t = compositor().trackers_;
  t.erase(std::remove(t.begin(), t.end(), this), t.end());
}

Vector3 InteractionTracker::clamp(Vector3 v) const {
  const Vector3 lo = min_position(), hi = max_position();
  auto c = [](double x, double a, double b) { return std::max(a, std::min(b, x)); };
  return finite({c(v.x, lo.x, std::max(lo.x, hi.x)), c(v.y, lo.y, std::max(lo.y, hi.y)), c(v.z, lo.z, std::max(lo.z, hi.z))});
}

void InteractionTracker::enter(InteractionTrackerState s, std::int32_t id) {
  state_ = s;
  request_ = id;
  switch (s) {
    case InteractionTrackerState::Idle:
      if (owner.idle_state_entered) owner.idle_state_entered(id);
      break;
    case InteractionTrackerState::Interacting:
      if (owner.interacting_state_entered) owner.interacting_state_entered(id);
      break;
    case InteractionTrackerState::CustomAnimation:
      if (owner.custom_animation_state_entered) owner.custom_animation_state_entered(id);
      break;
    case InteractionTrackerState::Inertia:
      break;  // reported with its resting values
  }
}

std::int32_t InteractionTracker::try_update_position(Vector3 value) {
  const std::int32_t id = ++next_request_;
  if (state_ == InteractionTrackerState::Interacting) {
    if (owner.request_ignored) owner.request_ignored(id);
    return id;
  }
  if (state_ == InteractionTrackerState::CustomAnimation) stop_animation("Position");
  set_position_value(clamp(value));
  if (owner.values_changed) owner.values_changed(id, position());
  if (state_ != InteractionTrackerState::Idle) enter(InteractionTrackerState::Idle, id);
  return id;
}

std::int32_t InteractionTracker::try_update_position_by(Vector3 delta) {
  return try_update_position(add(position(), delta));
}

std::int32_t InteractionTracker::try_update_position_with_animation(const std::shared_ptr<CompositionAnimation>& a) {
  const std::int32_t id = ++next_request_;
  if (state_ == InteractionTrackerState::Interacting || !a) {
    if (owner.request_ignored) owner.request_ignored(id);
    return id;
  }
  start_animation("Position", a);
  enter(InteractionTrackerState::CustomAnimation, id);
  return id;
}

void InteractionTracker::scroll(Vector3 delta) {
  if (!source_enabled_with_inertia) return;
  const FrameTime now = compositor().frame_time();
  if (state_ != InteractionTrackerState::Interacting) {
    if (state_ == InteractionTrackerState::CustomAnimation) stop_animation("Position");
    velocity_ = {};
    last_scroll_ = now;
    enter(InteractionTrackerState::Interacting, ++next_request_);
  }
  const double dt = std::max(1.0 / 60, double((now - last_scroll_).count()) / 1e9);
  // The velocity follows the latest deltas, smoothed over frames.
  velocity_ = add(mul(velocity_, 0.5), mul(delta, 0.5 / dt));
  last_scroll_ = now;
  set_position_value(clamp(add(position(), delta)));
  if (owner.values_changed) owner.values_changed(request_, position());
}

void InteractionTracker::scroll_stop() {
  if (state_ != InteractionTrackerState::Interacting) return;
  const Vector3 p = position();
  // v(t) = v0·(1-r)^t, so the position comes to rest at p - v0 / ln(1-r).
  const double k = -std::log(std::clamp(1.0 - position_inertia_decay_rate, 1e-6, 0.999999));
  const Vector3 natural = finite(add(p, mul(velocity_, 1.0 / k)));
  set_property("NaturalRestingPosition", natural);
  Vector3 rest = natural;
  for (const InertiaRestingValue& m : position_inertia_modifiers) {
    auto cond = Expression::parse(m.condition);
    auto value = Expression::parse(m.resting_value);
    if (!cond || !value) {
      compositor().log("tracker: a resting-value modifier does not parse");
      continue;
    }
    ExpressionAnimation holder("0");
    holder.references = m.references;
    ExpressionContext ctx;
    ctx.animation = &holder;
    ctx.target = this;
    auto c = cond->evaluate(ctx);
    if (!c) {
      compositor().log("tracker: a resting-value condition failed: " + c.error().message);
      continue;
    }
    const bool* holds = std::get_if<bool>(&*c);
    const double* nonzero = std::get_if<double>(&*c);
    if (!(holds ? *holds : nonzero && *nonzero != 0)) continue;
    auto v = value->evaluate(ctx);
    if (v) {
      if (const Vector3* r = std::get_if<Vector3>(&*v)) rest = *r;
      else if (const double* s = std::get_if<double>(&*v)) rest = {rest.x, *s, rest.z};
    }
    break;
  }
  rest = clamp(rest);
  inertia_from_ = p;
  inertia_to_ = rest;
  inertia_started_ = false;
  const std::int32_t id = request_;
  state_ = InteractionTrackerState::Inertia;
  if (owner.inertia_state_entered) owner.inertia_state_entered(id, natural, rest);
}

void InteractionTracker::step(FrameTime now) {
  if (state_ == InteractionTrackerState::CustomAnimation) {
    if (!compositor().controller(*this, "Position")) {
      set_position_value(clamp(position()));
      enter(InteractionTrackerState::Idle, request_);
    } else if (owner.values_changed) {
      owner.values_changed(request_, position());
    }
    return;
  }
  if (state_ != InteractionTrackerState::Inertia) return;
  if (!inertia_started_) {
    inertia_started_ = true;
    inertia_start_ = now;
  }
  const double t = double((now - inertia_start_).count()) / 1e9;
  const double left = std::pow(std::clamp(1.0 - position_inertia_decay_rate, 1e-6, 0.999999), t);
  const Vector3 span = sub(inertia_to_, inertia_from_);
  if (length(mul(span, left)) < kRestTolerance) {
    set_position_value(inertia_to_);
    if (owner.values_changed) owner.values_changed(request_, position());
    enter(InteractionTrackerState::Idle, request_);
    return;
  }
  set_position_value(finite(add(inertia_from_, mul(span, 1 - left))));
  if (owner.values_changed) owner.values_changed(request_, position());
}

bool VisualInteractionSource::takes(bool touchpad) const {
  using Mode = VisualInteractionSourceRedirectionMode;
  switch (manipulation_redirection_mode) {
    case Mode::Off: return false;
    case Mode::CapableTouchpadOnly: return touchpad;
    case Mode::PointerWheelOnly: return !touchpad;
    case Mode::CapableTouchpadAndPointerWheel: return true;
  }
  return false;
}

namespace {

struct SourceHit {
  InteractionTracker* tracker = nullptr;
  const VisualInteractionSource* source = nullptr;
};

// Walks the tree from the top of the paint order down: children above
// their parent, later siblings above earlier ones. `to_root` maps the
// visual's parent space into the root's.
bool find_source(const Visual& v, const Matrix4x4& parent_to_root, bool is_root, Vector2 point,
                 const std::vector<SourceHit>& candidates, bool touchpad, SourceHit& found) {
  if (!v.is_visible() || v.layout_collapsed || !v.is_hit_test_visible) return false;
  const Matrix4x4 to_root = is_root ? parent_to_root : v.transform() * parent_to_root;
  if (const auto* c = dynamic_cast<const ContainerVisual*>(&v)) {
    const auto& items = c->children().items();
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
      if (find_source(**it, to_root, false, point, candidates, touchpad, found)) return true;
    }
  }
  bool mapped = false;
  Vector2 local{};
  for (const SourceHit& h : candidates) {
    if (h.source->source.get() != &v || !h.source->takes(touchpad)) continue;
    if (!mapped) {
      Matrix4x4 inverse;
      if (!to_root.invert(inverse)) return false;
      local = inverse.apply(point);
      mapped = true;
    }
    const Vector2 size = v.size();
    if (local.x >= 0 && local.y >= 0 && local.x < size.x && local.y < size.y) {
      found = h;
      return true;
    }
  }
  return false;
}

}  // namespace

bool InteractionTracker::route_scroll(Compositor& compositor, const Visual& root, Vector2 point, Vector2 delta,
                                      bool touchpad) {
  std::vector<SourceHit> candidates;
  for (InteractionTracker* t : compositor.trackers_) {
    for (const auto& s : t->interaction_sources) {
      if (s && s->source) candidates.push_back({t, s.get()});
    }
  }
  if (candidates.empty()) return false;
  SourceHit hit;
  if (!find_source(root, Matrix4x4{}, true, point, candidates, touchpad, hit)) return false;
  const bool x = hit.source->position_x_source_mode != InteractionSourceMode::Disabled;
  const bool y = hit.source->position_y_source_mode != InteractionSourceMode::Disabled;
  if (!x && !y) return false;
  if (compositor.scrolled_tracker_ && compositor.scrolled_tracker_ != hit.tracker) {
    compositor.scrolled_tracker_->scroll_stop();
  }
  compositor.scrolled_tracker_ = hit.tracker;
  hit.tracker->scroll({x ? delta.x : 0.0, y ? delta.y : 0.0, 0});
  // Axes without inertia come to rest where the scroll left them.
  if (hit.source->position_x_source_mode != InteractionSourceMode::EnabledWithInertia) hit.tracker->velocity_.x = 0;
  if (hit.source->position_y_source_mode != InteractionSourceMode::EnabledWithInertia) hit.tracker->velocity_.y = 0;
  return true;
}

void InteractionTracker::route_scroll_stop(Compositor& compositor) {
  if (InteractionTracker* t = std::exchange(compositor.scrolled_tracker_, nullptr)) t->scroll_stop();
}

}  // namespace tavrin::platform::composition
