#pragma once

// Format and version information of QR symbols, where their bits lie, and
// the eight data masks (ISO/IEC 18004). Pure functions; any thread.

#include <array>
#include <cstdint>

#include "core/qr-symbol/src/standard/modules.h"

namespace tavrin::qr::standard {

// The 15-bit format information of a 5-bit value (level indicator in bits
// 4-3, mask number in bits 2-0): BCH(15,5) under generator 0x537, XOR 0x5412.
[[nodiscard]] std::uint32_t format_code(std::uint32_t value);

// The 18-bit version information of version v: BCH(18,6) under 0x1f25.
[[nodiscard]] std::uint32_t version_code(std::uint32_t version);

// Where the two copies of the format information lie; element i carries bit i.
[[nodiscard]] std::array<ModulePoint, 15> format_positions_first();
[[nodiscard]] std::array<ModulePoint, 15> format_positions_second(std::uint32_t side);

// Where bit i of the version information lies in the top-right block and in
// the bottom-left block.
[[nodiscard]] ModulePoint version_position_top_right(std::uint32_t side, std::uint32_t bit);
[[nodiscard]] ModulePoint version_position_bottom_left(std::uint32_t side, std::uint32_t bit);

// Whether mask m inverts the module at column x, row y; masks above 6 are 7.
[[nodiscard]] bool mask_bit(std::uint32_t mask, std::uint32_t x, std::uint32_t y);

}  // namespace tavrin::qr::standard
