#include "core/qr-symbol/src/writing/stream.h"

#include <algorithm>

#include "core/qr-symbol/src/writing/bits.h"

namespace tavrin::qr::writing {

std::optional<std::vector<std::uint8_t>> fit_stream(QrErrorLevel level, std::span<const std::uint8_t> payload,
                                                    std::uint32_t version) {
  const std::uint64_t capacity = standard::block_layout(version, level).data_codewords();
  const std::uint32_t count_bits = version <= 9 ? 8 : 16;
  const std::uint64_t n = payload.size();
  if (n >= (std::uint64_t{1} << count_bits)) return std::nullopt;
  if (8 * capacity < 4 + count_bits + 8 * n) return std::nullopt;
  BitWriter writer;
  writer.write(0b0100, 4);
  writer.write(static_cast<std::uint32_t>(n), count_bits);
  for (const std::uint8_t byte : payload) writer.write(byte, 8);
  const std::uint64_t room = 8 * capacity - writer.bit_count();
  writer.write(0, static_cast<std::uint32_t>(std::min<std::uint64_t>(4, room)));
  std::vector<std::uint8_t> codewords = writer.take_bytes();
  for (std::uint8_t pad = 0xEC; codewords.size() < capacity; pad = pad == 0xEC ? 0x11 : 0xEC) codewords.push_back(pad);
  return codewords;
}

}  // namespace tavrin::qr::writing
