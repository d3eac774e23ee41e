#include "core/qr-symbol/src/standard/codewords.h"

namespace tavrin::qr::standard {

std::vector<std::uint32_t> block_visiting_order(const BlockLayout& layout) {
  std::vector<std::uint32_t> order;
  order.reserve(layout.total);
  const std::uint32_t t = layout.short_length;
  const std::uint32_t e = layout.ec_per_block;
  for (std::uint32_t pass = 0; pass <= t; ++pass) {
    const bool long_only = pass + e == t;
    for (std::uint32_t block = long_only ? layout.short_blocks : 0; block < layout.blocks; ++block) {
      if (order.size() == layout.total) return order;
      order.push_back(block);
    }
  }
  return order;
}

std::vector<std::uint8_t> interleave_blocks(const std::vector<std::vector<std::uint8_t>>& blocks,
                                            const BlockLayout& layout) {
  std::vector<std::size_t> cursor(blocks.size(), 0);
  std::vector<std::uint8_t> sequence;
  sequence.reserve(layout.total);
  for (const std::uint32_t block : block_visiting_order(layout)) {
    if (cursor[block] < blocks[block].size()) sequence.push_back(blocks[block][cursor[block]++]);
  }
  return sequence;
}

std::vector<std::vector<std::uint8_t>> deal_blocks(std::span<const std::uint8_t> codewords,
                                                   const BlockLayout& layout) {
  std::vector<std::vector<std::uint8_t>> blocks(layout.blocks);
  for (std::uint32_t b = 0; b < layout.blocks; ++b) blocks[b].reserve(layout.length_of(b));
  std::size_t next = 0;
  for (const std::uint32_t block : block_visiting_order(layout)) {
    if (next >= codewords.size()) break;
    blocks[block].push_back(codewords[next++]);
  }
  return blocks;
}

}  // namespace tavrin::qr::standard
