#include "core/interpreter/src/readers/placement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/interpreter/src/runtime/instance/picture_side.h"

namespace tavrin::interpreter {
namespace {

using placement::ColumnNumbers;
using placement::Frame;
using placement::Size;

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(ModalCardPlaces, NaturalFillsAndShrinking) {
  const auto roomy = placement::modal_card_places({400, 1000}, 50.0, 300.0, 40.0);
  EXPECT_EQ(roomy.content_height, 390);
  EXPECT_EQ(roomy.head, (Frame{0, 0, 400, 50}));
  EXPECT_EQ(roomy.body, (Frame{0, 50, 400, 300}));
  EXPECT_EQ(roomy.foot, (Frame{0, 350, 400, 40}));

  const auto capped = placement::modal_card_places({400, 200}, 50.0, 300.0, 40.0);
  EXPECT_EQ(capped.content_height, 200);
  EXPECT_EQ(capped.head, (Frame{0, 0, 400, 50}));
  EXPECT_EQ(capped.body, (Frame{0, 50, 400, 110}));
  EXPECT_EQ(capped.foot, (Frame{0, 160, 400, 40}));

  const auto tiny = placement::modal_card_places({400, 30}, 50.0, 300.0, 40.0);
  EXPECT_EQ(tiny.head, (Frame{0, 0, 400, 30}));
  EXPECT_EQ(tiny.body, (Frame{0, 30, 400, 0}));
  EXPECT_EQ(tiny.foot, (Frame{0, 30, 400, 0}));

  const auto fills = placement::modal_card_places({320, 700}, std::nullopt, std::nullopt, std::nullopt);
  EXPECT_EQ(fills.content_height, 700);
  EXPECT_FALSE(fills.head);
  EXPECT_FALSE(fills.foot);
  EXPECT_EQ(fills.body, (Frame{0, 0, 320, 700}));

  // A NaN in the minimum gives way to the other operand.
  const auto nan_body = placement::modal_card_places({100, 500}, std::nullopt, kNaN, std::nullopt);
  EXPECT_EQ(nan_body.content_height, 500);
}

TEST(CenteredColumn, FitsCentredWithFooter) {
  ColumnNumbers numbers;
  numbers.gap = 20;
  numbers.min_gap = 8;
  numbers.bottom_inset = 30;
  numbers.top_limit = 40;
  numbers.narrow_top_limit = 10;
  const auto places = placement::centered_column_frames({800, 1000}, Size{200, 50}, Size{300, 400}, Size{100, 60},
                                                        numbers, std::nullopt);
  // Natural height 50 + 400 + 20 + 60 = 530; centred top (1000 - 530) / 2 = 235.
  EXPECT_EQ(places.header, (Frame{250, 235, 300, 50}));
  EXPECT_EQ(places.content, (Frame{250, 285, 300, 400}));
  EXPECT_EQ(places.footer, (Frame{250, 705, 300, 60}));

  // No footer: the gap is ignored even when given.
  const auto bare = placement::centered_column_frames({800, 1000}, std::nullopt, Size{300, 400}, std::nullopt,
                                                      numbers, std::nullopt);
  EXPECT_EQ(bare.content, (Frame{250, 300, 300, 400}));
  EXPECT_FALSE(bare.header);
  EXPECT_FALSE(bare.footer);

  // An explicit column height puts the footer at its bottom and gives the
  // content what is left above the squeezed gap.
  const auto tall = placement::centered_column_frames({800, 1000}, std::nullopt, Size{300, 700}, Size{100, 60},
                                                      numbers, 600.0);
  EXPECT_EQ(tall.footer, (Frame{250, 740, 300, 60}));
  EXPECT_EQ(tall.content, (Frame{250, 200, 300, 532}));
}

TEST(CenteredColumn, SqueezedWhenTheFrameIsShort) {
  ColumnNumbers numbers;
  numbers.gap = 20;
  numbers.min_gap = 8;
  numbers.bottom_inset = 30;
  numbers.top_limit = 40;
  const auto places = placement::centered_column_frames({800, 300}, Size{200, 50}, Size{300, 400}, Size{100, 60},
                                                        numbers, std::nullopt);
  EXPECT_EQ(places.header, (Frame{250, 40, 300, 50}));
  EXPECT_EQ(places.footer, (Frame{250, 210, 300, 60}));
  // 210 - 8 - 90 = 112, below the content's own 400.
  EXPECT_EQ(places.content, (Frame{250, 90, 300, 112}));
  // Never below 0.
  const auto crushed = placement::centered_column_frames({800, 100}, Size{200, 50}, Size{300, 400}, Size{100, 60},
                                                         numbers, std::nullopt);
  EXPECT_EQ(crushed.content.height, 0);
}

TEST(CenteredColumn, TopLimitsAndNonFiniteNumbers) {
  ColumnNumbers numbers;
  numbers.top_limit = 100;
  numbers.narrow_top_limit = 10;
  numbers.side_clearance = 50;
  // 350 < 300 + 2·50: narrow, so the narrow limit; fitting height 10 + 400.
  EXPECT_EQ(placement::centered_column_fitting_height(350.0, std::nullopt, Size{300, 400}, std::nullopt, numbers,
                                                      std::nullopt),
            410);
  EXPECT_EQ(placement::centered_column_fitting_height(400.0, std::nullopt, Size{300, 400}, std::nullopt, numbers,
                                                      std::nullopt),
            500);
  // An unbounded width is wide however large the clearance.
  numbers.side_clearance = 1e12;
  EXPECT_EQ(placement::centered_column_fitting_height(std::nullopt, std::nullopt, Size{300, 400}, std::nullopt,
                                                      numbers, std::nullopt),
            500);
  // An infinite top limit counts as 0; a NaN column height counts as absent.
  numbers.top_limit = kInfinity;
  numbers.bottom_inset = kNaN;
  EXPECT_EQ(placement::centered_column_fitting_height(std::nullopt, Size{10, 20}, Size{300, 400}, std::nullopt,
                                                      numbers, kNaN),
            420);
}

TEST(PictureSide, Ladder) {
  const std::pair<std::uint32_t, std::uint32_t> cases[] = {
      {0, 0}, {1, 4}, {4, 4}, {5, 5}, {7, 7}, {8, 8}, {9, 10}, {11, 12}, {13, 14}, {15, 16}, {17, 20},
      {4096, 4096}, {4097, 5120}, {3758096384u, 3758096384u}, {3758096385u, 3758096384u},
      {4294967295u, 3758096384u}, {3221225473u, 3758096384u}, {3221225472u, 3221225472u}};
  for (const auto& [side, step] : cases) EXPECT_EQ(picture::side_step(side), step) << side;
  // Every step is a fixed point and the ladder never falls.
  std::uint32_t previous = 0;
  for (std::uint64_t side = 1; side < 100000; ++side) {
    const std::uint32_t step = picture::side_step(static_cast<std::uint32_t>(side));
    ASSERT_GE(step, side);
    ASSERT_GE(step, previous);
    ASSERT_EQ(picture::side_step(step), step);
    previous = step;
  }
}

TEST(PictureSide, RuntimePathSlots) {
  EXPECT_EQ(picture::runtime_path_slot("image", "runtime_path"), 0);
  EXPECT_EQ(picture::runtime_path_slot("avatar", "runtime_path"), 0);
  EXPECT_EQ(picture::runtime_path_slot("avatar", "badge_runtime_path"), 1);
  EXPECT_EQ(picture::runtime_path_slot("image", "badge_runtime_path"), 2);
  EXPECT_EQ(picture::runtime_path_slot("text", "runtime_path"), 2);
  EXPECT_EQ(picture::runtime_path_slot("Image", "runtime_path"), 2);
}

}  // namespace
}  // namespace tavrin::interpreter
