// The headless host draws every scene to its golden picture on a manual
// clock, repaints on a fresh context after a Cairo failure, and routes
// injected pointer and key input to the tree's handlers.

#include "platform/hosts/headless_host.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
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

}  // namespace
}  // namespace tavrin::platform::hosts
