#include "core/client-protocol/reed_solomon_root.h"

#include <array>

namespace tavrin::client_protocol {
namespace {

struct Tables {
  std::array<std::uint8_t, 510> exp{};
  std::array<std::uint8_t, 256> log{};
};

constexpr Tables make_tables() {
  Tables tables;
  unsigned value = 1;
  for (std::size_t i = 0; i < 255; ++i) {
    tables.exp[i] = static_cast<std::uint8_t>(value);
    tables.exp[i + 255] = static_cast<std::uint8_t>(value);
    tables.log[value] = static_cast<std::uint8_t>(i);
    value <<= 1;
    if (value & 0x100) value ^= 0x11D;
  }
  return tables;
}

constexpr Tables kTables = make_tables();

}  // namespace

namespace gf256 {

std::uint8_t exp(std::size_t i) { return kTables.exp[i % 510]; }

std::uint8_t log(std::uint8_t element) { return kTables.log[element]; }

std::uint8_t mul(std::uint8_t a, std::uint8_t b) {
  if (a == 0 || b == 0) return 0;
  return kTables.exp[static_cast<std::size_t>(kTables.log[a]) + kTables.log[b]];
}

}  // namespace gf256

namespace reed_solomon {

bool is_locator_root(std::span<const std::uint8_t> polynomial, std::uint64_t n) {
  const std::uint8_t e = gf256::exp(static_cast<std::size_t>(n % 255));
  const std::uint8_t l = gf256::log(e);
  const std::uint8_t x = l != 0 ? gf256::exp(255 - l) : gf256::exp(0);
  std::uint8_t v = 0;
  for (auto it = polynomial.rbegin(); it != polynomial.rend(); ++it) v = static_cast<std::uint8_t>(*it ^ gf256::mul(v, x));
  return v == 0;
}

}  // namespace reed_solomon
}  // namespace tavrin::client_protocol
