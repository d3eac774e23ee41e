#include "platform/composition/composition.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>

#include <cairo.h>

#include "core/base/diagnostic_log.h"
#include "platform/composition/expression.h"
#include "platform/composition/interaction_tracker.h"

namespace tavrin::platform::composition {

// ------------------------------------------------------------------- object

CompositionObject::CompositionObject(Compositor& compositor) : compositor_(&compositor) {}

CompositionObject::~CompositionObject() { compositor_->forget(*this); }

void CompositionObject::define(std::string name, Value initial) { props_.emplace_back(std::move(name), initial); }

std::optional<Value> CompositionObject::property(std::string_view name) const {
  const auto dot = name.find('.');
  const std::string_view head = name.substr(0, dot);
  for (const auto& [n, v] : props_) {
    if (n != head) continue;
    if (dot == std::string_view::npos) return v;
    std::optional<Value> cur = v;
    std::string_view rest = name.substr(dot + 1);
    while (cur) {
      const auto d = rest.find('.');
      cur = value_component(*cur, rest.substr(0, d));
      if (d == std::string_view::npos) break;
      rest = rest.substr(d + 1);
    }
    return cur;
  }
  return std::nullopt;
}

bool CompositionObject::set_property(std::string_view name, const Value& value) {
  const auto dot = name.find('.');
  const std::string_view head = name.substr(0, dot);
  for (auto& [n, v] : props_) {
    if (n != head) continue;
    if (dot == std::string_view::npos) {
      if (v.index() != value.index()) return false;
      v = value;
    } else {
      const double* c = std::get_if<double>(&value);
      if (!c) return false;
      auto r = with_component(v, name.substr(dot + 1), *c);
      if (!r) return false;
      v = *r;
    }
    on_changed(name);
    return true;
  }
  return false;
}

void CompositionObject::start_animation(std::string_view property,
                                        const std::shared_ptr<CompositionAnimation>& animation) {
  compositor_->start(*this, property, animation);
}

void CompositionObject::stop_animation(std::string_view property) { compositor_->stop(*this, property); }

std::shared_ptr<AnimationController> CompositionObject::try_get_animation_controller(std::string_view property) {
  return compositor_->controller(*this, property);
}

CompositionPropertySet& CompositionObject::properties() {
  if (!bag_) bag_ = std::make_shared<CompositionPropertySet>(*compositor_);
  return *bag_;
}

void CompositionPropertySet::insert(std::string name, const Value& v) {
  for (auto& [n, old] : props_) {
    if (n == name) {
      old = v;
      return;
    }
  }
  props_.emplace_back(std::move(name), v);
}

// ----------------------------------------------------------------- geometry

CompositionGeometry::CompositionGeometry(Compositor& c) : CompositionObject(c) {
  define("TrimStart", 0.0);
  define("TrimEnd", 1.0);
  define("TrimOffset", 0.0);
}

CompositionRectangleGeometry::CompositionRectangleGeometry(Compositor& c) : CompositionGeometry(c) {
  define("Offset", Vector2{});
  define("Size", Vector2{});
}

void CompositionRectangleGeometry::append_path(cairo_t* cr) const {
  const Vector2 o = offset(), s = size();
  cairo_rectangle(cr, finite_or_zero(o.x), finite_or_zero(o.y), finite_or_zero(s.x), finite_or_zero(s.y));
}

CompositionRoundedRectangleGeometry::CompositionRoundedRectangleGeometry(Compositor& c) : CompositionGeometry(c) {
  define("Offset", Vector2{});
  define("Size", Vector2{});
  define("CornerRadius", Vector2{});
}

namespace {

// A rounded rectangle with elliptical corners, clockwise from the top left.
void rounded_rect(cairo_t* cr, double x, double y, double w, double h, double rx, double ry) {
  x = finite_or_zero(x), y = finite_or_zero(y), w = finite_or_zero(w), h = finite_or_zero(h);
  rx = std::clamp(finite_or_zero(rx), 0.0, std::max(0.0, w / 2));
  ry = std::clamp(finite_or_zero(ry), 0.0, std::max(0.0, h / 2));
  if (rx <= 0 || ry <= 0) {
    cairo_rectangle(cr, x, y, w, h);
    return;
  }
  auto corner = [&](double cx, double cy, double a0) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    cairo_arc(cr, 0, 0, 1, a0, a0 + std::numbers::pi / 2);
    cairo_restore(cr);
  };
  cairo_new_sub_path(cr);
  corner(x + w - rx, y + ry, -std::numbers::pi / 2);
  corner(x + w - rx, y + h - ry, 0);
  corner(x + rx, y + h - ry, std::numbers::pi / 2);
  corner(x + rx, y + ry, std::numbers::pi);
  cairo_close_path(cr);
}

}  // namespace

void CompositionRoundedRectangleGeometry::append_path(cairo_t* cr) const {
  const Vector2 o = offset(), s = size(), r = corner_radius();
  rounded_rect(cr, o.x, o.y, s.x, s.y, r.x, r.y);
}

CompositionEllipseGeometry::CompositionEllipseGeometry(Compositor& c) : CompositionGeometry(c) {
  define("Center", Vector2{});
  define("Radius", Vector2{});
}

bool CompositionEllipseGeometry::trimmed() const {
  const double a = finite_or_zero(trim_start()), b = finite_or_zero(trim_end());
  return !(a <= 0 && b >= 1);
}

void CompositionEllipseGeometry::append_path(cairo_t* cr) const {
  const Vector2 c = center(), r = radius();
  const double rx = finite_or_zero(r.x), ry = finite_or_zero(r.y);
  if (!(rx > 0) || !(ry > 0)) return;
  double a = std::clamp(finite_or_zero(trim_start()), 0.0, 1.0);
  double b = std::clamp(finite_or_zero(trim_end()), 0.0, 1.0);
  if (a > b) std::swap(a, b);
  const double off = finite_or_zero(trim_offset());
  cairo_save(cr);
  cairo_translate(cr, finite_or_zero(c.x), finite_or_zero(c.y));
  cairo_scale(cr, rx, ry);
  if (!trimmed()) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * std::numbers::pi);
    cairo_close_path(cr);
  } else if (b > a) {
    const double turn = 2 * std::numbers::pi;
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, (a + off) * turn, (b + off) * turn);
  }
  cairo_restore(cr);
}

CompositionPathGeometry::CompositionPathGeometry(Compositor& c) : CompositionGeometry(c) {}

void CompositionPathGeometry::append_path(cairo_t* cr) const {
  for (const PathSegment& s : path) {
    switch (s.kind) {
      case PathSegment::Kind::Move:
        cairo_move_to(cr, finite_or_zero(s.p1.x), finite_or_zero(s.p1.y));
        break;
      case PathSegment::Kind::Line:
        cairo_line_to(cr, finite_or_zero(s.p1.x), finite_or_zero(s.p1.y));
        break;
      case PathSegment::Kind::Cubic:
        cairo_curve_to(cr, finite_or_zero(s.p1.x), finite_or_zero(s.p1.y), finite_or_zero(s.p2.x),
                       finite_or_zero(s.p2.y), finite_or_zero(s.p3.x), finite_or_zero(s.p3.y));
        break;
      case PathSegment::Kind::Close:
        cairo_close_path(cr);
        break;
    }
  }
}

// ------------------------------------------------------------------ brushes

CompositionColorBrush::CompositionColorBrush(Compositor& c) : CompositionBrush(c) { define("Color", Color{}); }

CompositionLinearGradientBrush::CompositionLinearGradientBrush(Compositor& c) : CompositionBrush(c) {
  define("StartPoint", Vector2{0, 0});
  define("EndPoint", Vector2{1, 0});
}

CompositionDrawingSurface::CompositionDrawingSurface(Compositor& c, cairo_surface_t* image)
    : CompositionSurface(c), image_(cairo_surface_reference(image)) {}

CompositionDrawingSurface::~CompositionDrawingSurface() { cairo_surface_destroy(image_); }

Vector2 CompositionDrawingSurface::size() const {
  double sx = 1, sy = 1;
  cairo_surface_get_device_scale(image_, &sx, &sy);
  return {cairo_image_surface_get_width(image_) / sx, cairo_image_surface_get_height(image_) / sy};
}

CompositionVisualSurface::CompositionVisualSurface(Compositor& c) : CompositionSurface(c) {
  define("SourceOffset", Vector2{});
  define("SourceSize", Vector2{});
}

CompositionSurfaceBrush::CompositionSurfaceBrush(Compositor& c) : CompositionBrush(c) { define("Offset", Vector2{}); }

std::shared_ptr<EffectDescription> EffectDescription::parameter(std::string name) {
  auto e = std::make_shared<EffectDescription>();
  e->kind = Kind::SourceParameter;
  e->name = std::move(name);
  return e;
}

std::shared_ptr<EffectDescription> EffectDescription::gaussian_blur(std::string name, double sigma,
                                                                    EffectBorderMode border,
                                                                    std::shared_ptr<EffectDescription> source) {
  auto e = std::make_shared<EffectDescription>();
  e->kind = Kind::GaussianBlur;
  e->name = std::move(name);
  e->blur_amount = sigma;
  e->border_mode = border;
  e->sources.push_back(std::move(source));
  return e;
}

std::shared_ptr<EffectDescription> EffectDescription::alpha_mask(std::string name,
                                                                 std::shared_ptr<EffectDescription> source,
                                                                 std::shared_ptr<EffectDescription> mask) {
  auto e = std::make_shared<EffectDescription>();
  e->kind = Kind::AlphaMask;
  e->name = std::move(name);
  e->sources = {std::move(source), std::move(mask)};
  return e;
}

std::shared_ptr<EffectDescription> EffectDescription::composite(
    std::string name, CompositeMode mode, std::vector<std::shared_ptr<EffectDescription>> sources) {
  auto e = std::make_shared<EffectDescription>();
  e->kind = Kind::Composite;
  e->name = std::move(name);
  e->mode = mode;
  e->sources = std::move(sources);
  return e;
}

namespace {
void find_effect(const EffectDescription& e, const std::string& name, const EffectDescription*& out) {
  if (e.name == name) out = &e;
  for (const auto& s : e.sources) {
    if (s && !out) find_effect(*s, name, out);
  }
}
}  // namespace

CompositionEffectBrush::CompositionEffectBrush(Compositor& c, std::shared_ptr<EffectDescription> effect,
                                               const std::vector<std::string>& animatable)
    : CompositionBrush(c), effect_(std::move(effect)) {
  for (const std::string& a : animatable) {
    const auto dot = a.find('.');
    if (dot == std::string::npos) continue;
    const EffectDescription* e = nullptr;
    find_effect(*effect_, a.substr(0, dot), e);
    if (e && a.substr(dot + 1) == "BlurAmount") define(a, e->blur_amount);
  }
}

void CompositionEffectBrush::set_source_parameter(const std::string& name, std::shared_ptr<CompositionBrush> brush) {
  sources_[name] = std::move(brush);
}

std::shared_ptr<CompositionBrush> CompositionEffectBrush::source_parameter(const std::string& name) const {
  auto it = sources_.find(name);
  return it == sources_.end() ? nullptr : it->second;
}

double CompositionEffectBrush::blur_amount(const EffectDescription& blur) const {
  if (auto v = property(blur.name + ".BlurAmount")) {
    if (const double* d = std::get_if<double>(&*v)) return *d;
  }
  return blur.blur_amount;
}

CompositionEffectFactory::CompositionEffectFactory(Compositor& c, std::shared_ptr<EffectDescription> effect,
                                                   std::vector<std::string> animatable)
    : compositor_(&c), effect_(std::move(effect)), animatable_(std::move(animatable)) {}

std::shared_ptr<CompositionEffectBrush> CompositionEffectFactory::create_brush() const {
  return std::make_shared<CompositionEffectBrush>(*compositor_, effect_, animatable_);
}

DropShadow::DropShadow(Compositor& c) : CompositionObject(c) {
  define("Color", Color{255, 0, 0, 0});
  define("Opacity", 1.0);
  define("BlurRadius", 9.0);
  define("Offset", Vector3{});
}

// -------------------------------------------------------------------- clips

InsetClip::InsetClip(Compositor& c) : CompositionClip(c) {
  define("LeftInset", 0.0);
  define("TopInset", 0.0);
  define("RightInset", 0.0);
  define("BottomInset", 0.0);
}

void InsetClip::append_path(cairo_t* cr, Vector2 size) const {
  const double l = finite_or_zero(left_inset()), t = finite_or_zero(top_inset());
  const double w = std::max(0.0, finite_or_zero(size.x - l - right_inset()));
  const double h = std::max(0.0, finite_or_zero(size.y - t - bottom_inset()));
  cairo_rectangle(cr, l, t, w, h);
}

namespace {
Matrix4x4 local_transform(Vector3 center, Vector3 scale, double degrees, const Matrix4x4& m, Vector3 offset) {
  const double rad = finite_or_zero(degrees) * std::numbers::pi / 180.0;
  Matrix4x4 r = Matrix4x4::translation(-center.x, -center.y, -center.z) * Matrix4x4::scale(scale.x, scale.y, scale.z);
  if (rad != 0) r = r * Matrix4x4::rotation_z(rad);
  r = r * Matrix4x4::translation(center.x, center.y, center.z) * m *
      Matrix4x4::translation(offset.x, offset.y, offset.z);
  return r;
}

void apply_matrix(cairo_t* cr, const Matrix4x4& m) {
  cairo_matrix_t cm;
  cairo_matrix_init(&cm, finite_or_zero(m.at(0, 0)), finite_or_zero(m.at(0, 1)), finite_or_zero(m.at(1, 0)),
                    finite_or_zero(m.at(1, 1)), finite_or_zero(m.at(3, 0)), finite_or_zero(m.at(3, 1)));
  // A singular matrix would put the context in an error state.
  double xx = cm.xx, yy = cm.yy, xy = cm.xy, yx = cm.yx;
  if (std::fabs(xx * yy - xy * yx) < 1e-12) {
    cairo_matrix_init(&cm, 1e-6, 0, 0, 1e-6, cm.x0, cm.y0);
  }
  cairo_transform(cr, &cm);
}
}  // namespace

CompositionGeometricClip::CompositionGeometricClip(Compositor& c) : CompositionClip(c) {
  define("Offset", Vector2{});
  define("CenterPoint", Vector2{});
  define("Scale", Vector2{1, 1});
  define("RotationAngleInDegrees", 0.0);
  define("TransformMatrix", Matrix4x4{});
}

Matrix4x4 CompositionGeometricClip::transform() const {
  const Vector2 c = center_point(), s = scale(), o = offset();
  return local_transform({c.x, c.y, 0}, {s.x, s.y, 1}, rotation_angle_in_degrees(), transform_matrix(),
                         {o.x, o.y, 0});
}

void CompositionGeometricClip::append_path(cairo_t* cr, Vector2) const {
  if (!geometry) return;
  cairo_save(cr);
  apply_matrix(cr, transform());
  geometry->append_path(cr);
  cairo_restore(cr);
}

// ------------------------------------------------------------------- shapes

CompositionShape::CompositionShape(Compositor& c) : CompositionObject(c) {
  define("Offset", Vector2{});
  define("CenterPoint", Vector2{});
  define("Scale", Vector2{1, 1});
  define("RotationAngleInDegrees", 0.0);
  define("TransformMatrix", Matrix4x4{});
}

Matrix4x4 CompositionShape::transform() const {
  const Vector2 c = center_point(), s = scale(), o = offset();
  return local_transform({c.x, c.y, 0}, {s.x, s.y, 1}, rotation_angle_in_degrees(), transform_matrix(),
                         {o.x, o.y, 0});
}

CompositionSpriteShape::CompositionSpriteShape(Compositor& c) : CompositionShape(c) {
  define("StrokeThickness", 1.0);
  define("StrokeMiterLimit", 10.0);
}

// ------------------------------------------------------------------ visuals

Visual::Visual(Compositor& c) : CompositionObject(c) {
  define("Offset", Vector3{});
  define("Size", Vector2{});
  define("Opacity", 1.0);
  define("IsVisible", true);
  define("Scale", Vector3{1, 1, 1});
  define("CenterPoint", Vector3{});
  define("RotationAngleInDegrees", 0.0);
  define("TransformMatrix", Matrix4x4{});
}

Visual::~Visual() = default;

Matrix4x4 Visual::transform() const {
  return local_transform(center_point(), scale(), rotation_angle_in_degrees(), transform_matrix(), offset());
}

ContainerVisual::~ContainerVisual() {
  for (const auto& v : children_.items()) v->parent_ = nullptr;
}

void VisualCollection::adopt(const std::shared_ptr<Visual>& v) {
  if (v->parent_) v->parent_->children().remove(*v);
  v->parent_ = &owner_;
}

void VisualCollection::insert_at_top(const std::shared_ptr<Visual>& v) {
  if (!v) return;
  adopt(v);
  items_.push_back(v);
}

void VisualCollection::insert_at_bottom(const std::shared_ptr<Visual>& v) {
  if (!v) return;
  adopt(v);
  items_.insert(items_.begin(), v);
}

void VisualCollection::insert_above(const std::shared_ptr<Visual>& v, const Visual& sibling) {
  if (!v) return;
  adopt(v);
  auto it = std::find_if(items_.begin(), items_.end(), [&](const auto& x) { return x.get() == &sibling; });
  items_.insert(it == items_.end() ? it : it + 1, v);
}

void VisualCollection::insert_below(const std::shared_ptr<Visual>& v, const Visual& sibling) {
  if (!v) return;
  adopt(v);
  auto it = std::find_if(items_.begin(), items_.end(), [&](const auto& x) { return x.get() == &sibling; });
  items_.insert(it, v);
}

void VisualCollection::remove(const Visual& v) {
  auto it = std::find_if(items_.begin(), items_.end(), [&](const auto& x) { return x.get() == &v; });
  if (it == items_.end()) return;
  (*it)->parent_ = nullptr;
  items_.erase(it);
}

void VisualCollection::remove_all() {
  for (const auto& v : items_) v->parent_ = nullptr;
  items_.clear();
}

// --------------------------------------------------------------- animations

double CubicBezierEasingFunction::ease(double t) const {
  t = std::clamp(finite_or_zero(t), 0.0, 1.0);
  auto bez = [](double a, double b, double s) {
    const double u = 1 - s;
    return 3 * u * u * s * a + 3 * u * s * s * b + s * s * s;
  };
  // Solve x(s) = t by bisection (x is monotone for control x in [0,1]).
  double lo = 0, hi = 1, s = t;
  for (int i = 0; i < 60; ++i) {
    s = (lo + hi) / 2;
    const double x = bez(c1_.x, c2_.x, s);
    if (x < t) lo = s;
    else hi = s;
  }
  return bez(c1_.y, c2_.y, s);
}

void KeyFrameAnimation::insert_key_frame(double progress, const Value& v,
                                         std::shared_ptr<CompositionEasingFunction> easing) {
  KeyFrame k;
  k.progress = std::clamp(finite_or_zero(progress), 0.0, 1.0);
  k.value = v;
  k.easing = std::move(easing);
  auto it = std::upper_bound(key_frames.begin(), key_frames.end(), k.progress,
                             [](double p, const KeyFrame& f) { return p < f.progress; });
  key_frames.insert(it, std::move(k));
}

void KeyFrameAnimation::insert_expression_key_frame(double progress, std::string expression,
                                                    std::shared_ptr<CompositionEasingFunction> easing) {
  KeyFrame k;
  k.progress = std::clamp(finite_or_zero(progress), 0.0, 1.0);
  k.expression = std::move(expression);
  k.easing = std::move(easing);
  auto it = std::upper_bound(key_frames.begin(), key_frames.end(), k.progress,
                             [](double p, const KeyFrame& f) { return p < f.progress; });
  key_frames.insert(it, std::move(k));
}

Value interpolate(const Value& a, const Value& b, double t) {
  if (a.index() != b.index()) return t < 1 ? a : b;
  auto lerp = [t](double x, double y) { return x + (y - x) * t; };
  if (auto x = std::get_if<double>(&a)) return lerp(*x, std::get<double>(b));
  if (auto x = std::get_if<Vector2>(&a)) {
    const auto& y = std::get<Vector2>(b);
    return Vector2{lerp(x->x, y.x), lerp(x->y, y.y)};
  }
  if (auto x = std::get_if<Vector3>(&a)) {
    const auto& y = std::get<Vector3>(b);
    return Vector3{lerp(x->x, y.x), lerp(x->y, y.y), lerp(x->z, y.z)};
  }
  if (auto x = std::get_if<Color>(&a)) {
    const auto& y = std::get<Color>(b);
    auto byte = [&](std::uint8_t p, std::uint8_t q) {
      const double v = std::round(lerp(p, q));
      return static_cast<std::uint8_t>(std::clamp(finite_or_zero(v), 0.0, 255.0));
    };
    return Color{byte(x->a, y.a), byte(x->r, y.r), byte(x->g, y.g), byte(x->b, y.b)};
  }
  if (auto x = std::get_if<Matrix4x4>(&a)) {
    const auto& y = std::get<Matrix4x4>(b);
    Matrix4x4 r;
    for (std::size_t i = 0; i < 16; ++i) r.m[i] = lerp(x->m[i], y.m[i]);
    return r;
  }
  return t < 1 ? a : b;  // booleans switch at the end of the segment
}

struct Play {
  CompositionObject* target = nullptr;
  std::string property;
  std::shared_ptr<CompositionAnimation> animation;
  const KeyFrameAnimation* key_frames = nullptr;
  const ExpressionAnimation* expression_animation = nullptr;
  std::optional<Expression> expression;
  std::vector<std::optional<Expression>> key_frame_expressions;
  bool started = false;
  bool finished = false;
  FrameTime start{0};
  FrameTime paused_elapsed{0};
  std::optional<Value> starting_value;
  std::shared_ptr<AnimationController> controller;
  std::shared_ptr<CompositionScopedBatch> batch;

  [[nodiscard]] FrameTime total() const {
    if (!key_frames) return FrameTime{0};
    return key_frames->delay_time + std::max(key_frames->duration, FrameTime{1});
  }
  [[nodiscard]] FrameTime elapsed(FrameTime now) const {
    if (controller && controller->is_paused()) return paused_elapsed;
    return started ? now - start : FrameTime{0};
  }
};

void AnimationController::pause() {
  if (paused_ || !play_) return;
  play_->paused_elapsed = play_->elapsed(play_->target->compositor().frame_time());
  paused_ = true;
}

void AnimationController::resume() {
  if (!paused_ || !play_) return;
  paused_ = false;
  play_->start = play_->target->compositor().frame_time() - play_->paused_elapsed;
}

double AnimationController::progress() const {
  if (!play_ || !play_->key_frames) return 0;
  const auto* k = play_->key_frames;
  FrameTime e = play_->elapsed(play_->target->compositor().frame_time());
  if (progress_behavior == AnimationControllerProgressBehavior::IncludesDelayTime) {
    return std::clamp(double(e.count()) / double(play_->total().count()), 0.0, 1.0);
  }
  e -= k->delay_time;
  const double d = double(std::max(k->duration, FrameTime{1}).count());
  return std::clamp(double(e.count()) / d, 0.0, 1.0);
}

void AnimationController::set_progress(double p) {
  if (!play_ || !play_->key_frames) return;
  p = std::clamp(finite_or_zero(p), 0.0, 1.0);
  const auto* k = play_->key_frames;
  FrameTime e;
  if (progress_behavior == AnimationControllerProgressBehavior::IncludesDelayTime) {
    e = FrameTime{static_cast<std::int64_t>(p * double(play_->total().count()))};
  } else {
    e = k->delay_time + FrameTime{static_cast<std::int64_t>(p * double(std::max(k->duration, FrameTime{1}).count()))};
  }
  if (paused_) {
    play_->paused_elapsed = e;
  } else {
    play_->start = play_->target->compositor().frame_time() - e;
    play_->started = true;
  }
}

void CompositionScopedBatch::end() { ended_ = true; if (compositor_ && compositor_->open_batch_.get() == this) compositor_->open_batch_.reset(); }

Compositor::Compositor() {
  log = [](std::string_view line) { diagnostic_log::log("platform", line); };
}

Compositor::~Compositor() {
  // Dropping a play may drop the last reference to an object, whose
  // destructor then asks to be forgotten: the plays leave the list first.
  dying_ = true;
  auto plays = std::move(plays_);
  plays_.clear();
  plays.clear();
}

std::shared_ptr<CompositionScopedBatch> Compositor::create_scoped_batch() {
  auto b = std::make_shared<CompositionScopedBatch>();
  b->compositor_ = this;
  batches_.push_back(b);
  open_batch_ = b;
  return b;
}

CompositionEffectFactory Compositor::create_effect_factory(std::shared_ptr<EffectDescription> effect,
                                                           std::vector<std::string> animatable) {
  return CompositionEffectFactory(*this, std::move(effect), std::move(animatable));
}

std::size_t Compositor::active_plays() const {
  return static_cast<std::size_t>(std::count_if(plays_.begin(), plays_.end(), [](const auto& p) { return !p->finished; }));
}

void Compositor::finish_play(Play& p) {
  if (p.finished) return;
  p.finished = true;
  if (p.controller) p.controller->play_ = nullptr;
  if (p.batch) {
    --p.batch->open_plays_;
    p.batch.reset();
  }
}

void Compositor::start(CompositionObject& target, std::string_view property,
                       const std::shared_ptr<CompositionAnimation>& a) {
  stop(target, property);
  if (!a) return;
  auto p = std::make_unique<Play>();
  p->target = &target;
  p->property = std::string(property);
  p->animation = a;
  if (auto* k = dynamic_cast<const KeyFrameAnimation*>(a.get())) {
    p->key_frames = k;
    for (const KeyFrame& f : k->key_frames) {
      if (f.expression.empty()) {
        p->key_frame_expressions.emplace_back();
        continue;
      }
      auto e = Expression::parse(f.expression);
      if (!e) {
        log("animation refused: key frame expression of " + p->property + ": " + e.error().message);
        return;
      }
      p->key_frame_expressions.emplace_back(std::move(*e));
    }
  } else if (auto* x = dynamic_cast<const ExpressionAnimation*>(a.get())) {
    p->expression_animation = x;
    auto e = Expression::parse(x->expression);
    if (!e) {
      log("animation refused: expression of " + p->property + ": " + e.error().message);
      return;
    }
    p->expression = std::move(*e);
  } else {
    return;
  }
  if (!target.property(property)) {
    log("animation refused: no property " + p->property);
    return;
  }
  if (open_batch_) {
    p->batch = open_batch_;
    ++open_batch_->open_plays_;
  }
  plays_.push_back(std::move(p));
}

void Compositor::stop(CompositionObject& target, std::string_view property) {
  for (auto& p : plays_) {
    if (p->finished || p->target != &target || p->property != property) continue;
    if (p->key_frames && p->started && p->key_frames->stop_behavior == AnimationStopBehavior::SetToInitialValue &&
        p->starting_value) {
      target.set_property(property, *p->starting_value);
    }
    finish_play(*p);
  }
}

std::shared_ptr<AnimationController> Compositor::controller(CompositionObject& target, std::string_view property) {
  for (auto& p : plays_) {
    if (p->finished || p->target != &target || p->property != property || !p->key_frames) continue;
    if (!p->controller) {
      p->controller = std::make_shared<AnimationController>();
      p->controller->play_ = p.get();
    }
    return p->controller;
  }
  return nullptr;
}

void Compositor::forget(CompositionObject& target) {
  if (dying_) return;
  for (auto& p : plays_) {
    if (p->target == &target) {
      finish_play(*p);
      p->target = nullptr;
    }
  }
}

namespace {

std::optional<Value> key_frame_value(Play& p, std::size_t i, CompositionObject& target, Compositor& c) {
  const KeyFrame& f = p.key_frames->key_frames[i];
  if (f.value) return f.value;
  const auto& e = p.key_frame_expressions[i];
  if (!e) return std::nullopt;
  ExpressionContext ctx;
  ctx.animation = p.animation.get();
  ctx.target = &target;
  ctx.starting_value = p.starting_value;
  ctx.current_value = target.property(p.property);
  auto v = e->evaluate(ctx);
  if (!v) {
    c.log("key frame expression of " + p.property + " failed: " + v.error().message);
    return std::nullopt;
  }
  return *v;
}

// The value of a key-frame play at progress `t` of one iteration.
std::optional<Value> key_frames_at(Play& p, double t, CompositionObject& target, Compositor& c) {
  const auto& frames = p.key_frames->key_frames;
  if (frames.empty()) return std::nullopt;
  // An implicit frame at 0 holds the starting value.
  std::optional<Value> prev = p.starting_value;
  double prev_at = 0;
  std::size_t i = 0;
  if (frames[0].progress <= 0) {
    prev = key_frame_value(p, 0, target, c);
    i = 1;
  }
  for (; i < frames.size(); ++i) {
    if (t <= frames[i].progress) {
      auto next = key_frame_value(p, i, target, c);
      if (!next || !prev) return next;
      const double span = frames[i].progress - prev_at;
      double local = span > 0 ? (t - prev_at) / span : 1.0;
      if (frames[i].easing) local = frames[i].easing->ease(local);
      return interpolate(*prev, *next, local);
    }
    prev = key_frame_value(p, i, target, c);
    prev_at = frames[i].progress;
  }
  return prev;
}

}  // namespace

void Compositor::compose(FrameTime now) {
  frame_time_ = now;
  ++frames_;
  // Key frames first.
  for (std::size_t n = 0; n < plays_.size(); ++n) {
    Play& p = *plays_[n];
    if (p.finished || !p.target || !p.key_frames) continue;
    if (!p.started) {
      p.started = true;
      p.start = now;
      p.starting_value = p.target->property(p.property);
    }
    const KeyFrameAnimation& k = *p.key_frames;
    const FrameTime e = p.elapsed(now);
    std::optional<Value> v;
    bool done = false;
    if (e < k.delay_time) {
      if (k.delay_behavior == AnimationDelayBehavior::SetInitialValueBeforeDelay) v = key_frames_at(p, 0, *p.target, *this);
    } else {
      const FrameTime local = e - k.delay_time;
      const FrameTime d = std::max(k.duration, FrameTime{1});
      const std::int64_t iteration = local / d;
      double t;
      if (k.iteration_behavior == AnimationIterationBehavior::Count && iteration >= std::max(1, k.iteration_count)) {
        done = true;
        t = 1;
      } else {
        t = double((local % d).count()) / double(d.count());
      }
      v = key_frames_at(p, t, *p.target, *this);
    }
    if (v && !p.target->set_property(p.property, *v)) {
      log("animation stopped: a " + std::string(value_kind_name(*v)) + " does not fit " + p.property);
      done = true;
    }
    if (done) finish_play(p);
  }
  // Trackers move (inertia, the end of custom animations) before the
  // expressions that read them.
  for (std::size_t n = 0; n < trackers_.size(); ++n) trackers_[n]->step(now);
  // Then expressions, in dependency order.
  std::vector<Play*> exprs;
  for (auto& p : plays_) {
    if (!p->finished && p->target && p->expression) exprs.push_back(p.get());
  }
  if (!exprs.empty()) {
    std::vector<std::vector<Play*>> deps(exprs.size());
    for (std::size_t i = 0; i < exprs.size(); ++i) {
      std::set<const CompositionObject*> reads;
      for (const std::string& name : exprs[i]->expression->root_names()) {
        if (auto it = exprs[i]->animation->references.find(name); it != exprs[i]->animation->references.end()) {
          reads.insert(it->second.get());
          reads.insert(&it->second->properties());
        }
      }
      for (Play* q : exprs) {
        if (q != exprs[i] && reads.count(q->target)) deps[i].push_back(q);
      }
    }
    std::vector<int> mark(exprs.size(), 0);  // 0 new, 1 on the stack, 2 done
    std::vector<Play*> order;
    std::vector<Play*> cyclic;
    auto index_of = [&](Play* q) {
      return static_cast<std::size_t>(std::find(exprs.begin(), exprs.end(), q) - exprs.begin());
    };
    std::function<bool(std::size_t)> visit = [&](std::size_t i) -> bool {
      if (mark[i] == 2) return true;
      if (mark[i] == 1) return false;
      mark[i] = 1;
      bool ok = true;
      for (Play* q : deps[i]) {
        if (!visit(index_of(q))) {
          ok = false;
          break;
        }
      }
      mark[i] = 2;
      if (ok) order.push_back(exprs[i]);
      else cyclic.push_back(exprs[i]);
      return ok;
    };
    for (std::size_t i = 0; i < exprs.size(); ++i) visit(i);
    for (Play* p : cyclic) {
      log("expression cycle: the play on " + p->property + " stops");
      finish_play(*p);
    }
    for (Play* p : order) {
      if (p->finished) continue;
      ExpressionContext ctx;
      ctx.animation = p->animation.get();
      ctx.target = p->target;
      ctx.current_value = p->target->property(p->property);
      if (!p->starting_value) p->starting_value = ctx.current_value;
      ctx.starting_value = p->starting_value;
      auto v = p->expression->evaluate(ctx);
      if (!v) {
        log("expression of " + p->property + " stops: " + v.error().message);
        finish_play(*p);
        continue;
      }
      // A scalar expression may feed a component; whole values must fit.
      if (!p->target->set_property(p->property, *v)) {
        log("expression of " + p->property + " stops: a " + std::string(value_kind_name(*v)) + " does not fit");
        finish_play(*p);
      }
    }
  }
  // Finished plays leave the list before they are dropped: dropping one may
  // destroy an object whose destructor walks the list.
  auto live = std::stable_partition(plays_.begin(), plays_.end(), [](const auto& p) { return !p->finished; });
  std::vector<std::unique_ptr<Play>> dead(std::make_move_iterator(live), std::make_move_iterator(plays_.end()));
  plays_.erase(live, plays_.end());
  dead.clear();
  settle_batches();
}

void Compositor::settle_batches() {
  std::vector<std::shared_ptr<CompositionScopedBatch>> done;
  for (const auto& b : batches_) {
    if (b->ended_ && !b->completed_ && b->open_plays_ <= 0) {
      b->completed_ = true;
      done.push_back(b);
    }
  }
  batches_.erase(std::remove_if(batches_.begin(), batches_.end(), [](const auto& b) { return b->completed_; }),
                 batches_.end());
  for (const auto& b : done) {
    if (b->completed) b->completed();
  }
}

}  // namespace tavrin::platform::composition
