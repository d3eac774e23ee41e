#include "platform/hosts/headless_host.h"

#include <cmath>

#include <cairo.h>

namespace tavrin::platform::hosts {

composition::Color default_ui_element_color(UIElementColor which) {
  switch (which) {
    case UIElementColor::Highlight: return composition::Color::argb(0xFF0078D7);
    case UIElementColor::HighlightText: return composition::Color::argb(0xFFFFFFFF);
    case UIElementColor::ButtonFace: return composition::Color::argb(0xFFF0F0F0);
    case UIElementColor::ButtonText: return composition::Color::argb(0xFF000000);
  }
  return composition::Color::argb(0xFF000000);
}

composition::Color HeadlessHost::ui_element_color(UIElementColor which) const {
  const auto it = options_.ui_element_colors.find(which);
  return it != options_.ui_element_colors.end() ? it->second : default_ui_element_color(which);
}

HeadlessHost::HeadlessHost(HeadlessOptions options, std::function<composition::FrameTime()> now)
    : options_(std::move(options)), now_(std::move(now)), root_(compositor_) {
  root_.set_size({options_.width, options_.height});
}

HeadlessHost::~HeadlessHost() { root_.set_content(nullptr); }

void HeadlessHost::resize(double width, double height) {
  options_.width = width;
  options_.height = height;
  root_.set_size({width, height});
}

void HeadlessHost::set_scale(double scale) { options_.scale = scale > 0 ? scale : 1.0; }

void HeadlessHost::tick() {
  const composition::FrameTime now = now_();
  root_.compose(now);
  if (!frame_ || cairo_image_surface_get_width(frame_.get()) !=
                     composition::saturating_int(std::ceil(options_.width * options_.scale - 1e-9))) {
    frame_ = composition::make_image(options_.width, options_.height, options_.scale);
  } else {
    cairo_surface_set_device_scale(frame_.get(), options_.scale, options_.scale);
  }
  composition::CairoHolder cr(cairo_create(frame_.get()));
  if (!root_.paint(cr.get(), options_.background)) {
    // A context in an error state is dropped and the frame painted again
    // on a fresh one.
    frame_ = composition::make_image(options_.width, options_.height, options_.scale);
    composition::CairoHolder again(cairo_create(frame_.get()));
    root_.paint(again.get(), options_.background);
    root_.paint_upper(again.get());
  } else {
    root_.paint_upper(cr.get());
  }
  root_.finish_frame(now);
}

Expected<void> HeadlessHost::write_png(const std::string& path) const {
  if (!frame_) return fail("no_frame", "no frame was painted yet");
  const cairo_status_t s = cairo_surface_write_to_png(frame_.get(), path.c_str());
  if (s != CAIRO_STATUS_SUCCESS) return fail("write_failed", std::string("png of ") + path + ": " + cairo_status_to_string(s));
  return ok();
}

elements::PointerRoutedEventArgs HeadlessHost::pointer_at(double x, double y, int button) const {
  elements::PointerRoutedEventArgs a;
  a.position = {x, y};
  a.button = button;
  a.frame_id = frame_id_;
  return a;
}

void HeadlessHost::click(double x, double y, int button) {
  press(x, y, button);
  release(x, y, button);
}

void HeadlessHost::press(double x, double y, int button) {
  ++frame_id_;
  root_.pointer_moved(pointer_at(x, y, 0));
  root_.pointer_pressed(pointer_at(x, y, button));
}

void HeadlessHost::move(double x, double y) {
  ++frame_id_;
  root_.pointer_moved(pointer_at(x, y, 0));
}

void HeadlessHost::release(double x, double y, int button) {
  ++frame_id_;
  root_.pointer_released(pointer_at(x, y, button));
}

void HeadlessHost::wheel(double x, double y, double delta) {
  ++frame_id_;
  auto a = pointer_at(x, y, 0);
  a.wheel_delta = delta;
  root_.pointer_wheel(a);
}

void HeadlessHost::touchpad_scroll(double x, double y, double dx, double dy) {
  ++frame_id_;
  auto a = pointer_at(x, y, 0);
  // The turn the elements hear when no tracker takes it: 120 per 10 units,
  // as the window host counts them.
  a.horizontal_wheel = dx != 0 && dy == 0;
  a.wheel_delta = (a.horizontal_wheel ? dx : -dy) * 12;
  root_.touchpad_scroll(a, {dx, dy});
}

void HeadlessHost::touchpad_scroll_stop() { root_.touchpad_scroll_stop(); }

void HeadlessHost::key(std::uint32_t keyval, std::uint32_t modifiers) {
  key_down(keyval, modifiers);
  key_up(keyval, modifiers);
}

void HeadlessHost::key_down(std::uint32_t keyval, std::uint32_t modifiers) {
  const int vk = elements::virtual_key_of_keyval(keyval);
  if (vk != 0) root_.key_pressed(vk, modifiers, elements::sided_virtual_key_of_keyval(keyval));
}

void HeadlessHost::key_up(std::uint32_t keyval, std::uint32_t modifiers) {
  const int vk = elements::virtual_key_of_keyval(keyval);
  if (vk != 0) root_.key_released(vk, modifiers, elements::sided_virtual_key_of_keyval(keyval));
}

}  // namespace tavrin::platform::hosts
