#include "core/client-protocol/reed_solomon_root.h"

#include <gtest/gtest.h>

#include <vector>

namespace tavrin::client_protocol {
namespace {

TEST(ReedSolomonRoot, PassesExactlyAtTheInverseRootsOfThePolynomial) {
  const std::vector<std::uint8_t> empty;
  const std::vector<std::uint8_t> one{1};
  const std::vector<std::uint8_t> one_plus_x{1, 1};
  const std::vector<std::uint8_t> alpha_plus_x{gf256::exp(1), 1};
  // (x - a^-3)(x - a^-7): vanishes at n = 3 and n = 7 only.
  const std::uint8_t r3 = gf256::exp(255 - 3);
  const std::uint8_t r7 = gf256::exp(255 - 7);
  const std::vector<std::uint8_t> two_roots{gf256::mul(r3, r7), static_cast<std::uint8_t>(r3 ^ r7), 1};
  for (std::uint64_t n = 0; n < 600; ++n) {
    EXPECT_TRUE(reed_solomon::is_locator_root(empty, n));
    EXPECT_FALSE(reed_solomon::is_locator_root(one, n));
    EXPECT_EQ(reed_solomon::is_locator_root(one_plus_x, n), n % 255 == 0) << n;
    EXPECT_EQ(reed_solomon::is_locator_root(alpha_plus_x, n), n % 255 == 254) << n;
    EXPECT_EQ(reed_solomon::is_locator_root(two_roots, n), n % 255 == 3 || n % 255 == 7) << n;
    EXPECT_EQ(reed_solomon::is_locator_root(two_roots, n), reed_solomon::is_locator_root(two_roots, n + 255));
  }
  EXPECT_TRUE(reed_solomon::is_locator_root(one_plus_x, UINT64_MAX - (UINT64_MAX % 255)));
  // The QR field: alpha^8 = x^4 + x^3 + x^2 + 1.
  EXPECT_EQ(gf256::exp(8), 0x1D);
  EXPECT_EQ(gf256::mul(gf256::exp(200), gf256::exp(100)), gf256::exp(45));
}

}  // namespace
}  // namespace tavrin::client_protocol
