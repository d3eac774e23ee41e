#pragma once

// A retained composition tree, one per window, living on the drawing thread.
//
// Objects are made by a `Compositor` and shared by `std::shared_ptr`; the
// compositor must outlive them. Every object carries named properties
// ("Offset", "Opacity", "Color", …) that animations and expressions address
// by name, components included ("Offset.X"). Each composed frame runs, in
// order: key-frame animations at the frame time, then expression animations
// in dependency order (a cycle is a fault: the plays in it stop with a log
// line), then the painter.
//
// Fixed semantics:
// - matrices are row-vector (`A * B` applies A first); a visual maps its
//   own space by -CenterPoint, Scale, rotation, +CenterPoint,
//   TransformMatrix, then Offset;
// - colour key frames interpolate sRGB bytes; paths fill even-odd;
// - a drop shadow's BlurRadius is 3σ; an effect's BlurAmount is σ;
// - a scoped batch completes on the first composed frame at or past the end
//   of all its plays, never on a timer.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/composition/values.h"

using cairo_t = struct _cairo;
using cairo_surface_t = struct _cairo_surface;

namespace tavrin::platform::composition {

class Compositor;
class CompositionAnimation;
class AnimationController;
class CompositionPropertySet;
class InteractionTracker;

// A frame time on the host's clock.
using FrameTime = std::chrono::nanoseconds;

class CompositionObject : public std::enable_shared_from_this<CompositionObject> {
 public:
  explicit CompositionObject(Compositor& compositor);
  virtual ~CompositionObject();
  CompositionObject(const CompositionObject&) = delete;
  CompositionObject& operator=(const CompositionObject&) = delete;

  [[nodiscard]] Compositor& compositor() const { return *compositor_; }

  // A property by name, or by name and component ("Offset.X", "Color.A",
  // "TransformMatrix._41"). Nothing when the object has no such property.
  [[nodiscard]] std::optional<Value> property(std::string_view name) const;
  // Sets a property or one component of it. The kind must match the
  // property's (a double is taken for a component). Answers whether it did.
  bool set_property(std::string_view name, const Value& value);

  // Starts `animation` on the property; a play already on it stops first.
  // The play begins at the next composed frame.
  void start_animation(std::string_view property, const std::shared_ptr<CompositionAnimation>& animation);
  void stop_animation(std::string_view property);
  [[nodiscard]] std::shared_ptr<AnimationController> try_get_animation_controller(std::string_view property);

  // The object's own named property bag ("Properties" in expressions).
  [[nodiscard]] CompositionPropertySet& properties();

  // A free-text comment for logs and tests.
  std::string comment;

 protected:
  void define(std::string name, Value initial);
  template <class T>
  [[nodiscard]] T get(std::string_view name) const {
    for (const auto& [n, v] : props_) {
      if (n == name) {
        if (const T* t = std::get_if<T>(&v)) return *t;
        break;
      }
    }
    return T{};
  }
  // Called after a property changed by name (whole or component).
  virtual void on_changed(std::string_view name) {}

  friend class CompositionPropertySet;
  std::vector<std::pair<std::string, Value>> props_;

 private:
  Compositor* compositor_;
  std::shared_ptr<CompositionPropertySet> bag_;
};

// A bag of named values that animations and expressions read and write.
class CompositionPropertySet final : public CompositionObject {
 public:
  using CompositionObject::CompositionObject;
  void insert_scalar(std::string name, double v) { insert(std::move(name), v); }
  void insert_vector2(std::string name, Vector2 v) { insert(std::move(name), v); }
  void insert_vector3(std::string name, Vector3 v) { insert(std::move(name), v); }
  void insert_color(std::string name, Color v) { insert(std::move(name), v); }
  void insert_boolean(std::string name, bool v) { insert(std::move(name), v); }
  void insert_matrix4x4(std::string name, const Matrix4x4& v) { insert(std::move(name), v); }
  void insert(std::string name, const Value& v);
};

#define TAVRIN_COMPOSITION_PROPERTY(Type, getter, setter, Name)  \
  [[nodiscard]] Type getter() const { return get<Type>(Name); } \
  void setter(const Type& v) { set_property(Name, Value(v)); }

// ---------------------------------------------------------------- geometry

// One figure segment of a path.
struct PathSegment {
  enum class Kind { Move, Line, Cubic, Close } kind = Kind::Move;
  Vector2 p1, p2, p3;  // Move/Line: p1; Cubic: p1, p2 controls and p3 end
  PathSegment() = default;
  PathSegment(Kind k, Vector2 a = {}, Vector2 b = {}, Vector2 c = {}) : kind(k), p1(a), p2(b), p3(c) {}
};

class CompositionGeometry : public CompositionObject {
 public:
  explicit CompositionGeometry(Compositor& c);
  // Appends this geometry's path to `cr` in the shape's own space.
  virtual void append_path(cairo_t* cr) const = 0;
  TAVRIN_COMPOSITION_PROPERTY(double, trim_start, set_trim_start, "TrimStart")
  TAVRIN_COMPOSITION_PROPERTY(double, trim_end, set_trim_end, "TrimEnd")
  TAVRIN_COMPOSITION_PROPERTY(double, trim_offset, set_trim_offset, "TrimOffset")
};

class CompositionRectangleGeometry final : public CompositionGeometry {
 public:
  explicit CompositionRectangleGeometry(Compositor& c);
  void append_path(cairo_t* cr) const override;
  TAVRIN_COMPOSITION_PROPERTY(Vector2, offset, set_offset, "Offset")
  TAVRIN_COMPOSITION_PROPERTY(Vector2, size, set_size, "Size")
};

class CompositionRoundedRectangleGeometry final : public CompositionGeometry {
 public:
  explicit CompositionRoundedRectangleGeometry(Compositor& c);
  void append_path(cairo_t* cr) const override;
  TAVRIN_COMPOSITION_PROPERTY(Vector2, offset, set_offset, "Offset")
  TAVRIN_COMPOSITION_PROPERTY(Vector2, size, set_size, "Size")
  TAVRIN_COMPOSITION_PROPERTY(Vector2, corner_radius, set_corner_radius, "CornerRadius")
};

// An ellipse about Center. Its outline starts at the rightmost point (angle
// 0) and runs clockwise on screen; TrimStart/TrimEnd (fractions of the turn,
// shifted by TrimOffset) keep only the arc between them.
class CompositionEllipseGeometry final : public CompositionGeometry {
 public:
  explicit CompositionEllipseGeometry(Compositor& c);
  void append_path(cairo_t* cr) const override;
  [[nodiscard]] bool trimmed() const;
  TAVRIN_COMPOSITION_PROPERTY(Vector2, center, set_center, "Center")
  TAVRIN_COMPOSITION_PROPERTY(Vector2, radius, set_radius, "Radius")
};

// Figures of lines and cubic Béziers; filled even-odd.
class CompositionPathGeometry final : public CompositionGeometry {
 public:
  explicit CompositionPathGeometry(Compositor& c);
  void append_path(cairo_t* cr) const override;
  std::vector<PathSegment> path;
};

// ------------------------------------------------------------------ brushes

class CompositionBrush : public CompositionObject {
 public:
  using CompositionObject::CompositionObject;
};

class CompositionColorBrush final : public CompositionBrush {
 public:
  explicit CompositionColorBrush(Compositor& c);
  TAVRIN_COMPOSITION_PROPERTY(Color, color, set_color, "Color")
};

struct CompositionColorGradientStop {
  double offset = 0;
  Color color;
};

enum class CompositionMappingMode { Absolute, Relative };

class CompositionLinearGradientBrush final : public CompositionBrush {
 public:
  explicit CompositionLinearGradientBrush(Compositor& c);
  TAVRIN_COMPOSITION_PROPERTY(Vector2, start_point, set_start_point, "StartPoint")
  TAVRIN_COMPOSITION_PROPERTY(Vector2, end_point, set_end_point, "EndPoint")
  CompositionMappingMode mapping_mode = CompositionMappingMode::Relative;
  std::vector<CompositionColorGradientStop> color_stops;
};

// A surface a brush can show: a picture, or a subtree rendered offscreen.
class CompositionSurface : public CompositionObject {
 public:
  using CompositionObject::CompositionObject;
};

// A picture held as a premultiplied ARGB32 Cairo surface in device pixels.
class CompositionDrawingSurface final : public CompositionSurface {
 public:
  CompositionDrawingSurface(Compositor& c, cairo_surface_t* image);  // takes a reference
  ~CompositionDrawingSurface() override;
  [[nodiscard]] cairo_surface_t* image() const { return image_; }
  [[nodiscard]] Vector2 size() const;

 private:
  cairo_surface_t* image_;
};

class Visual;

// The subtree of SourceVisual, from SourceOffset over SourceSize (the
// visual's Size when zero), rendered offscreen at device pixels.
class CompositionVisualSurface final : public CompositionSurface {
 public:
  explicit CompositionVisualSurface(Compositor& c);
  std::shared_ptr<Visual> source_visual;
  TAVRIN_COMPOSITION_PROPERTY(Vector2, source_offset, set_source_offset, "SourceOffset")
  TAVRIN_COMPOSITION_PROPERTY(Vector2, source_size, set_source_size, "SourceSize")
};

enum class CompositionStretch { None, Fill, Uniform, UniformToFill };

class CompositionSurfaceBrush final : public CompositionBrush {
 public:
  explicit CompositionSurfaceBrush(Compositor& c);
  std::shared_ptr<CompositionSurface> surface;
  CompositionStretch stretch = CompositionStretch::Fill;
  TAVRIN_COMPOSITION_PROPERTY(Vector2, offset, set_offset, "Offset")
};

// Source painted through the alpha of Mask.
class CompositionMaskBrush final : public CompositionBrush {
 public:
  using CompositionBrush::CompositionBrush;
  std::shared_ptr<CompositionBrush> source;
  std::shared_ptr<CompositionBrush> mask;
};

// The pixels already painted under the sprite.
class CompositionBackdropBrush final : public CompositionBrush {
 public:
  using CompositionBrush::CompositionBrush;
};

// ------------------------------------------------------------------ effects

enum class EffectBorderMode { Soft, Hard };
// The composite modes the tree uses: source-over and source-out (mode 4,
// the destination-less part of the first source outside the second).
enum class CompositeMode { SourceOver = 0, SourceOut = 4 };

// A value tree naming an effect graph. Sources are either other effects or
// named parameters that an effect brush binds to brushes.
struct EffectDescription {
  enum class Kind { SourceParameter, GaussianBlur, AlphaMask, Composite } kind = Kind::SourceParameter;
  std::string name;
  double blur_amount = 3.0;  // σ in layout units
  EffectBorderMode border_mode = EffectBorderMode::Soft;
  CompositeMode mode = CompositeMode::SourceOver;
  std::vector<std::shared_ptr<EffectDescription>> sources;

  [[nodiscard]] static std::shared_ptr<EffectDescription> parameter(std::string name);
  [[nodiscard]] static std::shared_ptr<EffectDescription> gaussian_blur(std::string name, double sigma,
                                                                        EffectBorderMode border,
                                                                        std::shared_ptr<EffectDescription> source);
  [[nodiscard]] static std::shared_ptr<EffectDescription> alpha_mask(std::string name,
                                                                     std::shared_ptr<EffectDescription> source,
                                                                     std::shared_ptr<EffectDescription> mask);
  [[nodiscard]] static std::shared_ptr<EffectDescription> composite(std::string name, CompositeMode mode,
                                                                    std::vector<std::shared_ptr<EffectDescription>> sources);
};

// An effect graph bound to brushes. Animatable effect properties are named
// "<effect name>.<property>" ("Blur.BlurAmount").
class CompositionEffectBrush final : public CompositionBrush {
 public:
  CompositionEffectBrush(Compositor& c, std::shared_ptr<EffectDescription> effect,
                         const std::vector<std::string>& animatable);
  void set_source_parameter(const std::string& name, std::shared_ptr<CompositionBrush> brush);
  [[nodiscard]] std::shared_ptr<CompositionBrush> source_parameter(const std::string& name) const;
  [[nodiscard]] const EffectDescription& effect() const { return *effect_; }
  // The blur amount of the named blur effect, animated when animatable.
  [[nodiscard]] double blur_amount(const EffectDescription& blur) const;

 private:
  std::shared_ptr<EffectDescription> effect_;
  std::map<std::string, std::shared_ptr<CompositionBrush>> sources_;
};

class CompositionEffectFactory {
 public:
  CompositionEffectFactory(Compositor& c, std::shared_ptr<EffectDescription> effect,
                           std::vector<std::string> animatable);
  [[nodiscard]] std::shared_ptr<CompositionEffectBrush> create_brush() const;

 private:
  Compositor* compositor_;
  std::shared_ptr<EffectDescription> effect_;
  std::vector<std::string> animatable_;
};

// A sprite's shadow: the mask's alpha (the sprite's rectangle when none),
// blurred with σ = BlurRadius / 3, painted in Color × Opacity at Offset.
class DropShadow final : public CompositionObject {
 public:
  explicit DropShadow(Compositor& c);
  std::shared_ptr<CompositionBrush> mask;
  TAVRIN_COMPOSITION_PROPERTY(Color, color, set_color, "Color")
  TAVRIN_COMPOSITION_PROPERTY(double, opacity, set_opacity, "Opacity")
  TAVRIN_COMPOSITION_PROPERTY(double, blur_radius, set_blur_radius, "BlurRadius")
  TAVRIN_COMPOSITION_PROPERTY(Vector3, offset, set_offset, "Offset")

  // The painter keeps the blurred mask of the last cast and paints it again
  // while the cast is the same: the same size, σ and device scale, and a
  // mask whose pixels are the same.
  struct CachedCast {
    double width = 0, height = 0, sigma = 0, scale = 0;
    std::uint64_t mask_hash = 0;
    std::shared_ptr<cairo_surface_t> blurred;
  };
  mutable CachedCast cached_cast;
  // How many casts were blurred rather than taken from the cache.
  mutable std::uint64_t casts_blurred = 0;
};

// -------------------------------------------------------------------- clips

class CompositionClip : public CompositionObject {
 public:
  using CompositionObject::CompositionObject;
  // Appends the clip's path in the visual's own space of size `size`.
  virtual void append_path(cairo_t* cr, Vector2 size) const = 0;
};

class InsetClip final : public CompositionClip {
 public:
  explicit InsetClip(Compositor& c);
  void append_path(cairo_t* cr, Vector2 size) const override;
  TAVRIN_COMPOSITION_PROPERTY(double, left_inset, set_left_inset, "LeftInset")
  TAVRIN_COMPOSITION_PROPERTY(double, top_inset, set_top_inset, "TopInset")
  TAVRIN_COMPOSITION_PROPERTY(double, right_inset, set_right_inset, "RightInset")
  TAVRIN_COMPOSITION_PROPERTY(double, bottom_inset, set_bottom_inset, "BottomInset")
};

// A geometry as a clip, under its own transform (Offset, CenterPoint,
// Scale, RotationAngleInDegrees, TransformMatrix). No geometry clips to
// nothing.
class CompositionGeometricClip final : public CompositionClip {
 public:
  explicit CompositionGeometricClip(Compositor& c);
  void append_path(cairo_t* cr, Vector2 size) const override;
  std::shared_ptr<CompositionGeometry> geometry;
  TAVRIN_COMPOSITION_PROPERTY(Vector2, offset, set_offset, "Offset")
  TAVRIN_COMPOSITION_PROPERTY(Vector2, center_point, set_center_point, "CenterPoint")
  TAVRIN_COMPOSITION_PROPERTY(Vector2, scale, set_scale, "Scale")
  TAVRIN_COMPOSITION_PROPERTY(double, rotation_angle_in_degrees, set_rotation_angle_in_degrees,
                              "RotationAngleInDegrees")
  TAVRIN_COMPOSITION_PROPERTY(Matrix4x4, transform_matrix, set_transform_matrix, "TransformMatrix")
  [[nodiscard]] Matrix4x4 transform() const;
};

// ------------------------------------------------------------------- shapes

enum class CompositionStrokeLineJoin { Miter, Bevel, Round, MiterOrBevel };

class CompositionShape : public CompositionObject {
 public:
  explicit CompositionShape(Compositor& c);
  TAVRIN_COMPOSITION_PROPERTY(Vector2, offset, set_offset, "Offset")
  TAVRIN_COMPOSITION_PROPERTY(Vector2, center_point, set_center_point, "CenterPoint")
  TAVRIN_COMPOSITION_PROPERTY(Vector2, scale, set_scale, "Scale")
  TAVRIN_COMPOSITION_PROPERTY(double, rotation_angle_in_degrees, set_rotation_angle_in_degrees,
                              "RotationAngleInDegrees")
  TAVRIN_COMPOSITION_PROPERTY(Matrix4x4, transform_matrix, set_transform_matrix, "TransformMatrix")
  [[nodiscard]] Matrix4x4 transform() const;
};

class CompositionSpriteShape final : public CompositionShape {
 public:
  explicit CompositionSpriteShape(Compositor& c);
  std::shared_ptr<CompositionGeometry> geometry;
  std::shared_ptr<CompositionBrush> fill_brush;
  std::shared_ptr<CompositionBrush> stroke_brush;
  CompositionStrokeLineJoin stroke_line_join = CompositionStrokeLineJoin::Miter;
  TAVRIN_COMPOSITION_PROPERTY(double, stroke_thickness, set_stroke_thickness, "StrokeThickness")
  TAVRIN_COMPOSITION_PROPERTY(double, stroke_miter_limit, set_stroke_miter_limit, "StrokeMiterLimit")
};

class CompositionContainerShape final : public CompositionShape {
 public:
  using CompositionShape::CompositionShape;
  std::vector<std::shared_ptr<CompositionShape>> shapes;
};

// ------------------------------------------------------------------ visuals

class ContainerVisual;

class Visual : public CompositionObject {
 public:
  explicit Visual(Compositor& c);
  ~Visual() override;
  TAVRIN_COMPOSITION_PROPERTY(Vector3, offset, set_offset, "Offset")
  TAVRIN_COMPOSITION_PROPERTY(Vector2, size, set_size, "Size")
  TAVRIN_COMPOSITION_PROPERTY(double, opacity, set_opacity, "Opacity")
  TAVRIN_COMPOSITION_PROPERTY(bool, is_visible, set_is_visible, "IsVisible")
  TAVRIN_COMPOSITION_PROPERTY(Vector3, scale, set_scale, "Scale")
  TAVRIN_COMPOSITION_PROPERTY(Vector3, center_point, set_center_point, "CenterPoint")
  TAVRIN_COMPOSITION_PROPERTY(double, rotation_angle_in_degrees, set_rotation_angle_in_degrees,
                              "RotationAngleInDegrees")
  TAVRIN_COMPOSITION_PROPERTY(Matrix4x4, transform_matrix, set_transform_matrix, "TransformMatrix")
  bool is_hit_test_visible = true;
  std::shared_ptr<CompositionClip> clip;

  // The map from this visual's space into its parent's.
  [[nodiscard]] Matrix4x4 transform() const;
  [[nodiscard]] ContainerVisual* parent() const { return parent_; }

  // Content drawn in the visual's own space before its children; elements
  // draw their backgrounds, borders, pictures and text through it.
  std::function<void(cairo_t*, Vector2 size)> content;
  // Set by layout for a collapsed element: nothing of the subtree is drawn.
  bool layout_collapsed = false;

 private:
  friend class VisualCollection;
  friend class ContainerVisual;
  ContainerVisual* parent_ = nullptr;
};

class VisualCollection {
 public:
  explicit VisualCollection(ContainerVisual& owner) : owner_(owner) {}
  void insert_at_top(const std::shared_ptr<Visual>& v);
  void insert_at_bottom(const std::shared_ptr<Visual>& v);
  void insert_above(const std::shared_ptr<Visual>& v, const Visual& sibling);
  void insert_below(const std::shared_ptr<Visual>& v, const Visual& sibling);
  void remove(const Visual& v);
  void remove_all();
  [[nodiscard]] std::size_t count() const { return items_.size(); }
  [[nodiscard]] const std::vector<std::shared_ptr<Visual>>& items() const { return items_; }

 private:
  void adopt(const std::shared_ptr<Visual>& v);
  ContainerVisual& owner_;
  std::vector<std::shared_ptr<Visual>> items_;  // bottom first
};

class ContainerVisual : public Visual {
 public:
  explicit ContainerVisual(Compositor& c) : Visual(c), children_(*this) {}
  ~ContainerVisual() override;
  [[nodiscard]] VisualCollection& children() { return children_; }
  [[nodiscard]] const VisualCollection& children() const { return children_; }

 private:
  VisualCollection children_;
};

class SpriteVisual final : public ContainerVisual {
 public:
  using ContainerVisual::ContainerVisual;
  std::shared_ptr<CompositionBrush> brush;
  std::shared_ptr<DropShadow> shadow;
};

class ShapeVisual final : public ContainerVisual {
 public:
  using ContainerVisual::ContainerVisual;
  std::vector<std::shared_ptr<CompositionShape>> shapes;
};

// --------------------------------------------------------------- animations

class CompositionEasingFunction {
 public:
  virtual ~CompositionEasingFunction() = default;
  [[nodiscard]] virtual double ease(double t) const = 0;
};

class LinearEasingFunction final : public CompositionEasingFunction {
 public:
  [[nodiscard]] double ease(double t) const override { return t; }
};

// The CSS-style cubic Bézier through (0,0), c1, c2, (1,1).
class CubicBezierEasingFunction final : public CompositionEasingFunction {
 public:
  CubicBezierEasingFunction(Vector2 c1, Vector2 c2) : c1_(c1), c2_(c2) {}
  [[nodiscard]] double ease(double t) const override;

 private:
  Vector2 c1_, c2_;
};

enum class AnimationKind { Scalar, Vector2, Vector3, Color, Boolean };
enum class AnimationDelayBehavior { SetInitialValueAfterDelay, SetInitialValueBeforeDelay };
enum class AnimationIterationBehavior { Count, Forever };
enum class AnimationStopBehavior { LeaveCurrentValue, SetToInitialValue, SetToFinalValue };

class CompositionAnimation {
 public:
  virtual ~CompositionAnimation() = default;
  void set_reference_parameter(const std::string& name, std::shared_ptr<CompositionObject> object) {
    references[name] = std::move(object);
  }
  void set_scalar_parameter(const std::string& name, double v) { values[name] = v; }
  void set_vector2_parameter(const std::string& name, Vector2 v) { values[name] = v; }
  void set_vector3_parameter(const std::string& name, Vector3 v) { values[name] = v; }
  void set_matrix4x4_parameter(const std::string& name, const Matrix4x4& v) { values[name] = v; }
  void set_boolean_parameter(const std::string& name, bool v) { values[name] = v; }

  std::map<std::string, std::shared_ptr<CompositionObject>> references;
  std::map<std::string, Value> values;
  std::string target;  // the property a group or a batch names
};

struct KeyFrame {
  double progress = 0;
  std::optional<Value> value;      // a fixed value, or
  std::string expression;          // an expression ("this.StartingValue + 10")
  std::shared_ptr<CompositionEasingFunction> easing;  // eases the segment ending here
};

class KeyFrameAnimation final : public CompositionAnimation {
 public:
  explicit KeyFrameAnimation(AnimationKind kind) : kind(kind) {}
  void insert_key_frame(double progress, const Value& v, std::shared_ptr<CompositionEasingFunction> easing = {});
  void insert_expression_key_frame(double progress, std::string expression,
                                   std::shared_ptr<CompositionEasingFunction> easing = {});

  AnimationKind kind;
  std::vector<KeyFrame> key_frames;  // kept sorted by progress
  std::chrono::nanoseconds duration = std::chrono::milliseconds(300);
  std::chrono::nanoseconds delay_time{0};
  AnimationDelayBehavior delay_behavior = AnimationDelayBehavior::SetInitialValueAfterDelay;
  AnimationIterationBehavior iteration_behavior = AnimationIterationBehavior::Count;
  int iteration_count = 1;
  AnimationStopBehavior stop_behavior = AnimationStopBehavior::SetToFinalValue;
};

// A value computed every frame from an expression over references.
class ExpressionAnimation final : public CompositionAnimation {
 public:
  explicit ExpressionAnimation(std::string expression) : expression(std::move(expression)) {}
  std::string expression;
};

enum class AnimationControllerProgressBehavior { Default, IncludesDelayTime };

// Drives one play: pause, resume, and read or set its progress (0..1 of one
// iteration, including the delay under IncludesDelayTime).
class AnimationController {
 public:
  void pause();
  void resume();
  [[nodiscard]] double progress() const;
  void set_progress(double p);
  [[nodiscard]] bool is_paused() const { return paused_; }
  AnimationControllerProgressBehavior progress_behavior = AnimationControllerProgressBehavior::Default;

 private:
  friend class Compositor;
  struct Play* play_ = nullptr;
  bool paused_ = false;
};

class CompositionScopedBatch {
 public:
  // Ends the scope: later plays no longer join. Completion comes on the
  // first composed frame at or past the end of every play that joined.
  void end();
  [[nodiscard]] bool is_ended() const { return ended_; }
  [[nodiscard]] bool is_completed() const { return completed_; }
  std::function<void()> completed;

 private:
  friend class Compositor;
  Compositor* compositor_ = nullptr;
  bool ended_ = false;
  bool completed_ = false;
  int open_plays_ = 0;
};

// A compositor: object factory, animation engine and frame clock of one
// tree. Not thread-safe: the drawing thread owns it.
class Compositor {
 public:
  Compositor();
  ~Compositor();
  Compositor(const Compositor&) = delete;
  Compositor& operator=(const Compositor&) = delete;

  template <class T, class... A>
  [[nodiscard]] std::shared_ptr<T> create(A&&... args) {
    return std::make_shared<T>(*this, std::forward<A>(args)...);
  }
  [[nodiscard]] std::shared_ptr<CompositionScopedBatch> create_scoped_batch();
  [[nodiscard]] CompositionEffectFactory create_effect_factory(std::shared_ptr<EffectDescription> effect,
                                                               std::vector<std::string> animatable = {});

  // Runs one composed frame's animation work at `now`: key frames, then
  // expressions in dependency order, then batch completions.
  void compose(FrameTime now);
  [[nodiscard]] FrameTime frame_time() const { return frame_time_; }
  [[nodiscard]] std::uint64_t frames_composed() const { return frames_; }
  [[nodiscard]] std::size_t active_plays() const;

  // Where faults and notes go (one line each). Defaults to the diagnostic log.
  std::function<void(std::string_view)> log;

  // Engine entry points for objects.
  void start(CompositionObject& target, std::string_view property, const std::shared_ptr<CompositionAnimation>& a);
  void stop(CompositionObject& target, std::string_view property);
  [[nodiscard]] std::shared_ptr<AnimationController> controller(CompositionObject& target, std::string_view property);
  void forget(CompositionObject& target);

 private:
  friend class CompositionScopedBatch;
  friend class InteractionTracker;
  void finish_play(Play& p);
  std::vector<InteractionTracker*> trackers_;
  InteractionTracker* scrolled_tracker_ = nullptr;  // the one taking the current scroll
  void settle_batches();
  std::vector<std::unique_ptr<Play>> plays_;
  std::vector<std::shared_ptr<CompositionScopedBatch>> batches_;
  std::shared_ptr<CompositionScopedBatch> open_batch_;
  FrameTime frame_time_{0};
  std::uint64_t frames_ = 0;
  bool dying_ = false;
};

// Interpolation of animation values: doubles and vectors linearly, colours
// per sRGB byte, booleans switch at the end of the segment.
[[nodiscard]] Value interpolate(const Value& a, const Value& b, double t);

}  // namespace tavrin::platform::composition
