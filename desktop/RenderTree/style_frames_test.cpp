// Style frames under the proposals the layout engine makes, and the text
// line rules.

#include "desktop/RenderTree/style_frames.h"

#include <gtest/gtest.h>

#include <limits>

#include "desktop/RenderTree/atom_prop_classes.h"
#include "desktop/RenderTree/layout_test_support.h"

namespace tavrin::desktop::render_tree {
namespace {

using testing::RigidChild;
using testing::WrappingChild;
constexpr double kInf = std::numeric_limits<double>::infinity();

ProposedSize width_only(double w) { return {ProposedLength::of(w), ProposedLength::unspecified()}; }

TEST(StyleFrames, FixedFrameAsksItsContentOnlyForWhatItLacks) {
  RigidChild content({10, 7});
  EXPECT_EQ(measure(FixedFrame{100, 40, kCentered}, ProposedSize{}, content), (LayoutSize{100, 40}));
  EXPECT_TRUE(content.asked.empty());
  EXPECT_EQ(measure(FixedFrame{100, std::nullopt, kCentered}, ProposedSize::of(300, 300), content),
            (LayoutSize{100, 7}));
  EXPECT_EQ(content.asked.back(), ProposedSize::of(100, 300));
  const FramePlacement at = place(FixedFrame{100, 40, {HorizontalPlace::Trailing, VerticalPlace::Top}}, {100, 40},
                                  ProposedSize{}, content);
  EXPECT_EQ(at.origin, (LayoutPoint{90, 0}));
}

TEST(StyleFrames, PaddingShrinksAFiniteOfferNeverBelowZero) {
  WrappingChild content(50, 10);
  const PaddingFrame pad{8, 8, 8, 8};
  const LayoutSize s = measure(pad, width_only(10), content);
  EXPECT_EQ(content.asked.back().width, ProposedLength::of(0));
  EXPECT_EQ(s.width, 16 + 0);
  EXPECT_EQ(place(pad, s, width_only(10), content).origin, (LayoutPoint{8, 8}));
  EXPECT_EQ(measure(pad, ProposedSize{}, content), (LayoutSize{66, 26}));
}

TEST(StyleFrames, CapsFractionsAndMinimums) {
  WrappingChild content(50, 10);
  (void)measure(CappedSizeFrame{300, std::nullopt, kCentered}, ProposedSize{}, content);
  EXPECT_EQ(content.asked.back().width, ProposedLength::of(300));
  struct Case {
    double offered, width;
  } fractions[] = {{200, 120}, {1000, 500}, {100, 100}};
  for (const Case& c : fractions) {
    EXPECT_EQ(measure(FractionalWidthFrame{0.5, 120}, width_only(c.offered), content).width, c.width) << c.offered;
  }
  EXPECT_EQ(measure(FractionalWidthFrame{0.5, 120}, {ProposedLength::infinite(), {}}, content).width, kInf);
  EXPECT_EQ(measure(FractionalWidthFrame{0, 120}, {ProposedLength::infinite(), {}}, content).width, 120);
  EXPECT_EQ(measure(MinimumWidthFrame{200, kCentered}, width_only(150), content).width, 200);
  EXPECT_EQ(content.asked.back().width, ProposedLength::of(200));
  EXPECT_EQ(measure(MaximumFractionalWidthFrame{0.5, kCentered}, width_only(300), content).width, 150);
  EXPECT_EQ(measure(MaximumFractionalWidthFrame{0, kCentered}, {ProposedLength::infinite(), {}}, content).width, 0);
}

TEST(StyleFrames, AspectRatioFitsTheProposal) {
  RigidChild content({40, 40});
  const AspectRatioFrame two{2};
  (void)measure(two, ProposedSize::of(300, 100), content);
  EXPECT_EQ(content.asked.back(), ProposedSize::of(200, 100));
  (void)measure(two, width_only(300), content);
  EXPECT_EQ(content.asked.back(), ProposedSize::of(300, 150));
  (void)measure(two, {ProposedLength::unspecified(), ProposedLength::of(50)}, content);
  EXPECT_EQ(content.asked.back(), ProposedSize::of(100, 50));
  // Neither finite: the ideal 40 × 40 fitted to 2:1 is 40 × 20.
  (void)measure(two, ProposedSize{}, content);
  EXPECT_EQ(content.asked.back(), ProposedSize::of(40, 20));
  (void)measure(AspectRatioFrame{0}, width_only(300), content);
  EXPECT_EQ(content.asked.back(), width_only(300));
}

TEST(StyleFrames, FillTakesTheWholeOffer) {
  RigidChild content({40, 10});
  EXPECT_EQ(measure(FillFrame{FillAxes::Width, kCentered}, {ProposedLength::infinite(), {}}, content).width, kInf);
  EXPECT_EQ(measure(FillFrame{FillAxes::Both, kCentered}, ProposedSize::of(300, 5), content), (LayoutSize{300, 10}));
  EXPECT_EQ(measure(FillFrame{FillAxes::Height, kCentered}, ProposedSize::of(300, 50), content), (LayoutSize{40, 50}));
  EXPECT_EQ(measure(FixedSizeFrame{StyleFixedSize::Vertical}, width_only(30), content), (LayoutSize{40, 10}));
  EXPECT_EQ(content.asked.back(), width_only(30));
}

TEST(TextLine, FontSizesLimitsAndHeights) {
  render_wire::RenderStyle style;
  EXPECT_EQ(text_line::font_size(style), 16);
  style.text_scale = 1.5;
  EXPECT_EQ(text_line::font_size(style), 24);
  style.font_size = 13;
  EXPECT_EQ(text_line::font_size(style), 13);
  struct Case {
    std::optional<double> limit;
    std::int32_t out;
  } limits[] = {{std::nullopt, 0}, {-1, 0}, {0.4, 0}, {0.5, 0}, {1.5, 2}, {2.5, 2}, {1e12, 2147483647}};
  for (const Case& c : limits) {
    TextProps props;
    props.line_limit = c.limit;
    EXPECT_EQ(text_line::limit(props), c.out) << c.limit.value_or(-99);
  }
  EXPECT_EQ(text_line::height(std::nullopt, 15), 18);
  EXPECT_EQ(text_line::height(std::nullopt, 13), 16);
  EXPECT_EQ(text_line::height(std::nullopt, 17), 20);
  EXPECT_EQ(text_line::height(0, 15), 18);
  EXPECT_EQ(text_line::height(22, 15), 22);
}

TEST(StyleFrames, AlignmentsOfTheStyle) {
  using render_wire::RenderAlignment;
  EXPECT_EQ(alignment_of(std::nullopt), kCentered);
  EXPECT_EQ(alignment_of(RenderAlignment::BottomTrailing), (Alignment{HorizontalPlace::Trailing, VerticalPlace::Bottom}));
  EXPECT_EQ(alignment_of(RenderAlignment::Top), (Alignment{HorizontalPlace::Center, VerticalPlace::Top}));
}

}  // namespace
}  // namespace tavrin::desktop::render_tree
