#pragma once

// A window without a display: the tree is composed and painted into an
// image on a clock the caller moves by hand. One `tick` is one composed
// frame (Rendering, layout, animations at the clock's time, paint,
// Rendered). The scale and the displays are configured; input is injected
// in layout units.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/base/expected.h"
#include "platform/composition/composition.h"
#include "platform/composition/painter.h"
#include "platform/elements/element_root.h"

namespace tavrin::platform::hosts {

struct DisplayArea {
  elements::Rect outer_bounds;  // device pixels
  elements::Rect work_area;
  bool primary = false;
};

// The desktop theme's colours the program draws some parts with.
enum class UIElementColor { Highlight, HighlightText, ButtonFace, ButtonText };

// What a desktop without a theme of its own answers for each colour.
[[nodiscard]] composition::Color default_ui_element_color(UIElementColor which);

struct HeadlessOptions {
  double width = 320, height = 240;  // layout units
  double scale = 1.0;                // device pixels per layout unit
  composition::Color background{255, 255, 255, 255};
  std::vector<DisplayArea> displays{{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true}};
  // The desktop's settings as the window host would read them.
  bool animations_enabled = true;
  bool auto_hide_scroll_bars = true;
  std::pair<int, int> refresh_rate{0, 1000};  // (millihertz, 1000); zero: none known
  std::map<UIElementColor, composition::Color> ui_element_colors{};  // missing: the defaults
};

class HeadlessHost {
 public:
  // `now` reads the host's clock (a manual clock in tests).
  HeadlessHost(HeadlessOptions options, std::function<composition::FrameTime()> now);
  ~HeadlessHost();

  [[nodiscard]] composition::Compositor& compositor() { return compositor_; }
  [[nodiscard]] elements::ElementRoot& root() { return root_; }
  [[nodiscard]] const HeadlessOptions& options() const { return options_; }
  [[nodiscard]] double scale() const { return options_.scale; }
  [[nodiscard]] bool animations_enabled() const { return options_.animations_enabled; }
  [[nodiscard]] bool auto_hide_scroll_bars() const { return options_.auto_hide_scroll_bars; }
  [[nodiscard]] std::pair<int, int> refresh_rate() const { return options_.refresh_rate; }
  [[nodiscard]] composition::Color ui_element_color(UIElementColor which) const;

  // Composes and paints one frame at the clock's time.
  void tick();
  void resize(double width, double height);
  void set_scale(double scale);

  // The last painted frame (premultiplied ARGB32 at device pixels).
  [[nodiscard]] cairo_surface_t* frame() const { return frame_.get(); }
  [[nodiscard]] Expected<void> write_png(const std::string& path) const;

  // Input in layout units: a press and release of `button` at a point.
  void click(double x, double y, int button = 1);
  void press(double x, double y, int button = 1);
  void move(double x, double y);
  void release(double x, double y, int button = 1);
  void wheel(double x, double y, double delta);
  // A touchpad's smooth scroll by (dx, dy) layout units, and its stop.
  void touchpad_scroll(double x, double y, double dx, double dy);
  void touchpad_scroll_stop();
  // A key press and release by X keyval.
  void key(std::uint32_t keyval, std::uint32_t modifiers = 0);
  // A key held down (repeats are further downs) and let go.
  void key_down(std::uint32_t keyval, std::uint32_t modifiers = 0);
  void key_up(std::uint32_t keyval, std::uint32_t modifiers = 0);

 private:
  elements::PointerRoutedEventArgs pointer_at(double x, double y, int button) const;
  HeadlessOptions options_;
  std::function<composition::FrameTime()> now_;
  composition::Compositor compositor_;
  elements::ElementRoot root_;
  composition::CairoSurfaceHolder frame_;
  std::uint32_t frame_id_ = 0;
};

}  // namespace tavrin::platform::hosts
