#include "core/qr-symbol/src/reading/symbol.h"

#include <bit>
#include <vector>

#include "core/qr-symbol/src/reading/correction.h"
#include "core/qr-symbol/src/standard/codewords.h"
#include "core/qr-symbol/src/standard/patterns.h"

namespace tavrin::qr::reading {
namespace {

QrModuleGrid transposed(const QrModuleGrid& grid) {
  QrModuleGrid out;
  out.version = grid.version;
  const std::uint32_t side = grid.side();
  out.modules.assign(static_cast<std::size_t>(side) * side, 0);
  for (std::uint32_t y = 0; y < side; ++y) {
    for (std::uint32_t x = 0; x < side; ++x) out.set(x, y, grid.at(y, x));
  }
  return out;
}

// The first version from 7 to 40 within distance 3 of `word`, then the
// nearest from there on (a later one only when strictly nearer).
std::optional<std::uint32_t> nearest_version(std::uint32_t word) {
  std::optional<std::uint32_t> found;
  int best = 0;
  for (std::uint32_t w = 7; w <= kLastVersion; ++w) {
    const int distance = std::popcount(word ^ standard::version_code(w));
    if (!found) {
      if (distance <= 3) {
        found = w;
        best = distance;
      }
    } else if (distance < best) {
      found = w;
      best = distance;
    }
  }
  return found;
}

}  // namespace

std::optional<QrPayload> decode_symbol(const QrModuleGrid& grid) {
  if (grid.version < kFirstVersion || grid.version > kLastVersion) return std::nullopt;
  if (auto payload = decode_with_format(grid)) return payload;
  return decode_with_format(transposed(grid));
}

std::uint32_t read_format_bits(const QrModuleGrid& grid, const std::array<ModulePoint, 15>& positions) {
  std::uint32_t word = 0;
  for (std::uint32_t i = 0; i < 15; ++i) {
    if (grid.at(positions[i].x, positions[i].y) != 0) word |= 1U << i;
  }
  return word;
}

std::optional<std::uint32_t> nearest_format(std::uint32_t word) {
  std::optional<std::uint32_t> found;
  int best = 4;
  for (std::uint32_t value = 0; value < 32; ++value) {
    const int distance = std::popcount(word ^ standard::format_code(value));
    if (distance < best) {
      best = distance;
      found = value;
    }
  }
  return found;
}

std::optional<QrPayload> decode_with_format(const QrModuleGrid& grid) {
  const auto first = nearest_format(read_format_bits(grid, standard::format_positions_first()));
  const auto second = nearest_format(read_format_bits(grid, standard::format_positions_second(grid.side())));
  std::vector<std::uint32_t> candidates;
  if (first) candidates.push_back(*first);
  if (second && (!first || *second != *first)) candidates.push_back(*second);
  for (const std::uint32_t value : candidates) {
    if (auto payload = decode_codewords(grid, level_of_indicator(value >> 3), value & 7U)) return payload;
  }
  return std::nullopt;
}

std::optional<QrPayload> decode_codewords(const QrModuleGrid& grid, QrErrorLevel level, std::uint32_t mask) {
  const std::uint32_t version = grid.version;
  if (version < kFirstVersion || version > kLastVersion) return std::nullopt;
  std::vector<std::uint8_t> codewords;
  std::uint32_t byte = 0;
  std::uint32_t bits = 0;
  codewords.reserve(standard::total_codewords(version));
  standard::walk_data_modules(version, [&](std::uint32_t x, std::uint32_t y) {
    const std::uint32_t bit = (grid.at(x, y) != 0 ? 1U : 0U) ^ (standard::mask_bit(mask, x, y) ? 1U : 0U);
    byte = (byte << 1) | bit;
    if (++bits == 8) {
      codewords.push_back(static_cast<std::uint8_t>(byte));
      byte = 0;
      bits = 0;
    }
  });
  if (codewords.size() != standard::total_codewords(version)) return std::nullopt;
  const BlockLayout layout = standard::block_layout(version, level);
  if (layout.short_length <= layout.ec_per_block) return std::nullopt;
  std::vector<std::vector<std::uint8_t>> blocks = standard::deal_blocks(codewords, layout);
  std::vector<std::uint8_t> data;
  data.reserve(layout.data_codewords());
  for (std::vector<std::uint8_t>& block : blocks) {
    if (block.size() < layout.ec_per_block) return std::nullopt;
    if (!correct_block(block, layout.ec_per_block)) return std::nullopt;
    data.insert(data.end(), block.begin(), block.end() - layout.ec_per_block);
  }
  return decode_payload(data, version);
}

std::optional<std::uint32_t> read_version(std::uint32_t version, const QrLabelImage& image,
                                          const QrTransform& transform) {
  const std::uint32_t side = side_of(version);
  const auto read_block = [&](bool top_right) {
    std::uint32_t word = 0;
    for (std::uint32_t i = 0; i < 18; ++i) {
      const ModulePoint p = top_right ? standard::version_position_top_right(side, i)
                                      : standard::version_position_bottom_left(side, i);
      if (sample_module(image, transform, p.x, p.y) == SampledModule::Dark) word |= 1U << i;
    }
    return word;
  };
  if (auto found = nearest_version(read_block(true))) return found;
  return nearest_version(read_block(false));
}

}  // namespace tavrin::qr::reading
