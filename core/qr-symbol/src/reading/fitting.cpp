#include "core/qr-symbol/src/reading/fitting.h"

#include <cmath>

namespace tavrin::qr::reading {

std::int32_t cell_fitness(const QrLabelImage& image, const QrTransform& transform, double x, double y) {
  static constexpr double kOffsets[3] = {0.3, 0.5, 0.7};
  std::int32_t score = 0;
  for (const double oy : kOffsets) {
    for (const double ox : kOffsets) {
      const auto point = transform.map(PicturePoint{x + ox, y + oy});
      if (!point) continue;
      const PixelPoint pixel = pixel_of(*point);
      if (!image.inside(pixel.x, pixel.y)) continue;
      score += image.at(pixel.x, pixel.y) != 0 ? 1 : -1;
    }
  }
  return score;
}

std::int32_t ring_fitness(const QrLabelImage& image, const QrTransform& transform, double x, double y,
                          std::int32_t r) {
  std::int32_t score = 0;
  for (std::int32_t k = 0; k < 2 * r; ++k) {
    score += cell_fitness(image, transform, x - r + k, y - r);
    score += cell_fitness(image, transform, x - r, y + r - k);
    score += cell_fitness(image, transform, x + r, y - r + k);
    score += cell_fitness(image, transform, x + r - k, y + r);
  }
  return score;
}

std::int32_t pattern_fitness(const QrLabelImage& image, const QrTransform& transform, double x, double y,
                             std::int32_t rings) {
  const std::int32_t centre = cell_fitness(image, transform, x, y);
  if (rings == 3) {
    return centre + ring_fitness(image, transform, x, y, 1) - ring_fitness(image, transform, x, y, 2) +
           ring_fitness(image, transform, x, y, 3);
  }
  return centre - ring_fitness(image, transform, x, y, 1) + ring_fitness(image, transform, x, y, 2);
}

std::int32_t timing_fitness(const QrLabelImage& image, const QrTransform& transform, std::uint32_t version) {
  const std::uint32_t side = side_of(version);
  std::int32_t score = 0;
  for (std::uint32_t i = 7; i <= side - 8; ++i) {
    const std::int32_t cells = cell_fitness(image, transform, i, 6) + cell_fitness(image, transform, 6, i);
    score += i % 2 == 0 ? cells : -cells;
  }
  return score;
}

std::int32_t symbol_fitness(const QrLabelImage& image, const QrTransform& transform, std::uint32_t version) {
  const double side = side_of(version);
  std::int32_t score = pattern_fitness(image, transform, 3, 3, 3) + pattern_fitness(image, transform, side - 4, 3, 3) +
                       pattern_fitness(image, transform, 3, side - 4, 3);
  for (const ModulePoint centre : standard::alignment_centres(version)) {
    score += pattern_fitness(image, transform, centre.x, centre.y, 2);
  }
  return score + timing_fitness(image, transform, version);
}

std::int32_t refine_transform(const QrLabelImage& image, QrTransform& transform, std::uint32_t version) {
  std::int32_t best = symbol_fitness(image, transform, version);
  std::array<double, 8> steps{};
  for (std::size_t j = 0; j < 8; ++j) steps[j] = 0.02 * transform.c[j];
  for (int pass = 0; pass < 5; ++pass) {
    for (std::size_t j = 0; j < 8; ++j) {
      for (const double sign : {-1.0, 1.0}) {
        QrTransform trial = transform;
        trial.c[j] += sign * steps[j];
        const std::int32_t fitness = symbol_fitness(image, trial, version);
        if (fitness > best) {
          best = fitness;
          transform = trial;
        }
      }
    }
    for (double& step : steps) step /= 2;
  }
  return best;
}

}  // namespace tavrin::qr::reading
