#include "core/client-protocol/reed_solomon_root.h"

#include "core/qr-symbol/src/reading/correction.h"
#include "core/qr-symbol/src/standard/words.h"

namespace tavrin::client_protocol {
namespace gf256 {

std::uint8_t exp(std::size_t i) { return qr::Gf256::exp(static_cast<std::uint32_t>(i % 510)); }

std::uint8_t log(std::uint8_t element) { return qr::Gf256::log(element); }

std::uint8_t mul(std::uint8_t a, std::uint8_t b) { return qr::Gf256::mul(a, b); }

}  // namespace gf256

namespace reed_solomon {

bool is_locator_root(std::span<const std::uint8_t> polynomial, std::uint64_t n) {
  return qr::reading::is_locator_root(polynomial, n);
}

}  // namespace reed_solomon
}  // namespace tavrin::client_protocol
