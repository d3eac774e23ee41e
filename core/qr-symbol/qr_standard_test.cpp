#include <gtest/gtest.h>

#include <bit>
#include <set>

#include "core/qr-symbol/src/standard/codewords.h"
#include "core/qr-symbol/src/standard/modules.h"
#include "core/qr-symbol/src/standard/patterns.h"
#include "core/qr-symbol/src/standard/versions.h"

namespace tavrin::qr {
namespace {

std::vector<std::uint32_t> coordinates_of(std::uint32_t version) {
  std::set<std::uint32_t> xs;
  for (const ModulePoint c : standard::alignment_centres(version)) xs.insert(c.x);
  xs.insert(6);
  return {xs.begin(), xs.end()};
}

TEST(QrStandard, TotalCodewordsFollowTheModuleCount) {
  const struct {
    std::uint32_t version, total;
  } cases[] = {{1, 26}, {2, 44}, {6, 172}, {7, 196}, {14, 581}, {40, 3706}};
  for (const auto& c : cases) EXPECT_EQ(standard::total_codewords(c.version), c.total) << c.version;
}

TEST(QrStandard, AlignmentCentresFollowTheStandardsLists) {
  EXPECT_TRUE(standard::alignment_centres(1).empty());
  const struct {
    std::uint32_t version;
    std::vector<std::uint32_t> coordinates;
  } cases[] = {
      {2, {6, 18}},
      {7, {6, 22, 38}},
      {32, {6, 34, 60, 86, 112, 138}},
      {36, {6, 24, 50, 76, 102, 128, 154}},
      {40, {6, 30, 58, 86, 114, 142, 170}},
  };
  for (const auto& c : cases) EXPECT_EQ(coordinates_of(c.version), c.coordinates) << c.version;
  // The three places of the finder patterns are left out; y outer, x inner.
  const auto v7 = standard::alignment_centres(7);
  const std::vector<ModulePoint> expected = {{22, 6}, {6, 22}, {22, 22}, {38, 22}, {22, 38}, {38, 38}};
  EXPECT_EQ(v7, expected);
}

TEST(QrStandard, DataModuleOrderSkipsEveryFunctionPattern) {
  for (std::uint32_t v = 1; v <= 40; ++v) {
    const auto order = standard::data_module_order(v);
    // Every data module once, and as many as the codeword count leaves.
    std::set<std::pair<std::uint32_t, std::uint32_t>> seen;
    for (const ModulePoint p : order) EXPECT_TRUE(seen.insert({p.x, p.y}).second) << v;
    EXPECT_GE(order.size(), 8 * standard::total_codewords(v)) << v;
    EXPECT_LT(order.size(), 8 * standard::total_codewords(v) + 8) << v;
  }
  const auto v1 = standard::data_module_order(1);
  EXPECT_EQ(v1.size(), 208u);
  EXPECT_EQ(v1[0], (ModulePoint{20, 20}));
  EXPECT_EQ(v1[1], (ModulePoint{19, 20}));
  EXPECT_EQ(v1[2], (ModulePoint{20, 19}));
  // The walk turns at the top and comes down the next column pair.
  EXPECT_EQ(v1[24], (ModulePoint{18, 9}));
  const auto v2 = standard::data_module_order(2);
  EXPECT_EQ(v2.size(), 359u);
  EXPECT_EQ(v2[0], (ModulePoint{24, 24}));
  EXPECT_EQ(v2[1], (ModulePoint{23, 24}));
  // Column 6 is never visited; the pair after column 8 starts at column 5.
  for (const ModulePoint p : v2) EXPECT_NE(p.x, 6u);
}

TEST(QrStandard, FormatAndVersionCodesAreTheBchCodes) {
  EXPECT_EQ(standard::format_code(0), 0x5412u);
  EXPECT_EQ(standard::version_code(7), 0x07C94u);
  EXPECT_EQ(standard::version_code(40), 0x28C69u);
  int closest_format = 15;
  for (std::uint32_t a = 0; a < 32; ++a) {
    for (std::uint32_t b = a + 1; b < 32; ++b) {
      closest_format = std::min(closest_format, std::popcount(standard::format_code(a) ^ standard::format_code(b)));
    }
  }
  EXPECT_EQ(closest_format, 7);
  int closest_version = 18;
  for (std::uint32_t a = 7; a <= 40; ++a) {
    for (std::uint32_t b = a + 1; b <= 40; ++b) {
      closest_version = std::min(closest_version, std::popcount(standard::version_code(a) ^ standard::version_code(b)));
    }
  }
  EXPECT_EQ(closest_version, 8);
}

TEST(QrStandard, FormatPositionsOfBothCopies) {
  const auto first = standard::format_positions_first();
  EXPECT_EQ(first[5], (ModulePoint{8, 5}));
  EXPECT_EQ(first[6], (ModulePoint{8, 7}));  // row 6 is the timing pattern
  EXPECT_EQ(first[8], (ModulePoint{7, 8}));
  EXPECT_EQ(first[9], (ModulePoint{5, 8}));
  EXPECT_EQ(first[14], (ModulePoint{0, 8}));
  const auto second = standard::format_positions_second(21);
  EXPECT_EQ(second[0], (ModulePoint{20, 8}));
  EXPECT_EQ(second[7], (ModulePoint{13, 8}));
  EXPECT_EQ(second[8], (ModulePoint{8, 14}));
  EXPECT_EQ(second[14], (ModulePoint{8, 20}));
}

TEST(QrStandard, MasksInvertTheirModules) {
  const struct {
    std::uint32_t mask, x, y;
    bool inverted;
  } cases[] = {
      {0, 0, 0, true},  {0, 1, 0, false}, {1, 5, 2, true},  {1, 5, 3, false}, {2, 3, 1, true},
      {2, 4, 1, false}, {3, 1, 2, true},  {3, 1, 1, false}, {4, 3, 1, false}, {4, 2, 1, true},
      {5, 6, 1, true},  {5, 2, 1, false}, {6, 2, 2, false}, {6, 1, 1, true},  {7, 1, 1, false},
      {7, 0, 0, true},  {9, 0, 0, true},  {9, 1, 1, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(standard::mask_bit(c.mask, c.x, c.y), c.inverted) << c.mask << " (" << c.x << "," << c.y << ")";
  }
}

TEST(QrStandard, BlockLayoutsHoldTheirCodewords) {
  EXPECT_EQ(standard::block_layout(1, QrErrorLevel::H), (BlockLayout{1, 17, 26, 26, 1}));
  // Version 5 at Q: two blocks of 33 and two of 34 codewords.
  EXPECT_EQ(standard::block_layout(5, QrErrorLevel::Q), (BlockLayout{4, 18, 134, 33, 2}));
  EXPECT_EQ(standard::block_layout(40, QrErrorLevel::H).blocks, 81u);
  EXPECT_EQ(standard::block_layout(40, QrErrorLevel::H).ec_per_block, 30u);
  for (std::uint32_t v = 1; v <= 40; ++v) {
    for (const QrErrorLevel level : {QrErrorLevel::L, QrErrorLevel::M, QrErrorLevel::Q, QrErrorLevel::H}) {
      const BlockLayout layout = standard::block_layout(v, level);
      EXPECT_GT(layout.short_length, layout.ec_per_block) << v;
      std::uint32_t sum = 0;
      for (std::uint32_t b = 0; b < layout.blocks; ++b) sum += layout.length_of(b);
      EXPECT_EQ(sum, layout.total) << v;
    }
  }
  // Level H data capacities at the edges of byte-mode payload sizes.
  EXPECT_EQ(standard::block_layout(1, QrErrorLevel::H).data_codewords(), 9u);
  EXPECT_EQ(standard::block_layout(40, QrErrorLevel::H).data_codewords(), 1276u);
}

TEST(QrStandard, InterleavingTakesOneCodewordOfEveryBlockPerPass) {
  // Two short blocks of 3 (1 data + 2 ec) and one long block of 4.
  const BlockLayout layout{3, 2, 10, 3, 2};
  const std::vector<std::vector<std::uint8_t>> blocks = {{1, 11, 12}, {2, 21, 22}, {3, 4, 31, 32}};
  const auto sequence = standard::interleave_blocks(blocks, layout);
  EXPECT_EQ(sequence, (std::vector<std::uint8_t>{1, 2, 3, 4, 11, 21, 31, 12, 22, 32}));
  EXPECT_EQ(standard::deal_blocks(sequence, layout), blocks);
  // Without long blocks the extra pass takes nothing.
  const BlockLayout even{2, 1, 6, 3, 2};
  const std::vector<std::vector<std::uint8_t>> pair = {{1, 2, 9}, {3, 4, 8}};
  EXPECT_EQ(standard::interleave_blocks(pair, even), (std::vector<std::uint8_t>{1, 3, 2, 4, 9, 8}));
}

TEST(QrStandard, FinderCornerPointsPairModuleCornersWithPictureCorners) {
  std::array<PicturePoint, 12> image{};
  for (std::size_t i = 0; i < 12; ++i) image[i] = PicturePoint{static_cast<double>(i), 0};
  const auto pairs = standard::finder_corner_points(image, 1);
  EXPECT_EQ(pairs[0].module, (PicturePoint{0, 0}));
  EXPECT_EQ(pairs[0].picture.x, 4);
  EXPECT_EQ(pairs[5].module, (PicturePoint{21, 0}));
  EXPECT_EQ(pairs[5].picture.x, 9);
  EXPECT_EQ(pairs[10].module, (PicturePoint{7, 21}));
  EXPECT_EQ(pairs[10].picture.x, 2);
}

}  // namespace
}  // namespace tavrin::qr
