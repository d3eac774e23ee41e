#include "core/qr-symbol/src/standard/words.h"

#include <algorithm>
#include <array>

namespace tavrin::qr {
namespace {

struct FieldTables {
  std::array<std::uint8_t, 256> log{};
  std::array<std::uint8_t, 510> exp{};
};

const FieldTables& field_tables() {
  static const FieldTables tables = [] {
    FieldTables t;
    unsigned a = 1;
    for (unsigned i = 0; i < 255; ++i) {
      t.exp[i] = static_cast<std::uint8_t>(a);
      t.exp[i + 255] = static_cast<std::uint8_t>(a);
      t.log[a] = static_cast<std::uint8_t>(i);
      a <<= 1;
      if (a & 0x100U) a ^= 0x11DU;
    }
    return t;
  }();
  return tables;
}

}  // namespace

std::uint8_t Gf256::mul(std::uint8_t a, std::uint8_t b) {
  if (a == 0 || b == 0) return 0;
  const FieldTables& t = field_tables();
  return t.exp[static_cast<std::size_t>(t.log[a]) + t.log[b]];
}

std::uint8_t Gf256::exp(std::uint32_t i) { return field_tables().exp[i % 510]; }

std::uint8_t Gf256::log(std::uint8_t a) { return field_tables().log[a]; }

std::uint8_t Gf256::inverse(std::uint8_t a) {
  const FieldTables& t = field_tables();
  return t.exp[255 - t.log[a]];
}

namespace standard {

std::vector<std::uint8_t> generator_polynomial(std::uint32_t ec_codewords) {
  std::vector<std::uint8_t> g;
  g.reserve(ec_codewords);
  for (std::uint32_t j = 0; j < ec_codewords; ++j) {
    const std::uint8_t root = Gf256::exp(j);
    if (g.empty()) {
      g.push_back(root);
      continue;
    }
    const std::uint8_t last = Gf256::mul(g.back(), root);
    for (std::size_t i = g.size(); i-- > 1;) g[i] = static_cast<std::uint8_t>(g[i] ^ Gf256::mul(g[i - 1], root));
    g[0] = static_cast<std::uint8_t>(g[0] ^ root);
    g.push_back(last);
  }
  return g;
}

std::vector<std::uint8_t> block_ec_codewords(std::span<const std::uint8_t> data,
                                             std::span<const std::uint8_t> generator) {
  std::vector<std::uint8_t> r(generator.size(), 0);
  if (r.empty()) return r;
  for (const std::uint8_t d : data) {
    const std::uint8_t factor = static_cast<std::uint8_t>(d ^ r[0]);
    std::rotate(r.begin(), r.begin() + 1, r.end());
    r.back() = 0;
    for (std::size_t i = 0; i < r.size(); ++i) r[i] = static_cast<std::uint8_t>(r[i] ^ Gf256::mul(generator[i], factor));
  }
  return r;
}

}  // namespace standard
}  // namespace tavrin::qr
