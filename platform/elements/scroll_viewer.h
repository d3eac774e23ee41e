#pragma once

// A scroller over one content element: the content is measured unbounded
// along each scrolling axis and shown through a viewport that clips it (a
// scroll port). Offsets change by ChangeView, the wheel, the drawn scroll
// bars laid over the content's edges, and bring-into-view requests from
// inside. There is no animated scrolling and no zoom here: a change of view
// lands at once and is reported once as final.
//
// Drawing thread only.

#include <functional>
#include <memory>
#include <optional>

#include "platform/elements/element.h"

namespace tavrin::platform::elements {

class ScrollViewer : public UIElement {
 public:
  enum class ScrollBarVisibility { Disabled, Auto, Hidden, Visible };
  enum class ScrollMode { Disabled, Enabled };

  explicit ScrollViewer(Compositor& compositor);

  void set_content(std::shared_ptr<UIElement> content);
  [[nodiscard]] UIElement* content() const;

  // Disabled: the axis does not scroll and the content gets the viewport's
  // length. Auto: the bar shows while there is something to scroll.
  ScrollBarVisibility horizontal_scroll_bar_visibility = ScrollBarVisibility::Disabled;
  ScrollBarVisibility vertical_scroll_bar_visibility = ScrollBarVisibility::Visible;
  // Whether the user (wheel) scrolls the axis; ChangeView always may.
  ScrollMode horizontal_scroll_mode = ScrollMode::Enabled;
  ScrollMode vertical_scroll_mode = ScrollMode::Enabled;
  // Layout units moved by one wheel notch (120).
  double wheel_step = 48;

  [[nodiscard]] double horizontal_offset() const { return offset_.width; }
  [[nodiscard]] double vertical_offset() const { return offset_.height; }
  [[nodiscard]] Size extent() const { return extent_; }
  [[nodiscard]] Size viewport() const { return viewport_; }
  [[nodiscard]] double scrollable_width() const { return std::max(0.0, extent_.width - viewport_.width); }
  [[nodiscard]] double scrollable_height() const { return std::max(0.0, extent_.height - viewport_.height); }
  [[nodiscard]] double zoom_factor() const { return 1.0; }

  // ChangeView: moves to the given offsets (clamped to the scrollable
  // range; an absent one stays). The zoom factor is ignored. Answers false
  // when nothing would move.
  bool change_view(std::optional<double> horizontal, std::optional<double> vertical,
                   std::optional<double> zoom_factor = std::nullopt, bool disable_animation = false);
  // ViewChanged; `is_intermediate` is always false here.
  std::function<void(bool is_intermediate)> view_changed;

  [[nodiscard]] ScrollBar* vertical_scroll_bar() const { return vbar_.get(); }
  [[nodiscard]] ScrollBar* horizontal_scroll_bar() const { return hbar_.get(); }

 protected:
  Size measure_override(Size available) override;
  Size arrange_override(Size final_size) override;
  void on_bring_into_view_requested(BringIntoViewRequestedEventArgs& args) override;

 private:
  class Presenter;
  [[nodiscard]] bool scrolls_horizontally() const {
    return horizontal_scroll_bar_visibility != ScrollBarVisibility::Disabled;
  }
  [[nodiscard]] bool scrolls_vertically() const {
    return vertical_scroll_bar_visibility != ScrollBarVisibility::Disabled;
  }
  [[nodiscard]] static bool bar_shows(ScrollBarVisibility v, double scrollable) {
    return v == ScrollBarVisibility::Visible || (v == ScrollBarVisibility::Auto && scrollable > 0);
  }
  void on_wheel(PointerRoutedEventArgs& args);
  void sync_bars();

  std::shared_ptr<Presenter> presenter_;
  std::shared_ptr<ScrollBar> vbar_, hbar_;
  Size offset_;  // horizontal and vertical offsets
  Size extent_, viewport_;
};

}  // namespace tavrin::platform::elements
