#include "core/vesk-render/renderer.h"

#include <gtest/gtest.h>

#include <array>
#include <thread>
#include <vector>

namespace tavrin::vesk_render {
namespace {

std::array<std::uint8_t, 4> pixel(const StillPicture& picture, std::uint32_t row, std::uint32_t column) {
  const std::size_t at = (std::size_t{row} * picture.width + column) * 4;
  return {picture.rgba[at], picture.rgba[at + 1], picture.rgba[at + 2], picture.rgba[at + 3]};
}

TEST(VeskPlaceholders, EdgesRoundUpToSixteenWithinThirtyTwoBits) {
  struct Case {
    std::uint32_t pixels;
    std::uint32_t edge;
  };
  for (const auto& c : std::vector<Case>{{0, 16},
                                         {1, 16},
                                         {16, 16},
                                         {17, 32},
                                         {40, 48},
                                         {4294967280U, 4294967280U},
                                         {4294967281U, 4294967280U},
                                         {4294967295U, 4294967280U}}) {
    EXPECT_EQ(placeholder_edge(c.pixels), c.edge) << c.pixels;
  }
}

// Pixels of the 16-pixel disc as python computed them from the same
// formula: a transparent outside, a premultiplied rim and an opaque middle.
TEST(VeskPlaceholders, TheDiscIsDrawnPremultipliedWithTransparentCorners) {
  const auto picture = unassigned_image(1);
  ASSERT_EQ(picture.width, 16U);
  ASSERT_EQ(picture.height, 16U);
  ASSERT_EQ(picture.rgba.size(), 16U * 16 * 4);
  using Px = std::array<std::uint8_t, 4>;
  EXPECT_EQ(pixel(picture, 0, 0), (Px{0, 0, 0, 0}));
  EXPECT_EQ(pixel(picture, 15, 15), (Px{0, 0, 0, 0}));
  EXPECT_EQ(pixel(picture, 8, 8), (Px{252, 243, 252, 255}));
  EXPECT_EQ(pixel(picture, 0, 8), (Px{251, 245, 235, 251}));
  EXPECT_EQ(pixel(picture, 7, 0), (Px{251, 241, 238, 251}));
  EXPECT_EQ(pixel(picture, 2, 3), (Px{254, 244, 241, 255}));

  const auto larger = unassigned_image(17);
  EXPECT_EQ(larger.width, 32U);
  EXPECT_EQ(pixel(larger, 0, 31), (Px{0, 0, 0, 0}));
  EXPECT_EQ(unassigned_image(16), picture);
}

TEST(VeskPlaceholders, TheCacheSharesOnePicturePerEdge) {
  PlaceholderPictures cache;
  const auto sixteen = cache.unassigned_picture(0);
  EXPECT_EQ(cache.unassigned_picture(1), sixteen);
  EXPECT_EQ(cache.unassigned_picture(16), sixteen);
  const auto forty = cache.unassigned_picture(40);
  EXPECT_EQ(forty->width, 48U);
  EXPECT_EQ(cache.unassigned_picture(40), forty);
  EXPECT_EQ(cache.unassigned_picture(17)->width, 32U);

  // Callers on several threads asking at once get the one picture.
  std::vector<std::shared_ptr<const StillPicture>> got(4);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < got.size(); ++i) {
    threads.emplace_back([&, i] { got[i] = unassigned_still(100); });
  }
  for (auto& thread : threads) thread.join();
  for (const auto& picture : got) EXPECT_EQ(picture, got.front());
  EXPECT_EQ(got.front()->width, 112U);
}

}  // namespace
}  // namespace tavrin::vesk_render
