#pragma once

// The shape within which a node takes the pointer (a rectangle with four
// corner radii, a capsule, a circle or an ellipse fitted into a box), the
// style rules that choose the shape a node is hit by and the one it is
// painted with, the exact containment test of a point (through the drawn
// corner curves), and the hit area of a tap target. Pure values; any thread.

#include <optional>
#include <string>
#include <variant>

#include "desktop/RenderTree/layout_geometry.h"
#include "desktop/RenderWire/render_records.h"

namespace tavrin::desktop::render_tree {

struct SilhouetteRectangle {
  double top_leading = 0, top_trailing = 0, bottom_trailing = 0, bottom_leading = 0;
  friend bool operator==(const SilhouetteRectangle& a, const SilhouetteRectangle& b) {
    return same_length(a.top_leading, b.top_leading) && same_length(a.top_trailing, b.top_trailing) &&
           same_length(a.bottom_trailing, b.bottom_trailing) && same_length(a.bottom_leading, b.bottom_leading);
  }
};
struct SilhouetteCapsule {
  friend bool operator==(const SilhouetteCapsule&, const SilhouetteCapsule&) = default;
};
struct SilhouetteCircle {
  friend bool operator==(const SilhouetteCircle&, const SilhouetteCircle&) = default;
};
struct SilhouetteEllipse {
  friend bool operator==(const SilhouetteEllipse&, const SilhouetteEllipse&) = default;
};
using HitSilhouette = std::variant<SilhouetteRectangle, SilhouetteCapsule, SilhouetteCircle, SilhouetteEllipse>;

std::string to_string(const HitSilhouette& s);

// A rounded box a silhouette turns into.
struct RoundedBox {
  LayoutFrame box;
  SilhouetteRectangle radii;
  friend bool operator==(const RoundedBox&, const RoundedBox&) = default;
};

namespace hit_silhouette {
[[nodiscard]] HitSilhouette of_hit(const render_wire::RenderStyle& style);
[[nodiscard]] HitSilhouette of_paint(const render_wire::RenderStyle& style);
[[nodiscard]] SilhouetteRectangle cornered(const render_wire::RenderStyle& style);
// Whether the silhouette fitted into `box` holds the point; right and
// bottom edges are outside.
[[nodiscard]] bool contains(const HitSilhouette& silhouette, const LayoutFrame& box, LayoutPoint point);
// The rounded box with radii clamped into [0, half the shorter side]; none
// for an ellipse.
[[nodiscard]] std::optional<RoundedBox> arcs_in(const HitSilhouette& silhouette, const LayoutFrame& box);
[[nodiscard]] HitSilhouette moved_inward(const HitSilhouette& silhouette, double d);
[[nodiscard]] LayoutFrame inset(const LayoutFrame& box, double d);
}  // namespace hit_silhouette

enum class HitMinimum : std::uint8_t { None = 0, Control = 1 };

struct HitArea {
  HitSilhouette silhouette;
  LayoutFrame box;
  friend bool operator==(const HitArea&, const HitArea&) = default;

  // The style's hit shape fitted into the frame, shrunk by its hit inset and
  // grown to 16 × 16 for a control.
  [[nodiscard]] static HitArea of(const render_wire::RenderStyle& style, const LayoutFrame& frame, HitMinimum minimum);
  [[nodiscard]] bool contains(LayoutPoint p) const { return hit_silhouette::contains(silhouette, box, p); }
};

}  // namespace tavrin::desktop::render_tree
