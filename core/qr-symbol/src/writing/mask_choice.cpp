#include "core/qr-symbol/src/writing/mask_choice.h"

#include <vector>

namespace tavrin::qr::writing {
namespace {

bool all_light(std::span<const std::uint8_t> line, std::size_t from, std::size_t count) {
  for (std::size_t i = from; i < from + count; ++i) {
    if (line[i] != 0) return false;
  }
  return true;
}

std::uint64_t run_penalty(std::span<const std::uint8_t> line) {
  std::uint64_t penalty = 0;
  std::size_t i = 0;
  while (i < line.size()) {
    std::size_t j = i;
    while (j < line.size() && line[j] == line[i]) ++j;
    const std::size_t run = j - i;
    if (run >= 5) penalty += run - 2;
    i = j;
  }
  return penalty;
}

}  // namespace

std::uint64_t finder_like_penalty(std::span<const std::uint8_t> line) {
  static constexpr std::uint8_t kPattern[7] = {1, 0, 1, 1, 1, 0, 1};
  std::uint64_t count = 0;
  for (std::size_t i = 0; i + 7 <= line.size(); ++i) {
    if (line[i] == 0 || line[i + 1] != 0) continue;
    bool matches = true;
    for (std::size_t k = 0; k < 7 && matches; ++k) matches = (line[i + k] != 0) == (kPattern[k] != 0);
    if (!matches) continue;
    const bool before = i >= 4 && all_light(line, i - 4, 4);
    const bool after = i + 11 <= line.size() && all_light(line, i + 7, 4);
    if (before || after) ++count;
  }
  return 40 * count;
}

std::uint64_t line_penalty(std::span<const std::uint8_t> line) {
  return run_penalty(line) + finder_like_penalty(line);
}

std::uint64_t same_colour_blocks(const QrModuleGrid& grid) {
  const std::size_t side = grid.side();
  if (grid.modules.size() < side * side) {
    QrModuleGrid whole = grid;
    whole.modules.resize(side * side, 0);
    return same_colour_blocks(whole);
  }
  const std::uint8_t* m = grid.modules.data();
  std::uint64_t count = 0;
  for (std::size_t y = 1; y < side; ++y) {
    const std::uint8_t* above = m + (y - 1) * side;
    const std::uint8_t* row = m + y * side;
    for (std::size_t x = 1; x < side; ++x) {
      const std::uint8_t c = row[x];
      if (above[x - 1] == c && above[x] == c && row[x - 1] == c) ++count;
    }
  }
  return 3 * count;
}

std::uint64_t mask_penalty(const QrModuleGrid& grid) {
  const std::size_t side = grid.side();
  if (grid.modules.size() < side * side) {
    // Modules past the end of a short list read light.
    QrModuleGrid whole = grid;
    whole.modules.resize(side * side, 0);
    return mask_penalty(whole);
  }
  const std::span<const std::uint8_t> modules(grid.modules.data(), side * side);
  std::uint64_t penalty = 0;
  for (std::size_t y = 0; y < side; ++y) penalty += line_penalty(modules.subspan(y * side, side));
  std::vector<std::uint8_t> column(side);
  for (std::size_t x = 0; x < side; ++x) {
    for (std::size_t y = 0; y < side; ++y) column[y] = modules[y * side + x];
    penalty += line_penalty(column);
  }
  penalty += same_colour_blocks(grid);
  std::int64_t dark = 0;
  for (const std::uint8_t m : modules) dark += m != 0 ? 1 : 0;
  const std::int64_t all = static_cast<std::int64_t>(side * side);
  const std::int64_t distance = 100 * dark - 50 * all;
  penalty += static_cast<std::uint64_t>(10 * ((distance < 0 ? -distance : distance) / (5 * all)));
  return penalty;
}

}  // namespace tavrin::qr::writing
