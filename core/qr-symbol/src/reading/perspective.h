#pragma once

// The projective transform from module space to picture space, its
// least-squares fit to point pairs, and module sampling through it.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "core/qr-symbol/src/reading/binary.h"
#include "core/qr-symbol/src/standard/modules.h"

namespace tavrin::qr {

// The QR reader's test for a quantity too close to zero to divide by.
inline constexpr double kNearZero = 1e-9;

// x = (c0 u + c1 v + c2) / den, y = (c3 u + c4 v + c5) / den,
// den = c6 u + c7 v + 1.
struct QrTransform {
  std::array<double, 8> c{};

  [[nodiscard]] double denominator(PicturePoint m) const { return c[6] * m.x + c[7] * m.y + 1.0; }
  // The image of a module point; nothing where the denominator's magnitude is
  // not above 1e-9.
  [[nodiscard]] std::optional<PicturePoint> map(PicturePoint m) const;
};

namespace reading {

// The pixel of a picture point: each coordinate rounded half away from zero
// and limited to the 32-bit range; NaN gives the smallest 32-bit value.
[[nodiscard]] PixelPoint pixel_of(PicturePoint p);

[[nodiscard]] std::optional<QrTransform> fit_transform(std::span<const QrPointPair> pairs);
// The transform taking the 7x7 module square of a finder pattern onto its four
// picture corners.
[[nodiscard]] std::optional<QrTransform> square_transform(const std::array<PicturePoint, 4>& corners);

enum class SampledModule { Dark, Light };
[[nodiscard]] std::optional<SampledModule> sample_module(const QrLabelImage& image, const QrTransform& transform,
                                                         std::uint32_t column, std::uint32_t row);
[[nodiscard]] QrModuleGrid sample_grid(std::uint32_t version, const QrLabelImage& image, const QrTransform& transform);

}  // namespace reading
}  // namespace tavrin::qr
