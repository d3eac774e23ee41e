#include "platform/elements/element_root.h"

#include "platform/composition/interaction_tracker.h"

#include <algorithm>

#include <cairo.h>

namespace tavrin::platform::elements {

using composition::Matrix4x4;

int virtual_key_of_keyval(std::uint32_t keyval) {
  if (keyval >= 'a' && keyval <= 'z') return static_cast<int>(keyval - 'a' + 'A');
  if (keyval >= 'A' && keyval <= 'Z') return static_cast<int>(keyval);
  if (keyval >= '0' && keyval <= '9') return static_cast<int>(keyval);
  switch (keyval) {
    case 0xff08: return vk::Back;
    case 0xff09: case 0xfe20: return vk::Tab;  // Tab, ISO_Left_Tab (Shift+Tab)
    case 0xff0d: case 0xff8d: return vk::Enter;
    case 0xff1b: return vk::Escape;
    case 0xffff: return vk::Delete;
    case 0x020: return vk::Space;
    case 0xff55: case 0xff9a: return vk::PageUp;
    case 0xff56: case 0xff9b: return vk::PageDown;
    case 0xff57: case 0xff9c: return vk::End;
    case 0xff50: case 0xff95: return vk::Home;
    case 0xff51: case 0xff96: return vk::Left;
    case 0xff52: case 0xff97: return vk::Up;
    case 0xff53: case 0xff98: return vk::Right;
    case 0xff54: case 0xff99: return vk::Down;
    case 0xffe1: case 0xffe2: return vk::Shift;
    case 0xffe3: case 0xffe4: return vk::Control;
    case 0xffe9: case 0xffea: return vk::Menu;
    case 0xffeb: return vk::LeftWindows;
    case 0xffec: return vk::RightWindows;
    case 0xff67: return vk::Apps;
    case 0xffc3: return vk::F6;
    case 0xffc7: return vk::F10;
    case 0x1008ff26: return vk::BrowserBack;     // XF86Back
    case 0x1008ff27: return vk::BrowserForward;  // XF86Forward
    case 0x1008ff73: return vk::BrowserRefresh;  // XF86Reload
    case 0x1008ff29: return vk::BrowserRefresh;  // XF86Refresh
    default: return 0;
  }
}

int sided_virtual_key_of_keyval(std::uint32_t keyval) {
  switch (keyval) {
    case 0xffe1: return vk::LeftShift;
    case 0xffe2: return vk::RightShift;
    case 0xffe3: return vk::LeftControl;
    case 0xffe4: return vk::RightControl;
    case 0xffe9: return vk::LeftMenu;
    case 0xffea: return vk::RightMenu;
    case 0xffeb: return vk::LeftWindows;
    case 0xffec: return vk::RightWindows;
    default: return 0;
  }
}

namespace {

// The other side of a sided key (0 when it has none).
int other_side(int sided) {
  switch (sided) {
    case vk::LeftShift: return vk::RightShift;
    case vk::RightShift: return vk::LeftShift;
    case vk::LeftControl: return vk::RightControl;
    case vk::RightControl: return vk::LeftControl;
    case vk::LeftMenu: return vk::RightMenu;
    case vk::RightMenu: return vk::LeftMenu;
    case vk::LeftWindows: return vk::RightWindows;
    case vk::RightWindows: return vk::LeftWindows;
    default: return 0;
  }
}

}  // namespace

ElementRoot::ElementRoot(composition::Compositor& compositor)
    : compositor_(&compositor),
      root_visual_(compositor.create<composition::ContainerVisual>()),
      upper_visual_(compositor.create<composition::ContainerVisual>()),
      upper_(std::make_shared<FramePanel>(compositor)) {
  upper_visual_->children().insert_at_top(upper_->element_visual_ptr());
  upper_->set_loaded(true);
}

void ElementRoot::lift(std::shared_ptr<UIElement> element, Rect frame) {
  if (!element) return;
  for (auto& [e, f] : plates_) {
    if (e == element.get()) {
      f = frame;
      upper_->set_frame(*element, frame);
      return;
    }
  }
  plates_.emplace_back(element.get(), frame);
  upper_->add(element, frame);
}

void ElementRoot::lower(const UIElement& element) {
  std::erase_if(plates_, [&](const auto& p) { return p.first == &element; });
  if (hover_ == &element || capture_ == &element) hover_ = capture_ = nullptr;
  upper_->remove(element);
}

std::vector<Rect> ElementRoot::plates() const {
  std::vector<Rect> out;
  for (const auto& [e, f] : plates_) {
    if (e->visibility() == Visibility::Visible) out.push_back(f);
  }
  return out;
}

bool ElementRoot::paint_upper(cairo_t* cr) {
  painter_.paint(cr, *upper_visual_);
  return cairo_status(cr) == CAIRO_STATUS_SUCCESS;
}

ElementRoot::~ElementRoot() = default;

void ElementRoot::set_content(std::shared_ptr<UIElement> content) {
  if (content_) content_->set_loaded(false);
  root_visual_->children().remove_all();
  capture_ = hover_ = focused_ = scrollbar_drag_ = nullptr;
  content_ = std::move(content);
  if (content_) {
    root_visual_->children().insert_at_top(content_->element_visual_ptr());
    content_->set_loaded(true);
    content_->invalidate_measure();
  }
}

void ElementRoot::set_size(Size size) {
  if (size == size_) return;
  size_ = size;
  root_visual_->set_size({size.width, size.height});
  if (content_) content_->invalidate_measure();
  upper_->invalidate_measure();
}

void ElementRoot::set_modal_layer(std::shared_ptr<UIElement> layer) {
  if (layer_) {
    root_visual_->children().remove(layer_->element_visual());
    layer_->set_loaded(false);
  }
  capture_ = hover_ = scrollbar_drag_ = nullptr;
  UIElement* restore = layer_ && !layer ? focus_before_layer_ : nullptr;
  if (!layer_ && layer) focus_before_layer_ = focused_;
  layer_ = std::move(layer);
  if (layer_) {
    root_visual_->children().insert_at_top(layer_->element_visual_ptr());
    layer_->set_loaded(true);
    layer_->invalidate_measure();
    focused_ = nullptr;
    try_focus(find_first_focusable_element(layer_.get()), FocusState::Programmatic);
  } else {
    focused_ = nullptr;
    if (restore && contains(restore)) try_focus(restore, FocusState::Programmatic);
  }
}

void ElementRoot::update_layout() {
  bool laid = false;
  if (layer_ && !(layer_->is_measure_valid() && layer_->is_arrange_valid())) {
    layer_->measure(size_);
    layer_->arrange({0, 0, size_.width, size_.height});
    laid = true;
  }
  if (content_ && !(content_->is_measure_valid() && content_->is_arrange_valid())) {
    content_->measure(size_);
    content_->arrange({0, 0, size_.width, size_.height});
    std::vector<UIElement*> stack{content_.get()};
    while (!stack.empty()) {
      UIElement* e = stack.back();
      stack.pop_back();
      if (e->layout_updated) e->layout_updated();
      for (const auto& c : e->children()) stack.push_back(c.get());
    }
    laid = true;
  }
  if (!(upper_->is_measure_valid() && upper_->is_arrange_valid())) {
    upper_->measure(size_);
    upper_->arrange({0, 0, size_.width, size_.height});
  }
  if (laid) raise_viewport_changes();
}

namespace {

// How far `element` (in viewport space) lies outside `viewport` along one
// axis: zero when inside, else the shortest move that shows the most of it.
double distance_into_view(double start, double length, double view_start, double view_length) {
  const double end = start + length, view_end = view_start + view_length;
  if (start < view_start) return end > view_end ? 0 : view_start - start;
  if (end > view_end) return start < view_start ? 0 : std::min(end - view_end, start - view_start);
  return 0;
}

}  // namespace

void ElementRoot::raise_viewport_changes() {
  struct Item {
    UIElement* element;
    Rect viewport;  // in root space
  };
  const Rect window{0, 0, size_.width, size_.height};
  std::vector<Item> stack;
  for (UIElement* top : {content_.get(), layer_.get()}) {
    if (top) stack.push_back({top, window});
  }
  std::vector<std::pair<std::weak_ptr<UIElement>, EffectiveViewportChangedEventArgs>> changes;
  while (!stack.empty()) {
    auto [e, viewport] = stack.back();
    stack.pop_back();
    if (e->visibility() == Visibility::Collapsed) continue;
    const Matrix4x4 to_root = e->transform_to_root();
    Matrix4x4 from_root;
    if (!to_root.invert(from_root)) continue;
    if (e->effective_viewport_changed) {
      EffectiveViewportChangedEventArgs a;
      const Rect local = map_rect(from_root, viewport);
      a.effective_viewport = viewport.width > 0 && viewport.height > 0 ? local : Rect{};
      a.max_viewport = map_rect(from_root, window);
      const Rect bounds = map_rect(to_root, {0, 0, e->render_size().width, e->render_size().height});
      a.bring_into_view_distance_x = distance_into_view(bounds.x, bounds.width, viewport.x, viewport.width);
      a.bring_into_view_distance_y = distance_into_view(bounds.y, bounds.height, viewport.y, viewport.height);
      const auto& last = e->last_viewport_;
      const bool same = last && last->effective_viewport == a.effective_viewport &&
                        last->max_viewport == a.max_viewport &&
                        last->bring_into_view_distance_x == a.bring_into_view_distance_x &&
                        last->bring_into_view_distance_y == a.bring_into_view_distance_y;
      if (!same) changes.emplace_back(e->weak_from_this(), a);
    }
    Rect inner = viewport;
    if (e->is_scroll_port()) {
      // The port's bounds cut the viewport of everything inside it.
      const Rect port = map_rect(to_root, {0, 0, e->render_size().width, e->render_size().height});
      const double x1 = std::max(viewport.x, port.x), y1 = std::max(viewport.y, port.y);
      const double x2 = std::min(viewport.x + viewport.width, port.x + port.width);
      const double y2 = std::min(viewport.y + viewport.height, port.y + port.height);
      inner = x2 > x1 && y2 > y1 ? Rect{x1, y1, x2 - x1, y2 - y1} : Rect{x1, y1, 0, 0};
    }
    for (const auto& c : e->children()) stack.push_back({c.get(), inner});
  }
  // Handlers run after the walk: one may change the tree.
  for (auto& [weak, a] : changes) {
    const std::shared_ptr<UIElement> e = weak.lock();
    if (!e) continue;
    UIElement* top = e.get();
    while (top->parent()) top = top->parent();
    if (top != content_.get() && top != layer_.get()) continue;
    e->last_viewport_ = a;
    if (e->effective_viewport_changed) e->effective_viewport_changed(a);
  }
}

void ElementRoot::compose(composition::FrameTime now) {
  for (auto& r : rendering) r(now);
  update_layout();
  compositor_->compose(now);
}

bool ElementRoot::paint(cairo_t* cr, composition::Color background) {
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(cr, background.r / 255.0, background.g / 255.0, background.b / 255.0, background.a / 255.0);
  cairo_paint(cr);
  cairo_restore(cr);
  painter_.paint(cr, *root_visual_);
  if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
    ++paint_failures_;
    compositor_->log(std::string("paint: the Cairo context failed: ") + cairo_status_to_string(cairo_status(cr)));
    return false;
  }
  return true;
}

void ElementRoot::finish_frame(composition::FrameTime now) {
  for (auto& r : rendered) r(now);
}

namespace {

UIElement* hit(UIElement* e, Vector2 p, const Matrix4x4& parent_to_root) {
  if (!e || e->visibility() == Visibility::Collapsed || !e->is_hit_test_visible) return nullptr;
  const auto& v = e->element_visual();
  if (!v.is_visible() || !v.is_hit_test_visible || v.opacity() <= 0) return nullptr;
  const Matrix4x4 to_root = v.transform() * parent_to_root;
  Matrix4x4 inv;
  if (!to_root.invert(inv)) return nullptr;
  const Vector2 local = inv.apply(p);
  const Size s = e->render_size();
  const bool inside = local.x >= 0 && local.y >= 0 && local.x < s.width && local.y < s.height;
  // A scroll port cuts what lies outside it.
  if (e->is_scroll_port() && !inside) return nullptr;
  // Children in drawing order; the topmost wins.
  std::vector<UIElement*> order;
  for (const auto& c : e->children()) order.push_back(c.get());
  std::stable_sort(order.begin(), order.end(), [](const UIElement* a, const UIElement* b) { return a->z_index < b->z_index; });
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    if (UIElement* h = hit(*it, p, to_root)) return h;
  }
  return inside ? e : nullptr;
}

}  // namespace

UIElement* ElementRoot::hit_test(Vector2 point) const {
  // Lifted elements lie above the content; the layer itself takes nothing.
  if (!layer_) {
    UIElement* up = hit(upper_.get(), point, upper_visual_->transform());
    if (up && up != upper_.get()) return up;
  }
  return hit(input_root(), point, root_visual_->transform());
}

void ElementRoot::route_pointer(UIElement* target, PointerRoutedEventArgs& args,
                                std::vector<PointerHandler> UIElement::*which) {
  args.original_source = target;
  for (UIElement* e = target; e; e = e->parent()) {
    for (auto& h : e->*which) {
      if (h.fn && (!args.handled || h.handled_too)) h.fn(args);
    }
  }
}

void ElementRoot::pointer_pressed(PointerRoutedEventArgs args) {
  UIElement* target = capture_ ? capture_ : hit_test(args.position);
  if (!target) return;
  if (auto* bar = dynamic_cast<ScrollBar*>(target); bar && args.button == 1) {
    bar->press(args.position_in(*bar));
    scrollbar_drag_ = bar;
    capture_pointer(*bar);
    return;
  }
  // A press moves logical focus to the nearest focusable element.
  for (UIElement* e = target; e; e = e->parent()) {
    if (e->is_tab_stop && e->is_enabled) {
      try_focus(e, FocusState::Pointer);
      break;
    }
  }
  route_pointer(target, args, &UIElement::pointer_pressed);
  if (args.button == 3) context_request(args.position);
}

void ElementRoot::pointer_moved(PointerRoutedEventArgs args) {
  if (scrollbar_drag_ && contains(scrollbar_drag_)) {
    static_cast<ScrollBar*>(scrollbar_drag_)->drag(args.position_in(*scrollbar_drag_));
    return;
  }
  UIElement* over = hit_test(args.position);
  if (over != hover_) {
    if (hover_ && contains(hover_)) {
      PointerRoutedEventArgs left = args;
      route_pointer(hover_, left, &UIElement::pointer_exited);
    }
    hover_ = over;
    if (hover_) {
      PointerRoutedEventArgs entered = args;
      route_pointer(hover_, entered, &UIElement::pointer_entered);
    }
  }
  UIElement* target = capture_ ? capture_ : over;
  if (target) route_pointer(target, args, &UIElement::pointer_moved);
}

void ElementRoot::pointer_released(PointerRoutedEventArgs args) {
  if (scrollbar_drag_) {
    if (contains(scrollbar_drag_)) static_cast<ScrollBar*>(scrollbar_drag_)->release();
    scrollbar_drag_ = nullptr;
    release_pointer_capture();
    return;
  }
  UIElement* target = capture_ ? capture_ : hit_test(args.position);
  if (target) route_pointer(target, args, &UIElement::pointer_released);
  if (capture_) release_pointer_capture();
}

void ElementRoot::pointer_wheel(PointerRoutedEventArgs args) {
  UIElement* target = capture_ ? capture_ : hit_test(args.position);
  if (target) route_pointer(target, args, &UIElement::pointer_wheel_changed);
}

void ElementRoot::touchpad_scroll(PointerRoutedEventArgs args, Vector2 delta) {
  if (composition::InteractionTracker::route_scroll(*compositor_, *root_visual_, args.position, delta, true)) return;
  pointer_wheel(std::move(args));
}

void ElementRoot::touchpad_scroll_stop() { composition::InteractionTracker::route_scroll_stop(*compositor_); }

std::optional<ElementRoot::ToolTip> ElementRoot::tool_tip_at(std::optional<Vector2> point) const {
  UIElement* e = point ? hit_test(*point) : focused_;
  for (; e; e = e->parent()) {
    if (e->tool_tip.empty()) continue;
    return ToolTip{e->tool_tip,
                   map_rect(e->transform_to_root() * root_visual_->transform(),
                            {0, 0, e->render_size().width, e->render_size().height})};
  }
  return std::nullopt;
}

void ElementRoot::pointer_exited(PointerRoutedEventArgs args) {
  if (hover_ && contains(hover_)) route_pointer(hover_, args, &UIElement::pointer_exited);
  hover_ = nullptr;
}

void ElementRoot::pointer_canceled(PointerRoutedEventArgs args) {
  if (capture_ && contains(capture_)) {
    UIElement* lost = capture_;
    capture_ = nullptr;
    PointerRoutedEventArgs l = args;
    route_pointer(lost, l, &UIElement::pointer_capture_lost);
    route_pointer(lost, args, &UIElement::pointer_canceled);
  }
  capture_ = nullptr;
  scrollbar_drag_ = nullptr;
}

bool ElementRoot::capture_pointer(UIElement& element) {
  if (!contains(&element)) return false;
  capture_ = &element;
  return true;
}

void ElementRoot::release_pointer_capture() {
  if (!capture_) return;
  UIElement* lost = capture_;
  capture_ = nullptr;
  if (contains(lost)) {
    PointerRoutedEventArgs args;
    route_pointer(lost, args, &UIElement::pointer_capture_lost);
  }
}

void ElementRoot::context_request(std::optional<Vector2> point) {
  UIElement* target = point ? hit_test(*point) : focused_;
  if (!target && !point) target = input_root();
  bool handled = false;
  for (UIElement* e = target; e && !handled; e = e->parent()) {
    if (e->context_requested) {
      std::optional<Vector2> local;
      if (point) {
        Matrix4x4 inv;
        if (e->transform_to_root().invert(inv)) local = inv.apply(*point);
      }
      e->context_requested(local, handled);
    }
  }
}

void ElementRoot::key_pressed(int virtual_key, std::uint32_t modifiers, int sided_key) {
  KeyRoutedEventArgs args;
  args.key = virtual_key;
  args.modifiers = modifiers;
  // A repeat is a press of a key (of this side) that is already down.
  args.was_key_down = held_.count(sided_key != 0 && sided_key != virtual_key ? sided_key : virtual_key) != 0;
  held_.insert(virtual_key);
  if (sided_key != 0) held_.insert(sided_key);
  UIElement* target = focused_ && contains(focused_) ? focused_ : input_root();
  args.original_source = target;
  // Preview tunnels from the root down to the target, then KeyDown bubbles.
  std::vector<UIElement*> path;
  for (UIElement* e = target; e; e = e->parent()) path.push_back(e);
  for (auto it = path.rbegin(); it != path.rend() && !args.handled; ++it) {
    if ((*it)->preview_key_down) (*it)->preview_key_down(args);
  }
  for (UIElement* e : path) {
    if (args.handled) break;
    if (e->key_down) e->key_down(args);
  }
  if (args.handled) return;
  if (virtual_key == vk::Tab) {
    try_move_focus((modifiers & modifier::Shift) ? FocusNavigationDirection::Previous : FocusNavigationDirection::Next);
  } else if (virtual_key == vk::Apps || (virtual_key == vk::F10 && (modifiers & modifier::Shift))) {
    context_request(std::nullopt);
  }
}

void ElementRoot::key_released(int virtual_key, std::uint32_t modifiers, int sided_key) {
  if (sided_key != 0) held_.erase(sided_key);
  // The key stays down while its other side is held.
  const int other = other_side(sided_key);
  if (sided_key == virtual_key || held_.count(other) == 0) held_.erase(virtual_key);
  KeyRoutedEventArgs args;
  args.key = virtual_key;
  args.modifiers = modifiers;
  UIElement* target = focused_ && contains(focused_) ? focused_ : input_root();
  args.original_source = target;
  for (UIElement* e = target; e && !args.handled; e = e->parent()) {
    if (e->key_up) e->key_up(args);
  }
}

bool ElementRoot::contains(UIElement* e) const {
  if (!e) return false;
  UIElement* top = e;
  while (top->parent()) top = top->parent();
  // While a modal layer shows, only its elements take input and focus.
  return top == input_root() || (!layer_ && top == upper_.get());
}

bool ElementRoot::try_focus(UIElement* element, FocusState state) {
  if (element && (!contains(element) || !element->is_enabled || element->visibility() == Visibility::Collapsed)) {
    return false;
  }
  if (element == focused_) return true;
  FocusChangeEventArgs args;
  args.old_focused = focused_;
  args.new_focused = element;
  args.state = state;
  if (losing_focus) losing_focus(args);
  if (!args.cancel && getting_focus) getting_focus(args);
  if (args.cancel) return false;
  if (args.redirect && args.redirect != element) {
    if (!contains(args.redirect)) return false;
    element = args.redirect;
  }
  UIElement* old = focused_;
  focused_ = element;
  if (old && contains(old) && old->lost_focus) old->lost_focus();
  if (focused_ && focused_->got_focus) focused_->got_focus();
  return true;
}

void ElementRoot::tab_stops(UIElement* e, std::vector<UIElement*>& out) const {
  if (!e || e->visibility() == Visibility::Collapsed || !e->is_enabled) return;
  if (e->is_tab_stop) out.push_back(e);
  for (const auto& c : e->children()) tab_stops(c.get(), out);
}

UIElement* ElementRoot::find_first_focusable_element(UIElement* search_root) const {
  std::vector<UIElement*> stops;
  tab_stops(search_root ? search_root : input_root(), stops);
  return stops.empty() ? nullptr : stops.front();
}

bool ElementRoot::try_move_focus(FocusNavigationDirection direction, UIElement* search_root) {
  std::vector<UIElement*> stops;
  tab_stops(search_root ? search_root : input_root(), stops);
  if (stops.empty()) return false;
  auto it = std::find(stops.begin(), stops.end(), focused_);
  UIElement* next;
  if (it == stops.end()) {
    next = direction == FocusNavigationDirection::Next ? stops.front() : stops.back();
  } else if (direction == FocusNavigationDirection::Next) {
    next = (it + 1 == stops.end()) ? stops.front() : *(it + 1);
  } else {
    next = it == stops.begin() ? stops.back() : *(it - 1);
  }
  return try_focus(next, FocusState::Keyboard);
}

void ElementRoot::set_cursor(CursorKind c) {
  if (c == cursor_) return;
  cursor_ = c;
  if (cursor_changed) cursor_changed(c);
}

}  // namespace tavrin::platform::elements
