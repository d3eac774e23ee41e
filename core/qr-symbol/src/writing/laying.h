#pragma once

// Error correction, interleaving and the placing of codewords and function
// patterns into a symbol's module grid, and the masking of its data modules.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/qr-symbol/src/standard/modules.h"
#include "core/qr-symbol/src/standard/versions.h"

namespace tavrin::qr {

// One data module of a laid symbol with the unmasked bit it carries.
struct QrDataModule {
  std::uint32_t column = 0;
  std::uint32_t row = 0;
  std::uint8_t bit = 0;
};

// A symbol with every function pattern and the version information drawn and
// its data modules still light, with the bits they are to carry.
struct QrLaidSymbol {
  QrModuleGrid grid;
  QrErrorLevel level = QrErrorLevel::H;
  std::vector<QrDataModule> data_modules;
};

namespace writing {

// The symbol's codeword sequence: the data cut into blocks, each followed by
// its error-correction codewords, interleaved; nothing when fewer data
// codewords were given than the layout needs.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> correct_and_interleave(std::span<const std::uint8_t> data,
                                                                              const BlockLayout& layout);

// Sets every module within Chebyshev distance r of (cx, cy) dark, except the
// ring at distance r - 1, which is set light.
void draw_square_pattern(QrModuleGrid& grid, int cx, int cy, int r);

[[nodiscard]] QrLaidSymbol lay_symbol(std::uint32_t version, QrErrorLevel level,
                                      std::span<const std::uint8_t> codewords);

// The laid symbol with its data modules masked by mask m and both copies of
// its format information written.
[[nodiscard]] QrModuleGrid apply_mask(const QrLaidSymbol& laid, std::uint32_t mask);

}  // namespace writing
}  // namespace tavrin::qr
