#pragma once

// Keeping definition paints legible on the surfaces render planning draws
// them on: a white surface in the light appearance, a dark backdrop in the
// dark one. A color is visible on white when, composited over white at its
// alpha, it is dark enough (1 - luma > 0.12) or colorful enough (max - min of
// its channels > 0.12); of a pair the light color counts, the adaptive color
// counts as black with its alpha.
//
// Pure; any thread.

#include <optional>
#include <vector>

#include "core/interpreter/src/compile/compiler/compile_context.h"

namespace tavrin::interpreter::definitions {

using compile::ColorValue;

[[nodiscard]] bool visible_on_white(const ColorValue& color);

struct SurfaceGradient {
  std::vector<ColorValue> stops{};
  // The end points, kept as they are.
  std::pair<double, double> start{0, 0};
  std::pair<double, double> end{0, 0};
};

struct SurfacePaints {
  std::optional<ColorValue> first{}, second{}, third{}, fourth{};
  std::optional<SurfaceGradient> gradient{};
};

struct SurfaceFallback {
  ColorValue primary;
  std::optional<ColorValue> backdrop{};
};

// A gradient with a visible stop goes and the first paint takes the
// primary; a visible first or second paint takes the primary; a first paint
// that is not visible but would glare over the backdrop in the dark
// appearance (its composite's luma above the backdrop's by more than 0.2)
// becomes a pair of itself and the primary's dark color; visible third and
// fourth paints are removed.
[[nodiscard]] SurfacePaints adapt(const SurfaceFallback& fallback, SurfacePaints paints);

// Whether at least one stop of the gradient is visible on white.
[[nodiscard]] bool gradient_visible_on_white(const SurfaceFallback& fallback, const SurfaceGradient& gradient);

}  // namespace tavrin::interpreter::definitions
