#pragma once

// Reed-Solomon correction of one QR codeword block over GF(256):
// syndromes, Berlekamp-Massey, the Chien search with its root test and
// Forney's error values. Pure; any thread.

#include <cstdint>
#include <span>

namespace tavrin::qr::reading {

// Whether `polynomial` (coefficient k of x^k at index k) is 0 at the inverse
// of 2^(i mod 255); an empty polynomial counts as a root.
[[nodiscard]] bool is_locator_root(std::span<const std::uint8_t> polynomial, std::uint64_t i);

// Corrects `block` (data followed by `ec_codewords` error-correction
// codewords) in place; true when it is now a valid codeword. On false the
// block may be partly changed and is to be discarded.
[[nodiscard]] bool correct_block(std::span<std::uint8_t> block, std::uint32_t ec_codewords);

}  // namespace tavrin::qr::reading
