#include "platform/elements/element.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <librsvg/rsvg.h>

namespace tavrin::platform::elements {

using composition::finite_or_zero;
using composition::Matrix4x4;

namespace {

double clamp_size(double v, double lo, double hi) {
  v = std::isnan(v) ? 0 : v;
  if (v > hi) v = hi;
  if (v < lo) v = lo;
  return v;
}

double deflate(double v, double by) { return std::max(0.0, v - by); }

Size deflate(Size s, const Thickness& t) {
  return {deflate(s.width, t.left + t.right), deflate(s.height, t.top + t.bottom)};
}

void set_color(cairo_t* cr, Color c) {
  cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
}

// A rectangle with four corner radii, clockwise from the top left.
void rounded(cairo_t* cr, double x, double y, double w, double h, CornerRadius r) {
  const double lim = std::max(0.0, std::min(w, h) / 2);
  const double tl = std::clamp(finite_or_zero(r.top_left), 0.0, lim);
  const double tr = std::clamp(finite_or_zero(r.top_right), 0.0, lim);
  const double br = std::clamp(finite_or_zero(r.bottom_right), 0.0, lim);
  const double bl = std::clamp(finite_or_zero(r.bottom_left), 0.0, lim);
  const double pi = std::numbers::pi;
  cairo_new_sub_path(cr);
  cairo_move_to(cr, x + tl, y);
  cairo_line_to(cr, x + w - tr, y);
  if (tr > 0) cairo_arc(cr, x + w - tr, y + tr, tr, -pi / 2, 0);
  cairo_line_to(cr, x + w, y + h - br);
  if (br > 0) cairo_arc(cr, x + w - br, y + h - br, br, 0, pi / 2);
  cairo_line_to(cr, x + bl, y + h);
  if (bl > 0) cairo_arc(cr, x + bl, y + h - bl, bl, pi / 2, pi);
  cairo_line_to(cr, x, y + tl);
  if (tl > 0) cairo_arc(cr, x + tl, y + tl, tl, pi, 3 * pi / 2);
  cairo_close_path(cr);
}

}  // namespace

Vector2 PointerRoutedEventArgs::position_in(const UIElement& element) const {
  Matrix4x4 inv;
  if (!element.transform_to_root().invert(inv)) return {};
  return inv.apply(position);
}

UIElement::UIElement(Compositor& compositor)
    : compositor_(&compositor), visual_(compositor.create<ContainerVisual>()) {
  visual_->content = [this](cairo_t* cr, Vector2 size) { render(cr, {size.x, size.y}); };
}

UIElement::~UIElement() {
  visual_->content = nullptr;
  for (const auto& c : children_) c->parent_ = nullptr;
}

void UIElement::set_element_child_visual(std::shared_ptr<Visual> v) {
  child_visual_ = std::move(v);
  sync_visuals();
}

void UIElement::set_visibility(Visibility v) {
  if (visibility_ == v) return;
  visibility_ = v;
  visual_->layout_collapsed = v == Visibility::Collapsed;
  invalidate_measure();
}

void UIElement::invalidate_measure() {
  for (UIElement* e = this; e; e = e->parent_) {
    e->measure_valid_ = false;
    e->arrange_valid_ = false;
  }
}

void UIElement::invalidate_arrange() {
  for (UIElement* e = this; e; e = e->parent_) e->arrange_valid_ = false;
}

void UIElement::measure(Size available) {
  if (measure_valid_ && available == previous_available_) return;
  previous_available_ = available;
  measure_valid_ = true;
  if (visibility_ == Visibility::Collapsed) {
    desired_ = {};
    return;
  }
  Size inner = deflate(available, margin);
  const double w = std::isnan(width) ? inner.width : width;
  const double h = std::isnan(height) ? inner.height : height;
  inner = {clamp_size(w, min_width, max_width), clamp_size(h, min_height, max_height)};
  if (!std::isnan(width)) inner.width = clamp_size(width, min_width, max_width);
  if (!std::isnan(height)) inner.height = clamp_size(height, min_height, max_height);
  Size d = measure_override(inner);
  if (!std::isnan(width)) d.width = width;
  if (!std::isnan(height)) d.height = height;
  d.width = clamp_size(d.width, min_width, max_width);
  d.height = clamp_size(d.height, min_height, max_height);
  d.width = std::min(d.width + margin.left + margin.right, std::max(0.0, available.width));
  d.height = std::min(d.height + margin.top + margin.bottom, std::max(0.0, available.height));
  desired_ = {finite_or_zero(d.width), finite_or_zero(d.height)};
}

void UIElement::arrange(Rect r) {
  if (!measure_valid_) measure({r.width, r.height});
  const Size previous = render_size();
  if (visibility_ == Visibility::Collapsed) {
    layout_rect_ = {r.x, r.y, 0, 0};
    arrange_valid_ = true;
    return;
  }
  Rect slot{r.x + margin.left, r.y + margin.top, deflate(r.width, margin.left + margin.right),
            deflate(r.height, margin.top + margin.bottom)};
  const Size want = deflate(desired_, margin);
  double w = horizontal_alignment == HorizontalAlignment::Stretch ? slot.width : std::min(want.width, slot.width);
  double h = vertical_alignment == VerticalAlignment::Stretch ? slot.height : std::min(want.height, slot.height);
  if (!std::isnan(width)) w = width;
  if (!std::isnan(height)) h = height;
  w = clamp_size(w, min_width, max_width);
  h = clamp_size(h, min_height, max_height);
  double x = slot.x, y = slot.y;
  switch (horizontal_alignment) {
    case HorizontalAlignment::Stretch:  // a stretched element held smaller by its size is centred
    case HorizontalAlignment::Center: x += (slot.width - w) / 2; break;
    case HorizontalAlignment::Right: x += slot.width - w; break;
    default: break;
  }
  switch (vertical_alignment) {
    case VerticalAlignment::Stretch:
    case VerticalAlignment::Center: y += (slot.height - h) / 2; break;
    case VerticalAlignment::Bottom: y += slot.height - h; break;
    default: break;
  }
  layout_rect_ = {finite_or_zero(x), finite_or_zero(y), finite_or_zero(w), finite_or_zero(h)};
  arrange_override({w, h});
  arrange_valid_ = true;
  // Layout owns the element visual's offset and size.
  visual_->set_offset({layout_rect_.x, layout_rect_.y, 0});
  visual_->set_size({layout_rect_.width, layout_rect_.height});
  sync_visuals();
  if (!(previous == render_size()) && size_changed) size_changed(previous, render_size());
}

Size UIElement::measure_override(Size available) {
  Size d;
  for (const auto& c : children_) {
    c->measure(available);
    d.width = std::max(d.width, c->desired_size().width);
    d.height = std::max(d.height, c->desired_size().height);
  }
  return d;
}

Size UIElement::arrange_override(Size final_size) {
  for (const auto& c : children_) arrange_child(*c, {0, 0, final_size.width, final_size.height});
  return final_size;
}

void UIElement::arrange_child(UIElement& child, Rect rect) { child.arrange(rect); }

void UIElement::sync_visuals() {
  auto& kids = visual_->children();
  kids.remove_all();
  std::vector<UIElement*> order;
  for (const auto& c : children_) order.push_back(c.get());
  std::stable_sort(order.begin(), order.end(), [](const UIElement* a, const UIElement* b) { return a->z_index < b->z_index; });
  for (UIElement* c : order) kids.insert_at_top(c->visual_);
  if (child_visual_) kids.insert_at_top(child_visual_);
}

void UIElement::add_child(const std::shared_ptr<UIElement>& child) {
  if (!child || child.get() == this) return;
  if (child->parent_) child->parent_->remove_child(*child);
  child->parent_ = this;
  children_.push_back(child);
  if (loaded_) child->set_loaded(true);
  sync_visuals();
  invalidate_measure();
}

void UIElement::remove_child(const UIElement& child) {
  auto it = std::find_if(children_.begin(), children_.end(), [&](const auto& c) { return c.get() == &child; });
  if (it == children_.end()) return;
  (*it)->parent_ = nullptr;
  (*it)->set_loaded(false);
  children_.erase(it);
  sync_visuals();
  invalidate_measure();
}

void UIElement::clear_children() {
  for (const auto& c : children_) {
    c->parent_ = nullptr;
    c->set_loaded(false);
  }
  children_.clear();
  sync_visuals();
  invalidate_measure();
}

void UIElement::set_loaded(bool loaded) {
  if (loaded_ == loaded) return;
  loaded_ = loaded;
  for (const auto& c : children_) c->set_loaded(loaded);
  if (loaded && this->loaded) this->loaded();
}

Matrix4x4 UIElement::transform_to_root() const {
  Matrix4x4 m;
  for (const UIElement* e = this; e; e = e->parent_) m = m * e->visual_->transform();
  return m;
}

Matrix4x4 UIElement::transform_to(const UIElement* other) const {
  Matrix4x4 m = transform_to_root();
  if (!other) return m;
  Matrix4x4 inv;
  if (!other->transform_to_root().invert(inv)) return m;
  return m * inv;
}

Rect map_rect(const Matrix4x4& m, const Rect& r) {
  const Vector2 c[] = {m.apply({r.x, r.y}), m.apply({r.x + r.width, r.y}), m.apply({r.x, r.y + r.height}),
                       m.apply({r.x + r.width, r.y + r.height})};
  double x1 = c[0].x, y1 = c[0].y, x2 = c[0].x, y2 = c[0].y;
  for (const Vector2& p : c) {
    x1 = std::min(x1, p.x), y1 = std::min(y1, p.y), x2 = std::max(x2, p.x), y2 = std::max(y2, p.y);
  }
  return {finite_or_zero(x1), finite_or_zero(y1), finite_or_zero(x2 - x1), finite_or_zero(y2 - y1)};
}

void UIElement::start_bring_into_view(std::optional<Rect> target, bool animation_desired) {
  BringIntoViewRequestedEventArgs args;
  args.target_element = this;
  args.target_rect = target ? *target : Rect{0, 0, render_size().width, render_size().height};
  args.animation_desired = animation_desired;
  for (UIElement* e = this; e; e = e->parent_) {
    if (e->bring_into_view_requested) e->bring_into_view_requested(args);
    if (!args.handled) e->on_bring_into_view_requested(args);
  }
}

// ------------------------------------------------------------- FramePanel

void FramePanel::add(const std::shared_ptr<UIElement>& child, Rect frame) {
  add_child(child);
  set_frame(*child, frame);
}

void FramePanel::set_frame(const UIElement& child, Rect frame) {
  for (auto& [c, f] : frames_) {
    if (c == &child) {
      f = frame;
      invalidate_measure();
      return;
    }
  }
  frames_.emplace_back(&child, frame);
  invalidate_measure();
}

Size FramePanel::measure_override(Size available) {
  for (const auto& c : children()) {
    Rect f{};
    for (const auto& [e, r] : frames_) {
      if (e == c.get()) f = r;
    }
    c->measure({f.width, f.height});
  }
  return {std::isfinite(available.width) ? available.width : 0, std::isfinite(available.height) ? available.height : 0};
}

Size FramePanel::arrange_override(Size final_size) {
  frames_.erase(std::remove_if(frames_.begin(), frames_.end(),
                               [&](const auto& f) {
                                 return std::none_of(children().begin(), children().end(),
                                                     [&](const auto& c) { return c.get() == f.first; });
                               }),
                frames_.end());
  for (const auto& c : children()) {
    Rect f{};
    for (const auto& [e, r] : frames_) {
      if (e == c.get()) f = r;
    }
    arrange_child(*c, f);
  }
  return final_size;
}

void FramePanel::render(cairo_t* cr, Size size) {
  if (!background) return;
  set_color(cr, *background);
  cairo_rectangle(cr, 0, 0, size.width, size.height);
  cairo_fill(cr);
}

// ----------------------------------------------------------------- Border

void Border::set_child(std::shared_ptr<UIElement> child) {
  clear_children();
  if (child) add_child(child);
}

Size Border::measure_override(Size available) {
  const Size inner = deflate(deflate(available, border_thickness), padding);
  Size d;
  if (UIElement* c = child()) {
    c->measure(inner);
    d = c->desired_size();
  }
  return {d.width + border_thickness.left + border_thickness.right + padding.left + padding.right,
          d.height + border_thickness.top + border_thickness.bottom + padding.top + padding.bottom};
}

Size Border::arrange_override(Size final_size) {
  if (UIElement* c = child()) {
    const double x = border_thickness.left + padding.left, y = border_thickness.top + padding.top;
    const Size inner = deflate(deflate(final_size, border_thickness), padding);
    arrange_child(*c, {x, y, inner.width, inner.height});
  }
  return final_size;
}

void Border::render(cairo_t* cr, Size size) {
  const Thickness& t = border_thickness;
  if (background) {
    rounded(cr, 0, 0, size.width, size.height, corner_radius);
    set_color(cr, *background);
    cairo_fill(cr);
  }
  if (border_brush && (t.left > 0 || t.top > 0 || t.right > 0 || t.bottom > 0)) {
    // The border is the outer rounded shape less the inner one, even-odd.
    rounded(cr, 0, 0, size.width, size.height, corner_radius);
    CornerRadius inner{std::max(0.0, corner_radius.top_left - std::max(t.left, t.top)),
                       std::max(0.0, corner_radius.top_right - std::max(t.right, t.top)),
                       std::max(0.0, corner_radius.bottom_right - std::max(t.right, t.bottom)),
                       std::max(0.0, corner_radius.bottom_left - std::max(t.left, t.bottom))};
    rounded(cr, t.left, t.top, deflate(size.width, t.left + t.right), deflate(size.height, t.top + t.bottom), inner);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    set_color(cr, *border_brush);
    cairo_fill(cr);
  }
}

// ------------------------------------------------------------------- Grid

void Grid::add(const std::shared_ptr<UIElement>& child, int row, int column, int row_span, int column_span) {
  add_child(child);
  cells_.erase(std::remove_if(cells_.begin(), cells_.end(), [&](const Cell& c) { return c.child == child.get(); }),
               cells_.end());
  cells_.push_back({child.get(), std::max(0, row), std::max(0, column), std::max(1, row_span), std::max(1, column_span)});
}

const Grid::Cell* Grid::cell_of(const UIElement& e) const {
  for (const Cell& c : cells_) {
    if (c.child == &e) return &c;
  }
  return nullptr;
}

std::vector<double> Grid::sizes(const std::vector<GridLength>& given, double available, bool rows_axis,
                                bool measuring) const {
  const std::vector<GridLength> defs = given.empty() ? std::vector<GridLength>{GridLength::star()} : given;
  const int n = static_cast<int>(defs.size());
  std::vector<double> out(defs.size(), 0.0);
  double fixed = (rows_axis ? row_spacing : column_spacing) * std::max(0, n - 1);
  double stars = 0;
  for (int i = 0; i < n; ++i) {
    const GridLength& d = defs[static_cast<std::size_t>(i)];
    if (d.unit == GridLength::Unit::Pixel) {
      out[static_cast<std::size_t>(i)] = std::max(0.0, finite_or_zero(d.value));
    } else if (d.unit == GridLength::Unit::Auto || measuring) {
      // Measuring, a star track wants what its children want; the space
      // left is shared out by arrange.
      double m = 0;
      for (const Cell& c : cells_) {
        const int at = std::min(rows_axis ? c.row : c.column, n - 1);
        const int span = rows_axis ? c.row_span : c.column_span;
        if (at != i || span != 1 || c.child->visibility() == Visibility::Collapsed) continue;
        const Size ds = c.child->desired_size();
        m = std::max(m, rows_axis ? ds.height : ds.width);
      }
      out[static_cast<std::size_t>(i)] = m;
    } else {
      stars += std::max(0.0, finite_or_zero(d.value));
      continue;
    }
    fixed += out[static_cast<std::size_t>(i)];
  }
  const double left = std::isfinite(available) ? std::max(0.0, available - fixed) : 0.0;
  for (int i = 0; i < n; ++i) {
    const GridLength& d = defs[static_cast<std::size_t>(i)];
    if (d.unit == GridLength::Unit::Star && !measuring) {
      out[static_cast<std::size_t>(i)] = stars > 0 ? left * std::max(0.0, finite_or_zero(d.value)) / stars : 0;
    }
  }
  return out;
}

Size Grid::measure_override(Size available) {
  // Children first with the space their cells could have at most.
  for (const auto& c : children()) c->measure(available);
  row_sizes_ = sizes(rows, available.height, true, true);
  column_sizes_ = sizes(columns, available.width, false, true);
  auto span_size = [](const std::vector<double>& v, int at, int span, double spacing) {
    double s = 0;
    const int n = static_cast<int>(v.size());
    at = std::min(at, n - 1);
    for (int i = at; i < std::min(n, at + span); ++i) s += v[static_cast<std::size_t>(i)];
    return s + spacing * std::max(0, std::min(n, at + span) - at - 1);
  };
  for (const auto& c : children()) {
    if (const Cell* cell = cell_of(*c)) {
      c->measure({std::isfinite(available.width) ? span_size(column_sizes_, cell->column, cell->column_span, column_spacing)
                                                 : kInfinity,
                  std::isfinite(available.height) ? span_size(row_sizes_, cell->row, cell->row_span, row_spacing)
                                                  : kInfinity});
    }
  }
  row_sizes_ = sizes(rows, available.height, true, true);
  column_sizes_ = sizes(columns, available.width, false, true);
  double w = column_spacing * std::max<std::size_t>(0, column_sizes_.size() - 1);
  double h = row_spacing * std::max<std::size_t>(0, row_sizes_.size() - 1);
  for (double v : column_sizes_) w += v;
  for (double v : row_sizes_) h += v;
  return {w, h};
}

Size Grid::arrange_override(Size final_size) {
  row_sizes_ = sizes(rows, final_size.height, true, false);
  column_sizes_ = sizes(columns, final_size.width, false, false);
  auto start_of = [](const std::vector<double>& v, int at, double spacing) {
    double s = 0;
    for (int i = 0; i < at && i < static_cast<int>(v.size()); ++i) s += v[static_cast<std::size_t>(i)] + spacing;
    return s;
  };
  auto span_size = [](const std::vector<double>& v, int at, int span, double spacing) {
    double s = 0;
    const int n = static_cast<int>(v.size());
    at = std::min(at, n - 1);
    for (int i = at; i < std::min(n, at + span); ++i) s += v[static_cast<std::size_t>(i)];
    return s + spacing * std::max(0, std::min(n, at + span) - at - 1);
  };
  for (const auto& c : children()) {
    const Cell* cell = cell_of(*c);
    const Cell def{c.get(), 0, 0, 1, 1};
    if (!cell) cell = &def;
    const int row = std::min(cell->row, static_cast<int>(row_sizes_.size()) - 1);
    const int col = std::min(cell->column, static_cast<int>(column_sizes_.size()) - 1);
    arrange_child(*c, {start_of(column_sizes_, col, column_spacing), start_of(row_sizes_, row, row_spacing),
                       span_size(column_sizes_, col, cell->column_span, column_spacing),
                       span_size(row_sizes_, row, cell->row_span, row_spacing)});
  }
  return final_size;
}

void Grid::render(cairo_t* cr, Size size) {
  if (!background) return;
  set_color(cr, *background);
  cairo_rectangle(cr, 0, 0, size.width, size.height);
  cairo_fill(cr);
}

// ------------------------------------------------------------------ Image

void Image::set_source(cairo_surface_t* picture) {
  picture_ = composition::CairoSurfaceHolder(picture ? cairo_surface_reference(picture) : nullptr);
  invalidate_measure();
}

Size Image::measure_override(Size available) {
  if (!picture_) return {};
  double sx = 1, sy = 1;
  cairo_surface_get_device_scale(picture_.get(), &sx, &sy);
  const double w = cairo_image_surface_get_width(picture_.get()) / sx;
  const double h = cairo_image_surface_get_height(picture_.get()) / sy;
  if (stretch == Stretch::None || w <= 0 || h <= 0) return {w, h};
  const bool wf = std::isfinite(available.width), hf = std::isfinite(available.height);
  if (!wf && !hf) return {w, h};
  double k;
  if (stretch == Stretch::Fill) return {wf ? available.width : w, hf ? available.height : h};
  if (!wf) k = available.height / h;
  else if (!hf) k = available.width / w;
  else k = stretch == Stretch::Uniform ? std::min(available.width / w, available.height / h)
                                       : std::max(available.width / w, available.height / h);
  return {w * k, h * k};
}

void Image::render(cairo_t* cr, Size size) {
  if (!picture_ || size.width <= 0 || size.height <= 0) return;
  double sx = 1, sy = 1;
  cairo_surface_get_device_scale(picture_.get(), &sx, &sy);
  const double w = cairo_image_surface_get_width(picture_.get()) / sx;
  const double h = cairo_image_surface_get_height(picture_.get()) / sy;
  double kx = 1, ky = 1;
  switch (stretch) {
    case Stretch::None: break;
    case Stretch::Fill: kx = size.width / w, ky = size.height / h; break;
    case Stretch::Uniform: kx = ky = std::min(size.width / w, size.height / h); break;
    case Stretch::UniformToFill: kx = ky = std::max(size.width / w, size.height / h); break;
  }
  const double ox = (size.width - w * kx) / 2, oy = (size.height - h * ky) / 2;
  cairo_rectangle(cr, 0, 0, size.width, size.height);
  cairo_clip(cr);
  cairo_translate(cr, finite_or_zero(ox), finite_or_zero(oy));
  cairo_scale(cr, std::max(1e-6, finite_or_zero(kx)), std::max(1e-6, finite_or_zero(ky)));
  cairo_set_source_surface(cr, picture_.get(), 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint(cr);
}

// -------------------------------------------------------------- TextBlock

void TextBlock::set_text(std::string text, std::vector<text::TextSpan> spans) {
  text_ = std::move(text);
  spans_ = std::move(spans);
  layout_.reset();
  invalidate_measure();
}

void TextBlock::set_format(const text::TextFormat& format) {
  format_ = format;
  layout_.reset();
  invalidate_measure();
}

void TextBlock::compose(double width) {
  if (layout_ && layout_width_ == width) return;
  layout_ = text::TextComposer::shared().compose(text_, format_, width, spans_);
  layout_width_ = width;
}

Size TextBlock::measure_override(Size available) {
  const Size inner = deflate(available, padding);
  compose(std::isfinite(inner.width) ? inner.width : 0);
  const Vector2 s = layout_->size();
  return {s.x + padding.left + padding.right, s.y + padding.top + padding.bottom};
}

Size TextBlock::arrange_override(Size final_size) {
  const Size inner = deflate(final_size, padding);
  // A wider arrange than measure keeps the measured lines; a narrower one
  // lays the text out again at the arranged width.
  if (layout_ && layout_width_ > 0 && inner.width < layout_width_ - 1e-9) compose(inner.width);
  if (layout_ && layout_width_ <= 0 && layout_->size().x > inner.width + 1e-9 && format_.trim) compose(inner.width);
  if (layout_ && format_.alignment != text::TextAlignment::Left && layout_width_ != inner.width) compose(inner.width);
  return final_size;
}

void TextBlock::render(cairo_t* cr, Size size) {
  if (!layout_) compose(deflate(size.width, padding.left + padding.right));
  layout_->draw(cr, padding.left, padding.top, foreground);
}

text::TextRect TextBlock::character_rect(std::size_t byte_index) const {
  if (!layout_) return {};
  text::TextRect r = layout_->character_rect(byte_index);
  r.x += padding.left;
  r.y += padding.top;
  return r;
}

// ---------------------------------------------------------- RichTextBlock

void RichTextBlock::set_paragraphs(std::vector<Paragraph> paragraphs) {
  paragraphs_ = std::move(paragraphs);
  composed_.clear();
  for (const Paragraph& p : paragraphs_) {
    std::string valid = text::valid_utf8(p.text);
    text::Utf16Offsets offsets(valid);
    composed_.push_back({std::move(valid), std::move(offsets)});
  }
  layouts_.clear();
  invalidate_measure();
}

Size RichTextBlock::measure_override(Size available) {
  layouts_.clear();
  double y = 0, w = 0;
  for (std::size_t i = 0; i < paragraphs_.size(); ++i) {
    const Paragraph& p = paragraphs_[i];
    const double width = std::isfinite(available.width) ? std::max(0.0, available.width - p.indent) : 0;
    // The spans' UTF-16 offsets become byte offsets at the composer.
    text::TextLayout l = text::TextComposer::shared().compose(composed_[i].text, format, width,
                                                              composed_[i].offsets.to_bytes(p.spans));
    const Vector2 s = l.size();
    if (i > 0) y += paragraph_spacing;
    layouts_.emplace_back(y, std::move(l));
    y += s.y;
    w = std::max(w, s.x + p.indent);
  }
  return {w, y};
}

text::TextRect RichTextBlock::character_rect(std::size_t paragraph, std::size_t unit) const {
  if (paragraph >= layouts_.size()) return {};
  text::TextRect r = layouts_[paragraph].second.character_rect(composed_[paragraph].offsets.byte_of(unit));
  r.x += paragraphs_[paragraph].indent;
  r.y += layouts_[paragraph].first;
  return r;
}

std::optional<RichTextBlock::TextPosition> RichTextBlock::position_at(Vector2 point) const {
  if (layouts_.empty()) return std::nullopt;
  // The paragraph whose band holds the point (the gap goes to the one above).
  std::size_t i = 0;
  while (i + 1 < layouts_.size() && point.y >= layouts_[i + 1].first) ++i;
  const std::size_t byte =
      layouts_[i].second.index_at(point.x - paragraphs_[i].indent, point.y - layouts_[i].first);
  return TextPosition{i, composed_[i].offsets.unit_of(byte)};
}

void RichTextBlock::render(cairo_t* cr, Size) {
  for (std::size_t i = 0; i < layouts_.size() && i < paragraphs_.size(); ++i) {
    layouts_[i].second.draw(cr, paragraphs_[i].indent, layouts_[i].first, foreground);
  }
}

// -------------------------------------------------------------- ScrollBar

Size ScrollBar::measure_override(Size available) {
  return orientation == Orientation::Vertical ? Size{12, 0} : Size{0, 12};
}

Rect ScrollBar::thumb_rect() const {
  const Size s = render_size();
  const bool v = orientation == Orientation::Vertical;
  const double track = v ? s.height : s.width;
  const double range = std::max(0.0, maximum - minimum);
  const double total = range + std::max(0.0, viewport_size);
  const double len = total > 0 ? std::max(16.0, track * std::max(0.0, viewport_size) / total) : track;
  const double pos = range > 0 ? (std::clamp(value, minimum, maximum) - minimum) / range * (track - len) : 0;
  return v ? Rect{0, finite_or_zero(pos), s.width, std::min(track, len)}
           : Rect{finite_or_zero(pos), 0, std::min(track, len), s.height};
}

void ScrollBar::render(cairo_t* cr, Size size) {
  if (indicator_mode == IndicatorMode::None) return;
  set_color(cr, track);
  cairo_rectangle(cr, 0, 0, size.width, size.height);
  cairo_fill(cr);
  const Rect t = thumb_rect();
  rounded(cr, t.x + 2, t.y + 2, std::max(0.0, t.width - 4), std::max(0.0, t.height - 4),
          {3, 3, 3, 3});
  set_color(cr, thumb);
  cairo_fill(cr);
}

void ScrollBar::press(Vector2 at) {
  const Rect t = thumb_rect();
  if (t.contains(at.x, at.y)) {
    drag_from_ = orientation == Orientation::Vertical ? at.y : at.x;
    drag_value_ = value;
    return;
  }
  const bool before = orientation == Orientation::Vertical ? at.y < t.y : at.x < t.x;
  const double next = std::clamp(value + (before ? -large_change : large_change), minimum, maximum);
  value = next;
  if (scroll) scroll(before ? ScrollEventType::LargeDecrement : ScrollEventType::LargeIncrement, next);
}

void ScrollBar::drag(Vector2 at) {
  if (!drag_from_) return;
  const Size s = render_size();
  const Rect t = thumb_rect();
  const double track = (orientation == Orientation::Vertical ? s.height - t.height : s.width - t.width);
  const double moved = (orientation == Orientation::Vertical ? at.y : at.x) - *drag_from_;
  const double range = maximum - minimum;
  const double next = std::clamp(drag_value_ + (track > 0 ? moved / track * range : 0), minimum, maximum);
  value = next;
  if (scroll) scroll(ScrollEventType::ThumbTrack, next);
}

void ScrollBar::release() {
  if (!drag_from_) return;
  drag_from_.reset();
  if (scroll) {
    scroll(ScrollEventType::ThumbPosition, value);
    scroll(ScrollEventType::EndScroll, value);
  }
}

// --------------------------------------------------------------- pictures

namespace {

Expected<composition::CairoSurfaceHolder> from_pixbuf(GdkPixbuf* pb) {
  const int w = gdk_pixbuf_get_width(pb), h = gdk_pixbuf_get_height(pb);
  if (w <= 0 || h <= 0 || w > 16384 || h > 16384) return fail("picture_size", "picture larger than 16384 a side");
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return fail("picture_size", "no memory for the picture");
  }
  const int n = gdk_pixbuf_get_n_channels(pb), stride = gdk_pixbuf_get_rowstride(pb);
  const bool alpha = gdk_pixbuf_get_has_alpha(pb);
  const guchar* src = gdk_pixbuf_read_pixels(pb);
  unsigned char* dst = cairo_image_surface_get_data(s);
  const int dstride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < h; ++y) {
    const guchar* p = src + static_cast<std::ptrdiff_t>(y) * stride;
    auto* q = reinterpret_cast<std::uint32_t*>(dst + static_cast<std::ptrdiff_t>(y) * dstride);
    for (int x = 0; x < w; ++x, p += n) {
      const std::uint32_t a = alpha ? p[3] : 255;
      auto pm = [a](std::uint32_t c) { return (c * a + 127) / 255; };
      q[x] = (a << 24) | (pm(p[0]) << 16) | (pm(p[1]) << 8) | pm(p[2]);
    }
  }
  cairo_surface_mark_dirty(s);
  return composition::CairoSurfaceHolder(s);
}

}  // namespace

Expected<composition::CairoSurfaceHolder> decode_picture(std::span<const std::uint8_t> bytes) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  GError* error = nullptr;
  bool ok = gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), &error) != FALSE;
  ok = gdk_pixbuf_loader_close(loader, ok ? &error : nullptr) != FALSE && ok;
  std::string why = error ? error->message : "no picture";
  if (error) g_error_free(error);
  GdkPixbuf* pb = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  if (!pb) {
    g_object_unref(loader);
    return fail("picture_decode", why);
  }
  auto out = from_pixbuf(pb);
  g_object_unref(loader);
  return out;
}

Expected<composition::CairoSurfaceHolder> decode_svg(std::span<const std::uint8_t> bytes, double width, double height,
                                                     double scale) {
  GError* error = nullptr;
  RsvgHandle* h = rsvg_handle_new_from_data(bytes.data(), bytes.size(), &error);
  if (!h) {
    std::string why = error ? error->message : "not an SVG document";
    if (error) g_error_free(error);
    return fail("picture_decode", why);
  }
  if (!(width * scale <= 16384) || !(height * scale <= 16384)) {
    g_object_unref(h);
    return fail("picture_size", "picture larger than 16384 a side");
  }
  composition::CairoSurfaceHolder img = composition::make_image(width, height, scale);
  cairo_t* cr = cairo_create(img.get());
  RsvgRectangle viewport{0, 0, finite_or_zero(width), finite_or_zero(height)};
  const bool ok = rsvg_handle_render_document(h, cr, &viewport, &error) != FALSE;
  cairo_destroy(cr);
  g_object_unref(h);
  if (!ok) {
    std::string why = error ? error->message : "render failed";
    if (error) g_error_free(error);
    return fail("picture_decode", why);
  }
  return img;
}

composition::CairoSurfaceHolder render_element_picture(const UIElement& element, double scale) {
  const Size size = element.render_size();
  if (!(scale > 0) || !std::isfinite(scale)) scale = 1.0;
  composition::Painter painter;
  return painter.render_offscreen(element.element_visual(), {0, 0}, {size.width, size.height}, scale);
}

}  // namespace tavrin::platform::elements
