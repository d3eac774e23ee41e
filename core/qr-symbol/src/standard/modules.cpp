#include "core/qr-symbol/src/standard/modules.h"

#include <cstdlib>

namespace tavrin::qr::standard {
namespace {

// Coordinates (along one axis) of the alignment-pattern rows and columns.
std::vector<std::uint32_t> alignment_coordinates(std::uint32_t version) {
  std::vector<std::uint32_t> coordinates;
  if (version < 2) return coordinates;
  const std::uint32_t k = version / 7;
  const std::uint32_t step = version == 32 ? 26 : 2 * ((4 * version + 4 + 2 * k + 1) / (2 * k + 2));
  coordinates.push_back(6);
  for (std::uint32_t j = k + 1; j-- > 0;) coordinates.push_back(4 * version + 10 - step * j);
  return coordinates;
}

bool in_alignment_pattern(const std::vector<ModulePoint>& centres, std::uint32_t x, std::uint32_t y) {
  for (const ModulePoint c : centres) {
    const auto dx = static_cast<int>(x) - static_cast<int>(c.x);
    const auto dy = static_cast<int>(y) - static_cast<int>(c.y);
    if (std::abs(dx) <= 2 && std::abs(dy) <= 2) return true;
  }
  return false;
}

bool is_data_module(std::uint32_t version, std::uint32_t side, const std::vector<ModulePoint>& centres,
                    std::uint32_t x, std::uint32_t y) {
  if (x <= 8 && y <= 8) return false;
  if (x >= side - 8 && y <= 8) return false;
  if (x <= 8 && y >= side - 8) return false;
  if (x == 6 || y == 6) return false;
  if (version >= 7) {
    if (x >= side - 11 && x <= side - 9 && y <= 5) return false;
    if (y >= side - 11 && y <= side - 9 && x <= 5) return false;
  }
  return !in_alignment_pattern(centres, x, y);
}

}  // namespace

std::vector<ModulePoint> alignment_centres(std::uint32_t version) {
  const std::vector<std::uint32_t> coordinates = alignment_coordinates(version);
  std::vector<ModulePoint> centres;
  if (coordinates.empty()) return centres;
  const std::uint32_t first = coordinates.front();
  const std::uint32_t last = coordinates.back();
  for (const std::uint32_t y : coordinates) {
    for (const std::uint32_t x : coordinates) {
      if ((x == first && y == first) || (x == last && y == first) || (x == first && y == last)) continue;
      centres.push_back(ModulePoint{x, y});
    }
  }
  return centres;
}

std::vector<ModulePoint> data_module_order(std::uint32_t version) {
  const std::uint32_t side = side_of(version);
  const std::vector<ModulePoint> centres = alignment_centres(version);
  std::vector<ModulePoint> order;
  order.reserve(static_cast<std::size_t>(side) * side);
  bool upward = true;
  std::uint32_t right = side - 1;
  while (true) {
    for (std::uint32_t step = 0; step < side; ++step) {
      const std::uint32_t y = upward ? side - 1 - step : step;
      for (std::uint32_t column = right + 1; column-- > right - 1;) {
        if (is_data_module(version, side, centres, column, y)) order.push_back(ModulePoint{column, y});
      }
    }
    upward = !upward;
    if (right == 1) break;
    right = right == 8 ? 5 : right - 2;
  }
  return order;
}

std::array<QrPointPair, 12> finder_corner_points(const std::array<PicturePoint, 12>& image_corners,
                                                 std::uint32_t version) {
  const double h = 4.0 * version + 10.0;
  const std::array<PicturePoint, 12> module_points = {{
      {0, 0}, {7, 0}, {7, 7}, {0, 7},
      {h, 0}, {h + 7, 0}, {h + 7, 7}, {h, 7},
      {0, h}, {7, h}, {7, h + 7}, {0, h + 7},
  }};
  constexpr std::array<std::size_t, 12> kImageIndex = {4, 5, 6, 7, 8, 9, 10, 11, 0, 1, 2, 3};
  std::array<QrPointPair, 12> pairs{};
  for (std::size_t i = 0; i < 12; ++i) pairs[i] = QrPointPair{module_points[i], image_corners[kImageIndex[i]]};
  return pairs;
}

}  // namespace tavrin::qr::standard
