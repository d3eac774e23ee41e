// The composition tree's fixed semantics: row-vector transforms, the
// animation engine (key frames, easing, delays, repeats, controllers,
// scoped batches that complete on composed frames), the expression subset
// with dependency order and cycles, and the blur against ImageMagick.

#include "platform/composition/composition.h"

#include <cairo.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/runtime/clock.h"
#include "platform/composition/expression.h"
#include "platform/composition/interaction_tracker.h"
#include "platform/composition/painter.h"

namespace tavrin::platform::composition {
namespace {

using namespace std::chrono_literals;

struct Engine {
  std::shared_ptr<runtime::ManualClock> clock = runtime::ManualClock::create();
  Compositor compositor;
  std::vector<std::string> lines;
  Engine() {
    compositor.log = [this](std::string_view l) { lines.emplace_back(l); };
  }
  void frame(std::chrono::nanoseconds step = 0ns) {
    clock->advance(step);
    compositor.compose(FrameTime(clock->now().time_since_epoch()));
  }
};

double scalar(const CompositionObject& o, const char* name) { return std::get<double>(*o.property(name)); }

TEST(Composition, VisualTransform_IsRowVector_CentreScaleRotationMatrixOffset) {
  Compositor c;
  auto v = c.create<SpriteVisual>();
  v->set_offset({100, 50, 0});
  v->set_transform_matrix(Matrix4x4::translation(10, 0) * Matrix4x4::scale(2, 1));
  // (0,0) → translate (10,0) → scale (20,0) → offset (120,50).
  const Vector2 p = v->transform().apply({0, 0});
  EXPECT_DOUBLE_EQ(p.x, 120);
  EXPECT_DOUBLE_EQ(p.y, 50);
  // Rotation about the centre point, clockwise on screen.
  auto r = c.create<SpriteVisual>();
  r->set_center_point({10, 10, 0});
  r->set_rotation_angle_in_degrees(90);
  const Vector2 q = r->transform().apply({20, 10});
  EXPECT_NEAR(q.x, 10, 1e-9);
  EXPECT_NEAR(q.y, 20, 1e-9);
  // Scale applies before the rotation, both about the centre.
  r->set_scale({2, 1, 1});
  const Vector2 s = r->transform().apply({20, 10});
  EXPECT_NEAR(s.x, 10, 1e-9);
  EXPECT_NEAR(s.y, 30, 1e-9);
}

TEST(Composition, Properties_ByNameAndComponent_RefuseWrongKinds) {
  Compositor c;
  auto v = c.create<SpriteVisual>();
  EXPECT_TRUE(v->set_property("Offset.X", 7.0));
  EXPECT_EQ(v->offset(), (Vector3{7, 0, 0}));
  EXPECT_EQ(std::get<double>(*v->property("Offset.X")), 7);
  EXPECT_FALSE(v->set_property("Offset", 1.0));         // a scalar is not a Vector3
  EXPECT_FALSE(v->set_property("Offset.W", 1.0));       // no such component
  EXPECT_FALSE(v->set_property("Nothing", 1.0));
  EXPECT_FALSE(v->property("Nothing").has_value());
  EXPECT_TRUE(v->set_property("TransformMatrix._41", 3.0));
  EXPECT_EQ(v->transform_matrix().at(3, 0), 3);
  auto& bag = v->properties();
  bag.insert_scalar("Progress", 0.25);
  EXPECT_EQ(scalar(bag, "Progress"), 0.25);
}

TEST(Animation, ScalarKeyFrames_Linear_Delay_Forever_AndColourBytes) {
  Engine e;
  auto v = e.compositor.create<SpriteVisual>();
  auto a = std::make_shared<KeyFrameAnimation>(AnimationKind::Scalar);
  a->insert_key_frame(0, 0.0);
  a->insert_key_frame(1, 100.0);
  a->duration = 100ms;
  a->delay_time = 50ms;
  a->delay_behavior = AnimationDelayBehavior::SetInitialValueBeforeDelay;
  v->set_rotation_angle_in_degrees(-1);
  v->start_animation("RotationAngleInDegrees", a);
  e.frame();  // the play starts on this frame; inside the delay the first value shows
  EXPECT_EQ(v->rotation_angle_in_degrees(), 0);
  e.frame(75ms);
  EXPECT_DOUBLE_EQ(v->rotation_angle_in_degrees(), 25);
  e.frame(100ms);
  EXPECT_DOUBLE_EQ(v->rotation_angle_in_degrees(), 100);
  EXPECT_EQ(e.compositor.active_plays(), 0u);

  // Forever wraps the progress.
  auto loop = std::make_shared<KeyFrameAnimation>(AnimationKind::Scalar);
  loop->insert_key_frame(0, 0.0);
  loop->insert_key_frame(1, 10.0);
  loop->duration = 100ms;
  loop->iteration_behavior = AnimationIterationBehavior::Forever;
  v->start_animation("Opacity", loop);
  e.frame();
  e.frame(1030ms);
  EXPECT_NEAR(v->opacity(), 3.0, 1e-9);
  EXPECT_EQ(e.compositor.active_plays(), 1u);

  // Colours interpolate the sRGB bytes, rounded.
  auto brush = e.compositor.create<CompositionColorBrush>();
  brush->set_color({255, 0, 0, 0});
  auto tint = std::make_shared<KeyFrameAnimation>(AnimationKind::Color);
  tint->insert_key_frame(1, Color{255, 255, 100, 1});
  tint->duration = 100ms;
  brush->start_animation("Color", tint);
  e.frame();
  e.frame(50ms);
  EXPECT_EQ(brush->color(), (Color{255, 128, 50, 1}));
}

TEST(Animation, Easing_CubicBezierCurvesOfTheTree) {
  struct Case {
    Vector2 c1, c2;
    double t, want;
  } cases[] = {
      {{0.61, 1}, {0.88, 1}, 0.5, 0.6996},
      {{0, 0}, {0, 1}, 0.5, 0.8899},
      {{0.1, 0.9}, {0.2, 1}, 0.25, 0.8495},
      {{0.25, 0.1}, {0.25, 1}, 0.0, 0.0},
      {{0.25, 0.1}, {0.25, 1}, 1.0, 1.0},
  };
  for (const Case& c : cases) {
    CubicBezierEasingFunction f(c.c1, c.c2);
    EXPECT_NEAR(f.ease(c.t), c.want, 5e-4) << c.c1.x << "," << c.c1.y << " " << c.c2.x << "," << c.c2.y << " at " << c.t;
  }
}

TEST(Animation, BooleanAndVector_AndExpressionKeyFrameFromStartingValue) {
  Engine e;
  auto v = e.compositor.create<SpriteVisual>();
  auto blink = std::make_shared<KeyFrameAnimation>(AnimationKind::Boolean);
  blink->insert_key_frame(0.5, false);
  blink->duration = 100ms;
  v->start_animation("IsVisible", blink);
  e.frame();
  e.frame(40ms);
  EXPECT_TRUE(v->is_visible());
  e.frame(20ms);
  EXPECT_FALSE(v->is_visible());

  v->set_offset({10, 20, 0});
  auto slide = std::make_shared<KeyFrameAnimation>(AnimationKind::Vector3);
  slide->insert_expression_key_frame(1, "this.StartingValue + Vector3(100, 0, 0)");
  slide->duration = 100ms;
  v->start_animation("Offset", slide);
  e.frame();
  e.frame(50ms);
  EXPECT_EQ(v->offset(), (Vector3{60, 20, 0}));
  e.frame(50ms);
  EXPECT_EQ(v->offset(), (Vector3{110, 20, 0}));
}

TEST(Animation, Controller_PausesResumesAndSetsProgress) {
  Engine e;
  auto v = e.compositor.create<SpriteVisual>();
  auto a = std::make_shared<KeyFrameAnimation>(AnimationKind::Scalar);
  a->insert_key_frame(0, 0.0);
  a->insert_key_frame(1, 1.0);
  a->duration = 1000ms;
  v->start_animation("Opacity", a);
  auto c = v->try_get_animation_controller("Opacity");
  ASSERT_TRUE(c);
  e.frame();
  e.frame(200ms);
  c->pause();
  e.frame(500ms);
  EXPECT_NEAR(v->opacity(), 0.2, 1e-9);
  EXPECT_NEAR(c->progress(), 0.2, 1e-9);
  c->set_progress(0.5);
  e.frame(100ms);
  EXPECT_NEAR(v->opacity(), 0.5, 1e-9);
  c->resume();
  e.frame(100ms);
  EXPECT_NEAR(v->opacity(), 0.6, 1e-9);
  EXPECT_FALSE(v->try_get_animation_controller("Offset"));
}

TEST(Animation, ScopedBatch_CompletesOnTheFirstComposedFrameAtOrPastTheEnd) {
  Engine e;
  auto v = e.compositor.create<SpriteVisual>();
  int completed = 0;
  auto batch = e.compositor.create_scoped_batch();
  batch->completed = [&] { ++completed; };
  auto a = std::make_shared<KeyFrameAnimation>(AnimationKind::Scalar);
  a->insert_key_frame(1, 0.0);
  a->duration = 1ms;
  v->start_animation("Opacity", a);
  batch->end();
  // Time alone completes nothing; frames do.
  e.clock->advance(1s);
  EXPECT_EQ(completed, 0);
  e.frame();  // the play starts here
  EXPECT_EQ(completed, 0);
  e.frame(16ms);  // the first frame past its end
  EXPECT_EQ(completed, 1);
  e.frame(16ms);
  EXPECT_EQ(completed, 1);

  // An empty batch completes on the next frame; a stopped play counts as done.
  int empty = 0;
  auto none = e.compositor.create_scoped_batch();
  none->completed = [&] { ++empty; };
  none->end();
  auto held = e.compositor.create_scoped_batch();
  int stopped = 0;
  held->completed = [&] { ++stopped; };
  auto forever = std::make_shared<KeyFrameAnimation>(AnimationKind::Scalar);
  forever->insert_key_frame(1, 1.0);
  forever->iteration_behavior = AnimationIterationBehavior::Forever;
  v->start_animation("RotationAngleInDegrees", forever);
  held->end();
  e.frame(16ms);
  EXPECT_EQ(empty, 1);
  EXPECT_EQ(stopped, 0);
  v->stop_animation("RotationAngleInDegrees");
  EXPECT_EQ(stopped, 0);
  e.frame(16ms);
  EXPECT_EQ(stopped, 1);
}

TEST(Expression, TableOfTheSubset) {
  Compositor c;
  auto v = c.create<SpriteVisual>();
  v->set_offset({3, 4, 5});
  v->set_transform_matrix(Matrix4x4::translation(7, 8));
  v->properties().insert_scalar("Progress", 0.5);
  auto a = std::make_shared<ExpressionAnimation>("0");
  a->set_reference_parameter("h0", v);
  a->set_scalar_parameter("k", 2);
  a->set_vector2_parameter("p", {1, -1});
  struct Case {
    const char* text;
    Value want;
  } cases[] = {
      {"1 + 2 * 3", 7.0},
      {"(1 + 2) * 3 / 2", 4.5},
      {"-k + 1", -1.0},
      {"h0.Offset.X + h0.Offset.Y", 7.0},
      {"h0.Offset.XY", Vector2{3, 4}},
      {"h0.Properties.Progress * 10", 5.0},
      {"h0.TransformMatrix._41", 7.0},
      {"h0.TransformMatrix.M42", 8.0},
      {"k >= 2 ? 10 : 20", 10.0},
      {"k < 2 ? 10 : 20", 20.0},
      {"Clamp(5, 0, 1)", 1.0},
      {"Clamp(Vector2(-1, 5), Vector2(0, 0), Vector2(2, 2))", Vector2{0, 2}},
      {"Max(1, 4) + Min(1, 4)", 5.0},
      {"Sqrt(Square(3))", 3.0},
      {"Floor(2.7) + Sin(0) + Cos(0)", 3.0},
      {"p * 2", Vector2{2, -2}},
      {"Vector3(1, 2, 3) + h0.Offset", Vector3{4, 6, 8}},
      {"Matrix4x4.CreateTranslation(Vector3(1, 2, 0))", Matrix4x4::translation(1, 2)},
      {"Matrix4x4.CreateFromTranslation(Vector3(-h0.TransformMatrix._41, 0, 0)) * h0.TransformMatrix",
       Matrix4x4::translation(0, 8)},
      {"Matrix4x4.CreateScale(Vector3(2, 3, 1))", Matrix4x4::scale(2, 3, 1)},
      {"this.StartingValue + 1", 11.0},
      {"this.Target.Offset.Z", 5.0},
  };
  ExpressionContext ctx;
  ctx.animation = a.get();
  ctx.target = v.get();
  ctx.starting_value = Value(10.0);
  for (const Case& k : cases) {
    auto e = Expression::parse(k.text);
    ASSERT_TRUE(e) << k.text << ": " << e.error().message;
    auto got = e->evaluate(ctx);
    ASSERT_TRUE(got) << k.text << ": " << got.error().message;
    EXPECT_EQ(*got, k.want) << k.text;
  }
  const auto axis = Expression::parse("Matrix4x4.CreateFromAxisAngle(Vector3(0, 0, 1), 1.5707963267948966)");
  ASSERT_TRUE(axis);
  const auto m = std::get<Matrix4x4>(*axis->evaluate(ctx));
  EXPECT_NEAR(m.apply({1, 0}).y, 1, 1e-12);

  struct Bad {
    const char* text;
    const char* code;
  } bad[] = {
      {"1 +", "expression_syntax"},     {"(1", "expression_syntax"},  {"1 ? 2", "expression_syntax"},
      {"$", "expression_syntax"},       {"nobody.X", "expression_reference"},
      {"h0.Nothing", "expression_reference"}, {"Frob(1)", "expression_reference"},
      {"h0.Offset + 1 * Vector2(1, 1)", "expression_type"}, {"Vector2(1)", "expression_type"},
      {"this.FinalValue", "expression_reference"},
  };
  for (const Bad& b : bad) {
    auto e = Expression::parse(b.text);
    if (!e) {
      EXPECT_EQ(e.error().code, b.code) << b.text;
      continue;
    }
    auto got = e->evaluate(ctx);
    ASSERT_FALSE(got) << b.text;
    EXPECT_EQ(got.error().code, b.code) << b.text;
  }
  // Deep nesting is refused, not recursed without bound.
  EXPECT_FALSE(Expression::parse(std::string(2000, '(') + "1" + std::string(2000, ')')));
}

TEST(Expression, Animations_RunInDependencyOrder_AndACycleStopsWithALogLine) {
  Engine e;
  auto a = e.compositor.create<SpriteVisual>();
  auto b = e.compositor.create<SpriteVisual>();
  auto c = e.compositor.create<SpriteVisual>();
  auto props = e.compositor.create<CompositionPropertySet>();
  props->insert_scalar("X", 5);
  // c follows b, which follows the property set; c is started first.
  auto cx = std::make_shared<ExpressionAnimation>("b.Offset.X * 2");
  cx->set_reference_parameter("b", b);
  c->start_animation("Offset.X", cx);
  auto bx = std::make_shared<ExpressionAnimation>("props.X + 1");
  bx->set_reference_parameter("props", props);
  b->start_animation("Offset.X", bx);
  e.frame();
  EXPECT_EQ(b->offset().x, 6);
  EXPECT_EQ(c->offset().x, 12);  // in the same frame, not one behind
  props->insert_scalar("X", 10);
  e.frame(16ms);
  EXPECT_EQ(c->offset().x, 22);

  auto ay = std::make_shared<ExpressionAnimation>("c.Offset.Y + 1");
  ay->set_reference_parameter("c", c);
  a->start_animation("Offset.Y", ay);
  auto cy = std::make_shared<ExpressionAnimation>("a.Offset.Y + 1");
  cy->set_reference_parameter("a", a);
  c->start_animation("Offset.Y", cy);
  e.frame(16ms);
  ASSERT_FALSE(e.lines.empty());
  EXPECT_NE(e.lines[0].find("expression cycle"), std::string::npos);
  // Both plays of the cycle stop; the two on Offset.X go on.
  EXPECT_EQ(e.compositor.active_plays(), 2u);
  EXPECT_EQ(c->offset().x, 22);
}

TEST(InteractionTracker, ScrollInertiaSnapsToTheModifiedRest_AndGoesIdle) {
  Engine e;
  auto t = e.compositor.create<InteractionTracker>();
  t->set_max_position({0, 1000, 0});
  std::vector<std::string> states;
  Vector3 natural{}, modified{};
  t->owner.interacting_state_entered = [&](std::int32_t) { states.push_back("interacting"); };
  t->owner.inertia_state_entered = [&](std::int32_t, Vector3 n, Vector3 m) {
    states.push_back("inertia");
    natural = n;
    modified = m;
  };
  t->owner.idle_state_entered = [&](std::int32_t) { states.push_back("idle"); };
  t->position_inertia_modifiers.push_back(
      {"this.Target.NaturalRestingPosition.Y >= 0",
       "Vector3(0, Floor(this.Target.NaturalRestingPosition.Y / 100 + 0.5) * 100, 0)", {}});
  // A visual following the tracker through an expression.
  auto v = e.compositor.create<SpriteVisual>();
  auto follow = std::make_shared<ExpressionAnimation>("-tracker.Position.Y");
  follow->set_reference_parameter("tracker", t);
  v->start_animation("Offset.Y", follow);
  e.frame();
  for (int i = 0; i < 5; ++i) {
    e.frame(16ms);
    t->scroll({0, 10, 0});
  }
  EXPECT_EQ(t->state(), InteractionTrackerState::Interacting);
  EXPECT_EQ(t->position().y, 50);
  t->scroll_stop();
  ASSERT_EQ(states.size(), 2u);
  EXPECT_GT(natural.y, 50);
  EXPECT_EQ(std::fmod(modified.y, 100), 0);
  for (int i = 0; i < 400 && t->state() != InteractionTrackerState::Idle; ++i) e.frame(16ms);
  EXPECT_EQ(t->state(), InteractionTrackerState::Idle);
  EXPECT_EQ(t->position().y, modified.y);
  e.frame(16ms);
  EXPECT_EQ(v->offset().y, -modified.y);
  EXPECT_EQ(states.back(), "idle");
  // Updates clamp; a custom animation runs to its end in the same engine.
  t->try_update_position({0, 5000, 0});
  EXPECT_EQ(t->position().y, 1000);
  auto a = std::make_shared<KeyFrameAnimation>(AnimationKind::Vector3);
  a->insert_key_frame(1, Vector3{0, 200, 0});
  a->duration = 100ms;
  t->try_update_position_with_animation(a);
  EXPECT_EQ(t->state(), InteractionTrackerState::CustomAnimation);
  e.frame();
  e.frame(120ms);
  e.frame(16ms);
  EXPECT_EQ(t->state(), InteractionTrackerState::Idle);
  EXPECT_EQ(t->position().y, 200);
}

std::string run(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  gchar* err = nullptr;
  gint status = 0;
  GError* error = nullptr;
  const bool ok = g_spawn_sync(nullptr, args.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, &err,
                               &status, &error);
  std::string why = error ? error->message : (err ? err : "");
  if (error) g_error_free(error);
  g_free(err);
  return ok && g_spawn_check_wait_status(status, nullptr) ? std::string() : "failed: " + why;
}

// Our separable Gaussian with hard borders against ImageMagick's
// `convert -blur 0xσ` (which repeats edge pixels) on an opaque picture.
TEST(DropShadow, CastIsBlurredOnce_AndAgainOnlyWhenItChanges) {
  Compositor c;
  auto sprite = c.create<SpriteVisual>();
  sprite->set_size({40, 30});
  sprite->set_offset({20, 20, 0});
  auto shadow = c.create<DropShadow>();
  shadow->set_blur_radius(9);
  shadow->set_color({255, 0, 0, 0});
  shadow->set_opacity(1);
  sprite->shadow = shadow;
  auto paint = [&](const std::shared_ptr<SpriteVisual>& v, double scale) {
    CairoSurfaceHolder img = make_image(100, 80, scale);
    CairoHolder cr(cairo_create(img.get()));
    Painter().paint(cr.get(), *v);
    cairo_surface_flush(img.get());
    const auto* d = cairo_image_surface_get_data(img.get());
    return std::vector<unsigned char>(d, d + cairo_image_surface_get_stride(img.get()) * cairo_image_surface_get_height(img.get()));
  };
  const auto first = paint(sprite, 1);
  const auto again = paint(sprite, 1);
  EXPECT_EQ(shadow->casts_blurred, 1u);
  EXPECT_EQ(first, again);
  // Each change of the cast blurs again: radius, size, scale.
  struct Step {
    const char* what;
    std::function<void()> change;
  };
  const std::vector<Step> steps = {
      {"radius", [&] { shadow->set_blur_radius(12); }},
      {"size", [&] { sprite->set_size({50, 30}); }},
  };
  std::uint64_t expected = 1;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    paint(sprite, 1);
    EXPECT_EQ(shadow->casts_blurred, ++expected);
    paint(sprite, 1);
    EXPECT_EQ(shadow->casts_blurred, expected);
  }
  paint(sprite, 2);
  EXPECT_EQ(shadow->casts_blurred, ++expected);
  // Colour, opacity and offset do not change the cast.
  shadow->set_color({255, 0, 0, 255});
  shadow->set_offset({3, 3, 0});
  const auto moved = paint(sprite, 2);
  EXPECT_EQ(shadow->casts_blurred, expected);
  // What the cache paints is what a fresh shadow paints.
  auto twin_sprite = c.create<SpriteVisual>();
  twin_sprite->set_size({50, 30});
  twin_sprite->set_offset({20, 20, 0});
  auto twin = c.create<DropShadow>();
  twin->set_blur_radius(12);
  twin->set_color({255, 0, 0, 255});
  twin->set_opacity(1);
  twin->set_offset({3, 3, 0});
  twin_sprite->shadow = twin;
  EXPECT_EQ(paint(twin_sprite, 2), moved);
  // A masked cast is told by the mask's pixels.
  auto mask = c.create<CompositionColorBrush>();
  mask->set_color({255, 0, 0, 0});
  shadow->mask = mask;
  paint(sprite, 2);
  EXPECT_EQ(shadow->casts_blurred, ++expected);
  paint(sprite, 2);
  EXPECT_EQ(shadow->casts_blurred, expected);
  mask->set_color({128, 0, 0, 0});
  paint(sprite, 2);
  EXPECT_EQ(shadow->casts_blurred, ++expected);
}

TEST(Blur, AgreesWithImageMagick) {
  const auto dir = std::filesystem::temp_directory_path() / ("platform-blur-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string in = (dir / "in.png").string();
  for (double sigma : {1.5, 3.0, 6.0, 12.0}) {
    SCOPED_TRACE(sigma);
    CairoSurfaceHolder img(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 96, 64));
    {
      CairoHolder cr(cairo_create(img.get()));
      cairo_set_source_rgb(cr.get(), 1, 1, 1);
      cairo_paint(cr.get());
      cairo_set_source_rgb(cr.get(), 0.8, 0.1, 0.2);
      cairo_rectangle(cr.get(), 20, 10, 30, 30);
      cairo_fill(cr.get());
      cairo_set_source_rgb(cr.get(), 0.1, 0.3, 0.9);
      cairo_arc(cr.get(), 70, 40, 15, 0, 7);
      cairo_fill(cr.get());
    }
    ASSERT_EQ(cairo_surface_write_to_png(img.get(), in.c_str()), CAIRO_STATUS_SUCCESS);
    const std::string out = (dir / ("out-" + std::to_string(sigma) + ".png")).string();
    char sig[32];
    std::snprintf(sig, sizeof sig, "0x%g", sigma);
    ASSERT_EQ(run({"/usr/bin/convert", in, "-blur", sig, "-depth", "8", "PNG24:" + out}), "");
    gaussian_blur(img.get(), sigma, EffectBorderMode::Hard);
    CairoSurfaceHolder theirs(cairo_image_surface_create_from_png(out.c_str()));
    ASSERT_EQ(cairo_surface_status(theirs.get()), CAIRO_STATUS_SUCCESS);
    cairo_surface_flush(img.get());
    int worst = 0;
    double sum = 0;
    for (int y = 0; y < 64; ++y) {
      const auto* a = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(img.get()) +
                                                             y * cairo_image_surface_get_stride(img.get()));
      const auto* b = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(theirs.get()) +
                                                             y * cairo_image_surface_get_stride(theirs.get()));
      for (int x = 0; x < 96; ++x) {
        for (int shift : {0, 8, 16}) {
          const int d = std::abs(int((a[x] >> shift) & 0xff) - int((b[x] >> shift) & 0xff));
          worst = std::max(worst, d);
          sum += d;
        }
      }
    }
    // The kernel stops at 3σ where ImageMagick's runs on: within a few
    // levels at the edges, under one level on average. From σ 8 on three
    // box passes stand in for the kernel: up to 8 % at sharp edges, under
    // two levels on average.
    const bool boxes = sigma >= 8;
    EXPECT_LE(worst, boxes ? 20 : 3);
    EXPECT_LT(sum / (96 * 64 * 3), boxes ? 2.0 : 1.0);
  }
  std::filesystem::remove_all(dir);
}

// A self-crossing star and a cubic figure filled even-odd by our painter
// against the same outlines drawn by rsvg-convert.
TEST(Outline, EvenOddPathsAgreeWithRsvgConvert) {
  const auto dir = std::filesystem::temp_directory_path() / ("platform-outline-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string svg = (dir / "shape.svg").string(), png = (dir / "shape.png").string();
  {
    FILE* f = std::fopen(svg.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("<svg xmlns='http://www.w3.org/2000/svg' width='80' height='80'>"
               "<rect width='80' height='80' fill='white'/>"
               "<path fill-rule='evenodd' fill='#204080' d='M40 5 L61 70 L6 29 L74 29 L19 70 Z "
               "M10 75 C20 60 30 90 40 75 L40 79 L10 79 Z'/></svg>",
               f);
    std::fclose(f);
  }
  ASSERT_EQ(run({"rsvg-convert", "-o", png, svg}), "");
  Compositor c;
  auto root = c.create<ContainerVisual>();
  root->set_size({80, 80});
  auto bg = c.create<SpriteVisual>();
  bg->set_size({80, 80});
  auto white = c.create<CompositionColorBrush>();
  white->set_color({255, 255, 255, 255});
  bg->brush = white;
  root->children().insert_at_top(bg);
  auto shapes = c.create<ShapeVisual>();
  shapes->set_size({80, 80});
  root->children().insert_at_top(shapes);
  auto path = c.create<CompositionPathGeometry>();
  using K = PathSegment::Kind;
  path->path = {{K::Move, {40, 5}},   {K::Line, {61, 70}}, {K::Line, {6, 29}},  {K::Line, {74, 29}},
                {K::Line, {19, 70}},  {K::Close, {}},      {K::Move, {10, 75}}, {K::Cubic, {20, 60}, {30, 90}, {40, 75}},
                {K::Line, {40, 79}},  {K::Line, {10, 79}}, {K::Close, {}}};
  auto shape = c.create<CompositionSpriteShape>();
  shape->geometry = path;
  auto fill = c.create<CompositionColorBrush>();
  fill->set_color({255, 0x20, 0x40, 0x80});
  shape->fill_brush = fill;
  shapes->shapes.push_back(shape);
  CairoSurfaceHolder ours = make_image(80, 80, 1);
  {
    CairoHolder cr(cairo_create(ours.get()));
    Painter().paint(cr.get(), *root);
  }
  cairo_surface_flush(ours.get());
  CairoSurfaceHolder theirs(cairo_image_surface_create_from_png(png.c_str()));
  ASSERT_EQ(cairo_surface_status(theirs.get()), CAIRO_STATUS_SUCCESS);
  int worst = 0;
  for (int y = 0; y < 80; ++y) {
    const auto* a = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(ours.get()) +
                                                           y * cairo_image_surface_get_stride(ours.get()));
    const auto* b = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(theirs.get()) +
                                                           y * cairo_image_surface_get_stride(theirs.get()));
    for (int x = 0; x < 80; ++x) {
      for (int shift : {0, 8, 16}) worst = std::max(worst, std::abs(int((a[x] >> shift) & 0xff) - int((b[x] >> shift) & 0xff)));
    }
  }
  EXPECT_LE(worst, 8);
  // The centre of the star is a hole under even-odd.
  const auto* centre = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(ours.get()) +
                                                              40 * cairo_image_surface_get_stride(ours.get()));
  EXPECT_EQ(centre[40], 0xffffffffu);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tavrin::platform::composition
