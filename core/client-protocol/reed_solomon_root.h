#pragma once

// The root test of the QR reader's Reed-Solomon error-location search, and the
// GF(256) arithmetic it runs on (the QR field: x^8 + x^4 + x^3 + x^2 + 1,
// alpha = 2), under the names the client support uses. Both are the QR
// symbols' own (`tavrin::qr::Gf256` and `qr::reading::is_locator_root`); these
// only forward to them, so the field tables and the test exist once.
//
// Pure functions over constant tables; any thread.

#include <cstdint>
#include <span>

namespace tavrin::client_protocol {
namespace gf256 {

// alpha to the power i, for i in 0..509 (the second half repeats the first).
[[nodiscard]] std::uint8_t exp(std::size_t i);
// The logarithm of a non-zero element (0 for 0).
[[nodiscard]] std::uint8_t log(std::uint8_t element);
[[nodiscard]] std::uint8_t mul(std::uint8_t a, std::uint8_t b);

}  // namespace gf256

namespace reed_solomon {

// Whether the polynomial (element k the coefficient of x^k) vanishes at the
// inverse of alpha to the power n; an empty polynomial always does.
[[nodiscard]] bool is_locator_root(std::span<const std::uint8_t> polynomial, std::uint64_t n);

}  // namespace reed_solomon
}  // namespace tavrin::client_protocol
