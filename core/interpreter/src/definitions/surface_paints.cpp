#include "core/interpreter/src/definitions/surface_paints.h"

#include <algorithm>
#include <cmath>

namespace tavrin::interpreter::definitions {

namespace {

using compile::AdaptiveColor;
using compile::ColorPair;
using compile::Rgba;

struct Channels {
  double red = 0, green = 0, blue = 0;
};

double luma(const Channels& c) { return 0.2126 * c.red + 0.7152 * c.green + 0.0722 * c.blue; }

// The color the light appearance shows: the one color, the pair's light
// color, or black with the adaptive alpha.
Rgba light_color(const ColorValue& color) {
  if (const auto* one = std::get_if<Rgba>(&color)) return *one;
  if (const auto* pair = std::get_if<ColorPair>(&color)) return pair->light;
  return Rgba{0, 0, 0, std::get<AdaptiveColor>(color).alpha};
}

// The dark appearance's color: the one color, the pair's dark color, or
// white with the adaptive alpha.
Rgba dark_color(const ColorValue& color) {
  if (const auto* one = std::get_if<Rgba>(&color)) return *one;
  if (const auto* pair = std::get_if<ColorPair>(&color)) return pair->dark;
  return Rgba{255, 255, 255, std::get<AdaptiveColor>(color).alpha};
}

// Max and min that pass over NaN.
double max_of(double a, double b) { return std::isnan(a) ? b : (std::isnan(b) ? a : std::max(a, b)); }
double min_of(double a, double b) { return std::isnan(a) ? b : (std::isnan(b) ? a : std::min(a, b)); }

bool rgba_visible_on_white(const Rgba& color) {
  const auto over_white = [&](std::uint8_t channel) { return 1 - (1 - channel / 255.0) * color.alpha; };
  const Channels c{over_white(color.red), over_white(color.green), over_white(color.blue)};
  if (1 - luma(c) > 0.12) return true;
  const double high = max_of(max_of(c.red, c.green), c.blue);
  const double low = min_of(min_of(c.red, c.green), c.blue);
  return high - low > 0.12;
}

// Whether the first paint, drawn over the backdrop in the dark appearance,
// raises the luma by more than 0.2.
bool glares_over(const ColorValue& paint, const ColorValue& backdrop) {
  const Rgba top = dark_color(paint);
  const Rgba under = dark_color(backdrop);
  const auto channel = [&](std::uint8_t paint_channel, std::uint8_t backdrop_channel) {
    return paint_channel / 255.0 * top.alpha + backdrop_channel / 255.0 * (1 - top.alpha);
  };
  const Channels composite{channel(top.red, under.red), channel(top.green, under.green), channel(top.blue, under.blue)};
  const Channels backdrop_channels{under.red / 255.0, under.green / 255.0, under.blue / 255.0};
  return luma(composite) - luma(backdrop_channels) > 0.2;
}

}  // namespace

bool visible_on_white(const ColorValue& color) { return rgba_visible_on_white(light_color(color)); }

SurfacePaints adapt(const SurfaceFallback& fallback, SurfacePaints paints) {
  bool first_done = false;
  if (paints.gradient) {
    for (const ColorValue& stop : paints.gradient->stops) {
      if (!visible_on_white(stop)) continue;
      paints.gradient.reset();
      paints.first = fallback.primary;
      first_done = true;
      break;
    }
  }
  if (paints.first && !first_done) {
    if (visible_on_white(*paints.first)) {
      paints.first = fallback.primary;
    } else if (fallback.backdrop && glares_over(*paints.first, *fallback.backdrop)) {
      paints.first = ColorPair{light_color(*paints.first), dark_color(fallback.primary)};
    }
  }
  if (paints.second && visible_on_white(*paints.second)) paints.second = fallback.primary;
  if (paints.third && visible_on_white(*paints.third)) paints.third.reset();
  if (paints.fourth && visible_on_white(*paints.fourth)) paints.fourth.reset();
  return paints;
}

bool gradient_visible_on_white(const SurfaceFallback& fallback, const SurfaceGradient& gradient) {
  SurfacePaints paints;
  paints.gradient = gradient;
  return adapt(fallback, std::move(paints)).first.has_value();
}

}  // namespace tavrin::interpreter::definitions
