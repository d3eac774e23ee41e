// Stacks, grids, flows, layers and scroll arrangements with the worked
// numbers of the layout engine.

#include "desktop/RenderTree/arrangements.h"

#include <gtest/gtest.h>

#include <limits>

#include "desktop/RenderTree/layout_test_support.h"

namespace tavrin::desktop::render_tree {
namespace {

using testing::RigidChild;
using testing::SpacerChild;
using testing::WrappingChild;
constexpr double kInf = std::numeric_limits<double>::infinity();

ProposedSize width_only(double w) { return {ProposedLength::of(w), ProposedLength::unspecified()}; }

TEST(LinearStack, TheLeastFlexibleChildIsOfferedItsShareFirst) {
  // B is listed first but can grow; A is at most 50 wide.
  WrappingChild b(400, 20), a(50, 20);
  std::vector<ILayoutChild*> kids{&b, &a};
  const LinearStackArrangement r = linear_stack::arrange(LayoutAxis::Horizontal, 8, width_only(200), kids);
  // A: (200 − 8) / 2 = 96 offered, 50 taken; B: 192 − 50 = 142.
  EXPECT_EQ(r.offers[1].width, ProposedLength::of(96));
  EXPECT_EQ(r.sizes[1].width, 50);
  EXPECT_EQ(r.offers[0].width, ProposedLength::of(142));
  EXPECT_EQ(r.size.width, 200);
  // The across proposal was open, so the second settling offered the common
  // height (B wraps into 3 lines at 142).
  EXPECT_EQ(r.size.height, 60);
  EXPECT_EQ(a.asked.back().height, ProposedLength::of(60));
}

TEST(LinearStack, EqualFlexibilityKeepsChildOrder) {
  WrappingChild first(300, 10), second(300, 10);
  std::vector<ILayoutChild*> kids{&first, &second};
  const auto r = linear_stack::arrange(LayoutAxis::Horizontal, 0, ProposedSize::of(100, 10), kids);
  EXPECT_EQ(r.offers[0].width, ProposedLength::of(50));
  EXPECT_EQ(r.offers[1].width, ProposedLength::of(50));
}

TEST(LinearStack, WeightedSpacersShareTheFreeLength) {
  SpacerChild heavy(LayoutAxis::Horizontal, 2, 0), plain(LayoutAxis::Horizontal, std::nullopt, 0);
  RigidChild label({30, 12});
  std::vector<ILayoutChild*> kids{&heavy, &plain, &label};
  const auto r = linear_stack::arrange(LayoutAxis::Horizontal, 0, ProposedSize::of(330, 20), kids);
  EXPECT_EQ(r.sizes[0], (LayoutSize{200, 12}));
  EXPECT_EQ(r.sizes[1], (LayoutSize{100, 12}));
  EXPECT_EQ(r.size, (LayoutSize{330, 12}));
  const auto slots = linear_stack::slots(LayoutAxis::Horizontal, 0, CrossPlace::Center, 20, r);
  EXPECT_EQ(slots[2].frame, (LayoutFrame{300, 4, 30, 12}));
}

TEST(LinearStack, SlotsMoveChildrenOnlyAcross) {
  RigidChild a({10, 10}), b({20, 30});
  std::vector<ILayoutChild*> kids{&a, &b};
  const auto r = linear_stack::arrange(LayoutAxis::Vertical, 5, ProposedSize{}, kids);
  EXPECT_EQ(r.size, (LayoutSize{20, 45}));
  struct Case {
    CrossPlace cross;
    double first_x;
  } cases[] = {{CrossPlace::Start, 0}, {CrossPlace::Center, 5}, {CrossPlace::End, 10}};
  for (const Case& c : cases) {
    const auto slots = linear_stack::slots(LayoutAxis::Vertical, 5, c.cross, 20, r);
    EXPECT_EQ(slots[0].frame, (LayoutFrame{c.first_x, 0, 10, 10}));
    EXPECT_EQ(slots[1].frame, (LayoutFrame{0, 15, 20, 30}));
  }
}

TEST(Grid, ShortLastRowsGoToTheTrailingSide) {
  std::vector<RigidChild> cells(5, RigidChild({10, 10}));
  std::vector<ILayoutChild*> kids;
  for (auto& c : cells) kids.push_back(&c);
  const auto g = GridArrangement::of(100, 3, 5, 4, GridItemEdge::Trailing, kids);
  // Cells are (100 − 10) / 3 = 30 wide; the last row holds two children in
  // columns 1 and 2, right edges on their cells' right edges.
  EXPECT_EQ(g.slots[3].frame, (LayoutFrame{2 * 30 + 5 - 10, 14, 10, 10}));
  EXPECT_EQ(g.slots[4].frame, (LayoutFrame{3 * 30 + 2 * 5 - 10, 14, 10, 10}));
  EXPECT_EQ(g.size, (LayoutSize{100, 24}));
  const auto lead = GridArrangement::of(100, 3, 5, 4, GridItemEdge::Leading, kids);
  EXPECT_EQ(lead.slots[4].frame, (LayoutFrame{35, 14, 10, 10}));
  EXPECT_THROW((void)GridArrangement::of(100, 0, 0, 0, GridItemEdge::Leading, kids), LayoutFault);
}

TEST(Grid, ColumnCountsFromProps) {
  struct Case {
    double in;
    std::int32_t out;
  } cases[] = {{3.9, 3}, {0.5, 1}, {-2, 1}, {std::nan(""), 1}, {kInf, 1}, {3e9, 1}, {2147483647, 2147483647}};
  for (const Case& c : cases) EXPECT_EQ(GridArrangement::columns(c.in), c.out) << c.in;
}

TEST(Flow, WrapsOnlyUnderAWidth) {
  RigidChild a({60, 10}), b({60, 20}), c({60, 10});
  std::vector<ILayoutChild*> kids{&a, &b, &c};
  EXPECT_EQ(FlowArrangement::under(ProposedSize{}, 4, kids).size, (LayoutSize{188, 20}));
  const auto f = FlowArrangement::under(width_only(130), 4, kids);
  EXPECT_EQ(f.slots[1].frame, (LayoutFrame{64, 0, 60, 20}));
  EXPECT_EQ(f.slots[2].frame, (LayoutFrame{0, 24, 60, 10}));
  EXPECT_EQ(f.size, (LayoutSize{124, 34}));
  // A child wider than the line is offered the line and kept within it.
  WrappingChild wide(300, 10);
  std::vector<ILayoutChild*> one{&wide};
  const auto w = FlowArrangement::under(width_only(130), 4, one);
  EXPECT_EQ(w.slots[0].offer, width_only(130));
  EXPECT_EQ(w.slots[0].frame, (LayoutFrame{0, 0, 130, 30}));
}

TEST(LayerStack, OffersFiniteLengthsWhenPlacingUnderAnOpenProposal) {
  RigidChild a({40, 10}), b({20, 30});
  std::vector<ILayoutChild*> kids{&a, &b};
  const LayoutSize s = layer_stack::size(ProposedSize{}, kids);
  EXPECT_EQ(s, (LayoutSize{40, 30}));
  const auto slots = layer_stack::slots(s, ProposedSize{}, kids, {HorizontalPlace::Trailing, VerticalPlace::Top});
  EXPECT_EQ(slots[0].offer, ProposedSize::of(40, 30));
  EXPECT_EQ(slots[1].frame, (LayoutFrame{20, 0, 20, 30}));
  EXPECT_EQ(layer_stack::placing(ProposedLength::infinite(), 5), ProposedLength::infinite());
}

TEST(ScrollArrangement, IsUnboundedAlongAndCentredAcross) {
  RigidChild a({50, 300}), b({80, 300});
  std::vector<ILayoutChild*> kids{&a, &b};
  EXPECT_EQ(ScrollArrangement::size(LayoutAxis::Vertical, ProposedSize::of(200, 100), kids), (LayoutSize{200, 100}));
  EXPECT_EQ(ScrollArrangement::size(LayoutAxis::Vertical, ProposedSize{}, kids), (LayoutSize{80, 600}));
  const auto s = ScrollArrangement::in(LayoutAxis::Vertical, {200, 100}, ProposedSize::of(200, 100), kids);
  EXPECT_EQ(s.content_size, (LayoutSize{80, 600}));
  EXPECT_EQ(s.content_origin, (LayoutPoint{60, 0}));
  EXPECT_EQ(s.slots[0].frame, (LayoutFrame{15, 0, 50, 300}));
  EXPECT_EQ(a.asked.back().height, ProposedLength::unspecified());
}

}  // namespace
}  // namespace tavrin::desktop::render_tree
