#pragma once

// The eight colour tokens that window presentations require, read from a
// definition's colour tokens in a fixed order. The first missing token is
// the fault "tokens.color: <name> is missing: the window's presentations
// require it".

#include <array>
#include <string>
#include <string_view>

#include "core/base/expected.h"

namespace tavrin::interpreter::definitions {

inline constexpr std::array<std::string_view, 8> kPresentationColorNames = {
    "surfaceCard",    "textPrimary",   "textSecondary", "accentLink",
    "borderHairline", "surfaceRaised", "surfaceSheet",  "overlayScrimSoft"};

// `Tokens::find(name)` gives a pointer to the token's colour value, or null
// when the token is missing or holds no colour.
template <class Color, class Tokens>
[[nodiscard]] Expected<std::array<Color, 8>, std::string> read_presentation_colors(const Tokens& tokens) {
  std::array<Color, 8> colors{};
  for (std::size_t i = 0; i < kPresentationColorNames.size(); ++i) {
    const Color* color = tokens.find(kPresentationColorNames[i]);
    if (color == nullptr) {
      return tl::unexpected("tokens.color: " + std::string(kPresentationColorNames[i]) +
                            " is missing: the window's presentations require it");
    }
    colors[i] = *color;
  }
  return colors;
}

}  // namespace tavrin::interpreter::definitions
