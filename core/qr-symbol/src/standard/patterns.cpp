#include "core/qr-symbol/src/standard/patterns.h"

namespace tavrin::qr::standard {
namespace {

// The remainder of `word` modulo the generator whose highest bit is `top`.
std::uint32_t bch_remainder(std::uint32_t word, std::uint32_t generator, int top) {
  for (int bit = 31; bit >= top; --bit) {
    if (word & (1U << bit)) word ^= generator << (bit - top);
  }
  return word;
}

}  // namespace

std::uint32_t format_code(std::uint32_t value) {
  const std::uint32_t shifted = (value & 0x1FU) << 10;
  return (shifted | bch_remainder(shifted, 0x537, 10)) ^ 0x5412U;
}

std::uint32_t version_code(std::uint32_t version) {
  const std::uint32_t shifted = (version & 0x3FU) << 12;
  return shifted | bch_remainder(shifted, 0x1F25, 12);
}

std::array<ModulePoint, 15> format_positions_first() {
  return {{{8, 0}, {8, 1}, {8, 2}, {8, 3}, {8, 4}, {8, 5}, {8, 7}, {8, 8},
           {7, 8}, {5, 8}, {4, 8}, {3, 8}, {2, 8}, {1, 8}, {0, 8}}};
}

std::array<ModulePoint, 15> format_positions_second(std::uint32_t side) {
  std::array<ModulePoint, 15> positions{};
  for (std::uint32_t i = 0; i < 8; ++i) positions[i] = ModulePoint{side - 1 - i, 8};
  for (std::uint32_t i = 8; i < 15; ++i) positions[i] = ModulePoint{8, side - 15 + i};
  return positions;
}

ModulePoint version_position_top_right(std::uint32_t side, std::uint32_t bit) {
  return ModulePoint{side - 11 + bit % 3, bit / 3};
}

ModulePoint version_position_bottom_left(std::uint32_t side, std::uint32_t bit) {
  return ModulePoint{bit / 3, side - 11 + bit % 3};
}

bool mask_bit(std::uint32_t mask, std::uint32_t x, std::uint32_t y) {
  const std::uint32_t product = x * y;
  switch (mask) {
    case 0: return (x + y) % 2 == 0;
    case 1: return y % 2 == 0;
    case 2: return x % 3 == 0;
    case 3: return (x + y) % 3 == 0;
    case 4: return (x / 3 + y / 2) % 2 == 0;
    case 5: return product % 2 == 0 && product % 3 == 0;
    case 6: return (product + product % 3) % 2 == 0;
    default: return (x + y + product % 3) % 2 == 0;
  }
}

}  // namespace tavrin::qr::standard
