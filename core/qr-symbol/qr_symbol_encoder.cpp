#include <limits>

#include "core/qr-symbol/qr_symbol.h"
#include "core/qr-symbol/src/writing/laying.h"
#include "core/qr-symbol/src/writing/mask_choice.h"
#include "core/qr-symbol/src/writing/stream.h"

namespace tavrin::qr {

std::optional<QrEncodedSymbol> QrSymbolEncoder::encode(std::span<const std::uint8_t> payload) {
  if (payload.empty() || payload.size() >= (std::uint64_t{1} << 32)) return std::nullopt;
  constexpr QrErrorLevel kLevel = QrErrorLevel::H;
  for (std::uint32_t version = kFirstVersion; version <= kLastVersion; ++version) {
    auto data = writing::fit_stream(kLevel, payload, version);
    if (!data) continue;
    const auto codewords = writing::correct_and_interleave(*data, standard::block_layout(version, kLevel));
    if (!codewords) return std::nullopt;
    const QrLaidSymbol laid = writing::lay_symbol(version, kLevel, *codewords);
    std::optional<QrModuleGrid> best;
    std::uint64_t best_score = std::numeric_limits<std::uint64_t>::max();
    for (std::uint32_t mask = 0; mask < 8; ++mask) {
      QrModuleGrid grid = writing::apply_mask(laid, mask);
      const std::uint64_t score = writing::mask_penalty(grid);
      if (!best || score < best_score) {
        best_score = score;
        best = std::move(grid);
      }
    }
    QrEncodedSymbol symbol;
    symbol.side = best->side();
    const std::size_t count = static_cast<std::size_t>(symbol.side) * symbol.side;
    symbol.modules.assign((count + 7) / 8, 0);
    for (std::size_t i = 0; i < count; ++i) {
      if (best->modules[i] != 0) symbol.modules[i / 8] = static_cast<std::uint8_t>(symbol.modules[i / 8] | (0x80U >> (i % 8)));
    }
    return symbol;
  }
  return std::nullopt;
}

}  // namespace tavrin::qr
