// The GTK window host under Xvfb with openbox: every still scene shows in a
// real window whose screenshot (import -window) matches the headless
// picture, and xdotool clicks and keys reach the tree's handlers.

#include "platform/hosts/gtk_window_host.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/runtime/clock.h"
#include "platform/hosts/headless_host.h"
#include "platform/hosts/accessibility.h"
#include "platform/hosts/menu_flyout.h"
#include "platform/hosts/os_surfaces.h"
#include "platform/hosts/window_icons.h"

#include <sys/stat.h>
#include <fstream>
#include "platform/hosts/testing/image_compare.h"
#include "platform/hosts/testing/main_loop.h"
#include "platform/hosts/testing/scenes.h"

namespace tavrin::platform::hosts {
namespace {

using testing::pump_until;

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

class GtkWindowHostTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }

  // Shows `scene` in a window and waits until it was painted twice.
  std::unique_ptr<testing::Scene> show(GtkWindowHost& host, const std::string& scene) {
    auto s = testing::build_scene(scene, host.root());
    host.show();
    EXPECT_TRUE(pump_until([&] {
      GtkAllocation a;
      gtk_widget_get_allocation(host.drawing_area(), &a);
      return gtk_widget_get_mapped(host.drawing_area()) && host.frames_painted() > 3 && a.width == 240 &&
             a.height == 180;
    }));
    return s;
  }

  // A screenshot of the whole window (natives included), as an image.
  static composition::CairoSurfaceHolder screenshot(GtkWindowHost& host, const std::string& name) {
    const std::string shot = temp(name + ".png");
    EXPECT_EQ(run({"import", "-window", std::to_string(GtkWindowHost::x11_window_id(GTK_WIDGET(host.window()))),
                   "PNG24:" + shot}),
              "");
    return composition::CairoSurfaceHolder(cairo_image_surface_create_from_png(shot.c_str()));
  }

  // Waits until the host painted `n` more frames.
  static bool settle(GtkWindowHost& host, std::uint64_t n = 3) {
    const auto target = host.frames_painted() + n;
    return pump_until([&] { return host.frames_painted() >= target; });
  }

  static std::string temp(const std::string& name) {
    const auto dir = std::filesystem::temp_directory_path() / ("platform-gtk-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    return (dir / name).string();
  }
};

TEST_F(GtkWindowHostTest, ScreenshotsMatchTheHeadlessPictures) {
  for (const char* name_text : {"visuals", "shapes", "effects", "elements"}) {
    const std::string name = name_text;
    SCOPED_TRACE(name);
    GtkWindowHost host({240, 180, name});
    auto scene = show(host, name);
    const auto xid = GtkWindowHost::x11_window_id(host.drawing_area());
    const std::string shot = temp(name + ".png");
    ASSERT_EQ(run({"import", "-window", std::to_string(xid), "PNG24:" + shot}), "");
    composition::CairoSurfaceHolder window_png(cairo_image_surface_create_from_png(shot.c_str()));
    ASSERT_EQ(cairo_surface_status(window_png.get()), CAIRO_STATUS_SUCCESS);

    auto clock = runtime::ManualClock::create();
    HeadlessHost headless({240, 180}, [clock] { return composition::FrameTime(clock->now().time_since_epoch()); });
    auto twin = testing::build_scene(name, headless.root());
    headless.tick();
    const auto d = testing::compare_images(window_png.get(), headless.frame(), 8);
    ASSERT_TRUE(d.same_size) << cairo_image_surface_get_width(window_png.get()) << "x"
                             << cairo_image_surface_get_height(window_png.get());
    EXPECT_LT(d.mean_channel, 1.0);
    // The X server's antialiasing of strokes differs a little from the
    // image backend's: a few edge pixels may differ, nothing more.
    EXPECT_LE(d.pixels_over, d.pixels / 100) << "max difference " << d.max_channel;
  }
}

TEST_F(GtkWindowHostTest, DisplaysScaleAndSettings) {
  GtkWindowHost host({240, 180, "settings"});
  auto scene = show(host, "visuals");
  const auto displays = host.displays();
  ASSERT_EQ(displays.size(), 1u);
  EXPECT_TRUE(displays[0].primary);
  EXPECT_EQ(displays[0].outer_bounds, (elements::Rect{0, 0, 1024, 768}));
  EXPECT_EQ(host.refresh_rate().second, 1000);
  EXPECT_EQ(host.window_scale(), 1.0);
  std::vector<bool> heard;
  host.animations_enabled_changed = [&](bool on) { heard.push_back(on); };
  const bool before = host.animations_enabled();
  g_object_set(gtk_settings_get_default(), "gtk-enable-animations", !before, nullptr);
  EXPECT_EQ(heard, std::vector<bool>{!before});
  g_object_set(gtk_settings_get_default(), "gtk-enable-animations", before, nullptr);
}

TEST_F(GtkWindowHostTest, XdotoolClicksAndKeysReachTheHandlers) {
  GtkWindowHost host({240, 180, "input"});
  auto scene = show(host, "elements");
  elements::UIElement* button = nullptr;
  std::vector<elements::UIElement*> stack{scene->content.get()};
  while (!stack.empty()) {
    auto* e = stack.back();
    stack.pop_back();
    if (e->name == "button") button = e;
    for (const auto& c : e->children()) stack.push_back(c.get());
  }
  ASSERT_NE(button, nullptr);
  const auto centre = button->transform_to_root().apply({40, 15});
  gint ox = 0, oy = 0;
  gdk_window_get_origin(gtk_widget_get_window(host.drawing_area()), &ox, &oy);
  const auto xid = GtkWindowHost::x11_window_id(GTK_WIDGET(host.window()));
  ASSERT_EQ(run({"xdotool", "windowactivate", "--sync", std::to_string(xid)}), "");
  ASSERT_EQ(run({"xdotool", "mousemove", "--sync", std::to_string(ox + int(centre.x)), std::to_string(oy + int(centre.y)),
                 "click", "1"}),
            "");
  EXPECT_TRUE(pump_until([&] { return scene->clicks == 1; }));
  EXPECT_EQ(host.root().focused_element(), button);
  ASSERT_EQ(run({"xdotool", "key", "Return"}), "");
  EXPECT_TRUE(pump_until([&] { return scene->keys == 1; }));
  EXPECT_EQ(scene->last_key, elements::vk::Enter);
  // A key held then released is down in between, up after.
  ASSERT_EQ(run({"xdotool", "keydown", "space"}), "");
  EXPECT_TRUE(pump_until([&] { return scene->keys == 2; }));
  EXPECT_EQ(scene->last_key, elements::vk::Space);
  EXPECT_TRUE(host.root().is_key_down(elements::vk::Space));
  ASSERT_EQ(run({"xdotool", "keyup", "space"}), "");
  EXPECT_TRUE(pump_until([&] { return !host.root().is_key_down(elements::vk::Space); }));
}

TEST_F(GtkWindowHostTest, MenuFlyout_ItemsReachTheirCallbacks_AndClosedFollowsSelectionDone) {
  GtkWindowHost host({240, 180, "menu"});
  auto scene = show(host, "visuals");
  MenuFlyout flyout;
  std::vector<std::string> heard;
  flyout.items = {{"Copy", false, false, true, false, [&] { heard.push_back("copy"); }},
                  {"", false, false, true, true, {}},
                  {"Pin", true, false, true, false, [&] { heard.push_back("pin"); }}};
  flyout.closed = [&] { heard.push_back("closed"); };
  ASSERT_EQ(run({"xdotool", "windowactivate", "--sync", std::to_string(GtkWindowHost::x11_window_id(GTK_WIDGET(host.window())))}), "");
  flyout.show_at(host, {20, 20, 40, 10});
  ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(flyout.menu()); }));
  // Down twice skips the separator to the toggle item; Return chooses it.
  ASSERT_EQ(run({"xdotool", "key", "Down", "Down", "Return"}), "");
  ASSERT_TRUE(pump_until([&] { return heard.size() >= 2; }));
  EXPECT_EQ(heard, (std::vector<std::string>{"pin", "closed"}));
  EXPECT_TRUE(flyout.items[2].is_checked);
  EXPECT_FALSE(flyout.is_open());
  // Dismissed with Escape, it closes once without a choice.
  flyout.show_at(host, {20, 20, 40, 10});
  ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(flyout.menu()); }));
  ASSERT_EQ(run({"xdotool", "key", "Escape"}), "");
  ASSERT_TRUE(pump_until([&] { return heard.size() >= 3; }));
  EXPECT_EQ(heard.back(), "closed");
}

TEST_F(GtkWindowHostTest, DragCopiesAreReadOnly_SharedTextReachesTheClipboard) {
  namespace fs = std::filesystem;
  const fs::path dir = temp("share");
  fs::create_directories(dir);
  const fs::path file = dir / "notes.txt";
  std::ofstream(file) << "hello";
  const fs::path cache = dir / "cache";
  auto copy = prepare_drag_copy(cache, file);
  ASSERT_TRUE(copy) << copy.error().message;
  struct stat st{};
  ASSERT_EQ(::stat(copy->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0444u);
  EXPECT_EQ(copy->filename(), "notes.txt");
  auto second = prepare_drag_copy(cache, file);
  ASSERT_TRUE(second);
  EXPECT_NE(copy->parent_path(), second->parent_path());  // one folder per drag
  // Links are refused, not followed; sweeping removes the folders only.
  fs::create_symlink(file, dir / "link.txt");
  EXPECT_EQ(prepare_drag_copy(cache, dir / "link.txt").error().code, "not_a_file");
  fs::create_symlink(dir, cache / "drag-link");
  sweep_drag_copies(cache);
  EXPECT_TRUE(fs::exists(file));
  EXPECT_TRUE(fs::is_empty(cache));
  // Executables and launchers are never handed to another program.
  const fs::path launcher = dir / "x.desktop";
  std::ofstream(launcher) << "[Desktop Entry]";
  EXPECT_FALSE(share_file(nullptr, launcher));

  share_text("shared words");
  std::string got;
  gtk_clipboard_request_text(
      gtk_clipboard_get(GDK_SELECTION_CLIPBOARD),
      [](GtkClipboard*, const gchar* text, gpointer out) { *static_cast<std::string*>(out) = text ? text : "?"; }, &got);
  EXPECT_TRUE(pump_until([&] { return !got.empty(); }));
  EXPECT_EQ(got, "shared words");
  fs::remove_all(dir);
}

TEST_F(GtkWindowHostTest, AccessibilityPeers_UnderTheDrawingArea) {
  GtkWindowHost host({240, 180, "peers"});
  AccessibilityTree tree(host);
  auto scene = show(host, "elements");
  auto* button = scene->content.get();
  std::vector<elements::UIElement*> stack{button};
  button = nullptr;
  while (!stack.empty()) {
    auto* e = stack.back();
    stack.pop_back();
    if (e->name == "button") button = e;
    for (const auto& c : e->children()) stack.push_back(c.get());
  }
  ASSERT_NE(button, nullptr);
  int invoked = 0;
  double slid = -1;
  auto press = std::make_shared<AccessiblePeer>();
  press->role = PeerRole::Button;
  press->name = "Send";
  press->element = button;
  press->invoke = [&] { ++invoked; };
  auto toggle = std::make_shared<AccessiblePeer>();
  toggle->role = PeerRole::Switch;
  toggle->name = "Sound";
  toggle->checked = true;
  auto slider = std::make_shared<AccessiblePeer>();
  slider->role = PeerRole::Slider;
  slider->name = "Volume";
  slider->value = 30;
  slider->set_value = [&](double v) { slid = v; };
  auto entry = gtk_entry_new();
  host.add_native(entry, {0, 0, 100, 24});
  auto lent = std::make_shared<AccessiblePeer>();
  lent->role = PeerRole::OsControl;
  lent->native = entry;
  auto group = std::make_shared<AccessiblePeer>();
  group->role = PeerRole::Group;
  group->name = "Composer";
  group->children = {toggle, slider, lent};
  tree.set_peers({press, group});

  AtkObject* area = host.accessible();
  ASSERT_EQ(atk_object_get_n_accessible_children(area), 2);
  AtkObject* b = atk_object_ref_accessible_child(area, 0);
  EXPECT_EQ(atk_object_get_role(b), ATK_ROLE_PUSH_BUTTON);
  EXPECT_STREQ(atk_object_get_name(b), "Send");
  EXPECT_EQ(atk_object_get_parent(b), area);
  gint x, y, w, h;
  atk_component_get_extents(ATK_COMPONENT(b), &x, &y, &w, &h, ATK_XY_WINDOW);
  const auto origin = button->transform_to_root().apply({0, 0});
  EXPECT_EQ(x, int(std::floor(origin.x)));
  EXPECT_EQ(w, 80);
  EXPECT_EQ(h, 30);
  EXPECT_TRUE(atk_action_do_action(ATK_ACTION(b), 0));
  EXPECT_EQ(invoked, 1);
  AtkObject* g = atk_object_ref_accessible_child(area, 1);
  EXPECT_EQ(atk_object_get_role(g), ATK_ROLE_GROUPING);
  ASSERT_EQ(atk_object_get_n_accessible_children(g), 3);
  AtkObject* t = atk_object_ref_accessible_child(g, 0);
  EXPECT_EQ(atk_object_get_role(t), ATK_ROLE_TOGGLE_BUTTON);
  AtkStateSet* states = atk_object_ref_state_set(t);
  EXPECT_TRUE(atk_state_set_contains_state(states, ATK_STATE_CHECKED));
  g_object_unref(states);
  AtkObject* s = atk_object_ref_accessible_child(g, 1);
  EXPECT_EQ(atk_object_get_role(s), ATK_ROLE_SLIDER);
  atk_value_set_value(ATK_VALUE(s), 250);
  EXPECT_EQ(slid, 100);  // clamped to the range
  AtkObject* e = atk_object_ref_accessible_child(g, 2);
  EXPECT_EQ(e, gtk_widget_get_accessible(entry));  // the lent control's own accessible
  for (AtkObject* o : {b, g, t, s, e}) g_object_unref(o);
}

// The 0xRRGGBB of a pixel of an image.
std::uint32_t rgb_at(cairo_surface_t* image, int x, int y) {
  cairo_surface_flush(image);
  const auto* row = cairo_image_surface_get_data(image) + y * cairo_image_surface_get_stride(image);
  std::uint32_t p;
  std::memcpy(&p, row + x * 4, 4);
  return p & 0xffffff;
}

// The clip window of a native in the drawing area's pixels.
elements::Rect window_of(GtkWindowHost& host, GtkWidget* native) {
  GtkWidget* holder = host.native_holder(native);
  gint x = 0, y = 0;
  if (!gtk_widget_translate_coordinates(holder, host.drawing_area(), 0, 0, &x, &y)) return {};
  return {double(x), double(y), double(gtk_widget_get_allocated_width(holder)),
          double(gtk_widget_get_allocated_height(holder))};
}

// A native widget painting one flat colour.
GtkWidget* flat_widget(double r, double g, double b) {
  GtkWidget* w = gtk_drawing_area_new();
  auto* colour = new std::array<double, 3>{r, g, b};
  g_object_set_data_full(G_OBJECT(w), "colour", colour, [](gpointer p) { delete static_cast<std::array<double, 3>*>(p); });
  gboolean (*draw)(GtkWidget*, cairo_t*, gpointer) = [](GtkWidget* self, cairo_t* cr, gpointer) -> gboolean {
    auto* c = static_cast<std::array<double, 3>*>(g_object_get_data(G_OBJECT(self), "colour"));
    cairo_set_source_rgb(cr, (*c)[0], (*c)[1], (*c)[2]);
    cairo_paint(cr);
    return TRUE;
  };
  g_signal_connect(w, "draw", G_CALLBACK(draw), nullptr);
  return w;
}

TEST_F(GtkWindowHostTest, NativeWidgets_ClipToTheirWindow_AndHideWhileCaptured) {
  GtkWindowHost host({240, 180, "natives"});
  GtkWidget* red = flat_widget(1, 0, 0);
  host.add_native(red, {40, 40, 100, 60});
  host.set_native_clip(red, elements::Rect{60, 50, 40, 30});
  host.show();
  ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(red) && window_of(host, red) == elements::Rect{60, 50, 40, 30}; }));
  GtkAllocation inner;
  gtk_widget_get_allocation(red, &inner);
  EXPECT_EQ(inner.width, 100);  // the native keeps its frame; the window cuts it
  EXPECT_EQ(inner.height, 60);
  ASSERT_TRUE(settle(host));
  {
    auto shot = screenshot(host, "clipped");
    ASSERT_EQ(cairo_surface_status(shot.get()), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(rgb_at(shot.get(), 70, 60), 0xff0000u);
    EXPECT_EQ(rgb_at(shot.get(), 99, 79), 0xff0000u);
    EXPECT_EQ(rgb_at(shot.get(), 45, 45), 0xffffffu);   // inside the frame, outside the clip
    EXPECT_EQ(rgb_at(shot.get(), 100, 60), 0xffffffu);
    EXPECT_EQ(rgb_at(shot.get(), 130, 90), 0xffffffu);
  }
  // A clip that misses the frame hides the native; none shows it whole.
  host.set_native_clip(red, elements::Rect{0, 0, 20, 20});
  EXPECT_FALSE(gtk_widget_get_visible(host.native_holder(red)));
  host.set_native_clip(red, std::nullopt);
  ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(red) && window_of(host, red) == elements::Rect{40, 40, 100, 60}; }));
  ASSERT_TRUE(settle(host));
  EXPECT_EQ(rgb_at(screenshot(host, "whole").get(), 45, 45), 0xff0000u);

  // Captured, the native's look is a picture and the live widget is hidden
  // until the capture is released.
  auto picture = host.capture_native(red);
  ASSERT_TRUE(picture);
  EXPECT_EQ(cairo_image_surface_get_width(picture.get()), 100);
  EXPECT_EQ(rgb_at(picture.get(), 50, 30), 0xff0000u);
  EXPECT_FALSE(gtk_widget_get_visible(host.native_holder(red)));
  ASSERT_TRUE(settle(host));
  EXPECT_EQ(rgb_at(screenshot(host, "captured").get(), 45, 45), 0xffffffu);
  host.release_native_capture(red);
  ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(red); }));
  ASSERT_TRUE(settle(host));
  EXPECT_EQ(rgb_at(screenshot(host, "released").get(), 45, 45), 0xff0000u);
  // A widget the host does not hold cannot be captured.
  GtkWidget* stranger = g_object_ref_sink(gtk_label_new("x"));
  EXPECT_FALSE(host.capture_native(stranger));
  g_object_unref(stranger);
  host.remove_native(red);
  EXPECT_EQ(host.native_holder(red), nullptr);
}

// The text of the first label under `w`, or nothing.
std::string label_text(GtkWidget* w) {
  if (GTK_IS_LABEL(w)) return gtk_label_get_text(GTK_LABEL(w));
  if (!GTK_IS_CONTAINER(w)) return {};
  std::string found;
  GList* kids = gtk_container_get_children(GTK_CONTAINER(w));
  for (GList* k = kids; k && found.empty(); k = k->next) found = label_text(GTK_WIDGET(k->data));
  g_list_free(kids);
  return found;
}

// The text of a mapped tool tip window, or nothing.
std::string shown_tool_tip() {
  std::string text;
  GList* tops = gtk_window_list_toplevels();
  for (GList* t = tops; t; t = t->next) {
    GtkWidget* w = GTK_WIDGET(t->data);
    if (gtk_window_get_window_type(GTK_WINDOW(w)) == GTK_WINDOW_POPUP && gtk_widget_get_mapped(w) &&
        std::string(G_OBJECT_TYPE_NAME(w)) == "GtkTooltipWindow") {
      text = label_text(w);
    }
  }
  g_list_free(tops);
  return text;
}

TEST_F(GtkWindowHostTest, ToolTipShowsWhileThePointerRestsOnTheElement) {
  GtkWindowHost host({240, 180, "tips"});
  auto panel = std::make_shared<elements::FramePanel>(host.compositor());
  auto button = std::make_shared<elements::Border>(host.compositor());
  button->background = composition::Color{255, 0, 120, 215};
  button->tool_tip = "Send now";
  panel->add(button, {60, 60, 80, 30});
  host.root().set_content(panel);
  host.show();
  ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(host.drawing_area()) && host.frames_painted() > 2; }));
  const auto xid = GtkWindowHost::x11_window_id(GTK_WIDGET(host.window()));
  ASSERT_EQ(run({"xdotool", "windowactivate", "--sync", std::to_string(xid)}), "");
  gint ox = 0, oy = 0;
  gdk_window_get_origin(gtk_widget_get_window(host.drawing_area()), &ox, &oy);
  ASSERT_EQ(run({"xdotool", "mousemove", "--sync", std::to_string(ox + 90), std::to_string(oy + 70)}), "");
  ASSERT_EQ(run({"xdotool", "mousemove", "--sync", std::to_string(ox + 92), std::to_string(oy + 72)}), "");
  EXPECT_TRUE(pump_until([] { return shown_tool_tip() == "Send now"; }));
  // Off the element, the tip goes.
  ASSERT_EQ(run({"xdotool", "mousemove", "--sync", std::to_string(ox + 10), std::to_string(oy + 10)}), "");
  ASSERT_EQ(run({"xdotool", "mousemove", "--sync", std::to_string(ox + 12), std::to_string(oy + 12)}), "");
  EXPECT_TRUE(pump_until([] { return shown_tool_tip().empty(); }));
}

TEST_F(GtkWindowHostTest, UpperArea_PaintsAboveNatives_AndTakesInputOnlyOnItsPlates) {
  GtkWindowHost host({240, 180, "upper"});
  auto panel = std::make_shared<elements::FramePanel>(host.compositor());
  int base_presses = 0, plate_presses = 0, native_presses = 0;
  panel->pointer_pressed.push_back({[&](elements::PointerRoutedEventArgs&) { ++base_presses; }, false});
  host.root().set_content(panel);
  GtkWidget* red = flat_widget(1, 0, 0);
  gtk_widget_add_events(red, GDK_BUTTON_PRESS_MASK);
  gboolean (*pressed)(GtkWidget*, GdkEventButton*, gpointer) = [](GtkWidget*, GdkEventButton*, gpointer n) -> gboolean {
    ++*static_cast<int*>(n);
    return TRUE;
  };
  g_signal_connect(red, "button-press-event", G_CALLBACK(pressed), &native_presses);
  host.add_native(red, {40, 40, 100, 60});
  auto plate = std::make_shared<elements::Border>(host.compositor());
  plate->background = composition::Color{255, 0, 0, 255};
  plate->pointer_pressed.push_back({[&](elements::PointerRoutedEventArgs&) { ++plate_presses; }, false});
  host.root().lift(plate, {60, 50, 40, 30});
  host.show();
  ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(red) && gtk_widget_get_mapped(host.upper_area()); }));
  ASSERT_TRUE(settle(host));
  auto shot = screenshot(host, "upper");
  EXPECT_EQ(rgb_at(shot.get(), 70, 60), 0x0000ffu);   // the plate, above the native
  EXPECT_EQ(rgb_at(shot.get(), 45, 45), 0xff0000u);   // the native shows through elsewhere
  EXPECT_EQ(rgb_at(shot.get(), 10, 10), 0xffffffu);

  const auto xid = GtkWindowHost::x11_window_id(GTK_WIDGET(host.window()));
  ASSERT_EQ(run({"xdotool", "windowactivate", "--sync", std::to_string(xid)}), "");
  gint ox = 0, oy = 0;
  gdk_window_get_origin(gtk_widget_get_window(host.drawing_area()), &ox, &oy);
  auto click = [&](int x, int y) {
    return run({"xdotool", "mousemove", "--sync", std::to_string(ox + x), std::to_string(oy + y), "click", "1"});
  };
  ASSERT_EQ(click(70, 60), "");
  EXPECT_TRUE(pump_until([&] { return plate_presses == 1; }));
  ASSERT_EQ(click(45, 45), "");
  EXPECT_TRUE(pump_until([&] { return native_presses == 1; }));
  ASSERT_EQ(click(10, 10), "");
  EXPECT_TRUE(pump_until([&] { return base_presses == 1; }));
  EXPECT_EQ(plate_presses, 1);
  // A native added later still lies under the upper area.
  GtkWidget* green = flat_widget(0, 1, 0);
  host.add_native(green, {50, 40, 100, 60});
  ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(green); }));
  ASSERT_TRUE(settle(host));
  EXPECT_EQ(rgb_at(screenshot(host, "upper-again").get(), 70, 60), 0x0000ffu);
}

TEST_F(GtkWindowHostTest, DragOut_HandsTheReadOnlyCopyToAnotherWindow) {
  namespace fs = std::filesystem;
  const fs::path dir = temp("drag");
  fs::create_directories(dir);
  const fs::path file = dir / "photo.txt";
  std::ofstream(file) << "pixels";
  GtkWindowHost source({200, 150, "drag source"});
  GtkWindowHost target({200, 150, "drop target"});
  DragSource from(source, dir / "cache");
  DragSource to(target, dir / "cache-target");
  std::vector<fs::path> dropped;
  to.dropped = [&](std::vector<fs::path> files) { dropped = std::move(files); };
  int motions = 0;
  gboolean (*motion)(GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer) =
      [](GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer n) -> gboolean {
    ++*static_cast<int*>(n);
    return FALSE;
  };
  g_signal_connect(target.drawing_area(), "drag-motion", G_CALLBACK(motion), &motions);
  g_signal_connect(target.upper_area(), "drag-motion", G_CALLBACK(motion), &motions);

  // The drag starts from the first move with the button down.
  auto panel = std::make_shared<elements::FramePanel>(source.compositor());
  bool down = false, started = false;
  std::optional<bool> taken;
  panel->pointer_pressed.push_back({[&](elements::PointerRoutedEventArgs&) { down = true; }, false});
  panel->pointer_moved.push_back({[&](elements::PointerRoutedEventArgs& a) {
                                    if (!down || started) return;
                                    started = true;
                                    DragOutRequest r;
                                    r.file = file;
                                    r.private_target = "Platform.DragOut";
                                    r.private_value = 1;
                                    auto result = from.start(std::move(r), a.position, [&](bool ok) { taken = ok; });
                                    EXPECT_TRUE(result) << result.error().message;
                                  },
                                  false});
  source.root().set_content(panel);
  source.show();
  target.show();
  gtk_window_move(source.window(), 0, 0);
  gtk_window_move(target.window(), 400, 0);
  ASSERT_TRUE(pump_until([&] {
    gint x = 0, y = 0;
    if (!gtk_widget_get_mapped(target.drawing_area())) return false;
    gdk_window_get_origin(gtk_widget_get_window(target.drawing_area()), &x, &y);
    return x >= 400 && source.frames_painted() > 2;
  }));
  gint sx = 0, sy = 0, tx = 0, ty = 0;
  gdk_window_get_origin(gtk_widget_get_window(source.drawing_area()), &sx, &sy);
  gdk_window_get_origin(gtk_widget_get_window(target.drawing_area()), &tx, &ty);
  const auto at = [](gint ox, gint oy, int x, int y) {
    return std::vector<std::string>{"xdotool", "mousemove", "--sync", std::to_string(ox + x), std::to_string(oy + y)};
  };
  ASSERT_EQ(run({"xdotool", "windowactivate", "--sync",
                 std::to_string(GtkWindowHost::x11_window_id(GTK_WIDGET(source.window())))}),
            "");
  ASSERT_EQ(run(at(sx, sy, 50, 50)), "");
  ASSERT_EQ(run({"xdotool", "mousedown", "1"}), "");
  ASSERT_TRUE(pump_until([&] { return down; }));
  ASSERT_EQ(run(at(sx, sy, 70, 60)), "");
  ASSERT_TRUE(pump_until([&] { return started; }));
  // Over the other window the drop target hears the drag move.
  for (int step = 0; step < 20 && motions == 0; ++step) {
    ASSERT_EQ(run(at(tx, ty, 60 + step, 60)), "");
    pump_until([&] { return motions > 0; }, std::chrono::seconds(1));
  }
  ASSERT_GT(motions, 0);
  ASSERT_EQ(run({"xdotool", "mouseup", "1"}), "");
  ASSERT_TRUE(pump_until([&] { return taken.has_value() && !dropped.empty(); }));
  EXPECT_TRUE(*taken);
  ASSERT_EQ(dropped.size(), 1u);
  // What arrived is the read-only copy in a folder of its own, never the original.
  EXPECT_NE(dropped[0], file);
  EXPECT_EQ(dropped[0].filename(), "photo.txt");
  EXPECT_EQ(dropped[0].parent_path().parent_path(), dir / "cache");
  struct stat st{};
  ASSERT_EQ(::stat(dropped[0].c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0444u);
  fs::remove_all(dir);
}

TEST_F(GtkWindowHostTest, WindowPlacementStatesOwnersAndInput) {
  GtkWindowHost host({240, 180, "placement"});
  auto panel = std::make_shared<elements::FramePanel>(host.compositor());
  int presses = 0;
  panel->pointer_pressed.push_back({[&](elements::PointerRoutedEventArgs&) { ++presses; }, false});
  host.root().set_content(panel);
  std::vector<GtkWindowHost::PresenterState> states;
  host.presenter_state_changed = [&](GtkWindowHost::PresenterState s) { states.push_back(s); };
  host.show();
  ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(host.drawing_area()) && host.frames_painted() > 1; }));

  // Moved and resized, the window's restored place follows its client area.
  host.move_and_resize({100, 120, 300, 200});
  const bool placed = pump_until([&] {
    const auto p = host.restored_place();
    return p && p->x == 100 && p->y == 120 && p->width == 300 && p->height == 200;
  });
  ASSERT_TRUE(placed) << (host.restored_place() ? host.restored_place()->x : -1) << ","
                      << (host.restored_place() ? host.restored_place()->y : -1) << " "
                      << host.client_size().width << "x" << host.client_size().height;
  EXPECT_TRUE(pump_until([&] { return host.client_size() == elements::Size{300, 200}; }));
  const auto outer = host.outer_bounds();
  EXPECT_LE(outer.x, 100);  // the frame holds the client area
  EXPECT_GE(outer.width, 300);

  // Maximized, the state is told and the restored place stays.
  host.maximize();
  ASSERT_TRUE(pump_until([&] { return host.presenter_state() == GtkWindowHost::PresenterState::Maximized; }));
  ASSERT_TRUE(pump_until([&] { return host.client_size().width > 300; }));
  EXPECT_EQ(host.restored_place(), (elements::Rect{100, 120, 300, 200}));
  host.restore();
  ASSERT_TRUE(pump_until([&] { return host.presenter_state() == GtkWindowHost::PresenterState::Restored; }));
  EXPECT_EQ(states, (std::vector<GtkWindowHost::PresenterState>{GtkWindowHost::PresenterState::Maximized,
                                                                 GtkWindowHost::PresenterState::Restored}));

  // The minimum size holds against a smaller request.
  host.set_minimum_size({260, 190});
  host.move_and_resize({100, 120, 100, 100});
  ASSERT_TRUE(pump_until([&] { return host.client_size().width == 260 && host.client_size().height == 190; }));

  // An owned window stays with its owner.
  GtkWindowHost owned({120, 80, "owned"});
  owned.set_owner(&host);
  EXPECT_EQ(gtk_window_get_transient_for(owned.window()), host.window());
  owned.set_owner(nullptr);
  EXPECT_EQ(gtk_window_get_transient_for(owned.window()), nullptr);

  // A disabled window drops clicks; enabled again, it takes them.
  ASSERT_TRUE(settle(host));
  const auto xid = GtkWindowHost::x11_window_id(GTK_WIDGET(host.window()));
  ASSERT_EQ(run({"xdotool", "windowactivate", "--sync", std::to_string(xid)}), "");
  gint ox = 0, oy = 0;
  gdk_window_get_origin(gtk_widget_get_window(host.drawing_area()), &ox, &oy);
  const std::vector<std::string> click = {"xdotool", "mousemove", "--sync", std::to_string(ox + 30),
                                          std::to_string(oy + 30), "click", "1"};
  host.set_enabled(false);
  ASSERT_EQ(run(click), "");
  ASSERT_TRUE(settle(host));
  EXPECT_EQ(presses, 0);
  host.set_enabled(true);
  ASSERT_EQ(run(click), "");
  EXPECT_TRUE(pump_until([&] { return presses == 1; }));

  // Pointer metrics come from the settings, in layout units.
  g_object_set(gtk_settings_get_default(), "gtk-double-click-time", 321, "gtk-dnd-drag-threshold", 6, nullptr);
  EXPECT_EQ(host.pointer_metrics().double_click_time_ms, 321);
  EXPECT_EQ(host.pointer_metrics().drag_threshold, 6);
}

}  // namespace
TEST_F(GtkWindowHostTest, ThemeColoursScrollBarsAndTheEndOfAMove) {
  GtkWindowHost host({240, 180, "theme"});
  int restyled = 0;
  host.ui_colors_changed = [&] { ++restyled; };
  auto scene = show(host, "visuals");

  // The theme's colours come from the style; a user style sheet that
  // redefines them is heard and read.
  GtkCssProvider* css = gtk_css_provider_new();
  ASSERT_TRUE(gtk_css_provider_load_from_data(css,
                                              "@define-color theme_selected_bg_color #123456;"
                                              "@define-color theme_selected_fg_color #fedcba;"
                                              "@define-color theme_bg_color #0a0b0c;"
                                              "@define-color theme_fg_color rgba(255,0,0,0.5);",
                                              -1, nullptr));
  gtk_style_context_add_provider_for_screen(gtk_widget_get_screen(GTK_WIDGET(host.window())), GTK_STYLE_PROVIDER(css),
                                            GTK_STYLE_PROVIDER_PRIORITY_USER);
  EXPECT_TRUE(pump_until([&] { return restyled > 0; }));
  const struct {
    UIElementColor which;
    composition::Color expected;
  } colours[] = {
      {UIElementColor::Highlight, composition::Color::argb(0xFF123456)},
      {UIElementColor::HighlightText, composition::Color::argb(0xFFFEDCBA)},
      {UIElementColor::ButtonFace, composition::Color::argb(0xFF0A0B0C)},
      {UIElementColor::ButtonText, composition::Color::argb(0x80FF0000)},
  };
  for (const auto& c : colours) {
    const auto got = host.ui_element_color(c.which);
    EXPECT_EQ(got, c.expected) << int(c.which) << ": " << int(got.a) << " " << int(got.r) << " " << int(got.g) << " "
                               << int(got.b);
  }
  gtk_style_context_remove_provider_for_screen(gtk_widget_get_screen(GTK_WIDGET(host.window())),
                                               GTK_STYLE_PROVIDER(css));
  g_object_unref(css);

  // Without GNOME's schema, GTK's own switch decides; on unless it is 0.
  const char* before = std::getenv("GTK_OVERLAY_SCROLLING");
  const std::string saved = before ? before : "";
  ::setenv("GTK_OVERLAY_SCROLLING", "0", 1);
  const bool off = host.auto_hide_scroll_bars();
  ::unsetenv("GTK_OVERLAY_SCROLLING");
  const bool unset = host.auto_hide_scroll_bars();
  if (before) ::setenv("GTK_OVERLAY_SCROLLING", saved.c_str(), 1);
  GSettingsSchema* gnome = g_settings_schema_source_lookup(g_settings_schema_source_get_default(),
                                                           "org.gnome.desktop.interface", TRUE);
  if (!gnome) {
    EXPECT_FALSE(off);
    EXPECT_TRUE(unset);
  } else {
    g_settings_schema_unref(gnome);
  }

  // A font resolution of 120 dpi is a scale of 1.25, heard when it changes.
  std::vector<double> scales;
  host.scale_changed = [&](double k) { scales.push_back(k); };
  gint dpi = -1;
  g_object_get(gtk_settings_get_default(), "gtk-xft-dpi", &dpi, nullptr);
  g_object_set(gtk_settings_get_default(), "gtk-xft-dpi", 120 * 1024, nullptr);
  EXPECT_EQ(scales, std::vector<double>{1.25});
  EXPECT_EQ(host.window_scale(), 1.25);
  g_object_set(gtk_settings_get_default(), "gtk-xft-dpi", dpi, nullptr);
  host.scale_changed = nullptr;

  // Two quick moves end once, after the window kept still.
  int ended = 0;
  host.move_size_ended = [&] { ++ended; };
  const auto xid = std::to_string(GtkWindowHost::x11_window_id(GTK_WIDGET(host.window())));
  ASSERT_EQ(run({"xdotool", "windowmove", "--sync", xid, "40", "50"}), "");
  ASSERT_EQ(run({"xdotool", "windowmove", "--sync", xid, "60", "70"}), "");
  EXPECT_TRUE(pump_until([&] { return ended > 0; }));
  EXPECT_EQ(ended, 1);
  EXPECT_FALSE(GtkWindowHost::is_moved_or_sized());
}

TEST_F(GtkWindowHostTest, IconsReadFromPictures_AreWornAsTheWindowsIcons) {
  // ImageMagick writes the pictures: a red square with a transparent
  // quarter, and a grey one without alpha.
  const std::string red = temp("icon-red.png");
  const std::string grey = temp("icon-grey.jpg");
  ASSERT_EQ(run({"convert", "-size", "64x64", "xc:#ff0000", "-alpha", "set", "-region", "32x32+0+0", "-alpha",
                 "transparent", "PNG32:" + red}),
            "");
  ASSERT_EQ(run({"convert", "-size", "20x20", "xc:#808080", grey}), "");

  auto large = read_icon_square(red, 32);
  ASSERT_TRUE(large.has_value()) << large.error().message;
  ASSERT_EQ(large->bgra.size(), 32u * 32 * 4);
  auto pixel = [&](const IconSquare& s, int x, int y) {
    const auto* p = &s.bgra[(std::size_t(y) * s.side + x) * 4];
    return std::array<int, 4>{p[0], p[1], p[2], p[3]};
  };
  EXPECT_EQ(pixel(*large, 31, 31), (std::array<int, 4>{0, 0, 255, 255}));  // blue, green, red, alpha
  EXPECT_EQ(pixel(*large, 2, 2)[3], 0);
  auto opaque = read_icon_square(grey, 16);
  ASSERT_TRUE(opaque.has_value()) << opaque.error().message;
  EXPECT_EQ(pixel(*opaque, 8, 8)[3], 255);
  EXPECT_NEAR(pixel(*opaque, 8, 8)[0], 128, 2);

  // Refusals: a side out of range, a missing file, bytes that are no picture.
  const std::string junk = temp("icon-junk.png");
  std::ofstream(junk) << "not a picture";
  EXPECT_EQ(read_icon_square(red, 0).error().code, "invalid_argument");
  EXPECT_EQ(read_icon_square(red, 4096).error().code, "invalid_argument");
  EXPECT_EQ(read_icon_square(temp("missing.png"), 16).error().code, "unreadable");
  EXPECT_EQ(read_icon_square(junk, 16).error().code, "unreadable");
  EXPECT_EQ(icon_pixbuf(IconSquare{2, {1, 2, 3}}), nullptr);
  EXPECT_EQ(icon_sides(1.0), (std::pair<std::uint32_t, std::uint32_t>{32, 16}));
  EXPECT_EQ(icon_sides(1.5), (std::pair<std::uint32_t, std::uint32_t>{48, 24}));
  EXPECT_EQ(icon_sides(std::nan("")), (std::pair<std::uint32_t, std::uint32_t>{1, 1}));

  // The window wears both squares; the window manager's property holds
  // each side and the red pixel as ARGB.
  GtkWindowHost host({120, 90, "icons"});
  host.set_icons({*large, *read_icon_square(red, 16)});
  host.show();
  ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(host.window())) != FALSE; }));
  const auto xid = std::to_string(GtkWindowHost::x11_window_id(GTK_WIDGET(host.window())));
  gchar* out = nullptr;
  std::vector<std::string> argv{"xprop", "-id", xid, "-notype", "-f", "_NET_WM_ICON", "32c", "_NET_WM_ICON"};
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  ASSERT_TRUE(g_spawn_sync(nullptr, args.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, nullptr,
                           nullptr, nullptr));
  const std::string text = out ? out : "";
  g_free(out);
  // Width, height, then pixels from the top left (transparent) to the
  // bottom right (opaque red, 0xFFFF0000).
  EXPECT_EQ(text.rfind("_NET_WM_ICON = 32, 32, 0,", 0), 0u) << text.substr(0, 80);
  EXPECT_NE(text.find(", 16, 16, "), std::string::npos);
  EXPECT_NE(text.find("4294901760"), std::string::npos);
}

}  // namespace tavrin::platform::hosts
