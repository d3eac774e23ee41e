#include "core/qr-symbol/src/writing/laying.h"

#include <algorithm>
#include <cstdlib>

#include "core/qr-symbol/src/standard/codewords.h"
#include "core/qr-symbol/src/standard/patterns.h"
#include "core/qr-symbol/src/standard/words.h"

namespace tavrin::qr::writing {

std::optional<std::vector<std::uint8_t>> correct_and_interleave(std::span<const std::uint8_t> data,
                                                                const BlockLayout& layout) {
  const std::vector<std::uint8_t> generator = standard::generator_polynomial(layout.ec_per_block);
  std::vector<std::vector<std::uint8_t>> blocks;
  blocks.reserve(layout.blocks);
  std::size_t next = 0;
  for (std::uint32_t b = 0; b < layout.blocks; ++b) {
    const std::size_t length = layout.length_of(b) - layout.ec_per_block;
    if (data.size() - next < length) return std::nullopt;
    const auto block_data = data.subspan(next, length);
    next += length;
    std::vector<std::uint8_t> block(block_data.begin(), block_data.end());
    const std::vector<std::uint8_t> ec = standard::block_ec_codewords(block_data, generator);
    block.insert(block.end(), ec.begin(), ec.end());
    blocks.push_back(std::move(block));
  }
  return standard::interleave_blocks(blocks, layout);
}

void draw_square_pattern(QrModuleGrid& grid, int cx, int cy, int r) {
  const int side = static_cast<int>(grid.side());
  for (int y = cy - r; y <= cy + r; ++y) {
    for (int x = cx - r; x <= cx + r; ++x) {
      if (x < 0 || y < 0 || x >= side || y >= side) continue;
      const int d = std::max(std::abs(x - cx), std::abs(y - cy));
      grid.set(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), d == r - 1 ? 0 : 1);
    }
  }
}

QrLaidSymbol lay_symbol(std::uint32_t version, QrErrorLevel level, std::span<const std::uint8_t> codewords) {
  QrLaidSymbol laid;
  laid.level = level;
  laid.grid.version = version;
  const std::uint32_t side = side_of(version);
  laid.grid.modules.assign(static_cast<std::size_t>(side) * side, 0);
  const int s = static_cast<int>(side);
  draw_square_pattern(laid.grid, 3, 3, 3);
  draw_square_pattern(laid.grid, s - 4, 3, 3);
  draw_square_pattern(laid.grid, 3, s - 4, 3);
  for (std::uint32_t p = 7; p <= side - 8; ++p) {
    const std::uint8_t dark = p % 2 == 0 ? 1 : 0;
    laid.grid.set(p, 6, dark);
    laid.grid.set(6, p, dark);
  }
  for (const ModulePoint centre : standard::alignment_centres(version)) {
    draw_square_pattern(laid.grid, static_cast<int>(centre.x), static_cast<int>(centre.y), 2);
  }
  laid.grid.set(8, side - 8, 1);
  if (version >= 7) {
    const std::uint32_t code = standard::version_code(version);
    for (std::uint32_t i = 0; i < 18; ++i) {
      const std::uint8_t bit = (code >> i) & 1U;
      const ModulePoint a = standard::version_position_top_right(side, i);
      const ModulePoint b = standard::version_position_bottom_left(side, i);
      laid.grid.set(a.x, a.y, bit);
      laid.grid.set(b.x, b.y, bit);
    }
  }
  // Each data module takes the next codeword bit, most significant first;
  // the remainder bits after the last codeword are 0.
  laid.data_modules.reserve(8 * standard::total_codewords(version) + 7);
  const std::size_t bits = codewords.size() * 8;
  std::size_t i = 0;
  standard::walk_data_modules(version, [&](std::uint32_t x, std::uint32_t y) {
    const std::uint8_t bit = i < bits ? (codewords[i / 8] >> (7 - i % 8)) & 1U : 0;
    laid.data_modules.push_back(QrDataModule{x, y, bit});
    ++i;
  });
  return laid;
}

QrModuleGrid apply_mask(const QrLaidSymbol& laid, std::uint32_t mask) {
  QrModuleGrid grid = laid.grid;
  for (const QrDataModule& m : laid.data_modules) {
    grid.set(m.column, m.row, static_cast<std::uint8_t>(m.bit ^ (standard::mask_bit(mask, m.column, m.row) ? 1 : 0)));
  }
  const std::uint32_t code = standard::format_code((format_indicator(laid.level) << 3) | (mask & 7U));
  const auto first = standard::format_positions_first();
  const auto second = standard::format_positions_second(grid.side());
  for (std::uint32_t i = 0; i < 15; ++i) {
    const std::uint8_t bit = (code >> i) & 1U;
    grid.set(first[i].x, first[i].y, bit);
    grid.set(second[i].x, second[i].y, bit);
  }
  return grid;
}

}  // namespace tavrin::qr::writing
