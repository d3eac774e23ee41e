#include "core/qr-symbol/src/reading/correction.h"

#include <algorithm>
#include <vector>

#include "core/qr-symbol/src/standard/words.h"

namespace tavrin::qr::reading {
namespace {

// S_j = the block polynomial at 2^j, j = 0 .. E - 1; true when all are 0.
bool block_syndromes(std::span<const std::uint8_t> block, std::uint32_t ec, std::vector<std::uint8_t>& syndromes) {
  syndromes.assign(ec, 0);
  bool all_zero = true;
  for (std::uint32_t j = 0; j < ec; ++j) {
    const std::uint8_t x = Gf256::exp(j);
    std::uint8_t value = 0;
    for (const std::uint8_t c : block) value = static_cast<std::uint8_t>(Gf256::mul(value, x) ^ c);
    syndromes[j] = value;
    if (value != 0) all_zero = false;
  }
  return all_zero;
}

// The value at x of a polynomial stored lowest power first.
std::uint8_t evaluate_low_first(std::span<const std::uint8_t> polynomial, std::uint8_t x) {
  std::uint8_t value = 0;
  for (auto it = polynomial.rbegin(); it != polynomial.rend(); ++it) {
    value = static_cast<std::uint8_t>(Gf256::mul(value, x) ^ *it);
  }
  return value;
}

}  // namespace

bool is_locator_root(std::span<const std::uint8_t> polynomial, std::uint64_t i) {
  const std::uint8_t x = Gf256::inverse(Gf256::exp(static_cast<std::uint32_t>(i % 255)));
  return evaluate_low_first(polynomial, x) == 0;
}

bool correct_block(std::span<std::uint8_t> block, std::uint32_t ec_codewords) {
  const std::uint32_t e = ec_codewords;
  std::vector<std::uint8_t> s;
  if (block_syndromes(block, e, s)) return true;

  // Berlekamp-Massey; C and B lowest power first with E + 1 coefficients.
  std::vector<std::uint8_t> c(e + 1, 0);
  std::vector<std::uint8_t> b(e + 1, 0);
  c[0] = 1;
  b[0] = 1;
  std::uint32_t l = 0;
  std::uint32_t m = 1;
  std::uint8_t previous = 1;
  for (std::uint32_t t = 0; t < e; ++t) {
    std::uint8_t d = s[t];
    for (std::uint32_t i = 1; i <= l; ++i) d = static_cast<std::uint8_t>(d ^ Gf256::mul(c[i], s[t - i]));
    if (d == 0) {
      ++m;
      continue;
    }
    const std::vector<std::uint8_t> saved = c;
    const std::uint8_t factor = Gf256::div(d, previous);
    for (std::uint32_t i = 0; i + m <= e; ++i) c[i + m] = static_cast<std::uint8_t>(c[i + m] ^ Gf256::mul(factor, b[i]));
    if (2 * l <= t) {
      l = t + 1 - l;
      b = saved;
      previous = d;
      m = 1;
    } else {
      ++m;
    }
  }
  if (2 * l > e) return false;

  const std::size_t n = block.size();
  const std::span<const std::uint8_t> locator(c.data(), l + 1);
  std::vector<std::uint32_t> positions;
  for (std::size_t i = 0; i < n; ++i) {
    if (is_locator_root(locator, i)) positions.push_back(static_cast<std::uint32_t>(i));
  }
  if (positions.size() != l) return false;

  // Omega(x) = S(x) C(x) mod x^E.
  std::vector<std::uint8_t> omega(e, 0);
  for (std::uint32_t k = 0; k < e; ++k) {
    std::uint8_t sum = 0;
    for (std::uint32_t i = 0; i <= std::min(k, l); ++i) sum = static_cast<std::uint8_t>(sum ^ Gf256::mul(c[i], s[k - i]));
    omega[k] = sum;
  }
  // C'(x): coefficient of x^(i-1) is C_i for odd i.
  std::vector<std::uint8_t> derivative(l, 0);
  for (std::uint32_t i = 1; i <= l; i += 2) derivative[i - 1] = c[i];

  for (const std::uint32_t i : positions) {
    const std::uint8_t x = Gf256::exp(i % 255);
    const std::uint8_t y = Gf256::inverse(x);
    const std::uint8_t denominator = evaluate_low_first(derivative, y);
    if (denominator == 0) return false;
    const std::uint8_t value = Gf256::mul(x, Gf256::div(evaluate_low_first(omega, y), denominator));
    block[n - 1 - i] = static_cast<std::uint8_t>(block[n - 1 - i] ^ value);
  }
  return block_syndromes(block, e, s);
}

}  // namespace tavrin::qr::reading
