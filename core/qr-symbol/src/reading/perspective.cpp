#include "core/qr-symbol/src/reading/perspective.h"

#include <cmath>
#include <limits>
#include <utility>

namespace tavrin::qr {

std::optional<PicturePoint> QrTransform::map(PicturePoint m) const {
  const double den = denominator(m);
  if (!(std::fabs(den) > kNearZero)) return std::nullopt;
  return PicturePoint{(c[0] * m.x + c[1] * m.y + c[2]) / den, (c[3] * m.x + c[4] * m.y + c[5]) / den};
}

namespace reading {
namespace {

std::int32_t pixel_coordinate(double v) {
  if (std::isnan(v)) return std::numeric_limits<std::int32_t>::min();
  const double rounded = std::round(v);
  if (rounded <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
    return std::numeric_limits<std::int32_t>::min();
  }
  if (rounded >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
    return std::numeric_limits<std::int32_t>::max();
  }
  return static_cast<std::int32_t>(rounded);
}

}  // namespace

PixelPoint pixel_of(PicturePoint p) { return PixelPoint{pixel_coordinate(p.x), pixel_coordinate(p.y)}; }

std::optional<QrTransform> fit_transform(std::span<const QrPointPair> pairs) {
  if (pairs.size() < 4) return std::nullopt;
  double a[8][9] = {};
  const auto accumulate = [&a](const std::array<double, 8>& row, double target) {
    for (int i = 0; i < 8; ++i) {
      for (int j = 0; j < 8; ++j) a[i][j] += row[i] * row[j];
      a[i][8] += row[i] * target;
    }
  };
  for (const QrPointPair& pair : pairs) {
    const double u = pair.module.x, v = pair.module.y, x = pair.picture.x, y = pair.picture.y;
    accumulate({u, v, 1, 0, 0, 0, -u * x, -v * x}, x);
    accumulate({0, 0, 0, u, v, 1, -u * y, -v * y}, y);
  }
  for (int j = 0; j < 8; ++j) {
    int pivot = j;
    for (int r = j; r < 8; ++r) {
      if (std::fabs(a[r][j]) >= std::fabs(a[pivot][j])) pivot = r;
    }
    if (pivot != j) {
      for (int k = 0; k < 9; ++k) std::swap(a[j][k], a[pivot][k]);
    }
    if (!(std::fabs(a[j][j]) >= kNearZero)) return std::nullopt;
    for (int r = 0; r < 8; ++r) {
      if (r == j) continue;
      const double factor = a[r][j] / a[j][j];
      for (int k = 0; k < 9; ++k) a[r][k] -= factor * a[j][k];
    }
  }
  QrTransform t;
  for (int j = 0; j < 8; ++j) {
    if (!(std::fabs(a[j][j]) >= kNearZero)) return std::nullopt;
    t.c[static_cast<std::size_t>(j)] = a[j][8] / a[j][j];
  }
  return t;
}

std::optional<QrTransform> square_transform(const std::array<PicturePoint, 4>& corners) {
  const std::array<QrPointPair, 4> pairs = {{
      {{0, 0}, corners[0]},
      {{7, 0}, corners[1]},
      {{7, 7}, corners[2]},
      {{0, 7}, corners[3]},
  }};
  return fit_transform(pairs);
}

std::optional<SampledModule> sample_module(const QrLabelImage& image, const QrTransform& transform,
                                           std::uint32_t column, std::uint32_t row) {
  const auto point = transform.map(PicturePoint{column + 0.5, row + 0.5});
  if (!point) return std::nullopt;
  const PixelPoint pixel = pixel_of(*point);
  if (!image.inside(pixel.x, pixel.y)) return std::nullopt;
  return image.at(pixel.x, pixel.y) != 0 ? SampledModule::Dark : SampledModule::Light;
}

QrModuleGrid sample_grid(std::uint32_t version, const QrLabelImage& image, const QrTransform& transform) {
  QrModuleGrid grid;
  grid.version = version;
  const std::uint32_t side = side_of(version);
  grid.modules.assign(static_cast<std::size_t>(side) * side, 0);
  for (std::uint32_t r = 0; r < side; ++r) {
    for (std::uint32_t c = 0; c < side; ++c) {
      if (sample_module(image, transform, c, r) == SampledModule::Dark) grid.set(c, r, 1);
    }
  }
  return grid;
}

}  // namespace reading
}  // namespace tavrin::qr
