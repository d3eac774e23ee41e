#include "platform/hosts/testing/scenes.h"

#include <chrono>
#include <cstring>

#include <cairo.h>

namespace tavrin::platform::testing {

using namespace composition;
using elements::Rect;

namespace {

constexpr Color kRed{255, 220, 40, 40}, kBlue{255, 40, 80, 220}, kGreen{255, 30, 160, 60}, kOrange{255, 240, 150, 20},
    kBlack{255, 0, 0, 0}, kWhite{255, 255, 255, 255}, kPurple{255, 130, 50, 170};

struct Builder {
  Scene& scene;
  Compositor& c;

  template <class T>
  std::shared_ptr<T> keep(std::shared_ptr<T> o) {
    scene.objects.push_back(o);
    return o;
  }
  std::shared_ptr<CompositionColorBrush> color(Color col) {
    auto b = keep(c.create<CompositionColorBrush>());
    b->set_color(col);
    return b;
  }
  std::shared_ptr<SpriteVisual> sprite(ContainerVisual& parent, double x, double y, double w, double h,
                                       std::shared_ptr<CompositionBrush> brush) {
    auto s = keep(c.create<SpriteVisual>());
    s->set_offset({x, y, 0});
    s->set_size({w, h});
    s->brush = std::move(brush);
    parent.children().insert_at_top(s);
    return s;
  }
  std::shared_ptr<CompositionLinearGradientBrush> gradient(Color a, Color b, Vector2 from, Vector2 to,
                                                           CompositionMappingMode mode = CompositionMappingMode::Relative) {
    auto g = keep(c.create<CompositionLinearGradientBrush>());
    g->set_start_point(from);
    g->set_end_point(to);
    g->mapping_mode = mode;
    g->color_stops = {{0, a}, {1, b}};
    return g;
  }
  std::shared_ptr<CompositionSurfaceBrush> checker() {
    CairoSurfaceHolder img = checker_picture();
    auto surface = keep(c.create<CompositionDrawingSurface>(img.get()));
    auto b = keep(c.create<CompositionSurfaceBrush>());
    b->surface = surface;
    b->stretch = CompositionStretch::Fill;
    return b;
  }
  // A panel filling the root whose child visual holds the scene's visuals.
  std::shared_ptr<ContainerVisual> panel(Color background) {
    auto p = std::make_shared<elements::FramePanel>(c);
    p->background = background;
    scene.content = p;
    auto holder = keep(c.create<ContainerVisual>());
    holder->set_size({240, 180});
    p->set_element_child_visual(holder);
    return holder;
  }
};

void visuals(Builder& b) {
  auto root = b.panel(kWhite);
  b.sprite(*root, 10, 10, 60, 40, b.color(kRed));
  b.sprite(*root, 80, 10, 60, 40, b.gradient(kRed, kBlue, {0, 0}, {1, 0}));
  b.sprite(*root, 150, 10, 60, 40,
           b.gradient(kGreen, Color{0, 30, 160, 60}, {0, 0}, {0, 40}, CompositionMappingMode::Absolute));
  b.sprite(*root, 10, 60, 60, 40, b.checker());
  auto rotated = b.sprite(*root, 80, 60, 60, 40, b.color(kOrange));
  rotated->set_center_point({30, 20, 0});
  rotated->set_rotation_angle_in_degrees(30);
  // Row-vector order: the translation applies first, then the scale, so
  // the 20-wide square lands at x 20..60 of its offset.
  auto matrix = b.sprite(*root, 150, 60, 20, 20, b.color(kPurple));
  matrix->set_transform_matrix(Matrix4x4::translation(10, 0) * Matrix4x4::scale(2, 1));
  // Group opacity: the overlap of the two halves is not darker.
  auto group = b.keep(b.c.create<ContainerVisual>());
  group->set_offset({10, 110, 0});
  group->set_size({60, 40});
  group->set_opacity(0.5);
  root->children().insert_at_top(group);
  b.sprite(*group, 0, 0, 40, 40, b.color(kBlue));
  b.sprite(*group, 20, 0, 40, 40, b.color(kBlue));
  auto inset = b.sprite(*root, 80, 110, 60, 40, b.color(kGreen));
  auto ic = b.keep(b.c.create<InsetClip>());
  ic->set_left_inset(10);
  ic->set_top_inset(5);
  ic->set_right_inset(20);
  ic->set_bottom_inset(10);
  inset->clip = ic;
  auto clipped = b.sprite(*root, 150, 110, 60, 40, b.gradient(kOrange, kPurple, {0, 0}, {0, 1}));
  auto ellipse = b.keep(b.c.create<CompositionEllipseGeometry>());
  ellipse->set_center({30, 20});
  ellipse->set_radius({30, 20});
  auto gc = b.keep(b.c.create<CompositionGeometricClip>());
  gc->geometry = ellipse;
  gc->set_center_point({30, 20});
  gc->set_scale({0.5, 1});
  clipped->clip = gc;
  // A holder clipped to nothing shows nothing.
  auto hidden = b.sprite(*root, 220, 10, 15, 15, b.color(kBlack));
  auto nothing = b.keep(b.c.create<CompositionGeometricClip>());
  hidden->clip = nothing;
  b.sprite(*root, 220, 160, 15, 15, b.color(kBlack))->set_is_visible(false);
}

void shapes(Builder& b) {
  auto root = b.panel(kWhite);
  auto sv = b.keep(b.c.create<ShapeVisual>());
  sv->set_size({240, 180});
  root->children().insert_at_top(sv);
  auto add = [&](std::shared_ptr<CompositionGeometry> g, std::shared_ptr<CompositionBrush> fill,
                 std::shared_ptr<CompositionBrush> stroke, double thickness,
                 CompositionStrokeLineJoin join = CompositionStrokeLineJoin::Miter) {
    auto s = b.keep(b.c.create<CompositionSpriteShape>());
    s->geometry = std::move(g);
    s->fill_brush = std::move(fill);
    s->stroke_brush = std::move(stroke);
    s->set_stroke_thickness(thickness);
    s->stroke_line_join = join;
    sv->shapes.push_back(s);
    return s;
  };
  auto rect = b.keep(b.c.create<CompositionRectangleGeometry>());
  rect->set_offset({10, 10});
  rect->set_size({50, 30});
  add(rect, b.color(kBlue), b.color(kBlack), 2);
  auto rr = b.keep(b.c.create<CompositionRoundedRectangleGeometry>());
  rr->set_offset({75, 10});
  rr->set_size({50, 30});
  rr->set_corner_radius({8, 8});
  add(rr, b.color(kGreen), b.color(kBlack), 3, CompositionStrokeLineJoin::Round);
  auto el = b.keep(b.c.create<CompositionEllipseGeometry>());
  el->set_center({175, 25});
  el->set_radius({30, 15});
  add(el, b.gradient(kOrange, kPurple, {0, 0}, {1, 1}), nullptr, 0);
  // The trim's start point: angle 0 (the rightmost point), clockwise to a
  // quarter turn (the bottom point).
  auto trimmed = b.keep(b.c.create<CompositionEllipseGeometry>());
  trimmed->set_center({40, 100});
  trimmed->set_radius({25, 25});
  trimmed->set_trim_start(0);
  trimmed->set_trim_end(0.25);
  add(trimmed, b.color(kBlue), b.color(kRed), 4);
  // Even-odd: the inner square is a hole.
  auto path = b.keep(b.c.create<CompositionPathGeometry>());
  using K = PathSegment::Kind;
  path->path = {{K::Move, {85, 70}},  {K::Line, {145, 70}}, {K::Line, {145, 130}}, {K::Line, {85, 130}},
                {K::Close, {}},       {K::Move, {100, 85}}, {K::Line, {130, 85}},  {K::Line, {130, 115}},
                {K::Line, {100, 115}}, {K::Close, {}}};
  add(path, b.color(kPurple), nullptr, 0);
  auto curve = b.keep(b.c.create<CompositionPathGeometry>());
  curve->path = {{K::Move, {0, 0}}, {K::Cubic, {20, -30}, {40, 30}, {60, 0}}, {K::Line, {60, 30}}, {K::Line, {0, 30}}};
  auto cs = add(curve, nullptr, b.color(kBlack), 3, CompositionStrokeLineJoin::MiterOrBevel);
  cs->set_offset({160, 80});
  cs->set_center_point({30, 15});
  cs->set_rotation_angle_in_degrees(15);
  cs->set_scale({1.2, 0.8});
  auto group = b.keep(b.c.create<CompositionContainerShape>());
  group->set_offset({20, 140});
  auto small = b.keep(b.c.create<CompositionSpriteShape>());
  auto sr = b.keep(b.c.create<CompositionRectangleGeometry>());
  sr->set_size({30, 20});
  small->geometry = sr;
  small->fill_brush = b.color(kOrange);
  group->shapes.push_back(small);
  sv->shapes.push_back(group);
}

void effects(Builder& b) {
  auto root = b.panel(kWhite);
  for (int i = 0; i < 24; i += 2) b.sprite(*root, i * 10.0, 0, 10, 180, b.color(kBlack));
  // Blur of a picture (soft edges).
  {
    auto e = EffectDescription::gaussian_blur("Blur", 2, EffectBorderMode::Soft, EffectDescription::parameter("Image"));
    auto brush = b.keep(b.c.create_effect_factory(e, {"Blur.BlurAmount"}).create_brush());
    brush->set_source_parameter("Image", b.checker());
    b.sprite(*root, 10, 10, 60, 40, brush);
  }
  // Backdrop blur (hard edges) over the stripes.
  {
    auto e = EffectDescription::gaussian_blur("Blur", 3, EffectBorderMode::Hard, EffectDescription::parameter("Backdrop"));
    auto brush = b.keep(b.c.create_effect_factory(e).create_brush());
    brush->set_source_parameter("Backdrop", b.keep(b.c.create<CompositionBackdropBrush>()));
    b.sprite(*root, 85, 10, 60, 40, brush);
  }
  // Alpha mask: red through a fading mask.
  {
    auto e = EffectDescription::alpha_mask("Masked", EffectDescription::parameter("Fill"), EffectDescription::parameter("Mask"));
    auto brush = b.keep(b.c.create_effect_factory(e).create_brush());
    brush->set_source_parameter("Fill", b.color(kRed));
    brush->set_source_parameter("Mask", b.gradient(kBlack, Color{0, 0, 0, 0}, {0, 0}, {1, 0}));
    b.sprite(*root, 160, 10, 60, 40, brush);
  }
  // Composite mode 4: the second source where the first is absent.
  {
    auto e = EffectDescription::composite("Cut", CompositeMode::SourceOut,
                                          {EffectDescription::parameter("Hole"), EffectDescription::parameter("Fill")});
    auto brush = b.keep(b.c.create_effect_factory(e).create_brush());
    brush->set_source_parameter("Hole", b.gradient(kBlack, Color{0, 0, 0, 0}, {0, 0}, {0, 1}));
    brush->set_source_parameter("Fill", b.color(kBlue));
    b.sprite(*root, 10, 70, 60, 40, brush);
  }
  // A drop shadow: BlurRadius 9 is σ 3.
  {
    auto s = b.sprite(*root, 90, 75, 50, 30, b.color(kWhite));
    auto shadow = b.keep(b.c.create<DropShadow>());
    shadow->set_blur_radius(9);
    shadow->set_offset({4, 4, 0});
    shadow->set_color(Color{255, 200, 0, 0});
    shadow->set_opacity(0.8);
    s->shadow = shadow;
  }
  // A visual surface of a rotated square, shown uniformly stretched.
  {
    auto source = b.keep(b.c.create<ContainerVisual>());
    source->set_size({20, 20});
    auto sq = b.sprite(*source, 5, 5, 10, 10, b.color(kGreen));
    sq->set_center_point({5, 5, 0});
    sq->set_rotation_angle_in_degrees(45);
    auto vs = b.keep(b.c.create<CompositionVisualSurface>());
    vs->source_visual = source;
    vs->set_source_size({20, 20});
    auto brush = b.keep(b.c.create<CompositionSurfaceBrush>());
    brush->surface = vs;
    brush->stretch = CompositionStretch::Uniform;
    b.sprite(*root, 160, 70, 60, 40, brush);
  }
  // A mask brush: the checker through a vertical fade.
  {
    auto m = b.keep(b.c.create<CompositionMaskBrush>());
    m->source = b.checker();
    m->mask = b.gradient(kBlack, Color{0, 0, 0, 0}, {0, 0}, {0, 1});
    b.sprite(*root, 10, 130, 60, 40, m);
  }
  // A nested graph: "Seen" masks "Blur" of "Cast".
  {
    auto e = EffectDescription::alpha_mask(
        "Seen", EffectDescription::gaussian_blur("Blur", 4, EffectBorderMode::Soft, EffectDescription::parameter("Cast")),
        EffectDescription::parameter("Mask"));
    auto brush = b.keep(b.c.create_effect_factory(e).create_brush());
    brush->set_source_parameter("Cast", b.color(kPurple));
    brush->set_source_parameter("Mask", b.gradient(Color{0, 0, 0, 0}, kBlack, {0, 0}, {1, 0}));
    b.sprite(*root, 90, 130, 60, 40, brush);
  }
}

constexpr const char* kCircleSvg =
    "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='40' viewBox='0 0 40 40'>"
    "<circle cx='20' cy='20' r='16' fill='#2a6' stroke='#135' stroke-width='3'/>"
    "<path d='M12 20 L18 26 L28 14' fill='none' stroke='white' stroke-width='4'/></svg>";

void elements_scene(Builder& b) {
  using namespace elements;
  auto grid = std::make_shared<Grid>(b.c);
  grid->background = Color{255, 235, 235, 240};
  grid->rows = {GridLength::automatic(), GridLength::star()};
  grid->columns = {GridLength::pixels(110), GridLength::star()};
  b.scene.content = grid;
  auto title = std::make_shared<TextBlock>(b.c);
  text::TextFormat f;
  f.size = 16;
  f.weight = 700;
  title->set_format(f);
  title->set_text("Hello, 세계 — layout");
  title->padding = {6, 4, 6, 4};
  grid->add(title, 0, 0, 1, 2);
  auto border = std::make_shared<Border>(b.c);
  border->background = Color{255, 255, 240, 180};
  border->border_brush = Color{255, 120, 90, 20};
  border->border_thickness = {2, 2, 2, 2};
  border->corner_radius = {8, 8, 8, 8};
  border->padding = {6, 6, 6, 6};
  border->margin = {6, 6, 6, 6};
  auto body = std::make_shared<TextBlock>(b.c);
  text::TextFormat bf;
  bf.size = 12;
  bf.line_height = 18;
  bf.max_lines = 4;
  bf.trim = true;
  body->set_format(bf);
  body->set_text("The quick brown fox jumps over the lazy dog, again and again until the end.");
  border->set_child(body);
  grid->add(border, 1, 0);
  auto frame = std::make_shared<FramePanel>(b.c);
  grid->add(frame, 1, 1);
  auto pic = decode_svg({reinterpret_cast<const std::uint8_t*>(kCircleSvg), std::strlen(kCircleSvg)}, 40, 40, 1);
  auto image = std::make_shared<Image>(b.c);
  if (pic) image->set_source(pic->get());
  frame->add(image, {10, 10, 40, 40});
  auto mono = std::make_shared<TextBlock>(b.c);
  text::TextFormat mf;
  mf.family = "Cascadia Mono";
  mf.size = 13;
  mono->set_format(mf);
  mono->set_text("0123 ab");
  frame->add(mono, {10, 60, 100, 20});
  auto bar = std::make_shared<ScrollBar>(b.c);
  bar->value = 30;
  bar->viewport_size = 40;
  frame->add(bar, {105, 5, 12, 120});
  // A button-like border that counts clicks and keys.
  auto button = std::make_shared<Border>(b.c);
  button->background = Color{255, 60, 110, 200};
  button->corner_radius = {4, 4, 4, 4};
  button->is_tab_stop = true;
  button->name = "button";
  Scene* scene = &b.scene;
  button->pointer_released.push_back({[scene](PointerRoutedEventArgs& a) {
    ++scene->clicks;
    a.handled = true;
  }});
  button->key_down = [scene](KeyRoutedEventArgs& a) {
    ++scene->keys;
    scene->last_key = a.key;
    a.handled = true;
  };
  frame->add(button, {10, 90, 80, 30});
}

void animations(Builder& b) {
  auto root = b.panel(kWhite);
  auto mover = b.sprite(*root, 10, 10, 40, 40, b.color(kBlue));
  auto follower = b.sprite(*root, 10, 60, 40, 40, b.color(kGreen));
  auto fader = b.sprite(*root, 120, 10, 40, 40, b.color(kRed));
  auto tinted_brush = b.color(kRed);
  b.sprite(*root, 120, 60, 40, 40, tinted_brush);
  auto blinker = b.sprite(*root, 180, 10, 40, 40, b.color(kBlack));

  auto move = std::make_shared<KeyFrameAnimation>(AnimationKind::Vector3);
  move->insert_key_frame(1, Vector3{110, 10, 0}, std::make_shared<CubicBezierEasingFunction>(Vector2{0.61, 1}, Vector2{0.88, 1}));
  move->duration = std::chrono::milliseconds(300);
  mover->start_animation("Offset", move);
  auto follow = std::make_shared<ExpressionAnimation>("m.Offset.X + 20");
  follow->set_reference_parameter("m", mover);
  follower->start_animation("Offset.X", follow);
  auto fade = std::make_shared<KeyFrameAnimation>(AnimationKind::Scalar);
  fade->insert_key_frame(0, 1.0);
  fade->insert_key_frame(1, 0.0);
  fade->duration = std::chrono::milliseconds(300);
  fader->start_animation("Opacity", fade);
  auto tint = std::make_shared<KeyFrameAnimation>(AnimationKind::Color);
  tint->insert_key_frame(1, kBlue);
  tint->duration = std::chrono::milliseconds(300);
  tinted_brush->start_animation("Color", tint);
  auto blink = std::make_shared<KeyFrameAnimation>(AnimationKind::Boolean);
  blink->insert_key_frame(0.5, false);
  blink->duration = std::chrono::milliseconds(300);
  blinker->start_animation("IsVisible", blink);
}

}  // namespace

const std::vector<std::string>& scene_names() {
  static const std::vector<std::string> names{"visuals", "shapes", "effects", "elements", "animations"};
  return names;
}

CairoSurfaceHolder checker_picture() {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_rectangle(cr, 0, 0, 4, 4);
  cairo_rectangle(cr, 4, 4, 4, 4);
  cairo_fill(cr);
  cairo_destroy(cr);
  return CairoSurfaceHolder(s);
}

std::unique_ptr<Scene> build_scene(const std::string& name, elements::ElementRoot& root) {
  auto scene = std::make_unique<Scene>();
  Builder b{*scene, root.compositor()};
  if (name == "visuals") visuals(b);
  else if (name == "shapes") shapes(b);
  else if (name == "effects") effects(b);
  else if (name == "elements") elements_scene(b);
  else if (name == "animations") animations(b);
  else scene->content = std::make_shared<elements::FramePanel>(root.compositor());
  root.set_content(scene->content);
  return scene;
}

}  // namespace tavrin::platform::testing
