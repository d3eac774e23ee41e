// Corner curves and outlines with their worked numbers, silhouettes and hit
// areas, and drawn equals hit: Cairo's fill of every outline and the
// containment test agree on a dense grid away from the edge.

#include "desktop/RenderTree/outlines.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "desktop/RenderTree/hit_silhouettes.h"
#include "desktop/WireBytes/overloaded.h"

namespace tavrin::desktop::render_tree {
namespace {

constexpr double kPi = std::numbers::pi;

TEST(CornerCurve, WorkedValues) {
  const CornerCurve small = CornerCurve::of(10, 50);
  EXPECT_NEAR(small.extent, 16, 1e-9);
  EXPECT_NEAR(small.lead_length, 5.600525, 1e-6);
  EXPECT_NEAR(small.bend_length, 2.800263, 1e-6);
  EXPECT_NEAR(small.arc_run, 2.139117, 1e-6);
  EXPECT_NEAR(small.arc_rise, 1.089935, 1e-6);
  EXPECT_NEAR(small.arc_sweep, 0.2 * kPi, 1e-12);
  EXPECT_EQ(small.arc_pieces().size(), 1u);

  const CornerCurve wide = CornerCurve::of(40, 50);
  EXPECT_NEAR(wide.extent, 50, 1e-9);
  EXPECT_NEAR(wide.arc_start().x, 32.196387, 1e-6);
  EXPECT_NEAR(wide.arc_start().y, 0.768589, 1e-6);
  EXPECT_EQ(wide.arc_pieces().size(), 2u);

  const CornerCurve quarter = CornerCurve::of(50, 50);
  EXPECT_EQ(quarter.extent, 50);
  EXPECT_NEAR(quarter.arc_sweep, kPi / 2, 1e-12);
  EXPECT_EQ(quarter.arc_rise, 0);
  EXPECT_EQ(quarter.arc_pieces().size(), 2u);
  // Smoothing exactly 0.5 sweeps π/4 in one piece.
  EXPECT_EQ(CornerCurve::of(50 / 1.5, 50).arc_pieces().size(), 1u);
}

TEST(CornerCurve, SquareCornersAndClampedRadii) {
  for (double r : {0.0, -3.0, std::nan("")}) {
    const CornerCurve c = CornerCurve::of(r, 50);
    EXPECT_TRUE(c.is_square()) << r;
    EXPECT_EQ(c.extent, 0) << r;
    EXPECT_TRUE(c.holds(0, 0)) << r;
  }
  EXPECT_EQ(CornerCurve::of(80, 50).radius, 50);
  EXPECT_TRUE(CornerCurve::of(10, 0).is_square());  // a box with no room
  const CornerCurve c = CornerCurve::of(10, 50);
  EXPECT_FALSE(c.holds(0, 0));
  // Exactly on the arc's circle (centre (10, 10), 6² + 8² = 10²) is inside.
  EXPECT_TRUE(c.holds(4, 2));
  EXPECT_FALSE(c.holds(3.9, 2));
  EXPECT_FALSE(c.holds(10, 0));  // the entry transition already rises off the edge here
  for (double x : {0.5, 2.0, 3.5, 9.0, 14.0}) {
    for (double y : {0.1, 1.0, 3.0, 12.0}) EXPECT_EQ(c.holds(x, y), c.holds(y, x)) << x << "," << y;
  }
  const auto pieces = c.arc_pieces();
  EXPECT_EQ(pieces.back().to, (LayoutPoint{c.arc_start().y, c.arc_start().x}));
}

TEST(Outlines, SquareBoxesAndEllipsesCloseWhereTheyStart) {
  const OutlinePath square = rounded_outline::of({30, 20}, 0, 0, 0, 0);
  EXPECT_EQ(square.start, (LayoutPoint{0, 0}));
  ASSERT_EQ(square.pieces->size(), 4u);
  EXPECT_EQ(std::get<OutlineLine>((*square.pieces)[0]).to, (LayoutPoint{30, 0}));
  EXPECT_EQ(std::get<OutlineLine>((*square.pieces)[3]).to, (LayoutPoint{0, 0}));
  const OutlinePath flat = rounded_outline::of({30, 0}, 5, 5, 5, 5);
  EXPECT_EQ(flat.pieces->size(), 4u);  // no room: four square corners
  const OutlinePath rounded = rounded_outline::of({200, 100}, 10, 10, 10, 10);
  EXPECT_EQ(std::get<OutlineCubic>(rounded.pieces->back()).to, rounded.start);
  const OutlinePath ellipse = ellipse_outline::of({50, 20}, 50, 20);
  ASSERT_EQ(ellipse.pieces->size(), 8u);
  EXPECT_EQ(std::get<OutlineCubic>(ellipse.pieces->back()).to, ellipse.start);
  EXPECT_EQ(ellipse.start, (LayoutPoint{50, 0}));
}

TEST(HitSilhouette, ContainmentEdgeCases) {
  const LayoutFrame b{0, 0, 100, 40};
  struct Case {
    HitSilhouette shape;
    LayoutPoint p;
    bool inside;
  } cases[] = {
      {SilhouetteRectangle{}, {99.9, 39.9}, true},
      {SilhouetteRectangle{}, {100, 10}, false},  // the right edge is outside
      {SilhouetteRectangle{}, {10, 40}, false},
      {SilhouetteCircle{}, {5, 20}, false},
      {SilhouetteCircle{}, {50, 20}, true},
      {SilhouetteCapsule{}, {50, 0}, true},
      {SilhouetteCapsule{}, {1, 1}, false},
      {SilhouetteEllipse{}, {50, 1}, true},
      {SilhouetteEllipse{}, {5, 5}, false},
      {SilhouetteRectangle{500, 500, 500, 500}, {1, 1}, false},  // radii limited to half the shorter side
      {SilhouetteRectangle{500, 500, 500, 500}, {50, 0.5}, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hit_silhouette::contains(c.shape, b, c.p), c.inside) << to_string(c.shape) << " " << c.p.x << "," << c.p.y;
  }
  EXPECT_FALSE(hit_silhouette::contains(SilhouetteRectangle{}, {0, 0, 0, 10}, {0, 0}));
}

TEST(HitSilhouette, StyleRulesForHitAndPaint) {
  render_wire::RenderStyle s;
  s.corner_radius = 6;
  s.corner_radii = render_wire::RenderCornerRadii{1, 2, 3, 4};
  s.shape_kind = "rect";
  EXPECT_EQ(hit_silhouette::of_hit(s), HitSilhouette(SilhouetteRectangle{}));
  EXPECT_EQ(hit_silhouette::of_paint(s), HitSilhouette(SilhouetteRectangle{1, 4, 3, 2}));
  s.hit_shape_kind = "rounded_rect";
  EXPECT_EQ(hit_silhouette::of_hit(s), HitSilhouette(SilhouetteRectangle{6, 6, 6, 6}));
  s.hit_shape_kind = "blob";
  EXPECT_EQ(hit_silhouette::of_hit(s), HitSilhouette(SilhouetteRectangle{}));
  s.hit_shape_kind.reset();
  s.shape_kind = "capsule";
  EXPECT_EQ(hit_silhouette::of_hit(s), HitSilhouette(SilhouetteCapsule{}));

  render_wire::RenderStyle button;
  const HitArea small = HitArea::of(button, {100, 100, 10, 10}, HitMinimum::Control);
  EXPECT_EQ(small.box, (LayoutFrame{97, 97, 16, 16}));
  button.hit_inset = 4;
  button.hit_shape_kind = "rounded_rect";
  button.corner_radius = 10;
  const HitArea inset = HitArea::of(button, {0, 0, 40, 40}, HitMinimum::None);
  EXPECT_EQ(inset.box, (LayoutFrame{4, 4, 32, 32}));
  EXPECT_EQ(inset.silhouette, HitSilhouette(SilhouetteRectangle{6, 6, 6, 6}));
  const auto arcs = hit_silhouette::arcs_in(SilhouetteRectangle{-1, 90, 5, std::nan("")}, {0, 0, 100, 40});
  EXPECT_EQ(arcs->radii, (SilhouetteRectangle{0, 20, 5, 0}));
  EXPECT_FALSE(hit_silhouette::arcs_in(SilhouetteEllipse{}, {0, 0, 10, 10}));
}

void trace(cairo_t* cr, const OutlinePath& path, LayoutPoint at) {
  cairo_new_path(cr);
  cairo_move_to(cr, path.start.x + at.x, path.start.y + at.y);
  for (const OutlinePiece& piece : *path.pieces) {
    std::visit(Overloaded{[&](const OutlineLine& l) { cairo_line_to(cr, l.to.x + at.x, l.to.y + at.y); },
                          [&](const OutlineCubic& c) {
                            cairo_curve_to(cr, c.first.x + at.x, c.first.y + at.y, c.second.x + at.x,
                                           c.second.y + at.y, c.to.x + at.x, c.to.y + at.y);
                          }},
               piece);
  }
  cairo_close_path(cr);
}

// The outline a silhouette is painted with in a box.
OutlinePath painted(const HitSilhouette& s, const LayoutFrame& b) {
  const double room = std::min(b.width, b.height) * 0.5;
  return std::visit(
      Overloaded{[&](const SilhouetteRectangle& r) {
                   return rounded_outline::of(b.size(), r.top_leading, r.top_trailing, r.bottom_trailing,
                                              r.bottom_leading);
                 },
                 [&](const SilhouetteCapsule&) { return rounded_outline::of(b.size(), room, room, room, room); },
                 [&](const SilhouetteCircle&) {
                   return ellipse_outline::of({b.width * 0.5, b.height * 0.5}, room, room);
                 },
                 [&](const SilhouetteEllipse&) {
                   return ellipse_outline::of({b.width * 0.5, b.height * 0.5}, b.width * 0.5, b.height * 0.5);
                 }},
      s);
}

TEST(HitSilhouette, DrawnEqualsHitOnADenseGrid) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  cairo_t* cr = cairo_create(surface);
  cairo_set_tolerance(cr, 1e-5);
  const LayoutFrame box{7, 3, 200, 120};
  const HitSilhouette shapes[] = {SilhouetteRectangle{10, 40, 0, 60}, SilhouetteRectangle{60, 60, 60, 60},
                                  SilhouetteRectangle{3, 0, 25, 45}, SilhouetteCapsule{}, SilhouetteCircle{},
                                  SilhouetteEllipse{}};
  // The arcs are drawn as cubics within 0.03 % of their radius: points
  // closer than this band to the outline may fall either way.
  const double band = 0.05;
  for (const HitSilhouette& s : shapes) {
    trace(cr, painted(s, box), box.origin());
    int checked = 0, disagree = 0;
    for (double y = box.y - 2.25; y < box.y + box.height + 2; y += 0.5) {
      for (double x = box.x - 2.25; x < box.x + box.width + 2; x += 0.5) {
        const bool hit = hit_silhouette::contains(s, box, {x, y});
        const bool drawn = cairo_in_fill(cr, x, y);
        if (hit == drawn) {
          ++checked;
          continue;
        }
        const bool near_edge = hit_silhouette::contains(s, box, {x + band, y}) != hit ||
                               hit_silhouette::contains(s, box, {x - band, y}) != hit ||
                               hit_silhouette::contains(s, box, {x, y + band}) != hit ||
                               hit_silhouette::contains(s, box, {x, y - band}) != hit;
        if (!near_edge) ++disagree;
        EXPECT_TRUE(near_edge) << to_string(s) << " at " << x << "," << y << " hit " << hit;
        if (disagree > 5) break;
      }
      if (disagree > 5) break;
    }
    EXPECT_GT(checked, 90000) << to_string(s);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

}  // namespace
}  // namespace tavrin::desktop::render_tree
