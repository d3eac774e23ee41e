#pragma once

// Symbol geometry of QR Code Model 2 (ISO/IEC 18004): module grids, the
// alignment-pattern centres, the order in which data modules are visited and
// the module-space corners of the finder patterns. Module coordinates: x is
// the column from the left edge, y the row from the top edge; grids are stored
// row-major (index y * side + x). Pure functions; any thread.

#include <array>
#include <cstdint>
#include <vector>

#include "core/qr-symbol/src/standard/versions.h"

namespace tavrin::qr {

struct ModulePoint {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  friend bool operator==(const ModulePoint&, const ModulePoint&) = default;
};

// A point in picture space (pixels, x right, y down) or in module space
// (modules, corners on module boundaries), as the context says.
struct PicturePoint {
  double x = 0;
  double y = 0;
  friend bool operator==(const PicturePoint&, const PicturePoint&) = default;
};

// A whole pixel of a picture.
struct PixelPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const PixelPoint&, const PixelPoint&) = default;
};

// A module-space point paired with the picture point it should map to.
struct QrPointPair {
  PicturePoint module;
  PicturePoint picture;
};

// One byte per module, 0 light and 1 dark, row-major, with the version.
struct QrModuleGrid {
  std::vector<std::uint8_t> modules;
  std::uint32_t version = 1;

  [[nodiscard]] std::uint32_t side() const { return side_of(version); }
  // The module at (x, y); a module beyond the byte list reads as light.
  [[nodiscard]] std::uint8_t at(std::uint32_t x, std::uint32_t y) const {
    const std::size_t index = static_cast<std::size_t>(y) * side() + x;
    return index < modules.size() ? modules[index] : 0;
  }
  void set(std::uint32_t x, std::uint32_t y, std::uint8_t value) {
    modules[static_cast<std::size_t>(y) * side() + x] = value;
  }
  friend bool operator==(const QrModuleGrid&, const QrModuleGrid&) = default;
};

namespace standard {

// Centres of the 5x5 alignment patterns of version v, y outer and x inner,
// both ascending; empty for version 1.
[[nodiscard]] std::vector<ModulePoint> alignment_centres(std::uint32_t version);

// Every module of version v that belongs to no function pattern and no
// reserved area, in placement order.
[[nodiscard]] std::vector<ModulePoint> data_module_order(std::uint32_t version);

// One flag per module of version v (row-major): 1 on the modules of function
// patterns and reserved areas, which the data walk skips.
[[nodiscard]] std::vector<std::uint8_t> function_modules(std::uint32_t version);

// Calls `visit(x, y)` for every data module of version v in placement order,
// as `data_module_order` lists them, without building the list.
template <class Visit>
void walk_data_modules(std::uint32_t version, Visit&& visit) {
  const std::uint32_t side = side_of(version);
  const std::vector<std::uint8_t> taken = function_modules(version);
  bool upward = true;
  std::uint32_t right = side - 1;
  while (true) {
    for (std::uint32_t step = 0; step < side; ++step) {
      const std::uint32_t y = upward ? side - 1 - step : step;
      const std::size_t row = static_cast<std::size_t>(y) * side;
      if (taken[row + right] == 0) visit(right, y);
      if (taken[row + right - 1] == 0) visit(right - 1, y);
    }
    upward = !upward;
    if (right == 1) break;
    // Column 6 (the vertical timing pattern) is never visited.
    right = right == 8 ? 5 : right - 2;
  }
}

// The 12 finder corners the picture reader found (bottom-left finder, then
// top-left, then top-right; each top-left, top-right, bottom-right,
// bottom-left in symbol orientation) paired with their module-space points for
// version v: top-left finder first, then top-right, then bottom-left.
[[nodiscard]] std::array<QrPointPair, 12> finder_corner_points(const std::array<PicturePoint, 12>& image_corners,
                                                               std::uint32_t version);

}  // namespace standard
}  // namespace tavrin::qr
