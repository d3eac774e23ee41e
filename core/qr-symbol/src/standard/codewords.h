#pragma once

// Interleaving of codeword blocks (ISO/IEC 18004): a block is its data
// codewords followed by its error-correction codewords; the symbol's sequence
// takes one codeword of every block per pass, except that the pass of the long
// blocks' extra data codeword visits only the long blocks. Pure; any thread.

#include <cstdint>
#include <span>
#include <vector>

#include "core/qr-symbol/src/standard/versions.h"

namespace tavrin::qr::standard {

// The block each codeword of the symbol's sequence comes from, in order; each
// visit takes the next codeword of that block.
[[nodiscard]] std::vector<std::uint32_t> block_visiting_order(const BlockLayout& layout);

// The blocks joined into the symbol's sequence. Every block must hold its
// layout's length.
[[nodiscard]] std::vector<std::uint8_t> interleave_blocks(const std::vector<std::vector<std::uint8_t>>& blocks,
                                                          const BlockLayout& layout);

// The symbol's sequence dealt out to its blocks; `codewords` holds
// `layout.total` codewords.
[[nodiscard]] std::vector<std::vector<std::uint8_t>> deal_blocks(std::span<const std::uint8_t> codewords,
                                                                 const BlockLayout& layout);

}  // namespace tavrin::qr::standard
