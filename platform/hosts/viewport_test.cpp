// Scrolling on the headless host: a scroll viewer clips and moves its
// content by wheel, bar and ChangeView; effective viewports follow the
// scroll ports an element sits in; bring-into-view requests scroll the
// nearest viewer and go on outwards.

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/runtime/clock.h"
#include "platform/composition/interaction_tracker.h"
#include "platform/elements/scroll_viewer.h"
#include "platform/hosts/headless_host.h"

namespace tavrin::platform::hosts {
namespace {

using composition::FrameTime;
using elements::Rect;

std::uint32_t rgb_at(cairo_surface_t* image, int x, int y) {
  cairo_surface_flush(image);
  std::uint32_t p;
  std::memcpy(&p, cairo_image_surface_get_data(image) + y * cairo_image_surface_get_stride(image) + x * 4, 4);
  return p & 0xffffff;
}

// A window of 200 × 200: a viewer over the top half whose content is a
// 1000-unit column of 100-unit bands (red, green, red, …) with a marker
// element at 300..350; a blue border fills the bottom half.
struct ScrollScene {
  std::shared_ptr<runtime::ManualClock> clock = runtime::ManualClock::create();
  HeadlessHost host{{200, 200}, [c = clock] { return FrameTime(c->now().time_since_epoch()); }};
  std::shared_ptr<elements::ScrollViewer> viewer;
  std::shared_ptr<elements::FramePanel> column;
  std::shared_ptr<elements::Border> marker, below;
  std::vector<bool> view_changes;

  ScrollScene() {
    auto& c = host.compositor();
    auto panel = std::make_shared<elements::FramePanel>(c);
    viewer = std::make_shared<elements::ScrollViewer>(c);
    column = std::make_shared<elements::FramePanel>(c);
    column->height = 1000;
    for (int i = 0; i < 10; ++i) {
      auto band = std::make_shared<elements::Border>(c);
      band->background = i % 2 ? composition::Color{255, 0, 255, 0} : composition::Color{255, 255, 0, 0};
      column->add(band, {0, i * 100.0, 200, 100});
    }
    marker = std::make_shared<elements::Border>(c);
    column->add(marker, {20, 300, 40, 50});
    viewer->set_content(column);
    viewer->view_changed = [this](bool intermediate) { view_changes.push_back(intermediate); };
    below = std::make_shared<elements::Border>(c);
    below->background = composition::Color{255, 0, 0, 255};
    panel->add(viewer, {0, 0, 200, 100});
    panel->add(below, {0, 100, 200, 100});
    host.root().set_content(panel);
    host.tick();
  }
};

TEST(ScrollViewer, ClipsItsContent_AndScrollsByWheelBarAndChangeView) {
  ScrollScene s;
  EXPECT_EQ(s.viewer->extent(), (elements::Size{200, 1000}));
  EXPECT_EQ(s.viewer->viewport(), (elements::Size{200, 100}));
  EXPECT_EQ(s.viewer->scrollable_height(), 900);
  EXPECT_EQ(s.viewer->scrollable_width(), 0);  // the horizontal axis is disabled
  // The content below the viewport never paints over the window's lower half.
  EXPECT_EQ(rgb_at(s.host.frame(), 100, 50), 0xff0000u);
  EXPECT_EQ(rgb_at(s.host.frame(), 100, 150), 0x0000ffu);

  // A notch towards the user moves 48 down; the view is reported once.
  s.host.wheel(100, 50, -120);
  EXPECT_EQ(s.viewer->vertical_offset(), 48);
  EXPECT_EQ(s.view_changes, std::vector<bool>{false});
  s.host.tick();
  EXPECT_EQ(rgb_at(s.host.frame(), 100, 51), 0xff0000u);  // band 0 ends at 100 - 48
  EXPECT_EQ(rgb_at(s.host.frame(), 100, 53), 0x00ff00u);
  EXPECT_EQ(rgb_at(s.host.frame(), 100, 150), 0x0000ffu);

  // At the top, a wheel turn away from the user is not the viewer's: it
  // bubbles on unhandled.
  int outer_wheels = 0;
  s.host.root().content()->pointer_wheel_changed.push_back(
      {[&](elements::PointerRoutedEventArgs& a) { outer_wheels += a.handled ? 0 : 1; }, true});
  EXPECT_TRUE(s.viewer->change_view(std::nullopt, 0.0));
  s.host.wheel(100, 50, 120);
  EXPECT_EQ(s.viewer->vertical_offset(), 0);
  EXPECT_EQ(outer_wheels, 1);

  // ChangeView clamps to the range and answers false when nothing moves.
  EXPECT_TRUE(s.viewer->change_view(std::nullopt, 5000.0));
  EXPECT_EQ(s.viewer->vertical_offset(), 900);
  EXPECT_FALSE(s.viewer->change_view(std::nullopt, 900.0));
  EXPECT_FALSE(s.viewer->change_view(300.0, std::nullopt));  // horizontal disabled: stays at 0
  EXPECT_EQ(s.viewer->horizontal_offset(), 0);

  // A press on the bar's track above the thumb pages up by the viewport.
  s.host.tick();
  auto* bar = s.viewer->vertical_scroll_bar();
  ASSERT_EQ(bar->visibility(), elements::Visibility::Visible);
  EXPECT_EQ(bar->layout_rect(), (Rect{188, 0, 12, 100}));
  s.host.click(194, 10);
  EXPECT_EQ(s.viewer->vertical_offset(), 800);

  // A shorter content pulls the offset back into range, reported as a view change.
  s.view_changes.clear();
  s.column->height = 150;
  s.column->invalidate_measure();
  s.host.tick();
  EXPECT_EQ(s.viewer->vertical_offset(), 50);
  EXPECT_EQ(s.view_changes.size(), 1u);
  // Auto bars hide when nothing scrolls.
  s.viewer->vertical_scroll_bar_visibility = elements::ScrollViewer::ScrollBarVisibility::Auto;
  s.column->height = 80;
  s.column->invalidate_measure();
  s.host.tick();
  EXPECT_EQ(s.viewer->vertical_offset(), 0);
  EXPECT_EQ(bar->visibility(), elements::Visibility::Collapsed);
}

TEST(ScrollViewer, HitsOutsideTheViewportNeverReachTheContent) {
  ScrollScene s;
  int marker_presses = 0;
  s.marker->pointer_pressed.push_back({[&](elements::PointerRoutedEventArgs&) { ++marker_presses; }, false});
  // The marker lies at 300 in the content: below the viewport, under the
  // blue border, with the viewer at rest.
  s.host.click(30, 150);
  EXPECT_EQ(marker_presses, 0);
  s.viewer->change_view(std::nullopt, 260.0);
  s.host.tick();
  s.host.click(30, 60);
  EXPECT_EQ(marker_presses, 1);
}

TEST(EffectiveViewport, FollowsScrollPorts_AndIsRaisedOnlyWhenItChanges) {
  ScrollScene s;
  std::vector<elements::EffectiveViewportChangedEventArgs> heard;
  s.marker->effective_viewport_changed = [&](const elements::EffectiveViewportChangedEventArgs& a) {
    heard.push_back(a);
  };
  s.marker->invalidate_arrange();
  s.host.tick();
  ASSERT_EQ(heard.size(), 1u);
  // The viewer's port in the marker's space; the marker lies 250 units out
  // of sight below it.
  EXPECT_EQ(heard[0].effective_viewport, (Rect{-20, -300, 200, 100}));
  EXPECT_EQ(heard[0].max_viewport, (Rect{-20, -300, 200, 200}));
  EXPECT_EQ(heard[0].bring_into_view_distance_x, 0);
  EXPECT_EQ(heard[0].bring_into_view_distance_y, 250);

  s.viewer->change_view(std::nullopt, 260.0);
  s.host.tick();
  ASSERT_EQ(heard.size(), 2u);
  // The marker now shows at 40..90 of the port: the port in its own space.
  EXPECT_EQ(heard[1].effective_viewport, (Rect{-20, -40, 200, 100}));
  EXPECT_EQ(heard[1].bring_into_view_distance_y, 0);
  // A layout pass that moves nothing raises nothing.
  s.marker->invalidate_arrange();
  s.host.tick();
  EXPECT_EQ(heard.size(), 2u);

  // An element registered as a port cuts its inside's viewport too.
  auto& c = s.host.compositor();
  auto port = std::make_shared<elements::FramePanel>(c);
  port->register_as_scroll_port();
  auto inside = std::make_shared<elements::Border>(c);
  port->add(inside, {0, 0, 100, 100});
  static_cast<elements::FramePanel*>(s.host.root().content())->add(port, {150, 100, 30, 30});
  std::vector<Rect> inside_heard;
  inside->effective_viewport_changed = [&](const elements::EffectiveViewportChangedEventArgs& a) {
    inside_heard.push_back(a.effective_viewport);
  };
  s.host.tick();
  ASSERT_EQ(inside_heard.size(), 1u);
  EXPECT_EQ(inside_heard[0], (Rect{0, 0, 30, 30}));
  // A port placed where its outer port shows nothing leaves an empty viewport.
  static_cast<elements::FramePanel*>(s.host.root().content())->set_frame(*port, {150, 300, 30, 30});
  s.host.tick();
  ASSERT_EQ(inside_heard.size(), 2u);
  EXPECT_EQ(inside_heard[1].width, 0);
  EXPECT_EQ(inside_heard[1].height, 0);
}

TEST(BringIntoView, ScrollsTheNearestViewerTheLeastWay_AndGoesOnOutwards) {
  ScrollScene s;
  std::vector<elements::BringIntoViewRequestedEventArgs> outer;
  s.host.root().content()->bring_into_view_requested = [&](elements::BringIntoViewRequestedEventArgs& a) {
    outer.push_back(a);
  };
  // Below the viewport: its bottom edge comes to the viewport's bottom.
  s.marker->start_bring_into_view();
  EXPECT_EQ(s.viewer->vertical_offset(), 250);
  ASSERT_EQ(outer.size(), 1u);
  EXPECT_EQ(outer[0].target_element, s.viewer.get());
  EXPECT_EQ(outer[0].target_rect, (Rect{20, 50, 40, 50}));
  // Above it: its top edge comes to the top.
  s.host.tick();
  s.viewer->change_view(std::nullopt, 600.0);
  s.host.tick();
  s.marker->start_bring_into_view(Rect{0, 10, 10, 10});
  EXPECT_EQ(s.viewer->vertical_offset(), 310);
  // Already in view: nothing moves.
  s.host.tick();
  s.view_changes.clear();
  s.marker->start_bring_into_view(Rect{0, 10, 10, 10});
  EXPECT_TRUE(s.view_changes.empty());
  // A handler inside that handles the request keeps the viewer still.
  s.host.tick();
  s.column->bring_into_view_requested = [](elements::BringIntoViewRequestedEventArgs& a) { a.handled = true; };
  s.marker->start_bring_into_view(Rect{0, 500, 10, 10});
  EXPECT_EQ(s.viewer->vertical_offset(), 310);
}

// Touchpad scrolls over an interaction source move its tracker (the
// topmost source under the point wins, disabled axes stay); the stop starts
// inertia that comes to rest on the manual clock; scrolls elsewhere reach
// the elements as wheel turns.
TEST(TouchpadScroll, MovesTheTopmostSourcesTracker_OrReachesTheElementsAsAWheel) {
  using namespace composition;
  using namespace std::chrono_literals;
  auto clock = runtime::ManualClock::create();
  HeadlessHost host({200, 200}, [c = clock] { return FrameTime(c->now().time_since_epoch()); });
  auto& c = host.compositor();
  auto panel = std::make_shared<elements::FramePanel>(c);
  std::vector<double> wheels;
  panel->pointer_wheel_changed.push_back({[&](elements::PointerRoutedEventArgs& a) { wheels.push_back(a.wheel_delta); }});
  host.root().set_content(panel);
  // Two sources: a lower one over the whole left half, an upper one over
  // its top quarter, moved into place by an offset and a scale.
  auto lower = c.create<SpriteVisual>();
  lower->set_size({100, 200});
  auto upper = c.create<SpriteVisual>();
  upper->set_size({50, 25});
  upper->set_scale({2, 2, 1});
  upper->set_offset({0, 0, 0});
  auto holder = c.create<ContainerVisual>();
  holder->children().insert_at_top(lower);
  holder->children().insert_at_top(upper);
  panel->set_element_child_visual(holder);
  auto make = [&](const std::shared_ptr<Visual>& v, InteractionSourceMode x) {
    auto t = c.create<InteractionTracker>();
    t->set_max_position({500, 500, 0});
    auto s = std::make_shared<VisualInteractionSource>(v);
    s->position_x_source_mode = x;
    s->position_y_source_mode = InteractionSourceMode::EnabledWithInertia;
    s->manipulation_redirection_mode = VisualInteractionSourceRedirectionMode::CapableTouchpadOnly;
    EXPECT_FALSE(s->try_redirect_for_manipulation());
    t->interaction_sources.push_back(s);
    return t;
  };
  auto lower_tracker = make(lower, InteractionSourceMode::EnabledWithInertia);
  auto upper_tracker = make(upper, InteractionSourceMode::Disabled);
  host.tick();

  // Inside the upper source (scaled to 100 × 50): its tracker, y only.
  for (int i = 0; i < 3; ++i) {
    clock->advance(16ms);
    host.tick();
    host.touchpad_scroll(90, 40, 5, 20);
  }
  EXPECT_EQ(upper_tracker->state(), InteractionTrackerState::Interacting);
  EXPECT_EQ(upper_tracker->position(), (Vector3{0, 60, 0}));
  EXPECT_EQ(lower_tracker->position(), (Vector3{0, 0, 0}));
  host.touchpad_scroll_stop();
  EXPECT_EQ(upper_tracker->state(), InteractionTrackerState::Inertia);
  for (int i = 0; i < 600 && upper_tracker->state() != InteractionTrackerState::Idle; ++i) {
    clock->advance(16ms);
    host.tick();
  }
  EXPECT_EQ(upper_tracker->state(), InteractionTrackerState::Idle);
  EXPECT_GT(upper_tracker->position().y, 60);  // it coasted on
  EXPECT_EQ(upper_tracker->position().y, upper_tracker->natural_resting_position().y);

  // Below the upper source: the lower one takes both axes.
  host.touchpad_scroll(90, 60, 5, 20);
  EXPECT_EQ(lower_tracker->position(), (Vector3{5, 20, 0}));
  host.touchpad_scroll_stop();
  // Outside every source: a wheel turn for the elements (down is negative).
  host.touchpad_scroll(150, 100, 0, 10);
  EXPECT_EQ(wheels, std::vector<double>{-120});
  // A hidden source takes nothing.
  lower->set_is_visible(false);
  host.touchpad_scroll(50, 150, 0, 10);
  EXPECT_EQ(wheels.size(), 2u);
}

}  // namespace
}  // namespace tavrin::platform::hosts
