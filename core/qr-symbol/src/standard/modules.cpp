#include "core/qr-symbol/src/standard/modules.h"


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

std::vector<std::uint8_t> function_modules(std::uint32_t version) {
  const std::uint32_t side = side_of(version);
  std::vector<std::uint8_t> taken(static_cast<std::size_t>(side) * side, 0);
  const auto mark = [&taken, side](std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1) {
    for (std::uint32_t y = y0; y <= y1; ++y) {
      for (std::uint32_t x = x0; x <= x1; ++x) taken[static_cast<std::size_t>(y) * side + x] = 1;
    }
  };
  mark(0, 0, 8, 8);
  mark(side - 8, 0, side - 1, 8);
  mark(0, side - 8, 8, side - 1);
  mark(6, 0, 6, side - 1);
  mark(0, 6, side - 1, 6);
  if (version >= 7) {
    mark(side - 11, 0, side - 9, 5);
    mark(0, side - 11, 5, side - 9);
  }
  for (const ModulePoint c : alignment_centres(version)) mark(c.x - 2, c.y - 2, c.x + 2, c.y + 2);
  return taken;
}

std::vector<ModulePoint> data_module_order(std::uint32_t version) {
  std::vector<ModulePoint> order;
  order.reserve(static_cast<std::size_t>(side_of(version)) * side_of(version));
  walk_data_modules(version, [&order](std::uint32_t x, std::uint32_t y) { order.push_back(ModulePoint{x, y}); });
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
