#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include <qrencode.h>

#include "core/qr-symbol/qr_symbol.h"
#include "core/qr-symbol/src/reading/symbol.h"
#include "core/qr-symbol/src/standard/patterns.h"
#include "core/qr-symbol/src/writing/laying.h"
#include "core/qr-symbol/src/writing/mask_choice.h"
#include "core/qr-symbol/src/writing/stream.h"
#include "core/qr-symbol/testing/qr_test_support.h"
#include "core/qr-symbol/testing/zbar_reader.h"
#include "tests/support/test_paths.h"

namespace tavrin::qr {
namespace {

using testing::bytes_of;
using testing::random_bytes;

QrLaidSymbol laid_for(QrErrorLevel level, std::span<const std::uint8_t> payload, std::uint32_t version) {
  const auto data = writing::fit_stream(level, payload, version);
  EXPECT_TRUE(data.has_value());
  const auto codewords = writing::correct_and_interleave(*data, standard::block_layout(version, level));
  return writing::lay_symbol(version, level, *codewords);
}

std::uint32_t smallest_version(QrErrorLevel level, std::span<const std::uint8_t> payload) {
  for (std::uint32_t v = 1; v <= 40; ++v) {
    if (writing::fit_stream(level, payload, v)) return v;
  }
  return 0;
}

TEST(QrEncoder, PicksTheSmallestVersionAtLevelH) {
  const struct {
    std::size_t length;
    std::uint32_t side;  // 0: no symbol
  } cases[] = {{0, 0},   {1, 21},  {7, 21},   {8, 25},   {14, 25},   {15, 29},
               {98, 53}, {99, 57}, {119, 57}, {120, 61}, {1273, 177}, {1274, 0}};
  for (const auto& c : cases) {
    const std::vector<std::uint8_t> payload(c.length, 'a');
    const auto symbol = QrSymbolEncoder::encode(payload);
    if (c.side == 0) {
      EXPECT_FALSE(symbol.has_value()) << c.length;
      continue;
    }
    ASSERT_TRUE(symbol.has_value()) << c.length;
    EXPECT_EQ(symbol->side, c.side) << c.length;
    EXPECT_EQ(symbol->modules.size(), (std::size_t{c.side} * c.side + 7) / 8) << c.length;
  }
}

TEST(QrEncoder, OneBytePayloadFillsVersionOneWithPads) {
  const auto data = writing::fit_stream(QrErrorLevel::H, bytes_of("A"), 1);
  ASSERT_TRUE(data.has_value());
  // 0100, count 00000001, 01000001, terminator 0000, then pads.
  EXPECT_EQ(*data, (std::vector<std::uint8_t>{0x40, 0x14, 0x10, 0xEC, 0x11, 0xEC, 0x11, 0xEC, 0x11}));
  const auto symbol = QrSymbolEncoder::encode(bytes_of("A"));
  ASSERT_TRUE(symbol.has_value());
  EXPECT_EQ(symbol->modules.size(), 56u);
  // 441 modules: the last byte holds one module in its top bit.
  EXPECT_EQ(symbol->modules.back() & 0x7F, 0);
}

TEST(QrEncoder, TerminatorAndPadsFillTheCapacity) {
  // Version 10 at H holds 119 bytes in 122 data codewords: 20 header bits, so
  // a full payload leaves exactly the 4 terminator bits and no pad.
  const std::vector<std::uint8_t> full(119, 0xFF);
  const auto data = writing::fit_stream(QrErrorLevel::H, full, 10);
  ASSERT_TRUE(data.has_value());
  EXPECT_EQ(data->size(), 122u);
  EXPECT_EQ(data->back(), 0xF0);
  EXPECT_FALSE(writing::fit_stream(QrErrorLevel::H, std::vector<std::uint8_t>(120, 0xFF), 10).has_value());
  // Versions 1 to 9 count in 8 bits: D - n - 2 pads follow.
  const auto short_data = writing::fit_stream(QrErrorLevel::H, std::vector<std::uint8_t>(3, 0xFF), 2);
  ASSERT_TRUE(short_data.has_value());
  EXPECT_EQ(short_data->size(), 16u);
  EXPECT_EQ((*short_data)[5], 0xEC);
  EXPECT_EQ((*short_data)[6], 0x11);
  EXPECT_EQ((*short_data)[4], 0xF0);
}

TEST(QrEncoder, FailsWhenDataRunsOutBeforeTheBlocks) {
  const std::vector<std::uint8_t> data(8, 0);
  EXPECT_FALSE(writing::correct_and_interleave(data, standard::block_layout(1, QrErrorLevel::H)).has_value());
}

TEST(QrMaskPenalty, LinesScoreTheirRunsAndFinderLikePatterns) {
  const struct {
    std::vector<std::uint8_t> line;
    std::uint64_t finder_like;
    std::uint64_t whole;
  } cases[] = {
      {{1, 1, 1, 1}, 0, 0},
      {{1, 1, 1, 1, 1}, 0, 3},
      {{0, 0, 0, 0, 0, 0, 0}, 0, 5},
      {{1, 0, 1, 1, 1, 0, 1}, 0, 0},                             // no light side inside the line
      {{0, 0, 0, 0, 1, 0, 1, 1, 1, 0, 1}, 40, 40},               // four light before
      {{1, 0, 1, 1, 1, 0, 1, 0, 0, 0, 0}, 40, 40},               // four light after
      {{0, 0, 0, 0, 1, 0, 1, 1, 1, 0, 1, 0, 0, 0, 0}, 40, 40},   // both sides count once
      {{0, 0, 0, 1, 0, 1, 1, 1, 0, 1, 0, 0, 0}, 0, 0},           // three light modules only
      {{0, 0, 0, 0, 0, 1, 0, 1, 1, 1, 0, 1}, 40, 43},            // a run of five before it
  };
  for (const auto& c : cases) {
    EXPECT_EQ(writing::finder_like_penalty(c.line), c.finder_like) << ::testing::PrintToString(c.line);
    EXPECT_EQ(writing::line_penalty(c.line), c.whole) << ::testing::PrintToString(c.line);
  }
}

TEST(QrMaskPenalty, BlocksAndDarkProportion) {
  QrModuleGrid all_light;
  all_light.version = 1;
  all_light.modules.assign(441, 0);
  // 400 squares of 2x2, 21 runs of 21 in each direction, and 50 per cent
  // from half dark: 1200 + 2 * 21 * 19 + 100.
  EXPECT_EQ(writing::same_colour_blocks(all_light), 1200u);
  EXPECT_EQ(writing::mask_penalty(all_light), 1200u + 798u + 100u);
}

// The mask penalty against a separate Python copy of the rules, over the
// eight masks of random symbols; the chosen mask is the first lowest.
TEST(QrMaskPenalty, AgreesWithThePythonCopyOfTheRules) {
  std::mt19937 random(30);
  std::vector<QrModuleGrid> grids;
  std::ostringstream input;
  for (int round = 0; round < 24; ++round) {
    std::uniform_int_distribution<std::size_t> length(1, round < 20 ? 60 : 400);
    const auto payload = random_bytes(random, length(random));
    const QrLaidSymbol laid = laid_for(QrErrorLevel::H, payload, smallest_version(QrErrorLevel::H, payload));
    for (std::uint32_t mask = 0; mask < 8; ++mask) {
      grids.push_back(writing::apply_mask(laid, mask));
      input << grids.back().side() << ' ';
      for (const std::uint8_t m : grids.back().modules) input << static_cast<int>(m);
      input << '\n';
    }
  }
  const std::string path = testing::scratch_path("grids.txt");
  std::ofstream(path) << input.str();
  const auto output = testing::run_tool("/usr/bin/python3 " + test_support::source_path("core/qr-symbol/testing/mask_penalty.py") +
                                        " < " + path);
  std::remove(path.c_str());
  ASSERT_TRUE(output.has_value());
  std::istringstream lines(*output);
  for (std::size_t i = 0; i < grids.size(); ++i) {
    std::uint64_t expected = 0;
    ASSERT_TRUE(static_cast<bool>(lines >> expected)) << i;
    EXPECT_EQ(writing::mask_penalty(grids[i]), expected) << i;
  }
}

TEST(QrMaskPenalty, EqualScoresKeepTheLowerMask) {
  // A symbol whose masks tie is rare; check the rule on the encoder's own
  // answer: its mask has the lowest score, and no lower mask has that score.
  std::mt19937 random(8);
  for (int round = 0; round < 30; ++round) {
    const auto payload = random_bytes(random, 1 + round);
    const auto symbol = QrSymbolEncoder::encode(payload);
    ASSERT_TRUE(symbol.has_value());
    const QrModuleGrid grid = testing::grid_of(*symbol);
    const auto format = reading::nearest_format(reading::read_format_bits(grid, standard::format_positions_first()));
    ASSERT_TRUE(format.has_value());
    const std::uint32_t chosen = *format & 7U;
    const QrLaidSymbol laid = laid_for(QrErrorLevel::H, payload, grid.version);
    const std::uint64_t score = writing::mask_penalty(writing::apply_mask(laid, chosen));
    for (std::uint32_t mask = 0; mask < 8; ++mask) {
      const std::uint64_t other = writing::mask_penalty(writing::apply_mask(laid, mask));
      if (mask < chosen) {
        EXPECT_GT(other, score);
      } else {
        EXPECT_GE(other, score);
      }
    }
    EXPECT_EQ(writing::apply_mask(laid, chosen), grid);
  }
}

// libqrencode's module grid for the same bytes at the same level, with its
// own mask: ours must equal it bit for bit under that mask, in the same
// version.
void expect_same_as_libqrencode(QrErrorLevel level, QRecLevel their_level, const std::vector<std::uint8_t>& payload) {
  QRcode* theirs = QRcode_encodeData(static_cast<int>(payload.size()), payload.data(), 0, their_level);
  ASSERT_NE(theirs, nullptr);
  QrModuleGrid their_grid;
  their_grid.version = static_cast<std::uint32_t>(theirs->version);
  their_grid.modules.resize(static_cast<std::size_t>(theirs->width) * static_cast<std::size_t>(theirs->width));
  for (std::size_t i = 0; i < their_grid.modules.size(); ++i) their_grid.modules[i] = theirs->data[i] & 1U;
  QRcode_free(theirs);
  const std::uint32_t version = smallest_version(level, payload);
  ASSERT_EQ(version, their_grid.version) << payload.size();
  const auto format = reading::nearest_format(reading::read_format_bits(their_grid, standard::format_positions_first()));
  ASSERT_TRUE(format.has_value());
  EXPECT_EQ(*format >> 3, format_indicator(level));
  const QrModuleGrid ours = writing::apply_mask(laid_for(level, payload, version), *format & 7U);
  EXPECT_EQ(ours, their_grid) << "length " << payload.size() << " version " << version;
}

TEST(QrEncoderOracle, ThousandRandomPayloadsMatchLibqrencode) {
  std::mt19937 random(1000);
  std::uniform_int_distribution<std::size_t> small(1, 120);
  std::uniform_int_distribution<std::size_t> any(1, 1273);
  for (int round = 0; round < 1000; ++round) {
    const auto payload = random_bytes(random, round % 4 == 0 ? any(random) : small(random));
    expect_same_as_libqrencode(QrErrorLevel::H, QR_ECLEVEL_H, payload);
    if (HasFatalFailure()) return;
  }
}

TEST(QrEncoderOracle, EveryLevelMatchesLibqrencode) {
  std::mt19937 random(4);
  const struct {
    QrErrorLevel ours;
    QRecLevel theirs;
    std::size_t longest;
  } levels[] = {{QrErrorLevel::L, QR_ECLEVEL_L, 2953}, {QrErrorLevel::M, QR_ECLEVEL_M, 2331},
                {QrErrorLevel::Q, QR_ECLEVEL_Q, 1663}, {QrErrorLevel::H, QR_ECLEVEL_H, 1273}};
  for (const auto& level : levels) {
    std::uniform_int_distribution<std::size_t> length(1, level.longest);
    for (int round = 0; round < 60; ++round) {
      expect_same_as_libqrencode(level.ours, level.theirs, random_bytes(random, length(random)));
    }
    expect_same_as_libqrencode(level.ours, level.theirs, random_bytes(random, level.longest));
  }
}

// zbar reads back what we encode, drawn three pixels a module.
TEST(QrEncoderOracle, ThousandRandomPayloadsReadBackWithZbar) {
  testing::ZbarReader zbar;
  std::mt19937 random(1001);
  std::uniform_int_distribution<std::size_t> small(1, 120);
  std::uniform_int_distribution<std::size_t> any(1, 1273);
  int read = 0;
  for (int round = 0; round < 1000; ++round) {
    const auto payload = random_bytes(random, round % 8 == 0 ? any(random) : small(random));
    const auto symbol = QrSymbolEncoder::encode(payload);
    ASSERT_TRUE(symbol.has_value());
    const auto found = zbar.read(testing::draw(testing::grid_of(*symbol), 3));
    ASSERT_EQ(found.size(), 1u) << "length " << payload.size();
    EXPECT_EQ(found[0], payload);
    ++read;
  }
  EXPECT_EQ(read, 1000);
}

TEST(QrEncoderOracle, TextIsWrittenAsItsUtf8Bytes) {
  testing::ZbarReader zbar;
  const auto payload = bytes_of("https://tavrin.example/친구?c=☕");
  const auto symbol = QrSymbolEncoder::encode(payload);
  ASSERT_TRUE(symbol.has_value());
  const auto found = zbar.read(testing::draw(testing::grid_of(*symbol), 4));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0], payload);
}

}  // namespace
}  // namespace tavrin::qr
