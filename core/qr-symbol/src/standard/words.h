#pragma once

// Arithmetic of GF(256) under the QR field polynomial x^8 + x^4 + x^3 + x^2 + 1
// with primitive element 2, and the Reed-Solomon block encoding of QR symbols.
// The two field tables are filled once per process, on first use, under the
// language's one-time initialisation, and only read afterwards: any thread.

#include <cstdint>
#include <span>
#include <vector>

namespace tavrin::qr {

class Gf256 {
 public:
  // The product of two elements; 0 when either is 0.
  [[nodiscard]] static std::uint8_t mul(std::uint8_t a, std::uint8_t b);
  // 2 to the power i, for i in 0..509 (the second half repeats the first).
  [[nodiscard]] static std::uint8_t exp(std::uint32_t i);
  // The logarithm of a non-zero element; 0 for 0.
  [[nodiscard]] static std::uint8_t log(std::uint8_t a);
  // The inverse of a non-zero element; 1 for 1 (and, unused, for 0).
  [[nodiscard]] static std::uint8_t inverse(std::uint8_t a);
  [[nodiscard]] static std::uint8_t div(std::uint8_t a, std::uint8_t b) { return mul(a, inverse(b)); }
};

namespace standard {

// The coefficients below the leading 1 of (x - 2^0)...(x - 2^(E-1)), highest
// power first.
[[nodiscard]] std::vector<std::uint8_t> generator_polynomial(std::uint32_t ec_codewords);

// The error-correction codewords of one block: the remainder of the data
// polynomial times x^E divided by the generator.
[[nodiscard]] std::vector<std::uint8_t> block_ec_codewords(std::span<const std::uint8_t> data,
                                                           std::span<const std::uint8_t> generator);

}  // namespace standard
}  // namespace tavrin::qr
