#include "platform/elements/scroll_viewer.h"

#include <algorithm>
#include <cmath>

namespace tavrin::platform::elements {

using composition::finite_or_zero;

// The viewport: a scroll port whose visual clips the content, arranged at
// the negated offsets.
class ScrollViewer::Presenter final : public UIElement {
 public:
  Presenter(Compositor& c, ScrollViewer& owner) : UIElement(c), owner_(owner) {
    register_as_scroll_port();
    element_visual().clip = c.create<composition::InsetClip>();
  }
  void set_content(std::shared_ptr<UIElement> content) {
    clear_children();
    if (content) add_child(content);
  }
  [[nodiscard]] UIElement* content() const { return children().empty() ? nullptr : children()[0].get(); }

 protected:
  Size measure_override(Size available) override {
    UIElement* c = content();
    if (!c) return {};
    c->measure({owner_.scrolls_horizontally() ? kInfinity : available.width,
                owner_.scrolls_vertically() ? kInfinity : available.height});
    return {std::min(c->desired_size().width, available.width), std::min(c->desired_size().height, available.height)};
  }
  Size arrange_override(Size final_size) override {
    UIElement* c = content();
    const Size desired = c ? c->desired_size() : Size{};
    owner_.viewport_ = final_size;
    owner_.extent_ = {std::max(desired.width, final_size.width), std::max(desired.height, final_size.height)};
    if (!owner_.scrolls_horizontally()) owner_.extent_.width = final_size.width;
    if (!owner_.scrolls_vertically()) owner_.extent_.height = final_size.height;
    // A shrunken extent pulls the offsets back into range.
    const Size clamped{std::clamp(owner_.offset_.width, 0.0, owner_.scrollable_width()),
                       std::clamp(owner_.offset_.height, 0.0, owner_.scrollable_height())};
    const bool moved = !(clamped == owner_.offset_);
    owner_.offset_ = clamped;
    if (c) arrange_child(*c, {-clamped.width, -clamped.height, owner_.extent_.width, owner_.extent_.height});
    owner_.sync_bars();
    if (moved && owner_.view_changed) owner_.view_changed(false);
    return final_size;
  }

 private:
  ScrollViewer& owner_;
};

ScrollViewer::ScrollViewer(Compositor& compositor)
    : UIElement(compositor),
      presenter_(std::make_shared<Presenter>(compositor, *this)),
      vbar_(std::make_shared<ScrollBar>(compositor)),
      hbar_(std::make_shared<ScrollBar>(compositor)) {
  hbar_->orientation = ScrollBar::Orientation::Horizontal;
  add_child(presenter_);
  add_child(vbar_);
  add_child(hbar_);
  vbar_->scroll = [this](ScrollBar::ScrollEventType, double v) { change_view(std::nullopt, v); };
  hbar_->scroll = [this](ScrollBar::ScrollEventType, double v) { change_view(v, std::nullopt); };
  pointer_wheel_changed.push_back({[this](PointerRoutedEventArgs& a) { on_wheel(a); }, false});
}

void ScrollViewer::set_content(std::shared_ptr<UIElement> content) { presenter_->set_content(std::move(content)); }

UIElement* ScrollViewer::content() const { return presenter_->content(); }

bool ScrollViewer::change_view(std::optional<double> horizontal, std::optional<double> vertical,
                               std::optional<double>, bool) {
  Size next = offset_;
  if (horizontal) next.width = std::clamp(finite_or_zero(*horizontal), 0.0, scrollable_width());
  if (vertical) next.height = std::clamp(finite_or_zero(*vertical), 0.0, scrollable_height());
  if (next == offset_) return false;
  offset_ = next;
  presenter_->invalidate_arrange();
  sync_bars();
  if (view_changed) view_changed(false);
  return true;
}

void ScrollViewer::on_wheel(PointerRoutedEventArgs& a) {
  const double notches = finite_or_zero(a.wheel_delta) / 120.0;
  bool moved = false;
  if (a.horizontal_wheel) {
    if (scrolls_horizontally() && horizontal_scroll_mode == ScrollMode::Enabled) {
      moved = change_view(offset_.width + notches * wheel_step, std::nullopt);
    }
  } else if (scrolls_vertically() && vertical_scroll_mode == ScrollMode::Enabled) {
    // A turn away from the user (positive) shows what lies above.
    moved = change_view(std::nullopt, offset_.height - notches * wheel_step);
  }
  if (moved) a.handled = true;
}

Size ScrollViewer::measure_override(Size available) {
  presenter_->measure(available);
  vbar_->measure(available);
  hbar_->measure(available);
  return presenter_->desired_size();
}

Size ScrollViewer::arrange_override(Size final_size) {
  arrange_child(*presenter_, {0, 0, final_size.width, final_size.height});
  // The bars lie over the content's right and bottom edges.
  const double thick = 12;
  const bool v = bar_shows(vertical_scroll_bar_visibility, scrollable_height());
  const bool h = bar_shows(horizontal_scroll_bar_visibility, scrollable_width());
  vbar_->set_visibility(v ? Visibility::Visible : Visibility::Collapsed);
  hbar_->set_visibility(h ? Visibility::Visible : Visibility::Collapsed);
  arrange_child(*vbar_, {std::max(0.0, final_size.width - thick), 0, std::min(thick, final_size.width),
                         std::max(0.0, final_size.height - (h ? thick : 0))});
  arrange_child(*hbar_, {0, std::max(0.0, final_size.height - thick), std::max(0.0, final_size.width - (v ? thick : 0)),
                         std::min(thick, final_size.height)});
  return final_size;
}

void ScrollViewer::sync_bars() {
  vbar_->minimum = hbar_->minimum = 0;
  vbar_->maximum = scrollable_height();
  vbar_->viewport_size = vbar_->large_change = viewport_.height;
  vbar_->value = offset_.height;
  hbar_->maximum = scrollable_width();
  hbar_->viewport_size = hbar_->large_change = viewport_.width;
  hbar_->value = offset_.width;
}

void ScrollViewer::on_bring_into_view_requested(BringIntoViewRequestedEventArgs& args) {
  if (!args.target_element || args.target_element == this) return;
  const Rect r = map_rect(args.target_element->transform_to(this), args.target_rect);
  // The least move that shows the rectangle, its start first when it is
  // larger than the viewport.
  auto shift = [](double start, double length, double view) {
    if (start < 0) return start;
    if (start + length > view) return std::min(start + length - view, start);
    return 0.0;
  };
  const Size before = offset_;
  change_view(scrolls_horizontally() ? std::optional<double>(offset_.width + shift(r.x, r.width, viewport_.width))
                                     : std::nullopt,
              scrolls_vertically() ? std::optional<double>(offset_.height + shift(r.y, r.height, viewport_.height))
                                   : std::nullopt);
  // Outer scrollers go on with the part of the viewer that now shows it.
  const double dx = offset_.width - before.width, dy = offset_.height - before.height;
  const double x1 = std::clamp(r.x - dx, 0.0, viewport_.width), y1 = std::clamp(r.y - dy, 0.0, viewport_.height);
  const double x2 = std::clamp(r.x - dx + r.width, 0.0, viewport_.width);
  const double y2 = std::clamp(r.y - dy + r.height, 0.0, viewport_.height);
  args.target_element = this;
  args.target_rect = {x1, y1, x2 - x1, y2 - y1};
}

}  // namespace tavrin::platform::elements
