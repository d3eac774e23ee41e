#pragma once

// The root of one window's element tree: the frame work both hosts share
// (rendering callbacks, layout, animations, painting), hit testing, pointer
// routing with capture, keyboard routing with repeats from the held keys,
// logical focus of our own elements (cancellable), and the cursor.
//
// Drawing thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/composition/composition.h"
#include "platform/composition/painter.h"
#include "platform/elements/element.h"

namespace tavrin::platform::elements {

// Virtual keys of the keys the program reads.
namespace vk {
constexpr int Tab = 9, Enter = 13, Shift = 16, Control = 17, Menu = 18, Escape = 27, Space = 32, PageUp = 0x21,
              PageDown = 0x22, End = 0x23, Home = 0x24, Left = 0x25, Up = 0x26, Right = 0x27, Down = 0x28,
              LeftWindows = 91, RightWindows = 92, Apps = 93, F6 = 117, F10 = 121, LeftShift = 160, RightShift = 161,
              LeftControl = 162, RightControl = 163, LeftMenu = 164, RightMenu = 165, Back = 8, Delete = 46,
              BrowserBack = 166, BrowserForward = 167, BrowserRefresh = 168;
}

// The virtual key of an X keyval (GDK_KEY_*), or 0 when the program reads
// no such key. Letters and digits map to their upper-case ASCII codes.
[[nodiscard]] int virtual_key_of_keyval(std::uint32_t keyval);
// The sided virtual key of a modifier's keyval (left or right Shift,
// Control, Alt, Super), or 0 for every other key.
[[nodiscard]] int sided_virtual_key_of_keyval(std::uint32_t keyval);

// Modifier bits of key and pointer events.
namespace modifier {
constexpr std::uint32_t Shift = 1, Control = 2, Menu = 4, Windows = 8;
}

enum class FocusState { Unfocused, Pointer, Keyboard, Programmatic };
enum class FocusNavigationDirection { Next, Previous };

struct FocusChangeEventArgs {
  UIElement* old_focused = nullptr;
  UIElement* new_focused = nullptr;
  FocusState state = FocusState::Programmatic;
  bool cancel = false;
  // TrySetNewFocusedElement: redirects the move.
  UIElement* redirect = nullptr;
};

// Cursors: 0 arrow, 1 hand, 2 I-beam, 3 west-east resize.
enum class CursorKind { Arrow = 0, Hand = 1, IBeam = 2, SizeWestEast = 3 };

class ElementRoot {
 public:
  explicit ElementRoot(composition::Compositor& compositor);
  ~ElementRoot();

  void set_content(std::shared_ptr<UIElement> content);
  [[nodiscard]] UIElement* content() const { return content_.get(); }
  [[nodiscard]] composition::ContainerVisual& root_visual() const { return *root_visual_; }
  void set_size(Size size);
  [[nodiscard]] Size size() const { return size_; }

  // One composed frame: Rendering handlers, layout, animations at `now`,
  // then Rendered after `paint`.
  std::vector<std::function<void(composition::FrameTime)>> rendering, rendered;
  void compose(composition::FrameTime now);
  // Paints the tree into `cr` (whose target carries the device scale) over
  // `background`; answers false when Cairo reported an error.
  bool paint(cairo_t* cr, composition::Color background);
  void finish_frame(composition::FrameTime now);
  void update_layout();

  // ---- pointer
  [[nodiscard]] UIElement* hit_test(Vector2 point) const;
  void pointer_pressed(PointerRoutedEventArgs args);
  void pointer_moved(PointerRoutedEventArgs args);
  void pointer_released(PointerRoutedEventArgs args);
  void pointer_wheel(PointerRoutedEventArgs args);
  // A touchpad's smooth scroll by `delta` layout units (positive scrolls
  // down and right): an interaction tracker whose touchpad source lies under
  // the point takes it; else it reaches the elements as the wheel turn in
  // `args`. The scroll's stop starts the taking tracker's inertia.
  void touchpad_scroll(PointerRoutedEventArgs args, Vector2 delta);
  void touchpad_scroll_stop();
  void pointer_exited(PointerRoutedEventArgs args);
  // The grab broke (another window took it): capture lost, press canceled.
  void pointer_canceled(PointerRoutedEventArgs args);
  bool capture_pointer(UIElement& element);
  void release_pointer_capture();
  [[nodiscard]] UIElement* pointer_capture() const { return capture_; }
  // The tool tip for a point of the root (the nearest element under it with
  // a tip), or for the focused element when there is no point; its area is
  // the element's bounds in the root's space.
  struct ToolTip {
    std::string text;
    Rect area;
  };
  [[nodiscard]] std::optional<ToolTip> tool_tip_at(std::optional<Vector2> point) const;
  // A context request at a point, or from the keyboard (no point).
  void context_request(std::optional<Vector2> point);

  // ---- keys
  // A key went down or up; a modifier also names its side (160–165, or
  // 91/92 for Super), so both the side and the key are held while either
  // side is.
  void key_pressed(int virtual_key, std::uint32_t modifiers, int sided_key = 0);
  void key_released(int virtual_key, std::uint32_t modifiers, int sided_key = 0);
  [[nodiscard]] bool is_key_down(int virtual_key) const { return held_.count(virtual_key) != 0; }
  // Forgets held keys (the window lost focus).
  void release_all_keys() { held_.clear(); }

  // ---- focus
  [[nodiscard]] UIElement* focused_element() const { return focused_; }
  bool try_focus(UIElement* element, FocusState state);
  bool try_move_focus(FocusNavigationDirection direction, UIElement* search_root = nullptr);
  [[nodiscard]] UIElement* find_first_focusable_element(UIElement* search_root = nullptr) const;
  std::function<void(FocusChangeEventArgs&)> getting_focus, losing_focus;

  // ---- cursor
  std::function<void(CursorKind)> cursor_changed;
  void set_cursor(CursorKind c);
  [[nodiscard]] CursorKind cursor() const { return cursor_; }

  [[nodiscard]] composition::Compositor& compositor() const { return *compositor_; }
  [[nodiscard]] std::uint64_t paint_failures() const { return paint_failures_; }

  // The upper layer (WindowSurface.Lift/Lower): elements placed at frames
  // of the root above everything else, native widgets included. A window
  // host paints it on a surface of its own that takes input only on the
  // lifted elements' frames (the plates); elsewhere input goes through.
  void lift(std::shared_ptr<UIElement> element, Rect frame);
  void lower(const UIElement& element);
  [[nodiscard]] std::vector<Rect> plates() const;
  [[nodiscard]] composition::ContainerVisual& upper_visual() const { return *upper_visual_; }
  // Paints the upper layer alone over what `cr` holds (transparent elsewhere).
  bool paint_upper(cairo_t* cr);

  // A modal layer above the content (a dialog card drawn in the window):
  // while set it takes every pointer and key; null removes it.
  void set_modal_layer(std::shared_ptr<UIElement> layer);
  [[nodiscard]] UIElement* modal_layer() const { return layer_.get(); }

 private:
  void route_pointer(UIElement* target, PointerRoutedEventArgs& args,
                     std::vector<PointerHandler> UIElement::*which);
  void raise_viewport_changes();
  void tab_stops(UIElement* e, std::vector<UIElement*>& out) const;
  [[nodiscard]] bool contains(UIElement* e) const;

  composition::Compositor* compositor_;
  std::shared_ptr<composition::ContainerVisual> root_visual_;
  std::shared_ptr<UIElement> content_;
  std::shared_ptr<UIElement> layer_;
  std::shared_ptr<composition::ContainerVisual> upper_visual_;
  std::shared_ptr<FramePanel> upper_;
  std::vector<std::pair<const UIElement*, Rect>> plates_;
  UIElement* focus_before_layer_ = nullptr;
  [[nodiscard]] UIElement* input_root() const { return layer_ ? layer_.get() : content_.get(); }
  composition::Painter painter_;
  Size size_;
  UIElement* capture_ = nullptr;
  UIElement* hover_ = nullptr;
  UIElement* focused_ = nullptr;
  UIElement* scrollbar_drag_ = nullptr;
  std::set<int> held_;
  CursorKind cursor_ = CursorKind::Arrow;
  std::uint64_t paint_failures_ = 0;
};

}  // namespace tavrin::platform::elements
