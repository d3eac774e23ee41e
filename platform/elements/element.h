#pragma once

// The element tree over the composition tree: measure and arrange, panels
// with absolute placement, borders, grids, pictures and text blocks. Each
// element owns one container visual (its element visual); layout owns that
// visual's Offset and Size, the program owns everything else on it (opacity,
// transform, clip, visibility). A visual handed in as the element's child
// visual is drawn above the element's content and children.
//
// Drawing thread only.

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/base/expected.h"
#include "platform/composition/composition.h"
#include "platform/composition/painter.h"
#include "platform/text/text_composer.h"

namespace tavrin::platform::elements {

using composition::Color;
using composition::Compositor;
using composition::ContainerVisual;
using composition::Vector2;
using composition::Visual;

constexpr double kAuto = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

struct Size {
  double width = 0, height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};
struct Rect {
  double x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
  [[nodiscard]] bool contains(double px, double py) const {
    return px >= x && py >= y && px < x + width && py < y + height;
  }
};
struct Thickness {
  double left = 0, top = 0, right = 0, bottom = 0;
};
struct CornerRadius {
  double top_left = 0, top_right = 0, bottom_right = 0, bottom_left = 0;
};

enum class Visibility { Visible, Collapsed };
enum class HorizontalAlignment { Left, Center, Right, Stretch };
enum class VerticalAlignment { Top, Center, Bottom, Stretch };
enum class Stretch { None, Fill, Uniform, UniformToFill };

class UIElement;

// What a pointer event carries; `handled` stops the bubbling (handlers
// registered with `handled_too` still see it).
struct PointerRoutedEventArgs {
  std::uint32_t pointer_id = 1;
  std::uint32_t frame_id = 0;
  enum class Device { Mouse, Touch, Pen } device = Device::Mouse;
  Vector2 position;  // in the root's space
  int button = 0;    // 1 left, 2 middle, 3 right, 8/9 back/forward
  std::uint32_t modifiers = 0;
  double wheel_delta = 0;  // 120 per notch: vertical positive away from the user, horizontal positive to the right
  bool horizontal_wheel = false;
  UIElement* original_source = nullptr;
  bool handled = false;
  // The position relative to `element`.
  [[nodiscard]] Vector2 position_in(const UIElement& element) const;
};

struct KeyRoutedEventArgs {
  int key = 0;           // virtual key
  bool was_key_down = false;  // a repeat of a held key
  std::uint32_t modifiers = 0;
  UIElement* original_source = nullptr;
  bool handled = false;
};

// What an element's scroll ports and the window leave in sight.
// The rectangle is the viewport left by every scroll port around the
// element (and the window), in the element's own space, whether or not the
// element lies inside it; ports that leave nothing in sight give an empty
// rectangle (zero width and height). The distances say how far the content
// would have to move to bring the element into view.
struct EffectiveViewportChangedEventArgs {
  Rect effective_viewport;
  Rect max_viewport;  // the window's rectangle in the element's space
  double bring_into_view_distance_x = 0, bring_into_view_distance_y = 0;
};

// A request, bubbling from `target_element` up, to bring `target_rect` (in
// the target element's space) into view. A scroll viewer on the way scrolls
// and passes the request on as its own rectangle.
struct BringIntoViewRequestedEventArgs {
  UIElement* target_element = nullptr;
  Rect target_rect;
  bool animation_desired = false;
  bool handled = false;
};

struct PointerHandler {
  std::function<void(PointerRoutedEventArgs&)> fn;
  bool handled_too = false;
};

class UIElement : public std::enable_shared_from_this<UIElement> {
 public:
  explicit UIElement(Compositor& compositor);
  virtual ~UIElement();
  UIElement(const UIElement&) = delete;
  UIElement& operator=(const UIElement&) = delete;

  // The element visual (GetElementVisual).
  [[nodiscard]] ContainerVisual& element_visual() const { return *visual_; }
  [[nodiscard]] std::shared_ptr<ContainerVisual> element_visual_ptr() const { return visual_; }
  // SetElementChildVisual: drawn above the content and children; null drops it.
  void set_element_child_visual(std::shared_ptr<Visual> v);
  [[nodiscard]] Compositor& compositor() const { return *compositor_; }

  // ---- layout
  void measure(Size available);
  void arrange(Rect final_rect);
  void invalidate_measure();
  void invalidate_arrange();
  [[nodiscard]] Size desired_size() const { return desired_; }
  [[nodiscard]] Size render_size() const { return {layout_rect_.width, layout_rect_.height}; }
  // The arranged rectangle in the parent's space.
  [[nodiscard]] Rect layout_rect() const { return layout_rect_; }
  [[nodiscard]] bool is_measure_valid() const { return measure_valid_; }
  [[nodiscard]] bool is_arrange_valid() const { return arrange_valid_; }

  double width = kAuto, height = kAuto;
  double min_width = 0, min_height = 0, max_width = kInfinity, max_height = kInfinity;
  Thickness margin;
  HorizontalAlignment horizontal_alignment = HorizontalAlignment::Stretch;
  VerticalAlignment vertical_alignment = VerticalAlignment::Stretch;
  void set_visibility(Visibility v);
  [[nodiscard]] Visibility visibility() const { return visibility_; }
  bool is_hit_test_visible = true;
  bool is_tab_stop = false;
  bool is_enabled = true;
  int z_index = 0;  // Canvas.ZIndex among siblings
  std::string name;
  // ToolTipService.ToolTip: shown by the host while the pointer rests on
  // the element (or on a child without a tip of its own).
  std::string tool_tip;

  // ---- tree
  [[nodiscard]] UIElement* parent() const { return parent_; }
  [[nodiscard]] const std::vector<std::shared_ptr<UIElement>>& children() const { return children_; }
  // The element's space mapped into `other`'s (TransformToVisual); null maps to the root.
  [[nodiscard]] composition::Matrix4x4 transform_to(const UIElement* other) const;
  [[nodiscard]] composition::Matrix4x4 transform_to_root() const;

  // ---- events
  std::vector<PointerHandler> pointer_pressed, pointer_moved, pointer_released, pointer_wheel_changed,
      pointer_exited, pointer_entered, pointer_canceled, pointer_capture_lost;
  std::function<void(KeyRoutedEventArgs&)> preview_key_down, key_down, key_up;
  std::function<void()> got_focus, lost_focus, loaded, layout_updated;
  std::function<void(Size previous, Size now)> size_changed;
  // Raised after a layout pass in which the element's effective viewport
  // changed (and on the first pass after the handler was set).
  std::function<void(const EffectiveViewportChangedEventArgs&)> effective_viewport_changed;
  // Heard while a bring-into-view request bubbles through the element.
  std::function<void(BringIntoViewRequestedEventArgs&)> bring_into_view_requested;
  // StartBringIntoView: the whole element when no rectangle is given.
  void start_bring_into_view(std::optional<Rect> target = std::nullopt, bool animation_desired = false);
  // RegisterAsScrollPort: the element's bounds cut the viewport of what lies
  // inside it, and hits outside its bounds never reach its children.
  void register_as_scroll_port() { scroll_port_ = true; }
  [[nodiscard]] bool is_scroll_port() const { return scroll_port_; }
  // A context request (button 3, the Menu key, Shift+F10); the position is
  // absent when it came from the keyboard.
  std::function<void(std::optional<Vector2> position, bool& handled)> context_requested;
  bool is_loaded() const { return loaded_; }

  // Draws the element's own content in its space of `size`.
  virtual void render(cairo_t* cr, Size size) {}

 protected:
  void add_child(const std::shared_ptr<UIElement>& child);
  void remove_child(const UIElement& child);
  void clear_children();
  virtual Size measure_override(Size available);
  virtual Size arrange_override(Size final_size);
  // A bring-into-view request reaching this element and not yet handled.
  virtual void on_bring_into_view_requested(BringIntoViewRequestedEventArgs& args) {}
  // Arranges a child and keeps the visual tree in step.
  void arrange_child(UIElement& child, Rect rect);
  void sync_visuals();

 private:
  friend class ElementRoot;
  void set_loaded(bool loaded);
  Compositor* compositor_;
  std::shared_ptr<ContainerVisual> visual_;
  std::shared_ptr<Visual> child_visual_;
  UIElement* parent_ = nullptr;
  std::vector<std::shared_ptr<UIElement>> children_;
  Size desired_;
  Rect layout_rect_;
  Size previous_available_{-1, -1};
  bool measure_valid_ = false;
  bool arrange_valid_ = false;
  bool loaded_ = false;
  bool scroll_port_ = false;
  std::optional<EffectiveViewportChangedEventArgs> last_viewport_;
  Visibility visibility_ = Visibility::Visible;
};

// The rectangle `r` of one space mapped by `m` into another: the bounds of
// its mapped corners.
[[nodiscard]] Rect map_rect(const composition::Matrix4x4& m, const Rect& r);

// Children at absolute frames its owner computes.
class FramePanel : public UIElement {
 public:
  using UIElement::UIElement;
  void add(const std::shared_ptr<UIElement>& child, Rect frame);
  void set_frame(const UIElement& child, Rect frame);
  void remove(const UIElement& child) { remove_child(child); }
  void clear() { clear_children(); }
  std::optional<Color> background;

  void render(cairo_t* cr, Size size) override;

 protected:
  Size measure_override(Size available) override;
  Size arrange_override(Size final_size) override;

 private:
  std::vector<std::pair<const UIElement*, Rect>> frames_;
};

// One child inside a background, a border and padding.
class Border : public UIElement {
 public:
  using UIElement::UIElement;
  void set_child(std::shared_ptr<UIElement> child);
  [[nodiscard]] UIElement* child() const { return children().empty() ? nullptr : children()[0].get(); }
  std::optional<Color> background;
  std::optional<Color> border_brush;
  Thickness border_thickness;
  CornerRadius corner_radius;
  Thickness padding;

  void render(cairo_t* cr, Size size) override;

 protected:
  Size measure_override(Size available) override;
  Size arrange_override(Size final_size) override;
};

struct GridLength {
  enum class Unit { Auto, Pixel, Star } unit = Unit::Star;
  double value = 1;
  static GridLength automatic() { return {Unit::Auto, 0}; }
  static GridLength pixels(double v) { return {Unit::Pixel, v}; }
  static GridLength star(double v = 1) { return {Unit::Star, v}; }
};

class Grid : public UIElement {
 public:
  using UIElement::UIElement;
  std::vector<GridLength> rows, columns;  // none: one star row / column
  double row_spacing = 0, column_spacing = 0;
  std::optional<Color> background;
  void add(const std::shared_ptr<UIElement>& child, int row = 0, int column = 0, int row_span = 1, int column_span = 1);
  void remove(const UIElement& child) { remove_child(child); }

  void render(cairo_t* cr, Size size) override;

 protected:
  Size measure_override(Size available) override;
  Size arrange_override(Size final_size) override;

 private:
  struct Cell {
    const UIElement* child;
    int row, column, row_span, column_span;
  };
  [[nodiscard]] const Cell* cell_of(const UIElement& e) const;
  std::vector<double> sizes(const std::vector<GridLength>& defs, double available, bool rows_axis, bool measuring) const;
  std::vector<Cell> cells_;
  std::vector<double> row_sizes_, column_sizes_;
};

// A picture (PNG, JPEG, … through gdk-pixbuf; SVG through librsvg) drawn
// under a stretch.
class Image : public UIElement {
 public:
  using UIElement::UIElement;
  // Takes a premultiplied ARGB32 surface in device pixels (a reference).
  void set_source(cairo_surface_t* picture);
  Stretch stretch = Stretch::Uniform;

  void render(cairo_t* cr, Size size) override;

 protected:
  Size measure_override(Size available) override;

 private:
  composition::CairoSurfaceHolder picture_;
};

// A text measured and drawn by the one text composer.
class TextBlock : public UIElement {
 public:
  using UIElement::UIElement;
  void set_text(std::string text, std::vector<text::TextSpan> spans = {});
  [[nodiscard]] const std::string& text() const { return text_; }
  void set_format(const text::TextFormat& format);
  [[nodiscard]] const text::TextFormat& format() const { return format_; }
  Color foreground{255, 0, 0, 0};
  Thickness padding;
  // The composed layout of the last measure (null before it).
  [[nodiscard]] const text::TextLayout* layout() const { return layout_ ? &*layout_ : nullptr; }
  // A character's rectangle in the element's space.
  [[nodiscard]] text::TextRect character_rect(std::size_t byte_index) const;

  void render(cairo_t* cr, Size size) override;

 protected:
  Size measure_override(Size available) override;
  Size arrange_override(Size final_size) override;

 private:
  void compose(double width);
  std::string text_;
  std::vector<text::TextSpan> spans_;
  text::TextFormat format_;
  std::optional<text::TextLayout> layout_;
  double layout_width_ = -1;
};

// Rich text: paragraphs stacked, one layout each (Pango has no paragraph
// spacing), with a gap between paragraphs. Offsets here (span bounds,
// character positions) count UTF-16 code units of the paragraph's text, as
// peers count them; each paragraph keeps a table that turns them into the
// composer's byte offsets.
class RichTextBlock : public UIElement {
 public:
  using UIElement::UIElement;
  struct Paragraph {
    std::string text;
    std::vector<text::TextSpan> spans;  // start and end in UTF-16 units
    double indent = 0;
  };
  void set_paragraphs(std::vector<Paragraph> paragraphs);
  text::TextFormat format;
  Color foreground{255, 0, 0, 0};
  double paragraph_spacing = 0;

  // A character's rectangle in the element's space (after a measure).
  [[nodiscard]] text::TextRect character_rect(std::size_t paragraph, std::size_t unit) const;
  struct TextPosition {
    std::size_t paragraph = 0, unit = 0;
    friend bool operator==(const TextPosition&, const TextPosition&) = default;
  };
  // The character nearest to a point of the element's space.
  [[nodiscard]] std::optional<TextPosition> position_at(Vector2 point) const;

  void render(cairo_t* cr, Size size) override;

 protected:
  Size measure_override(Size available) override;

 private:
  struct Composed {
    std::string text;  // valid UTF-8
    text::Utf16Offsets offsets;
  };
  std::vector<Paragraph> paragraphs_;
  std::vector<Composed> composed_;
  std::vector<std::pair<double, text::TextLayout>> layouts_;  // top and layout
};

// A drawn range bar. Pointer presses on the track page, drags on the thumb
// move; each change is reported with its kind.
class ScrollBar : public UIElement {
 public:
  using UIElement::UIElement;
  enum class Orientation { Vertical, Horizontal } orientation = Orientation::Vertical;
  enum class IndicatorMode { None, TouchIndicator, MouseIndicator } indicator_mode = IndicatorMode::MouseIndicator;
  enum class ScrollEventType { SmallDecrement, SmallIncrement, LargeDecrement, LargeIncrement, ThumbPosition,
                               ThumbTrack, First, Last, EndScroll };
  double minimum = 0, maximum = 100, value = 0, viewport_size = 10, small_change = 16, large_change = 100;
  std::function<void(ScrollEventType, double new_value)> scroll;
  Color track{24, 0, 0, 0}, thumb{120, 0, 0, 0};

  void render(cairo_t* cr, Size size) override;
  // The thumb's rectangle in the element's space.
  [[nodiscard]] Rect thumb_rect() const;

 protected:
  Size measure_override(Size available) override;

 private:
  friend class ElementRoot;
  void press(Vector2 at);
  void drag(Vector2 at);
  void release();
  std::optional<double> drag_from_;
  double drag_value_ = 0;
};

// The element and its subtree as they draw now, without the element's own
// place and transform (a snapshot for a drag picture): a premultiplied
// ARGB32 picture of its render size at `scale` device pixels per unit over
// transparency.
[[nodiscard]] composition::CairoSurfaceHolder render_element_picture(const UIElement& element, double scale);

// Pictures from outside bytes. Failure codes "picture_decode" (gdk-pixbuf
// or librsvg refused the bytes) and "picture_size" (larger than 16384 a side).
[[nodiscard]] Expected<composition::CairoSurfaceHolder> decode_picture(std::span<const std::uint8_t> bytes);
// An SVG document drawn at `width` × `height` layout units and `scale`.
[[nodiscard]] Expected<composition::CairoSurfaceHolder> decode_svg(std::span<const std::uint8_t> bytes, double width,
                                                                   double height, double scale);

}  // namespace tavrin::platform::elements
