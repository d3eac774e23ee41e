#include "core/interpreter/src/definitions/surface_paints.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tavrin::interpreter::definitions {
namespace {

using compile::AdaptiveColor;
using compile::ColorPair;
using compile::Rgba;

constexpr Rgba kWhite{255, 255, 255, 1};
constexpr Rgba kBlack{0, 0, 0, 1};
constexpr Rgba kRed{255, 0, 0, 1};
constexpr Rgba kNearWhite{248, 248, 248, 1};

TEST(SurfacePaints, VisibleOnWhite) {
  struct Case {
    ColorValue color;
    bool visible;
  };
  const Case cases[] = {
      {kWhite, false},
      // Black at 0.1 composites to a 0.9 grey: darkness 0.1 is below 0.12.
      {Rgba{0, 0, 0, 0.1}, false},
      {Rgba{0, 0, 0, 0.2}, true},
      // Yellow is light but colorful.
      {Rgba{255, 255, 0, 1}, true},
      {kNearWhite, false},
      // A pair counts its light color; the adaptive color is black.
      {ColorPair{kWhite, kBlack}, false},
      {ColorPair{kBlack, kWhite}, true},
      {AdaptiveColor{0.5}, true},
      {AdaptiveColor{0.05}, false},
      // A NaN alpha is passed over by max and min, and counts as not dark.
      {Rgba{10, 10, 10, std::nan("")}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(visible_on_white(c.color), c.visible) << c.color.index();
}

TEST(SurfacePaints, AdaptReplacesGlaresAndRemoves) {
  const SurfaceFallback plain{Rgba{10, 20, 30, 1}, std::nullopt};
  const SurfaceFallback dark{ColorPair{Rgba{10, 20, 30, 1}, Rgba{200, 210, 220, 1}}, kBlack};

  // A gradient of near-white stops stays; a red stop makes it go and the
  // first paint take the primary (its own test skipped).
  SurfaceGradient pale{{kNearWhite, kWhite}, {0, 0}, {1, 1}};
  EXPECT_FALSE(gradient_visible_on_white(plain, pale));
  SurfacePaints kept = adapt(plain, SurfacePaints{std::nullopt, std::nullopt, std::nullopt, std::nullopt, pale});
  ASSERT_TRUE(kept.gradient);
  EXPECT_EQ(kept.gradient->stops.size(), 2U);
  SurfaceGradient red = pale;
  red.stops.push_back(kRed);
  EXPECT_TRUE(gradient_visible_on_white(plain, red));
  SurfacePaints gone = adapt(plain, SurfacePaints{kNearWhite, std::nullopt, std::nullopt, std::nullopt, red});
  EXPECT_FALSE(gone.gradient);
  EXPECT_EQ(gone.first, plain.primary);

  // First paint: red is replaced; near white stays without a backdrop.
  EXPECT_EQ(adapt(plain, SurfacePaints{kRed}).first, plain.primary);
  EXPECT_EQ(adapt(plain, SurfacePaints{kNearWhite}).first, ColorValue(kNearWhite));
  // Over a black backdrop opaque white glares: a pair of white and the
  // primary's dark color. White at 0.1 raises the luma by 0.1 only.
  EXPECT_EQ(adapt(dark, SurfacePaints{kWhite}).first, ColorValue(ColorPair{kWhite, Rgba{200, 210, 220, 1}}));
  EXPECT_EQ(adapt(dark, SurfacePaints{Rgba{255, 255, 255, 0.1}}).first, ColorValue(Rgba{255, 255, 255, 0.1}));
  // The adaptive color is white in the dark appearance and black in the
  // light one; an adaptive primary gives white with its alpha.
  const SurfaceFallback adaptive_primary{AdaptiveColor{0.8}, kBlack};
  EXPECT_EQ(adapt(adaptive_primary, SurfacePaints{ColorPair{kWhite, kWhite}}).first,
            ColorValue(ColorPair{kWhite, Rgba{255, 255, 255, 0.8}}));

  // Second paint takes the primary when visible; third and fourth go.
  SurfacePaints rest = adapt(plain, SurfacePaints{std::nullopt, kRed, kBlack, kWhite});
  EXPECT_EQ(rest.second, plain.primary);
  EXPECT_FALSE(rest.third);
  EXPECT_EQ(rest.fourth, ColorValue(kWhite));
}

}  // namespace
}  // namespace tavrin::interpreter::definitions
