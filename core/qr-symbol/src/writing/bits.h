#pragma once

// A bit stream written most significant bit first into whole bytes.

#include <cstdint>
#include <vector>

namespace tavrin::qr::writing {

class BitWriter {
 public:
  // Appends the low `count` bits of `value`, highest first (count <= 32).
  void write(std::uint32_t value, std::uint32_t count);
  [[nodiscard]] std::size_t bit_count() const { return bits_; }
  // The bytes written; the last started byte is filled with zero bits.
  [[nodiscard]] const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  [[nodiscard]] std::vector<std::uint8_t> take_bytes() { return std::move(bytes_); }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t bits_ = 0;
};

}  // namespace tavrin::qr::writing
