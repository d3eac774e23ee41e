#pragma once

// The small values every layout computation speaks in: sizes, points and
// frames in view units, the axis of a stack, where a smaller box sits in a
// larger space, the proposal a parent makes to a child (per axis: unspecified,
// finite or infinite), the pixel grid lengths are rounded on, and the safe
// margins a window keeps clear at its top and bottom.
//
// All lengths are doubles in view units; two lengths coincide within 1e-6,
// and the same epsilon guards every rounding to the pixel grid. The values
// compare member-wise with a NaN member equal to a NaN member. Any thread.

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "desktop/WireBytes/desktop_fault.h"
#include "platform/composition/values.h"

namespace tavrin::desktop::render_tree {

// A refused argument or a broken precondition of the layout engine.
class LayoutFault : public DesktopFault {
 public:
  explicit LayoutFault(const std::string& what) : DesktopFault(what) {}
};

inline constexpr double kLayoutEpsilon = 1e-6;

// Equality of doubles in which NaN equals NaN (the values' member-wise rule).
[[nodiscard]] inline bool same_length(double a, double b) {
  return a == b || (std::isnan(a) && std::isnan(b));
}

// max(v, 0) that keeps a NaN.
[[nodiscard]] inline double not_below_zero(double v) { return std::isnan(v) ? v : (v < 0 ? 0.0 : v); }

// Every double-to-integer conversion goes through the one saturating helper
// (NaN gives 0, values beyond the range the range's end).
using platform::composition::saturating;

enum class LayoutAxis : std::uint8_t { Horizontal = 0, Vertical = 1 };
enum class HorizontalPlace : std::uint8_t { Leading = 0, Center = 1, Trailing = 2 };
enum class VerticalPlace : std::uint8_t { Top = 0, Center = 1, Bottom = 2 };
enum class CrossPlace : std::uint8_t { Start = 0, Center = 1, End = 2 };
enum class ProposedLengthKind : std::int32_t { Unspecified = 0, Finite = 1, Infinite = 2 };
enum class SafeEdges : std::uint8_t { None = 0, Top = 1, Bottom = 2, TopAndBottom = 3 };

[[nodiscard]] inline LayoutAxis other(LayoutAxis axis) {
  return axis == LayoutAxis::Horizontal ? LayoutAxis::Vertical : LayoutAxis::Horizontal;
}

struct LayoutSize {
  double width = 0, height = 0;

  [[nodiscard]] double along(LayoutAxis axis) const { return axis == LayoutAxis::Horizontal ? width : height; }
  [[nodiscard]] double across(LayoutAxis axis) const { return axis == LayoutAxis::Horizontal ? height : width; }
  // Along and across lengths, each not below 0 (a NaN stays NaN).
  [[nodiscard]] static LayoutSize of(LayoutAxis axis, double along, double across);
  // Both members not below 0.
  [[nodiscard]] LayoutSize clamped() const { return {not_below_zero(width), not_below_zero(height)}; }
  friend bool operator==(const LayoutSize& a, const LayoutSize& b) {
    return same_length(a.width, b.width) && same_length(a.height, b.height);
  }
};

struct LayoutPoint {
  double x = 0, y = 0;

  [[nodiscard]] LayoutPoint from(LayoutPoint offset) const { return {x + offset.x, y + offset.y}; }
  [[nodiscard]] static LayoutPoint of(LayoutAxis axis, double along, double across) {
    return axis == LayoutAxis::Horizontal ? LayoutPoint{along, across} : LayoutPoint{across, along};
  }
  friend bool operator==(const LayoutPoint& a, const LayoutPoint& b) {
    return same_length(a.x, b.x) && same_length(a.y, b.y);
  }
};

struct LayoutFrame {
  double x = 0, y = 0, width = 0, height = 0;

  [[nodiscard]] static LayoutFrame at(LayoutPoint origin, LayoutSize size) {
    return {origin.x, origin.y, size.width, size.height};
  }
  [[nodiscard]] LayoutPoint origin() const { return {x, y}; }
  [[nodiscard]] LayoutSize size() const { return {not_below_zero(width), not_below_zero(height)}; }
  [[nodiscard]] double bottom() const { return y + height; }
  // Moved by an offset, with its size not below 0.
  [[nodiscard]] LayoutFrame from(LayoutPoint offset) const {
    return {x + offset.x, y + offset.y, not_below_zero(width), not_below_zero(height)};
  }
  // The overlap of two frames; frames that only touch, or overlap by 1e-6 or
  // less, have none.
  [[nodiscard]] std::optional<LayoutFrame> common(const LayoutFrame& other) const;
  // X ≤ p.x < X + Width and Y ≤ p.y < Y + Height.
  [[nodiscard]] bool holds(LayoutPoint p) const { return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height; }
  friend bool operator==(const LayoutFrame& a, const LayoutFrame& b) {
    return same_length(a.x, b.x) && same_length(a.y, b.y) && same_length(a.width, b.width) &&
           same_length(a.height, b.height);
  }
};

struct Alignment {
  HorizontalPlace horizontal = HorizontalPlace::Center;
  VerticalPlace vertical = VerticalPlace::Center;
  friend bool operator==(const Alignment&, const Alignment&) = default;
};
inline constexpr Alignment kCentered{HorizontalPlace::Center, VerticalPlace::Center};
inline constexpr Alignment kTopLeading{HorizontalPlace::Leading, VerticalPlace::Top};

namespace box_alignment {
// Where a box of `size` starts in a space: not clamped, so a box larger than
// its space gets a negative offset.
[[nodiscard]] double offset(HorizontalPlace place, double size, double space);
[[nodiscard]] double offset(VerticalPlace place, double size, double space);
// The origin of a box in a space, relative to the space's origin.
[[nodiscard]] LayoutPoint origin(Alignment alignment, LayoutSize size, LayoutSize space);
}  // namespace box_alignment

// |a − b| ≤ 1e-6.
[[nodiscard]] inline bool coincide(double a, double b) { return std::fabs(a - b) <= kLayoutEpsilon; }

struct ProposedLength {
  ProposedLengthKind kind = ProposedLengthKind::Unspecified;
  double length = 0;  // meaningful for Finite only, 0 otherwise

  [[nodiscard]] static ProposedLength unspecified() { return {}; }
  [[nodiscard]] static ProposedLength infinite() { return {ProposedLengthKind::Infinite, 0}; }
  // NaN: Unspecified; +inf: Infinite; anything else (−inf too): Finite, not
  // below 0.
  [[nodiscard]] static ProposedLength of(double length);
  [[nodiscard]] std::optional<double> finite_length() const {
    return kind == ProposedLengthKind::Finite ? std::optional<double>(length) : std::nullopt;
  }
  [[nodiscard]] bool is_finite() const { return kind == ProposedLengthKind::Finite; }
  [[nodiscard]] double resolved(double ideal) const;
  [[nodiscard]] ProposedLength less(double amount) const;
  [[nodiscard]] ProposedLength at_most(double limit) const;
  friend bool operator==(const ProposedLength& a, const ProposedLength& b) {
    return a.kind == b.kind && same_length(a.length, b.length);
  }
};

struct ProposedSize {
  ProposedLength width, height;

  [[nodiscard]] static ProposedSize of(LayoutSize size) { return of(size.width, size.height); }
  [[nodiscard]] static ProposedSize of(double width, double height) {
    return {ProposedLength::of(width), ProposedLength::of(height)};
  }
  [[nodiscard]] static ProposedSize of(LayoutAxis axis, ProposedLength along, ProposedLength across) {
    return axis == LayoutAxis::Horizontal ? ProposedSize{along, across} : ProposedSize{across, along};
  }
  [[nodiscard]] ProposedLength along(LayoutAxis axis) const { return axis == LayoutAxis::Horizontal ? width : height; }
  [[nodiscard]] ProposedLength across(LayoutAxis axis) const { return axis == LayoutAxis::Horizontal ? height : width; }
  friend bool operator==(const ProposedSize&, const ProposedSize&) = default;
};

struct ProposedSizeHash {
  std::size_t operator()(const ProposedSize& p) const;
};

class PixelGrid {
 public:
  // Throws LayoutFault unless `pixels_per_unit` is finite and above 0.
  explicit PixelGrid(double pixels_per_unit);

  [[nodiscard]] double pixels_per_unit() const { return s_; }
  // Rounded up to whole pixels; within 1e-6 pixel above an edge counts as on it.
  [[nodiscard]] double up(double length) const;
  // The pixel count of `up`: NaN gives 0, results beyond the range its end.
  [[nodiscard]] std::int64_t pixels_up(double length) const;
  // The index of the nearest pixel edge; a half pixel rounds up.
  [[nodiscard]] std::int64_t nearest_edge(double length) const;
  // A whole number of pixels (half to even), never below one pixel.
  [[nodiscard]] double line_thickness(double thickness) const;
  friend bool operator==(const PixelGrid& a, const PixelGrid& b) { return a.s_ == b.s_; }

 private:
  double s_;
};

struct SafeMargins {
  double top = 0, bottom = 0;

  // The margins that apply to a frame placed in a space: the top one when the
  // frame starts at the space's top, the bottom one when it ends at its bottom.
  [[nodiscard]] SafeMargins inside(LayoutSize space, const LayoutFrame& frame) const;
  [[nodiscard]] SafeMargins without(SafeEdges edges) const;
  // The frame grown into the margins of the named edges.
  [[nodiscard]] LayoutFrame extended(const LayoutFrame& frame, SafeEdges edges) const;
  friend bool operator==(const SafeMargins& a, const SafeMargins& b) {
    return same_length(a.top, b.top) && same_length(a.bottom, b.bottom);
  }
};

// Diagnostic text forms, "TypeName { Member = value, ... }".
std::string to_string(const LayoutSize& v);
std::string to_string(const LayoutPoint& v);
std::string to_string(const LayoutFrame& v);
std::string to_string(const ProposedLength& v);
std::string to_string(const ProposedSize& v);
std::string to_string(const SafeMargins& v);

}  // namespace tavrin::desktop::render_tree
