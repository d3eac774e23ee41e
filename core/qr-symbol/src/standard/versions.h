#pragma once

// Versions, error-correction levels and the block structure of QR Code
// Model 2 symbols (ISO/IEC 18004). Pure functions over constant tables; any
// thread.

#include <cstdint>

namespace tavrin::qr {

// The four error-correction levels by their fixed index.
enum class QrErrorLevel : std::uint8_t { L = 0, M = 1, Q = 2, H = 3 };

inline constexpr std::uint32_t kFirstVersion = 1;
inline constexpr std::uint32_t kLastVersion = 40;

// Side length of a symbol of version v, in modules: 21 to 177.
[[nodiscard]] constexpr std::uint32_t side_of(std::uint32_t version) { return 4 * version + 17; }

// The two-bit format indicator of a level (L 01, M 00, Q 11, H 10).
[[nodiscard]] std::uint32_t format_indicator(QrErrorLevel level);
// The level whose format indicator is the two bits given.
[[nodiscard]] QrErrorLevel level_of_indicator(std::uint32_t indicator);

// How the codewords of one version and level are cut into blocks: the first
// `short_blocks` blocks hold `short_length` codewords, the rest one more; every
// block ends with `ec_per_block` error-correction codewords.
struct BlockLayout {
  std::uint32_t blocks = 1;
  std::uint32_t ec_per_block = 0;
  std::uint32_t total = 0;
  std::uint32_t short_length = 0;
  std::uint32_t short_blocks = 0;

  [[nodiscard]] std::uint32_t data_codewords() const { return total - blocks * ec_per_block; }
  [[nodiscard]] std::uint32_t long_blocks() const { return blocks - short_blocks; }
  [[nodiscard]] std::uint32_t length_of(std::uint32_t block) const {
    return block < short_blocks ? short_length : short_length + 1;
  }
  friend bool operator==(const BlockLayout&, const BlockLayout&) = default;
};

namespace standard {

// Total codewords of version v (1 to 40), computed from the module count.
[[nodiscard]] std::uint32_t total_codewords(std::uint32_t version);

// Blocks and error-correction codewords per block of (level, version).
struct BlockCounts {
  std::uint32_t blocks = 1;
  std::uint32_t ec_per_block = 0;
};
[[nodiscard]] BlockCounts block_counts(QrErrorLevel level, std::uint32_t version);

// The block layout of (version, level).
[[nodiscard]] BlockLayout block_layout(std::uint32_t version, QrErrorLevel level);

}  // namespace standard
}  // namespace tavrin::qr
