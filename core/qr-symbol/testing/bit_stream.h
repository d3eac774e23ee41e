#pragma once

// Writes QR data streams bit by bit for the payload decoder's tests.

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

namespace tavrin::qr::testing {

class Bits {
 public:
  Bits& put(std::uint32_t value, std::uint32_t count) {
    for (std::uint32_t i = count; i-- > 0;) {
      if (bits_ % 8 == 0) bytes_.push_back(0);
      if ((value >> i) & 1U) bytes_.back() = static_cast<std::uint8_t>(bytes_.back() | (0x80U >> (bits_ % 8)));
      ++bits_;
    }
    return *this;
  }
  [[nodiscard]] const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t bits_ = 0;
};

}  // namespace tavrin::qr::testing
