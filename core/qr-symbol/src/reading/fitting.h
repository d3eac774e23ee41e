#pragma once

// How well a fitted grid agrees with the parts of a symbol whose colours are
// known in advance (finder, alignment and timing patterns), and the
// coordinate search that improves a transform by that measure.

#include <cstdint>

#include "core/qr-symbol/src/reading/binary.h"
#include "core/qr-symbol/src/reading/perspective.h"

namespace tavrin::qr::reading {

// -9 to 9 over nine samples of module (x, y): positive when it looks dark;
// samples outside the picture or without image count 0.
[[nodiscard]] std::int32_t cell_fitness(const QrLabelImage& image, const QrTransform& transform, double x, double y);
// The sum over the square ring at Chebyshev distance r from module (x, y).
[[nodiscard]] std::int32_t ring_fitness(const QrLabelImage& image, const QrTransform& transform, double x, double y,
                                        std::int32_t r);
// A concentric pattern centred on module (x, y): 3 rings for a finder
// pattern, 2 for an alignment pattern.
[[nodiscard]] std::int32_t pattern_fitness(const QrLabelImage& image, const QrTransform& transform, double x,
                                           double y, std::int32_t rings);
[[nodiscard]] std::int32_t timing_fitness(const QrLabelImage& image, const QrTransform& transform,
                                          std::uint32_t version);
[[nodiscard]] std::int32_t symbol_fitness(const QrLabelImage& image, const QrTransform& transform,
                                          std::uint32_t version);
// Improves `transform` in place; the best symbol fitness reached.
std::int32_t refine_transform(const QrLabelImage& image, QrTransform& transform, std::uint32_t version);

}  // namespace tavrin::qr::reading
