#include "desktop/RenderTree/layout_geometry.h"

#include <functional>
#include <limits>
#include <sstream>

namespace tavrin::desktop::render_tree {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

std::string number_text(double v) {
  std::ostringstream out;
  out << v;
  return out.str();
}

// Round half to even, the rounding of a line's pixel count.
double rounded_half_even(double v) { return std::nearbyint(v); }

}  // namespace

LayoutSize LayoutSize::of(LayoutAxis axis, double along, double across) {
  const double a = not_below_zero(along), c = not_below_zero(across);
  return axis == LayoutAxis::Horizontal ? LayoutSize{a, c} : LayoutSize{c, a};
}

std::optional<LayoutFrame> LayoutFrame::common(const LayoutFrame& other) const {
  const double left = std::max(x, other.x);
  const double top = std::max(y, other.y);
  const double w = std::min(x + width, other.x + other.width) - left;
  const double h = std::min(y + height, other.y + other.height) - top;
  if (!(w > kLayoutEpsilon) || !(h > kLayoutEpsilon)) return std::nullopt;
  return LayoutFrame{left, top, w, h};
}

namespace box_alignment {

double offset(HorizontalPlace place, double size, double space) {
  switch (place) {
    case HorizontalPlace::Leading: return 0;
    case HorizontalPlace::Center: return (space - size) * 0.5;
    case HorizontalPlace::Trailing: return space - size;
  }
  program_fault("box_alignment::offset", "a horizontal place outside its members: " +
                                             std::to_string(static_cast<int>(place)));
}

double offset(VerticalPlace place, double size, double space) {
  switch (place) {
    case VerticalPlace::Top: return 0;
    case VerticalPlace::Center: return (space - size) * 0.5;
    case VerticalPlace::Bottom: return space - size;
  }
  program_fault("box_alignment::offset", "a vertical place outside its members: " +
                                             std::to_string(static_cast<int>(place)));
}

LayoutPoint origin(Alignment alignment, LayoutSize size, LayoutSize space) {
  return {offset(alignment.horizontal, size.width, space.width),
          offset(alignment.vertical, size.height, space.height)};
}

}  // namespace box_alignment

ProposedLength ProposedLength::of(double length) {
  if (std::isnan(length)) return unspecified();
  if (length == kInfinity) return infinite();
  return {ProposedLengthKind::Finite, length < 0 ? 0.0 : length};
}

double ProposedLength::resolved(double ideal) const {
  switch (kind) {
    case ProposedLengthKind::Unspecified: return ideal;
    case ProposedLengthKind::Finite: return length;
    case ProposedLengthKind::Infinite: return kInfinity;
  }
  program_fault("ProposedLength::resolved", "a proposal kind outside its members: " +
                                                std::to_string(static_cast<int>(kind)));
}

ProposedLength ProposedLength::less(double amount) const {
  return kind == ProposedLengthKind::Finite ? of(length - amount) : *this;
}

ProposedLength ProposedLength::at_most(double limit) const {
  if (kind != ProposedLengthKind::Finite) return of(limit);
  // The smaller of the two with a NaN limit taken as the limit (so it stays
  // unspecified, as it would for an open proposal).
  return of(std::isnan(limit) ? limit : std::min(limit, length));
}

std::size_t ProposedSizeHash::operator()(const ProposedSize& p) const {
  // NaN never reaches a proposal's length (`of` turns it into Unspecified),
  // so hashing the bits of the lengths agrees with equality; -0 and +0 are
  // folded together.
  auto h = [](const ProposedLength& l) {
    return std::hash<double>{}(l.length == 0 ? 0.0 : l.length) * 31 + static_cast<std::size_t>(l.kind);
  };
  return h(p.width) * 1000003u ^ h(p.height);
}

PixelGrid::PixelGrid(double pixels_per_unit) : s_(pixels_per_unit) {
  if (!std::isfinite(pixels_per_unit) || !(pixels_per_unit > 0)) {
    throw LayoutFault("pixelsPerUnit = " + number_text(pixels_per_unit) +
                      ": A display has a finite number of pixels above 0 on one view unit.");
  }
}

double PixelGrid::up(double length) const { return std::ceil(length * s_ - kLayoutEpsilon) / s_; }

std::int64_t PixelGrid::pixels_up(double length) const {
  return saturating<std::int64_t>(std::ceil(length * s_ - kLayoutEpsilon));
}

std::int64_t PixelGrid::nearest_edge(double length) const {
  return saturating<std::int64_t>(std::floor(length * s_ + 0.5 + kLayoutEpsilon));
}

double PixelGrid::line_thickness(double thickness) const {
  const double pixels = rounded_half_even(thickness * s_);
  return (std::isnan(pixels) ? 1.0 : std::max(1.0, pixels)) / s_;
}

SafeMargins SafeMargins::inside(LayoutSize space, const LayoutFrame& frame) const {
  return {std::fabs(frame.y) <= kLayoutEpsilon ? top : 0.0,
          coincide(frame.y + frame.height, space.height) ? bottom : 0.0};
}

SafeMargins SafeMargins::without(SafeEdges edges) const {
  switch (edges) {
    case SafeEdges::None: return *this;
    case SafeEdges::Top: return {0, bottom};
    case SafeEdges::Bottom: return {top, 0};
    case SafeEdges::TopAndBottom: return {0, 0};
  }
  program_fault("SafeMargins::without", "safe edges outside their members: " + std::to_string(static_cast<int>(edges)));
}

LayoutFrame SafeMargins::extended(const LayoutFrame& frame, SafeEdges edges) const {
  const bool with_top = edges == SafeEdges::Top || edges == SafeEdges::TopAndBottom;
  const bool with_bottom = edges == SafeEdges::Bottom || edges == SafeEdges::TopAndBottom;
  const double grown_top = with_top ? top : 0.0;
  const double grown_bottom = with_bottom ? bottom : 0.0;
  return {frame.x, frame.y - grown_top, not_below_zero(frame.width),
          not_below_zero(frame.height + grown_top + grown_bottom)};
}

std::string to_string(const LayoutSize& v) {
  return "LayoutSize { Width = " + number_text(v.width) + ", Height = " + number_text(v.height) + " }";
}

std::string to_string(const LayoutPoint& v) {
  return "LayoutPoint { X = " + number_text(v.x) + ", Y = " + number_text(v.y) + " }";
}

std::string to_string(const LayoutFrame& v) {
  return "LayoutFrame { X = " + number_text(v.x) + ", Y = " + number_text(v.y) + ", Width = " + number_text(v.width) +
         ", Height = " + number_text(v.height) + ", Origin = " + to_string(v.origin()) + ", Size = " +
         to_string(v.size()) + ", Bottom = " + number_text(v.bottom()) + " }";
}

std::string to_string(const ProposedLength& v) {
  static const char* const kinds[] = {"Unspecified", "Finite", "Infinite"};
  const auto k = static_cast<std::size_t>(v.kind);
  return std::string("ProposedLength { Kind = ") + (k < 3 ? kinds[k] : "?") + ", Length = " + number_text(v.length) +
         ", FiniteLength = " + (v.is_finite() ? number_text(v.length) : std::string()) + " }";
}

std::string to_string(const ProposedSize& v) {
  return "ProposedSize { Width = " + to_string(v.width) + ", Height = " + to_string(v.height) + " }";
}

std::string to_string(const SafeMargins& v) {
  return "SafeMargins { Top = " + number_text(v.top) + ", Bottom = " + number_text(v.bottom) + " }";
}

}  // namespace tavrin::desktop::render_tree
