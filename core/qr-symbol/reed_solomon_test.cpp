#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "core/qr-symbol/src/reading/correction.h"
#include "core/qr-symbol/src/standard/words.h"

namespace tavrin::qr {
namespace {

std::vector<std::uint8_t> codeword_block(std::mt19937& random, std::size_t data_length, std::uint32_t ec) {
  std::uniform_int_distribution<int> byte(0, 255);
  std::vector<std::uint8_t> block(data_length);
  for (auto& b : block) b = static_cast<std::uint8_t>(byte(random));
  const auto generator = standard::generator_polynomial(ec);
  const auto check = standard::block_ec_codewords(block, generator);
  block.insert(block.end(), check.begin(), check.end());
  return block;
}

// Changes `count` distinct codewords of the block to other values.
void damage(std::mt19937& random, std::vector<std::uint8_t>& block, std::size_t count) {
  std::vector<std::size_t> places(block.size());
  for (std::size_t i = 0; i < places.size(); ++i) places[i] = i;
  std::shuffle(places.begin(), places.end(), random);
  std::uniform_int_distribution<int> change(1, 255);
  for (std::size_t i = 0; i < count; ++i) block[places[i]] = static_cast<std::uint8_t>(block[places[i]] ^ change(random));
}

TEST(Gf256, MultipliesThroughTheQrField) {
  EXPECT_EQ(Gf256::mul(2, 128), 0x1D);
  for (int x = 0; x < 256; ++x) {
    EXPECT_EQ(Gf256::mul(0, static_cast<std::uint8_t>(x)), 0);
    EXPECT_EQ(Gf256::mul(static_cast<std::uint8_t>(x), 1), x);
    if (x != 0) {
      EXPECT_EQ(Gf256::mul(static_cast<std::uint8_t>(x), Gf256::inverse(static_cast<std::uint8_t>(x))), 1) << x;
    }
  }
  EXPECT_EQ(Gf256::exp(8), 0x1D);
  EXPECT_EQ(Gf256::mul(Gf256::exp(200), Gf256::exp(100)), Gf256::exp(45));
  EXPECT_EQ(Gf256::inverse(1), 1);
}

TEST(ReedSolomon, GeneratorVanishesAtItsRoots) {
  // The generator of 7 codewords from the standard's Annex A.
  EXPECT_EQ(standard::generator_polynomial(7),
            (std::vector<std::uint8_t>{Gf256::exp(87), Gf256::exp(229), Gf256::exp(146), Gf256::exp(149),
                                       Gf256::exp(238), Gf256::exp(102), Gf256::exp(21)}));
  const auto g = standard::generator_polynomial(10);
  for (std::uint32_t j = 0; j < 10; ++j) {
    std::uint8_t value = 1;  // the leading coefficient
    for (const std::uint8_t c : g) value = static_cast<std::uint8_t>(Gf256::mul(value, Gf256::exp(j)) ^ c);
    EXPECT_EQ(value, 0) << j;
  }
}

TEST(ReedSolomon, EncodesTheStandardsExampleBlock) {
  // "01234567" at version 1-M (ISO/IEC 18004 Annex I).
  const std::vector<std::uint8_t> data = {0x10, 0x20, 0x0C, 0x56, 0x61, 0x80, 0xEC, 0x11,
                                          0xEC, 0x11, 0xEC, 0x11, 0xEC, 0x11, 0xEC, 0x11};
  EXPECT_EQ(standard::block_ec_codewords(data, standard::generator_polynomial(10)),
            (std::vector<std::uint8_t>{0xA5, 0x24, 0xD4, 0xC1, 0xED, 0x36, 0xC7, 0x87, 0x2C, 0x55}));
}

TEST(ReedSolomon, CorrectsUpToHalfTheCheckCodewords) {
  std::mt19937 random(27);
  const struct {
    std::size_t data;
    std::uint32_t ec;
  } shapes[] = {{16, 10}, {9, 17}, {15, 30}, {122, 30}, {1, 2}};
  for (const auto& shape : shapes) {
    for (int round = 0; round < 40; ++round) {
      const auto original = codeword_block(random, shape.data, shape.ec);
      for (std::size_t errors = 0; errors <= shape.ec / 2; ++errors) {
        auto block = original;
        damage(random, block, errors);
        ASSERT_TRUE(reading::correct_block(block, shape.ec)) << shape.data << "+" << shape.ec << " x" << errors;
        EXPECT_EQ(block, original);
      }
    }
  }
}

TEST(ReedSolomon, OneErrorTooManyFailsOrFindsAnotherCodeword) {
  std::mt19937 random(6);
  const auto generator = standard::generator_polynomial(10);
  int failures = 0;
  for (int round = 0; round < 200; ++round) {
    const auto original = codeword_block(random, 16, 10);
    auto block = original;
    damage(random, block, 6);
    if (!reading::correct_block(block, 10)) {
      ++failures;
      continue;
    }
    // Whatever it answers is a valid codeword, never the original.
    EXPECT_NE(block, original);
    const std::vector<std::uint8_t> data(block.begin(), block.end() - 10);
    EXPECT_EQ(standard::block_ec_codewords(data, generator), std::vector<std::uint8_t>(block.end() - 10, block.end()));
  }
  EXPECT_GT(failures, 150);
}

TEST(ReedSolomon, ErrorsAtBothEndsOfTheBlock) {
  std::mt19937 random(3);
  for (const std::size_t place : {std::size_t{0}, std::size_t{25}}) {
    const auto original = codeword_block(random, 9, 17);
    auto block = original;
    block[place] ^= 0x5A;
    ASSERT_TRUE(reading::correct_block(block, 17));
    EXPECT_EQ(block, original);
  }
  // Without check codewords there is nothing to test: the block is taken.
  std::vector<std::uint8_t> bare = {1, 2, 3};
  EXPECT_TRUE(reading::correct_block(bare, 0));
  EXPECT_EQ(bare, (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST(ReedSolomon, LocatorRootTestPassesExactlyAtTheInverseRoots) {
  const std::vector<std::uint8_t> empty;
  const std::vector<std::uint8_t> one{1};
  const std::vector<std::uint8_t> one_plus_x{1, 1};
  const std::vector<std::uint8_t> alpha_plus_x{Gf256::exp(1), 1};
  // (x - a^-3)(x - a^-7): vanishes at i = 3 and i = 7 only.
  const std::uint8_t r3 = Gf256::exp(255 - 3);
  const std::uint8_t r7 = Gf256::exp(255 - 7);
  const std::vector<std::uint8_t> two_roots{Gf256::mul(r3, r7), static_cast<std::uint8_t>(r3 ^ r7), 1};
  for (std::uint64_t i = 0; i < 600; ++i) {
    EXPECT_TRUE(reading::is_locator_root(empty, i));
    EXPECT_FALSE(reading::is_locator_root(one, i));
    EXPECT_EQ(reading::is_locator_root(one_plus_x, i), i % 255 == 0) << i;
    EXPECT_EQ(reading::is_locator_root(alpha_plus_x, i), i % 255 == 254) << i;
    EXPECT_EQ(reading::is_locator_root(two_roots, i), i % 255 == 3 || i % 255 == 7) << i;
  }
  EXPECT_TRUE(reading::is_locator_root(one_plus_x, UINT64_MAX - (UINT64_MAX % 255)));
}

}  // namespace
}  // namespace tavrin::qr
