#include "core/qr-symbol/src/standard/versions.h"

#include <array>

#include "core/qr-symbol/src/standard/modules.h"

namespace tavrin::qr {
namespace {

// ISO/IEC 18004 Table 9, rows by level index (L, M, Q, H), columns by version.
constexpr std::array<std::uint8_t, 160> kBlockCountTable = {
    // L
    1, 1, 1, 1, 1, 2, 2, 2, 2, 4, 4, 4, 4, 4, 6, 6, 6, 6, 7, 8,
    8, 9, 9, 10, 12, 12, 12, 13, 14, 15, 16, 17, 18, 19, 19, 20, 21, 22, 24, 25,
    // M
    1, 1, 1, 2, 2, 4, 4, 4, 5, 5, 5, 8, 9, 9, 10, 10, 11, 13, 14, 16,
    17, 17, 18, 20, 21, 23, 25, 26, 28, 29, 31, 33, 35, 37, 38, 40, 43, 45, 47, 49,
    // Q
    1, 1, 2, 2, 4, 4, 6, 6, 8, 8, 8, 10, 12, 16, 12, 17, 16, 18, 21, 20,
    23, 23, 25, 27, 29, 34, 34, 35, 38, 40, 43, 45, 48, 51, 53, 56, 59, 62, 65, 68,
    // H
    1, 1, 2, 4, 4, 4, 5, 6, 8, 8, 11, 11, 16, 16, 18, 16, 19, 21, 25, 25,
    25, 34, 30, 32, 35, 37, 40, 42, 45, 48, 51, 54, 57, 60, 63, 66, 70, 74, 77, 81,
};

constexpr std::array<std::uint8_t, 160> kEcCodewordTable = {
    // L
    7, 10, 15, 20, 26, 18, 20, 24, 30, 18, 20, 24, 26, 30, 22, 24, 28, 30, 28, 28,
    28, 28, 30, 30, 26, 28, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30,
    // M
    10, 16, 26, 18, 24, 16, 18, 22, 22, 26, 30, 22, 22, 24, 24, 28, 28, 26, 26, 26,
    26, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28,
    // Q
    13, 22, 18, 26, 18, 24, 18, 22, 20, 24, 28, 26, 24, 20, 30, 24, 28, 28, 26, 30,
    28, 30, 30, 30, 30, 28, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30,
    // H
    17, 28, 22, 16, 22, 28, 26, 26, 24, 28, 24, 28, 22, 24, 24, 30, 28, 28, 26, 28,
    30, 24, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30,
};

}  // namespace

std::uint32_t format_indicator(QrErrorLevel level) {
  switch (level) {
    case QrErrorLevel::L: return 0b01;
    case QrErrorLevel::M: return 0b00;
    case QrErrorLevel::Q: return 0b11;
    case QrErrorLevel::H: return 0b10;
  }
  return 0b10;
}

QrErrorLevel level_of_indicator(std::uint32_t indicator) {
  switch (indicator & 3U) {
    case 0b01: return QrErrorLevel::L;
    case 0b00: return QrErrorLevel::M;
    case 0b11: return QrErrorLevel::Q;
    default: return QrErrorLevel::H;
  }
}

namespace standard {

std::uint32_t total_codewords(std::uint32_t version) {
  const std::uint32_t side = side_of(version);
  std::uint32_t modules = side * side - 8 * version - 225;
  for (const ModulePoint centre : alignment_centres(version)) {
    modules -= (centre.x == 6 || centre.y == 6) ? 20 : 25;
  }
  if (version >= 7) modules -= 36;
  return modules / 8;
}

BlockCounts block_counts(QrErrorLevel level, std::uint32_t version) {
  const std::size_t index = static_cast<std::size_t>(level) * 40 + (version - 1);
  const std::uint32_t blocks = kBlockCountTable[index];
  return BlockCounts{blocks == 0 ? 1 : blocks, kEcCodewordTable[index]};
}

BlockLayout block_layout(std::uint32_t version, QrErrorLevel level) {
  const BlockCounts counts = block_counts(level, version);
  BlockLayout layout;
  layout.blocks = counts.blocks;
  layout.ec_per_block = counts.ec_per_block;
  layout.total = total_codewords(version);
  layout.short_length = layout.total / layout.blocks;
  layout.short_blocks = layout.blocks - layout.total % layout.blocks;
  return layout;
}

}  // namespace standard
}  // namespace tavrin::qr
