#include "core/qr-symbol/src/writing/bits.h"

namespace tavrin::qr::writing {

void BitWriter::write(std::uint32_t value, std::uint32_t count) {
  for (std::uint32_t i = count; i-- > 0;) {
    if (bits_ % 8 == 0) bytes_.push_back(0);
    if ((value >> i) & 1U) bytes_.back() = static_cast<std::uint8_t>(bytes_.back() | (0x80U >> (bits_ % 8)));
    ++bits_;
  }
}

}  // namespace tavrin::qr::writing
