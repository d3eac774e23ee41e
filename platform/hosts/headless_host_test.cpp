// The headless host draws every scene to its golden picture on a manual
// clock, repaints on a fresh context after a Cairo failure, and routes
// injected pointer and key input to the tree's handlers.

#include "platform/hosts/headless_host.h"

#include "platform/elements/content_dialog.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>

#include "core/runtime/clock.h"
#include "platform/hosts/testing/image_compare.h"
#include "platform/hosts/testing/scenes.h"

namespace tavrin::platform::hosts {
namespace {

using namespace std::chrono_literals;
using composition::FrameTime;

struct Fixture {
  std::shared_ptr<runtime::ManualClock> clock = runtime::ManualClock::create();
  HeadlessHost host;
  explicit Fixture(HeadlessOptions options = {240, 180})
      : host(options, [c = clock] { return FrameTime(c->now().time_since_epoch()); }) {}
};

void expect_golden(cairo_surface_t* frame, const std::string& name) {
  const std::string path = testing::golden_path(name);
  if (testing::updating_goldens()) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ASSERT_EQ(cairo_surface_write_to_png(frame, path.c_str()), CAIRO_STATUS_SUCCESS);
    return;
  }
  cairo_surface_t* golden = cairo_image_surface_create_from_png(path.c_str());
  ASSERT_EQ(cairo_surface_status(golden), CAIRO_STATUS_SUCCESS) << path;
  const auto d = testing::compare_images(frame, golden, 2);
  cairo_surface_destroy(golden);
  ASSERT_TRUE(d.same_size) << name;
  EXPECT_EQ(d.pixels_over, 0) << name << ": max channel difference " << d.max_channel;
}

TEST(HeadlessHost, EveryScene_MatchesItsGolden) {
  for (const std::string& name : testing::scene_names()) {
    SCOPED_TRACE(name);
    Fixture f;
    auto scene = testing::build_scene(name, f.host.root());
    f.host.tick();
    if (name == "animations") {
      // Half way through the 300 ms plays.
      f.clock->advance(150ms);
      f.host.tick();
    }
    ASSERT_EQ(cairo_image_surface_get_width(f.host.frame()), 240);
    expect_golden(f.host.frame(), name);
  }
}

TEST(HeadlessHost, Scales_PaintAtDevicePixels_AndKeepTextWidths) {
  double width_at_one = 0;
  for (double scale : {1.0, 1.25, 1.5, 2.0}) {
    SCOPED_TRACE(scale);
    Fixture f({240, 180, scale});
    auto scene = testing::build_scene("elements", f.host.root());
    f.host.tick();
    EXPECT_EQ(cairo_image_surface_get_width(f.host.frame()), static_cast<int>(std::ceil(240 * scale)));
    EXPECT_EQ(cairo_image_surface_get_height(f.host.frame()), static_cast<int>(std::ceil(180 * scale)));
    // The title's measured width does not drift with the scale.
    auto* grid = scene->content.get();
    const double w = grid->children()[0]->desired_size().width;
    if (scale == 1.0) width_at_one = w;
    EXPECT_DOUBLE_EQ(w, width_at_one);
  }
  // At 2 the picture is the 1× picture doubled: compare a flat area.
  Fixture one({240, 180, 1.0}), two({240, 180, 2.0});
  auto s1 = testing::build_scene("visuals", one.host.root());
  auto s2 = testing::build_scene("visuals", two.host.root());
  one.host.tick();
  two.host.tick();
  auto px = [](cairo_surface_t* s, int x, int y) {
    cairo_surface_flush(s);
    return reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(s) +
                                                  y * cairo_image_surface_get_stride(s))[x];
  };
  EXPECT_EQ(px(one.host.frame(), 30, 30), px(two.host.frame(), 60, 60));
  EXPECT_EQ(px(one.host.frame(), 30, 30), 0xffdc2828u);
}

TEST(HeadlessHost, RenderingAndRenderedBracketEachTick_AtTheClocksTime) {
  Fixture f;
  std::vector<std::pair<char, FrameTime>> seen;
  f.host.root().rendering.push_back([&](FrameTime t) { seen.emplace_back('<', t); });
  f.host.root().rendered.push_back([&](FrameTime t) { seen.emplace_back('>', t); });
  f.host.tick();
  f.clock->advance(16ms);
  f.host.tick();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].first, '<');
  EXPECT_EQ(seen[1].first, '>');
  EXPECT_EQ(seen[2].second - seen[0].second, FrameTime(16ms));
  EXPECT_EQ(f.host.compositor().frames_composed(), 2u);
}

TEST(HeadlessHost, ConfiguredSettings_OverrideTheDefaultsOneByOne) {
  auto clock = runtime::ManualClock::create();
  HeadlessOptions options;
  options.animations_enabled = false;
  options.refresh_rate = {59940, 1000};
  options.ui_element_colors[UIElementColor::Highlight] = composition::Color::argb(0xFF112233);
  HeadlessHost host(options, [clock] { return FrameTime(clock->now().time_since_epoch()); });
  EXPECT_FALSE(host.animations_enabled());
  EXPECT_TRUE(host.auto_hide_scroll_bars());
  EXPECT_EQ(host.refresh_rate(), (std::pair<int, int>{59940, 1000}));
  EXPECT_EQ(host.ui_element_color(UIElementColor::Highlight), composition::Color::argb(0xFF112233));
  EXPECT_EQ(host.ui_element_color(UIElementColor::ButtonFace), default_ui_element_color(UIElementColor::ButtonFace));
  EXPECT_NE(default_ui_element_color(UIElementColor::ButtonFace), default_ui_element_color(UIElementColor::ButtonText));
}

TEST(HeadlessHost, NonFiniteGeometry_NeverReachesCairo_AndAFailedContextIsReplaced) {
  Fixture f;
  auto scene = testing::build_scene("visuals", f.host.root());
  auto nan = std::numeric_limits<double>::quiet_NaN();
  auto inf = std::numeric_limits<double>::infinity();
  auto odd = f.host.compositor().create<composition::SpriteVisual>();
  odd->set_offset({nan, inf, 0});
  odd->set_size({inf, nan});
  odd->set_rotation_angle_in_degrees(nan);
  odd->set_transform_matrix(composition::Matrix4x4::scale(0, 0));
  auto brush = f.host.compositor().create<composition::CompositionColorBrush>();
  brush->set_color({255, 1, 2, 3});
  odd->brush = brush;
  scene->content->element_visual().children().insert_at_top(odd);
  std::vector<std::string> lines;
  f.host.compositor().log = [&](std::string_view l) { lines.emplace_back(l); };
  f.host.tick();
  EXPECT_EQ(f.host.root().paint_failures(), 0u);
  EXPECT_TRUE(lines.empty());

  // Content that breaks its context: the frame is logged and painted again
  // on a fresh context.
  odd->set_is_visible(false);
  bool broken_once = false;
  scene->content->element_visual().content = [&](cairo_t* cr, composition::Vector2) {
    if (!broken_once) {
      broken_once = true;
      cairo_scale(cr, 0, 0);  // an invalid matrix: sticky error state
    }
  };
  f.host.tick();
  EXPECT_EQ(f.host.root().paint_failures(), 1u);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("Cairo context failed"), std::string::npos);
  f.host.tick();
  EXPECT_EQ(f.host.root().paint_failures(), 1u);
}

TEST(HeadlessHost, ClicksAndKeys_ReachTheTreesHandlers) {
  Fixture f;
  auto scene = testing::build_scene("elements", f.host.root());
  f.host.tick();
  // The counting button sits at (10, 90) of the right cell of row 1.
  elements::UIElement* button = nullptr;
  std::vector<elements::UIElement*> stack{scene->content.get()};
  while (!stack.empty()) {
    auto* e = stack.back();
    stack.pop_back();
    if (e->name == "button") button = e;
    for (const auto& c : e->children()) stack.push_back(c.get());
  }
  ASSERT_NE(button, nullptr);
  const auto to_root = button->transform_to_root();
  const auto centre = to_root.apply({40, 15});
  EXPECT_EQ(f.host.root().hit_test(centre), button);
  f.host.click(centre.x, centre.y);
  EXPECT_EQ(scene->clicks, 1);
  // The press focused it; Enter reaches its KeyDown.
  EXPECT_EQ(f.host.root().focused_element(), button);
  f.host.key(0xff0d);
  EXPECT_EQ(scene->keys, 1);
  EXPECT_EQ(scene->last_key, elements::vk::Enter);
  // A second press of a held key is a repeat.
  std::vector<bool> repeats;
  button->preview_key_down = [&](elements::KeyRoutedEventArgs& a) { repeats.push_back(a.was_key_down); };
  f.host.root().key_pressed(elements::vk::Space, 0);
  f.host.root().key_pressed(elements::vk::Space, 0);
  f.host.root().key_released(elements::vk::Space, 0);
  f.host.root().key_pressed(elements::vk::Space, 0);
  EXPECT_EQ(repeats, (std::vector<bool>{false, true, false}));
  // A click outside any handler changes nothing.
  f.host.click(2, 170);
  EXPECT_EQ(scene->clicks, 1);
}

TEST(HeadlessHost, KeyState_FollowsBothSidesOfAModifier_AndTheBrowserKeys) {
  Fixture f;
  auto scene = testing::build_scene("elements", f.host.root());
  f.host.tick();
  auto& root = f.host.root();
  using namespace elements;
  std::vector<std::pair<int, bool>> downs;
  scene->content->preview_key_down = [&](KeyRoutedEventArgs& a) { downs.emplace_back(a.key, a.was_key_down); };
  // Shift_L, Shift_R, then the left let go: Shift is still down.
  f.host.key_down(0xffe1);
  f.host.key_down(0xffe2);
  f.host.key_up(0xffe1);
  EXPECT_TRUE(root.is_key_down(vk::Shift));
  EXPECT_FALSE(root.is_key_down(vk::LeftShift));
  EXPECT_TRUE(root.is_key_down(vk::RightShift));
  f.host.key_up(0xffe2);
  EXPECT_FALSE(root.is_key_down(vk::Shift));
  EXPECT_FALSE(root.is_key_down(vk::RightShift));
  // The other side going down is no repeat; the same side again is.
  f.host.key_down(0xffe3);
  f.host.key_down(0xffe4);
  f.host.key_down(0xffe4);
  EXPECT_EQ(downs, (std::vector<std::pair<int, bool>>{
                       {vk::Shift, false}, {vk::Shift, false}, {vk::Control, false}, {vk::Control, false},
                       {vk::Control, true}}));
  root.release_all_keys();

  const struct {
    std::uint32_t keyval;
    int key, sided;
  } table[] = {
      {0xffe9, vk::Menu, vk::LeftMenu},        {0xffea, vk::Menu, vk::RightMenu},
      {0xffeb, vk::LeftWindows, vk::LeftWindows}, {0xffec, vk::RightWindows, vk::RightWindows},
      {0x1008ff26, vk::BrowserBack, 0},        {0x1008ff27, vk::BrowserForward, 0},
      {0x1008ff73, vk::BrowserRefresh, 0},     {0xffc3, vk::F6, 0},
      {'q', 'Q', 0},                           {0xffbe, 0, 0},  // F1: not read
  };
  for (const auto& t : table) {
    EXPECT_EQ(virtual_key_of_keyval(t.keyval), t.key) << std::hex << t.keyval;
    EXPECT_EQ(sided_virtual_key_of_keyval(t.keyval), t.sided) << std::hex << t.keyval;
  }
  // Super held on both sides stays down until both are let go.
  f.host.key_down(0xffeb);
  f.host.key_down(0xffec);
  f.host.key_up(0xffeb);
  EXPECT_TRUE(root.is_key_down(vk::RightWindows));
  EXPECT_FALSE(root.is_key_down(vk::LeftWindows));
}

elements::UIElement* find_named(elements::UIElement* root, const std::string& name) {
  std::vector<elements::UIElement*> stack{root};
  while (!stack.empty()) {
    auto* e = stack.back();
    stack.pop_back();
    if (e->name == name) return e;
    for (const auto& c : e->children()) stack.push_back(c.get());
  }
  return nullptr;
}

TEST(HeadlessHost, ElementPicture_IsTheElementAsDrawnInTheFrame) {
  // At a scale of 1.5 the whole scene's picture is the frame, pixel for
  // pixel (text, pictures, bars and all).
  Fixture f({240, 180, 1.5});
  auto scene = testing::build_scene("elements", f.host.root());
  f.host.tick();
  auto whole = elements::render_element_picture(*scene->content, 1.5);
  const auto d = testing::compare_images(whole.get(), f.host.frame(), 2);
  ASSERT_TRUE(d.same_size);
  EXPECT_EQ(d.pixels_over, 0) << "max channel difference " << d.max_channel;

  // One element alone: its render size in device pixels, drawn from its
  // own origin (its place in the window left out), corners rounded off.
  elements::UIElement* button = find_named(scene->content.get(), "button");
  ASSERT_NE(button, nullptr);
  auto picture = elements::render_element_picture(*button, 1.5);
  ASSERT_EQ(cairo_image_surface_get_width(picture.get()), 120);
  ASSERT_EQ(cairo_image_surface_get_height(picture.get()), 45);
  cairo_surface_flush(picture.get());
  const auto* pp = cairo_image_surface_get_data(picture.get());
  const int ps = cairo_image_surface_get_stride(picture.get());
  auto argb = [&](int x, int y) {
    const auto* p = pp + y * ps + x * 4;
    return std::array<int, 4>{p[3], p[2], p[1], p[0]};
  };
  EXPECT_EQ(argb(0, 0)[0], 0);
  EXPECT_EQ(argb(119, 44)[0], 0);
  EXPECT_EQ(argb(60, 22), (std::array<int, 4>{255, 60, 110, 200}));
  EXPECT_EQ(argb(2, 22), (std::array<int, 4>{255, 60, 110, 200}));
}

TEST(HeadlessHost, DialogDrawnInTheWindow_IsModal_AndAnswersWithoutANestedLoop) {
  Fixture f;
  auto scene = testing::build_scene("elements", f.host.root());
  elements::ContentDialog dialog(f.host.root());
  dialog.title = "Leave the room?";
  dialog.content = "Unsent drafts stay on this device.";
  dialog.primary_button_text = "Leave";
  dialog.close_button_text = "Stay";
  dialog.default_button = elements::ContentDialogButton::Primary;
  std::vector<elements::ContentDialogResult> answers;
  ASSERT_TRUE(dialog.show_async([&](elements::ContentDialogResult r) { answers.push_back(r); }));
  EXPECT_FALSE(dialog.show_async([](elements::ContentDialogResult) {}));
  f.host.tick();
  expect_golden(f.host.frame(), "dialog");
  // The content under the card takes no input while it shows.
  auto* underneath = find_named(scene->content.get(), "button");
  const auto at = underneath->transform_to_root().apply({40, 15});
  EXPECT_NE(f.host.root().hit_test(at), underneath);
  EXPECT_FALSE(f.host.root().try_focus(underneath, elements::FocusState::Programmatic));
  f.host.click(236, 4);
  EXPECT_TRUE(answers.empty());
  // Enter is swallowed; Escape answers None.
  f.host.key(0xff0d);
  EXPECT_TRUE(answers.empty());
  EXPECT_TRUE(dialog.is_open());
  f.host.key(0xff1b);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0], elements::ContentDialogResult::None);
  // Shown again, a click on the primary button answers Primary.
  ASSERT_TRUE(dialog.show_async([&](elements::ContentDialogResult r) { answers.push_back(r); }));
  f.host.tick();
  auto* primary = dialog.button(elements::ContentDialogButton::Primary);
  const auto p = primary->transform_to_root().apply({primary->render_size().width / 2, primary->render_size().height / 2});
  f.host.click(p.x, p.y);
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[1], elements::ContentDialogResult::Primary);
  f.host.tick();
  EXPECT_EQ(f.host.root().hit_test(at), underneath);
  f.host.click(at.x, at.y);
  EXPECT_EQ(scene->clicks, 1);
}

TEST(HeadlessHost, Layout_GridBorderAndFramePanel) {
  Fixture f;
  auto& c = f.host.compositor();
  auto grid = std::make_shared<elements::Grid>(c);
  grid->rows = {elements::GridLength::pixels(30), elements::GridLength::automatic(), elements::GridLength::star(2),
                elements::GridLength::star(1)};
  grid->columns = {elements::GridLength::star(), elements::GridLength::pixels(40)};
  auto fixed = std::make_shared<elements::Border>(c);
  fixed->width = 50;
  fixed->height = 20;
  grid->add(fixed, 1, 0);
  auto a = std::make_shared<elements::Border>(c);
  grid->add(a, 2, 0, 1, 2);
  auto b = std::make_shared<elements::Border>(c);
  b->margin = {5, 5, 5, 5};
  grid->add(b, 3, 1);
  auto panel = std::make_shared<elements::FramePanel>(c);
  auto placed = std::make_shared<elements::Border>(c);
  panel->add(placed, {12.5, 7.25, 30, 10});
  grid->add(panel, 0, 0);
  f.host.root().set_content(grid);
  f.host.tick();
  // 180 high: 30 fixed, 20 auto, then 130 shared 2:1.
  EXPECT_EQ(a->layout_rect(), (elements::Rect{0, 50, 240, 130.0 * 2 / 3}));
  EXPECT_EQ(b->layout_rect(), (elements::Rect{205, 50 + 130.0 * 2 / 3 + 5, 30, 130.0 / 3 - 10}));
  EXPECT_EQ(fixed->layout_rect(), (elements::Rect{75, 30, 50, 20}));  // centred by size in a stretch slot
  // Frames keep unrounded positions; layout owns the element visual's offset and size.
  EXPECT_EQ(placed->layout_rect(), (elements::Rect{12.5, 7.25, 30, 10}));
  EXPECT_EQ(placed->element_visual().offset(), (composition::Vector3{12.5, 7.25, 0}));
  EXPECT_EQ(placed->element_visual().size(), (composition::Vector2{30, 10}));
  // The program's own visual properties are left alone by layout.
  placed->element_visual().set_opacity(0.5);
  panel->set_frame(*placed, {1, 2, 3, 4});
  f.host.tick();
  EXPECT_EQ(placed->element_visual().offset(), (composition::Vector3{1, 2, 0}));
  EXPECT_EQ(placed->element_visual().opacity(), 0.5);
  // Collapsed elements take no space and draw nothing.
  fixed->set_visibility(elements::Visibility::Collapsed);
  f.host.tick();
  EXPECT_EQ(a->layout_rect().y, 30);
}

TEST(HeadlessHost, PointerRouting_BubblesCapturesWheelsAndContextRequests) {
  Fixture f;
  auto& c = f.host.compositor();
  auto panel = std::make_shared<elements::FramePanel>(c);
  auto outer = std::make_shared<elements::FramePanel>(c);
  auto inner = std::make_shared<elements::Border>(c);
  inner->is_tab_stop = true;
  outer->add(inner, {10, 10, 40, 40});
  panel->add(outer, {50, 50, 100, 100});
  auto bar = std::make_shared<elements::ScrollBar>(c);
  panel->add(bar, {200, 0, 12, 180});
  f.host.root().set_content(panel);
  f.host.tick();
  std::vector<std::string> seen;
  inner->pointer_pressed.push_back({[&](elements::PointerRoutedEventArgs& a) {
    seen.push_back("inner");
    const auto local = a.position_in(*inner);
    if (a.button == 1) {
      EXPECT_EQ(local.x, 5);
      EXPECT_EQ(local.y, 6);
    }
    a.handled = true;
  }});
  outer->pointer_pressed.push_back({[&](elements::PointerRoutedEventArgs&) { seen.push_back("outer"); }});
  outer->pointer_pressed.push_back({[&](elements::PointerRoutedEventArgs&) { seen.push_back("outer-too"); }, true});
  f.host.press(65, 66);
  EXPECT_EQ(seen, (std::vector<std::string>{"inner", "outer-too"}));
  // A captured pointer keeps reaching its element outside it.
  ASSERT_TRUE(f.host.root().capture_pointer(*inner));
  int moved = 0, lost = 0;
  inner->pointer_moved.push_back({[&](elements::PointerRoutedEventArgs&) { ++moved; }});
  inner->pointer_capture_lost.push_back({[&](elements::PointerRoutedEventArgs&) { ++lost; }});
  f.host.move(5, 170);
  EXPECT_EQ(moved, 1);
  f.host.release(5, 170);
  EXPECT_EQ(lost, 1);
  EXPECT_EQ(f.host.root().pointer_capture(), nullptr);
  // Wheels go to the element under the pointer.
  double wheel = 0;
  outer->pointer_wheel_changed.push_back({[&](elements::PointerRoutedEventArgs& a) { wheel += a.wheel_delta; }});
  f.host.wheel(120, 120, -120);
  EXPECT_EQ(wheel, -120);
  // Context requests: button 3 with a position, the Menu key without one.
  std::vector<std::optional<composition::Vector2>> asked;
  inner->context_requested = [&](std::optional<composition::Vector2> at, bool& handled) {
    asked.push_back(at);
    handled = true;
  };
  f.host.click(62, 62, 3);
  f.host.key(0xff67);
  ASSERT_EQ(asked.size(), 2u);
  ASSERT_TRUE(asked[0].has_value());
  EXPECT_EQ(asked[0]->x, 2);
  EXPECT_FALSE(asked[1].has_value());
  // The scroll bar pages on its track and tracks a dragged thumb.
  std::vector<elements::ScrollBar::ScrollEventType> kinds;
  bar->scroll = [&](elements::ScrollBar::ScrollEventType k, double) { kinds.push_back(k); };
  f.host.click(206, 170);
  EXPECT_EQ(bar->value, 100);
  const auto thumb = bar->thumb_rect();
  f.host.press(206, thumb.y + 2);
  f.host.move(206, thumb.y - 40);
  f.host.release(206, thumb.y - 40);
  EXPECT_LT(bar->value, 100);
  using K = elements::ScrollBar::ScrollEventType;
  EXPECT_EQ(kinds, (std::vector<K>{K::LargeIncrement, K::ThumbTrack, K::ThumbPosition, K::EndScroll}));
}

TEST(HeadlessHost, TextBlocks_MeasureWithTheComposer_AndRichTextStacksParagraphs) {
  Fixture f;
  auto& c = f.host.compositor();
  auto panel = std::make_shared<elements::FramePanel>(c);
  auto rich = std::make_shared<elements::RichTextBlock>(c);
  rich->format.size = 12;
  rich->format.line_height = 16;
  rich->paragraph_spacing = 10;
  rich->set_paragraphs({{"First paragraph of a few words that wrap", {}, 0}, {"Second", {}, 12}});
  panel->add(rich, {0, 0, 120, 200});
  auto block = std::make_shared<elements::TextBlock>(c);
  text::TextFormat tf;
  tf.size = 12;
  tf.line_height = 16;
  block->set_format(tf);
  block->padding = {3, 2, 3, 2};
  block->set_text("First paragraph of a few words that wrap");
  block->horizontal_alignment = elements::HorizontalAlignment::Left;
  block->vertical_alignment = elements::VerticalAlignment::Top;
  panel->add(block, {0, 0, 126, 200});
  f.host.root().set_content(panel);
  f.host.tick();
  const int lines = block->layout()->line_count();
  ASSERT_GE(lines, 2);
  EXPECT_DOUBLE_EQ(block->render_size().height, 16.0 * lines + 4);
  EXPECT_DOUBLE_EQ(rich->desired_size().height, 16.0 * lines + 10 + 16);
  // Character rectangles come in the element's space (padding included).
  EXPECT_DOUBLE_EQ(block->character_rect(0).x, 3);
  EXPECT_DOUBLE_EQ(block->character_rect(0).y, 2 + block->layout()->character_rect(0).y);
}

TEST(HeadlessHost, Focus_MovesByTab_AndGettingFocusMayCancelOrRedirect) {
  Fixture f;
  auto& c = f.host.compositor();
  auto panel = std::make_shared<elements::FramePanel>(c);
  std::vector<std::shared_ptr<elements::Border>> stops;
  for (int i = 0; i < 3; ++i) {
    auto b = std::make_shared<elements::Border>(c);
    b->is_tab_stop = i != 1 || true;
    b->name = "stop" + std::to_string(i);
    panel->add(b, {10.0 + 40 * i, 10, 30, 30});
    stops.push_back(b);
  }
  stops[1]->is_enabled = false;
  f.host.root().set_content(panel);
  f.host.tick();
  auto& root = f.host.root();
  EXPECT_EQ(root.find_first_focusable_element(), stops[0].get());
  f.host.key(0xff09);
  EXPECT_EQ(root.focused_element(), stops[0].get());
  f.host.key(0xff09);
  EXPECT_EQ(root.focused_element(), stops[2].get());  // the disabled one is skipped
  f.host.key(0xff09, elements::modifier::Shift);
  EXPECT_EQ(root.focused_element(), stops[0].get());
  root.getting_focus = [&](elements::FocusChangeEventArgs& a) {
    if (a.new_focused == stops[2].get()) a.cancel = true;
  };
  EXPECT_FALSE(root.try_focus(stops[2].get(), elements::FocusState::Programmatic));
  EXPECT_EQ(root.focused_element(), stops[0].get());
  root.getting_focus = [&](elements::FocusChangeEventArgs& a) { a.redirect = stops[2].get(); };
  stops[1]->is_enabled = true;
  EXPECT_TRUE(root.try_focus(stops[1].get(), elements::FocusState::Programmatic));
  EXPECT_EQ(root.focused_element(), stops[2].get());
}

TEST(ToolTips, ComeFromTheNearestElementWithATip_OrTheFocusedOneForKeys) {
  Fixture f;
  auto& c = f.host.compositor();
  auto panel = std::make_shared<elements::FramePanel>(c);
  auto button = std::make_shared<elements::Border>(c);
  button->tool_tip = "Send now";
  button->is_tab_stop = true;
  auto icon = std::make_shared<elements::Border>(c);
  button->set_child(icon);
  button->padding = {4, 4, 4, 4};
  panel->add(button, {100, 50, 40, 20});
  f.host.root().set_content(panel);
  f.host.root().root_visual().set_offset({5, 0, 0});  // tips follow the root's translation
  f.host.tick();
  const auto on_icon = f.host.root().tool_tip_at(composition::Vector2{115, 60});
  ASSERT_TRUE(on_icon);
  EXPECT_EQ(on_icon->text, "Send now");
  EXPECT_EQ(on_icon->area, (elements::Rect{105, 50, 40, 20}));
  EXPECT_FALSE(f.host.root().tool_tip_at(composition::Vector2{20, 20}));
  EXPECT_FALSE(f.host.root().tool_tip_at(std::nullopt));  // nothing focused
  f.host.root().try_focus(button.get(), elements::FocusState::Keyboard);
  ASSERT_TRUE(f.host.root().tool_tip_at(std::nullopt));
  EXPECT_EQ(f.host.root().tool_tip_at(std::nullopt)->text, "Send now");
}

TEST(RichText, SpansAndPositionsCountUtf16Units) {
  Fixture f({400, 200});
  auto& c = f.host.compositor();
  auto rich = std::make_shared<elements::RichTextBlock>(c);
  // "😀 가나 bold": the emoji is two units, "bold" starts at unit 6.
  const std::string first = "\xF0\x9F\x98\x80 \xEA\xB0\x80\xEB\x82\x98 bold";
  text::TextSpan bold;
  bold.start = 6;
  bold.end = 10;
  bold.weight = 700;
  rich->paragraph_spacing = 10;
  rich->set_paragraphs({{first, {bold}, 0}, {"xyz", {}, 20}});
  auto panel = std::make_shared<elements::FramePanel>(c);
  panel->add(rich, {0, 0, 400, 200});
  f.host.root().set_content(panel);
  f.host.tick();
  // The same text with the span in bytes lays out the same.
  text::TextSpan bold_bytes = bold;
  bold_bytes.start = 12;
  bold_bytes.end = 16;
  const auto twin = text::TextComposer::shared().compose(first, rich->format, 400, {bold_bytes});
  for (std::size_t unit : {0u, 2u, 3u, 6u, 9u}) {
    const std::size_t byte = unit == 0 ? 0 : unit == 2 ? 4 : unit == 3 ? 5 : unit == 6 ? 12 : 15;
    const auto a = rich->character_rect(0, unit), b = twin.character_rect(byte);
    EXPECT_DOUBLE_EQ(a.x, b.x) << unit;
    EXPECT_DOUBLE_EQ(a.width, b.width) << unit;
  }
  // The bold span is wider than the same word unspanned.
  const auto plain = text::TextComposer::shared().compose(first, rich->format, 400);
  EXPECT_GT(rich->character_rect(0, 10).x - rich->character_rect(0, 6).x,
            plain.character_rect(16).x - plain.character_rect(12).x);
  // Points map back to units; the second paragraph is indented and below the gap.
  const auto on_b = rich->character_rect(0, 6);
  EXPECT_EQ(rich->position_at({on_b.x + 1, on_b.y + 1}), (elements::RichTextBlock::TextPosition{0, 6}));
  const auto on_y = rich->character_rect(1, 1);
  EXPECT_GE(on_y.x, 20);
  EXPECT_GE(on_y.y, twin.size().y + 10);
  EXPECT_EQ(rich->position_at({on_y.x + 1, on_y.y + 1}), (elements::RichTextBlock::TextPosition{1, 1}));
}

TEST(UpperLayer, LiftedElementsPaintAboveTheContent_AndTakeHitsOnlyOnTheirPlates) {
  Fixture f({200, 100});
  auto& c = f.host.compositor();
  auto panel = std::make_shared<elements::FramePanel>(c);
  auto base = std::make_shared<elements::Border>(c);
  base->background = composition::Color{255, 255, 0, 0};
  panel->add(base, {0, 0, 200, 100});
  f.host.root().set_content(panel);
  auto plate = std::make_shared<elements::Border>(c);
  plate->background = composition::Color{255, 0, 0, 255};
  f.host.root().lift(plate, {50, 20, 40, 30});
  f.host.tick();
  auto pixel = [&](int x, int y) {
    cairo_surface_flush(f.host.frame());
    std::uint32_t p;
    std::memcpy(&p, cairo_image_surface_get_data(f.host.frame()) + y * cairo_image_surface_get_stride(f.host.frame()) + x * 4, 4);
    return p & 0xffffff;
  };
  EXPECT_EQ(pixel(60, 30), 0x0000ffu);
  EXPECT_EQ(pixel(10, 10), 0xff0000u);
  EXPECT_EQ(f.host.root().plates(), (std::vector<elements::Rect>{{50, 20, 40, 30}}));
  EXPECT_EQ(f.host.root().hit_test({60, 30}), plate.get());
  EXPECT_EQ(f.host.root().hit_test({10, 10}), base.get());
  // Lifting again moves the plate; lowering takes it out.
  f.host.root().lift(plate, {100, 20, 40, 30});
  f.host.tick();
  EXPECT_EQ(pixel(60, 30), 0xff0000u);
  EXPECT_EQ(pixel(110, 30), 0x0000ffu);
  f.host.root().lower(*plate);
  f.host.tick();
  EXPECT_TRUE(f.host.root().plates().empty());
  EXPECT_EQ(pixel(110, 30), 0xff0000u);
  EXPECT_EQ(f.host.root().hit_test({110, 30}), base.get());
}

}  // namespace
}  // namespace tavrin::platform::hosts
