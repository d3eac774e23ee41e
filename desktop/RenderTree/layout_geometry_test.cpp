// Layout values: proposals, the pixel grid, frames, alignment and safe
// margins, with the numbers the layout engine relies on.

#include "desktop/RenderTree/layout_geometry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace tavrin::desktop::render_tree {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
using Kind = ProposedLengthKind;

TEST(ProposedLength, OfSortsEveryDouble) {
  struct Case {
    double in;
    Kind kind;
    double length;
  } cases[] = {
      {-5, Kind::Finite, 0}, {kInf, Kind::Infinite, 0}, {kNaN, Kind::Unspecified, 0},
      {-kInf, Kind::Finite, 0}, {12.5, Kind::Finite, 12.5}, {0, Kind::Finite, 0},
  };
  for (const Case& c : cases) {
    const ProposedLength p = ProposedLength::of(c.in);
    EXPECT_EQ(p.kind, c.kind) << c.in;
    EXPECT_EQ(p.length, c.length) << c.in;
    EXPECT_EQ(p.finite_length().has_value(), c.kind == Kind::Finite) << c.in;
  }
}

TEST(ProposedLength, ResolvedLessAndAtMost) {
  EXPECT_EQ(ProposedLength::unspecified().resolved(12), 12);
  EXPECT_EQ(ProposedLength::infinite().resolved(12), kInf);
  EXPECT_EQ(ProposedLength::of(7).resolved(12), 7);
  EXPECT_EQ(ProposedLength::of(20).less(30), ProposedLength::of(0));
  EXPECT_EQ(ProposedLength::infinite().less(30), ProposedLength::infinite());
  EXPECT_EQ(ProposedLength::unspecified().less(30), ProposedLength::unspecified());
  EXPECT_EQ(ProposedLength::infinite().at_most(50), ProposedLength::of(50));
  EXPECT_EQ(ProposedLength::unspecified().at_most(50), ProposedLength::of(50));
  EXPECT_EQ(ProposedLength::of(20).at_most(50), ProposedLength::of(20));
  EXPECT_EQ(ProposedLength::of(80).at_most(50), ProposedLength::of(50));
  // A NaN limit leaves the proposal open; an infinite one makes it infinite.
  EXPECT_EQ(ProposedLength::infinite().at_most(kNaN), ProposedLength::unspecified());
  EXPECT_EQ(ProposedLength::of(20).at_most(kNaN), ProposedLength::unspecified());
  EXPECT_EQ(ProposedLength::unspecified().at_most(kInf), ProposedLength::infinite());
}

TEST(ProposedSize, EqualProposalsHashAlike) {
  const ProposedSizeHash h;
  EXPECT_EQ(h(ProposedSize::of(0.0, kNaN)), h(ProposedSize::of(-0.0, kNaN)));
  EXPECT_EQ(ProposedSize::of(0.0, 5), ProposedSize::of(-3, 5));
  EXPECT_NE(ProposedSize::of(kInf, 5), ProposedSize::of(kNaN, 5));
  EXPECT_EQ(ProposedSize::of(LayoutAxis::Vertical, ProposedLength::of(3), ProposedLength::infinite()),
            (ProposedSize{ProposedLength::infinite(), ProposedLength::of(3)}));
}

TEST(PixelGrid, RoundsOnWholePixels) {
  const PixelGrid g15(1.5);
  EXPECT_DOUBLE_EQ(g15.up(10), 10);
  EXPECT_DOUBLE_EQ(g15.up(10.1), 16.0 / 1.5);
  EXPECT_EQ(g15.pixels_up(10), 15);
  EXPECT_DOUBLE_EQ(g15.up(10.0000001), 10);  // within the epsilon of an edge
  EXPECT_EQ(g15.nearest_edge(1), 2);          // 1.5 pixels: a half rounds up
  EXPECT_DOUBLE_EQ(g15.line_thickness(0.2), 1 / 1.5);
  const PixelGrid g2(2);
  EXPECT_DOUBLE_EQ(g2.line_thickness(0.75), 1);  // 1.5 pixels round to 2
  EXPECT_DOUBLE_EQ(g2.line_thickness(1.25), 1);  // 2.5 pixels round to 2 (half to even)
  EXPECT_DOUBLE_EQ(g2.line_thickness(kNaN), 0.5);
}

TEST(PixelGrid, CountsNeverLeaveTheirRange) {
  const PixelGrid g(1);
  EXPECT_EQ(g.pixels_up(kNaN), 0);
  EXPECT_EQ(g.pixels_up(kInf), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(g.pixels_up(9.3e18), std::numeric_limits<std::int64_t>::max());  // past 2^63
  EXPECT_EQ(g.pixels_up(-kInf), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(g.nearest_edge(kNaN), 0);
  EXPECT_EQ(g.nearest_edge(-1e300), std::numeric_limits<std::int64_t>::min());
}

TEST(PixelGrid, RefusesScalesThatAreNotPositiveAndFinite) {
  for (double s : {0.0, -1.0, kNaN, kInf}) {
    try {
      PixelGrid g(s);
      ADD_FAILURE() << "accepted " << s;
    } catch (const LayoutFault& f) {
      EXPECT_NE(std::string(f.what()).find("A display has a finite number of pixels above 0 on one view unit."),
                std::string::npos);
      EXPECT_NE(std::string(f.what()).find("pixelsPerUnit"), std::string::npos);
    }
  }
}

TEST(LayoutFrame, CommonNeedsMoreThanAnEpsilonOfOverlap) {
  const LayoutFrame a{0, 0, 10, 10};
  EXPECT_FALSE(a.common({10, 0, 5, 5}));           // sharing an edge
  EXPECT_FALSE(a.common({10 - 1e-7, 0, 5, 5}));    // within the epsilon
  EXPECT_EQ(a.common({5, -5, 10, 10}), (LayoutFrame{5, 0, 5, 5}));
  EXPECT_EQ((LayoutFrame{1, 2, -3, 4}).size(), (LayoutSize{0, 4}));
  EXPECT_EQ((LayoutFrame{1, 2, -3, 4}).bottom(), 6);
  EXPECT_EQ((LayoutFrame{1, 2, -3, 4}).from({1, 1}), (LayoutFrame{2, 3, 0, 4}));
}

TEST(BoxAlignment, OffsetsAreNotClamped) {
  EXPECT_EQ(box_alignment::offset(HorizontalPlace::Center, 120, 100), -10);
  EXPECT_EQ(box_alignment::offset(HorizontalPlace::Trailing, 30, 100), 70);
  EXPECT_EQ(box_alignment::offset(VerticalPlace::Top, 30, 100), 0);
  EXPECT_EQ(box_alignment::origin({HorizontalPlace::Trailing, VerticalPlace::Bottom}, {10, 20}, {100, 50}),
            (LayoutPoint{90, 30}));
}

TEST(SafeMargins, ApplyAtTheEdgesTheyTouch) {
  const SafeMargins m{44, 20};
  EXPECT_EQ(m.inside({100, 200}, {0, 0.0000005, 100, 50}), (SafeMargins{44, 0}));
  EXPECT_EQ(m.inside({100, 200}, {0, 150, 100, 50}), (SafeMargins{0, 20}));
  EXPECT_EQ(m.inside({100, 200}, {0, 0, 100, 200}), (SafeMargins{44, 20}));
  EXPECT_EQ(m.without(SafeEdges::Top), (SafeMargins{0, 20}));
  EXPECT_EQ(m.without(SafeEdges::TopAndBottom), (SafeMargins{0, 0}));
  EXPECT_EQ(m.extended({5, 44, 100, 100}, SafeEdges::Top), (LayoutFrame{5, 0, 100, 144}));
  EXPECT_EQ(m.extended({5, 44, 100, 100}, SafeEdges::TopAndBottom), (LayoutFrame{5, 0, 100, 164}));
  EXPECT_EQ(m.extended({5, 44, 100, 100}, SafeEdges::None), (LayoutFrame{5, 44, 100, 100}));
}

TEST(LayoutValues, NaNMembersEqualAndTextFormsNameTheirMembers) {
  EXPECT_EQ((LayoutSize{kNaN, 1}), (LayoutSize{kNaN, 1}));
  EXPECT_EQ(LayoutSize::of(LayoutAxis::Vertical, -3, kNaN), (LayoutSize{kNaN, 0}));
  EXPECT_EQ(LayoutPoint::of(LayoutAxis::Vertical, 3, 4), (LayoutPoint{4, 3}));
  EXPECT_EQ(to_string(LayoutFrame{1, 2, 3, 4}),
            "LayoutFrame { X = 1, Y = 2, Width = 3, Height = 4, Origin = LayoutPoint { X = 1, Y = 2 }, "
            "Size = LayoutSize { Width = 3, Height = 4 }, Bottom = 6 }");
  EXPECT_EQ(to_string(ProposedLength::unspecified()),
            "ProposedLength { Kind = Unspecified, Length = 0, FiniteLength =  }");
}

}  // namespace
}  // namespace tavrin::desktop::render_tree
