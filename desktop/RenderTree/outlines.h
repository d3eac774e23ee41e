#pragma once

// Outlines of the shapes a node can have (a rectangle with four corner radii,
// a capsule, a circle, an ellipse) as paths of lines and cubic Béziers, and
// the corner curves the hit test asks whether a point lies inside a rounded
// corner, so what is drawn and what is hit have one shape.
//
// Corners are smoothed: a shorter circular arc flanked by two cubic
// transitions running out along the edges, 60 % of the radius where the
// shape has room and less, down to none, where it has not. Pure values;
// any thread.

#include <memory>
#include <variant>
#include <vector>

#include "desktop/RenderTree/layout_geometry.h"

namespace tavrin::desktop::render_tree {

struct CornerCubic {
  LayoutPoint first, second, to;
  friend bool operator==(const CornerCubic&, const CornerCubic&) = default;
};

// One corner in corner-local coordinates: the corner point is the origin,
// x runs back along the arriving edge and y along the leaving edge, both
// into the shape. The curve runs from (extent, 0) to (0, extent).
class CornerCurve {
 public:
  // The corner of `radius` in a shape that allows at most `limit` (half the
  // shorter side of its box).
  [[nodiscard]] static CornerCurve of(double radius, double limit);

  double lead_length = 0, bend_length = 0, arc_run = 0, arc_rise = 0, arc_sweep = 0, radius = 0, extent = 0;

  [[nodiscard]] bool is_square() const { return !(radius > 0); }
  [[nodiscard]] bool is_smoothed() const { return arc_rise > 0 || lead_length > 0; }
  [[nodiscard]] LayoutPoint arc_start() const {
    return {extent - lead_length - bend_length - arc_run, arc_rise};
  }
  [[nodiscard]] std::vector<CornerCubic> arc_pieces() const;
  // The entry transition's distance from the edge where its x is `x`.
  [[nodiscard]] double rise_at(double x) const;
  // Whether the corner-local point lies inside the shape.
  [[nodiscard]] bool holds(double x, double y) const;
};

struct OutlineLine {
  LayoutPoint to;
  friend bool operator==(const OutlineLine&, const OutlineLine&) = default;
};
struct OutlineCubic {
  LayoutPoint first, second, to;
  friend bool operator==(const OutlineCubic&, const OutlineCubic&) = default;
};
using OutlinePiece = std::variant<OutlineLine, OutlineCubic>;

// A closed path: it starts at `start` and its last piece ends there.
struct OutlinePath {
  LayoutPoint start;
  std::shared_ptr<const std::vector<OutlinePiece>> pieces;
};

namespace rounded_outline {
// The outline of a box of `size` with its top-left corner at (0, 0),
// running clockwise on screen from the top edge.
[[nodiscard]] OutlinePath of(LayoutSize size, double top_left, double top_right, double bottom_right,
                             double bottom_left);
}  // namespace rounded_outline

namespace ellipse_outline {
// Eight cubics, clockwise on screen from the top.
[[nodiscard]] OutlinePath of(LayoutPoint centre, double radius_x, double radius_y);
}  // namespace ellipse_outline

}  // namespace tavrin::desktop::render_tree
