#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>

#include "core/qr-symbol/qr_symbol.h"
#include "core/qr-symbol/src/reading/binary.h"
#include "core/qr-symbol/src/reading/finding.h"
#include "core/qr-symbol/src/reading/fitting.h"
#include "core/qr-symbol/src/reading/perspective.h"
#include "core/qr-symbol/src/reading/sizing.h"
#include "core/qr-symbol/src/reading/symbol.h"
#include "core/qr-symbol/src/standard/patterns.h"
#include "core/qr-symbol/src/writing/laying.h"
#include "core/qr-symbol/src/writing/stream.h"
#include "core/qr-symbol/testing/bit_stream.h"
#include "core/qr-symbol/testing/qr_test_support.h"
#include "core/qr-symbol/testing/zbar_reader.h"
#include "tests/support/test_paths.h"

#include <dirent.h>
#include <fstream>
#include <qrencode.h>

namespace tavrin::qr {
namespace {

using testing::bytes_of;

QrModuleGrid grid_for(std::span<const std::uint8_t> payload) {
  const auto symbol = QrSymbolEncoder::encode(payload);
  EXPECT_TRUE(symbol.has_value());
  return testing::grid_of(*symbol);
}

QrMessage message_of(std::span<const std::uint8_t> payload) {
  return QrMessage{{QrSegment{{payload.begin(), payload.end()}, QrSegmentKind::Bytes, 0}}};
}

// The transform of a symbol drawn by testing::draw.
QrTransform drawn_transform(double scale, double quiet) {
  QrTransform t;
  t.c = {scale, 0, quiet * scale, 0, scale, quiet * scale, 0, 0};
  return t;
}

QrLabelImage label_image(const QrGreyPicture& picture) {
  auto image = reading::binarize(static_cast<std::int32_t>(picture.width), static_cast<std::int32_t>(picture.height),
                                 picture.pixels, false);
  EXPECT_TRUE(image.has_value());
  return std::move(*image);
}

std::size_t dark_count(const QrLabelImage& image) {
  std::size_t n = 0;
  for (const auto v : image.pixels()) n += v != 0 ? 1 : 0;
  return n;
}

TEST(QrBinarizer, ThresholdsOfSmallAndUniformPictures) {
  // 39 x 500 takes the global threshold: (35 + 10) / 2 = 22.
  QrGreyPicture narrow{39, 500, {}};
  for (std::size_t i = 0; i < 39 * 500; ++i) narrow.pixels.push_back(static_cast<std::uint8_t>(10 + i % 26));
  auto plain = reading::binarize(39, 500, narrow.pixels, false);
  ASSERT_TRUE(plain.has_value());
  for (std::size_t i = 0; i < narrow.pixels.size(); ++i) {
    EXPECT_EQ(plain->pixels()[i], narrow.pixels[i] <= 22 ? 1 : 0) << i;
  }
  // Smoothing asks for more contrast than 25.
  auto smooth = reading::binarize(39, 500, narrow.pixels, true);
  ASSERT_TRUE(smooth.has_value());
  EXPECT_EQ(dark_count(*smooth), 0u);
  // A difference of exactly 24 is too little.
  const std::vector<std::uint8_t> faint = {100, 124, 100, 124};
  EXPECT_EQ(dark_count(*reading::binarize(2, 2, faint, false)), 0u);
  // Uniform pictures are all light in both size classes, black ones too.
  for (const std::uint8_t grey : {0, 128, 255}) {
    for (const std::int32_t side : {10, 64}) {
      const std::vector<std::uint8_t> flat(static_cast<std::size_t>(side * side), grey);
      EXPECT_EQ(dark_count(*reading::binarize(side, side, flat, false)), 0u) << int{grey} << " " << side;
      EXPECT_EQ(dark_count(*reading::binarize(side, side, flat, true)), 0u) << int{grey} << " " << side;
    }
  }
}

TEST(QrBinarizer, RefusesPicturesOfTheWrongSize) {
  const std::vector<std::uint8_t> bytes(99, 0);
  EXPECT_FALSE(reading::binarize(10, 10, bytes, false).has_value());
  EXPECT_FALSE(reading::binarize(0, 10, {}, false).has_value());
  EXPECT_FALSE(reading::binarize(-3, -33, bytes, false).has_value());
}

TEST(QrBinarizer, EdgeBlocksOverlapTheirNeighbours) {
  // 41 wide: the sixth block column starts at pixel 33. A dark stripe in
  // columns 38..40 is seen there, under a threshold from light blocks.
  QrGreyPicture picture{41, 48, std::vector<std::uint8_t>(41 * 48, 200)};
  for (std::uint32_t y = 0; y < 48; ++y) {
    for (std::uint32_t x = 38; x < 41; ++x) picture.pixels[y * 41 + x] = 20;
  }
  const QrLabelImage image = label_image(picture);
  for (std::int32_t y = 0; y < 48; ++y) {
    EXPECT_EQ(image.at(40, y), 1) << y;
    EXPECT_EQ(image.at(10, y), 0) << y;
  }
}

TEST(QrLabelImage, LabelsEachRegionOnceAndFillsWithoutRecursion) {
  // A U of dark pixels: one region that a row-by-row fill reaches from both arms.
  const std::vector<std::uint16_t> u = {
      1, 0, 0, 1,
      1, 0, 0, 1,
      1, 1, 1, 1,
  };
  QrLabelImage image(4, 3, u);
  EXPECT_EQ(image.region_at(0, 0), std::optional<std::uint16_t>(2));
  EXPECT_EQ(image.region_at(3, 0), std::optional<std::uint16_t>(2));
  EXPECT_EQ(image.regions().size(), 1u);
  EXPECT_EQ(image.regions()[0].pixel_count, 8u);
  EXPECT_FALSE(image.region_at(1, 0).has_value());
  EXPECT_FALSE(image.region_at(-1, 0).has_value());
  EXPECT_FALSE(image.region_at(4, 0).has_value());
  // A fill whose old and new values agree changes nothing.
  std::uint32_t count = 0;
  image.fill_counting(0, 0, 2, 2, count);
  EXPECT_EQ(count, 0u);
  // A large spiral fills without deep recursion.
  const std::int32_t side = 1500;
  std::vector<std::uint16_t> stripes(static_cast<std::size_t>(side) * side, 0);
  for (std::int32_t y = 0; y < side; y += 2) {
    for (std::int32_t x = 0; x < side; ++x) stripes[static_cast<std::size_t>(y) * side + x] = 1;
    stripes[static_cast<std::size_t>(y + 1) * side + ((y / 2) % 2 == 0 ? side - 1 : 0)] = 1;
  }
  QrLabelImage snake(side, side, std::move(stripes));
  ASSERT_TRUE(snake.region_at(0, 0).has_value());
  EXPECT_EQ(snake.regions()[0].pixel_count, static_cast<std::uint32_t>(side / 2 * side + side / 2));
}

TEST(QrLabelImage, RegionListStopsAtItsLimit) {
  // A checkerboard: every dark pixel a region of its own.
  const std::int32_t side = 363;
  std::vector<std::uint16_t> board(static_cast<std::size_t>(side) * side);
  for (std::int32_t y = 0; y < side; ++y) {
    for (std::int32_t x = 0; x < side; ++x) board[static_cast<std::size_t>(y) * side + x] = (x + y) % 2 == 0 ? 1 : 0;
  }
  QrLabelImage image(side, side, std::move(board));
  std::size_t labelled = 0;
  std::size_t refused = 0;
  for (std::int32_t y = 0; y < side; ++y) {
    for (std::int32_t x = y % 2; x < side; x += 2) (image.region_at(x, y) ? labelled : refused) += 1;
  }
  EXPECT_EQ(labelled, QrLabelImage::kMaxRegions);
  EXPECT_EQ(refused, (side * side + 1) / 2 - QrLabelImage::kMaxRegions);
  EXPECT_EQ(image.region_at(0, 0), std::optional<std::uint16_t>(2));
}

TEST(QrPerspective, FitsAndMapsThroughTheTransform) {
  const auto identity = reading::square_transform({{{0, 0}, {7, 0}, {7, 7}, {0, 7}}});
  ASSERT_TRUE(identity.has_value());
  const std::array<double, 8> expected = {1, 0, 0, 0, 1, 0, 0, 0};
  for (std::size_t i = 0; i < 8; ++i) EXPECT_NEAR(identity->c[i], expected[i], 1e-12) << i;
  const std::array<QrPointPair, 3> three = {{{{0, 0}, {0, 0}}, {{1, 0}, {1, 0}}, {{0, 1}, {0, 1}}}};
  EXPECT_FALSE(reading::fit_transform(three).has_value());
  // Four pairs in general position are met exactly.
  const std::array<QrPointPair, 4> tilted = {{{{0, 0}, {10, 12}}, {{7, 0}, {80, 5}}, {{7, 7}, {95, 70}}, {{0, 7}, {4, 90}}}};
  const auto t = reading::fit_transform(tilted);
  ASSERT_TRUE(t.has_value());
  for (const auto& pair : tilted) {
    const auto p = t->map(pair.module);
    ASSERT_TRUE(p.has_value());
    EXPECT_NEAR(p->x, pair.picture.x, 1e-6);
    EXPECT_NEAR(p->y, pair.picture.y, 1e-6);
  }
  // Collinear points give no transform.
  const std::array<QrPointPair, 4> line = {{{{0, 0}, {0, 0}}, {{1, 0}, {1, 0}}, {{2, 0}, {2, 0}}, {{3, 0}, {3, 0}}}};
  EXPECT_FALSE(reading::fit_transform(line).has_value());
}

TEST(QrPerspective, PixelsOfPicturePoints) {
  const struct {
    double x;
    std::int32_t pixel;
  } cases[] = {{10.5, 11}, {10.49, 10}, {-0.5, -1}, {-0.49, 0}, {1e12, INT32_MAX}, {-1e12, INT32_MIN}, {NAN, INT32_MIN}};
  for (const auto& c : cases) EXPECT_EQ(reading::pixel_of(PicturePoint{c.x, 0}).x, c.pixel) << c.x;
  QrLabelImage image(4, 4, std::vector<std::uint16_t>(16, 1));
  QrTransform shift;
  shift.c = {1, 0, -1, 0, 1, 0, 0, 0};
  // Module 0's centre maps to x = -0.5, pixel -1: outside.
  EXPECT_FALSE(reading::sample_module(image, shift, 0, 0).has_value());
  EXPECT_EQ(reading::sample_module(image, shift, 1, 0), reading::SampledModule::Dark);
  // A denominator of 0 at the module centre: no image.
  QrTransform vanishing;
  vanishing.c = {1, 0, 0, 0, 1, 0, -2, 0};
  EXPECT_FALSE(reading::sample_module(image, vanishing, 0, 0).has_value());
  const QrModuleGrid grid = reading::sample_grid(1, image, vanishing);
  EXPECT_EQ(grid.at(0, 0), 0);
}

TEST(QrFinder, RunProportions) {
  const struct {
    std::array<std::int32_t, 5> runs;
    bool matches;
  } cases[] = {{{4, 4, 12, 4, 4}, true}, {{4, 4, 12, 8, 4}, true}, {{4, 4, 16, 4, 4}, false},
               {{1, 1, 3, 1, 1}, true},  {{4, 4, 9, 4, 4}, true},  {{4, 4, 8, 4, 4}, false}};
  for (const auto& c : cases) EXPECT_EQ(reading::finder_runs_match(c.runs), c.matches) << ::testing::PrintToString(c.runs);
}

TEST(QrFinder, FindsEachPatternOnceAndNotAtTheRightEdge) {
  const QrModuleGrid grid = grid_for(bytes_of("finder"));
  const QrFinderScan scan = reading::find_patterns(label_image(testing::draw(grid, 4)));
  ASSERT_EQ(scan.patterns.size(), 3u);
  // Centres at modules (3.5, 3.5) of each finder: pixels (4 + 3.5) * 4 = 30.
  EXPECT_NEAR(scan.patterns[0].centre.x, 30, 1.0);
  EXPECT_NEAR(scan.patterns[0].centre.y, 30, 1.0);
  // Without a quiet zone the top-right finder's last dark run touches the edge.
  const QrFinderScan edge = reading::find_patterns(label_image(testing::draw(grid, 4, 0)));
  EXPECT_EQ(edge.patterns.size(), 2u);
}

TEST(QrFinder, KeepsAtMostFortyEightPatterns) {
  // 7 x 7 symbols hold 147 finder patterns.
  const QrModuleGrid grid = grid_for(bytes_of("many"));
  const std::uint32_t cell = (grid.side() + 4) * 2;
  QrGreyPicture picture{cell * 7, cell * 7, std::vector<std::uint8_t>(std::size_t{cell} * 7 * cell * 7, 255)};
  for (std::uint32_t row = 0; row < 7; ++row) {
    for (std::uint32_t column = 0; column < 7; ++column) {
      const QrGreyPicture one = testing::draw(grid, 2, 2);
      for (std::uint32_t y = 0; y < one.height; ++y) {
        for (std::uint32_t x = 0; x < one.width; ++x) {
          picture.pixels[std::size_t{row * cell + y} * picture.width + column * cell + x] = one.pixels[std::size_t{y} * one.width + x];
        }
      }
    }
  }
  const QrFinderScan scan = reading::find_patterns(label_image(picture));
  EXPECT_EQ(scan.patterns.size(), reading::kMaxFinderPatterns);
}

QrFinderPattern square_at(double cx, double cy) {
  QrFinderPattern p;
  p.corners = {{{cx - 3.5, cy - 3.5}, {cx + 3.5, cy - 3.5}, {cx + 3.5, cy + 3.5}, {cx - 3.5, cy + 3.5}}};
  p.centre = {cx, cy};
  return p;
}

TEST(QrGrouping, ProposesNearlySquareTriples) {
  const struct {
    double first, second;
    bool candidate;
  } cases[] = {{17, 20, true}, {20, 17, true}, {15, 20, false}, {20, 20, true}};
  for (const auto& c : cases) {
    QrFinderScan scan{QrLabelImage(1, 1, {0}), {square_at(50, 50), square_at(50 + c.first, 50), square_at(50, 50 + c.second)}};
    const auto candidates = reading::group_patterns(scan);
    if (!c.candidate) {
      EXPECT_TRUE(candidates.empty()) << c.first << "/" << c.second;
      continue;
    }
    ASSERT_EQ(candidates.size(), 1u) << c.first << "/" << c.second;
    EXPECT_NEAR(candidates[0].score, std::fabs(1 - c.first / c.second), 1e-12);
    EXPECT_EQ(candidates[0].corner, 0u);
    EXPECT_EQ(candidates[0].first, 1u);
    EXPECT_EQ(candidates[0].second, 2u);
    EXPECT_NEAR(candidates[0].distance, (c.first + c.second) / 2, 1e-9);
  }
}

TEST(QrGrouping, OrientsATripleWithTheBottomLeftPatternFirst) {
  QrFinderScan scan{QrLabelImage(1, 1, {0}), {square_at(60, 20), square_at(20, 20), square_at(20, 60)}};
  // Given as (top-right, top-left, bottom-left).
  const auto corners = reading::orient_triple(scan, QrTripleCandidate{0, 0, 1, 2, 40});
  ASSERT_TRUE(corners.has_value());
  EXPECT_EQ((*corners)[0], (PicturePoint{16.5, 56.5}));
  EXPECT_EQ((*corners)[4], (PicturePoint{16.5, 16.5}));
  EXPECT_EQ((*corners)[8], (PicturePoint{56.5, 16.5}));
  EXPECT_EQ((*corners)[9], (PicturePoint{63.5, 16.5}));
  EXPECT_FALSE(reading::orient_triple(scan, QrTripleCandidate{0, 0, 1, 3, 40}).has_value());
}

TEST(QrFitness, DrawnSymbolsScoreTheirKnownPatterns) {
  const QrModuleGrid grid = grid_for(std::vector<std::uint8_t>(200, 'f'));  // version 13
  const QrLabelImage image = label_image(testing::draw(grid, 4));
  QrTransform t = drawn_transform(4, 4);
  const std::int32_t v = static_cast<std::int32_t>(grid.version);
  EXPECT_EQ(reading::timing_fitness(image, t, grid.version), 18 * (4 * v + 3));
  EXPECT_EQ(reading::cell_fitness(image, t, 3, 3), 9);
  EXPECT_EQ(reading::cell_fitness(image, t, 1, 1), -9);
  EXPECT_EQ(reading::cell_fitness(image, t, -100, -100), 0);
  EXPECT_EQ(reading::pattern_fitness(image, t, 3, 3, 3), 9 * 49);
  // Already perfect: the search accepts no trial.
  const QrTransform before = t;
  const std::int32_t best = reading::refine_transform(image, t, grid.version);
  EXPECT_EQ(best, reading::symbol_fitness(image, before, grid.version));
  EXPECT_EQ(t.c, before.c);
  // A transform a pixel off (a quarter module) moves back toward the picture.
  QrTransform off = before;
  off.c[2] += 1.0;
  off.c[5] -= 1.0;
  const std::int32_t start = reading::symbol_fitness(image, off, grid.version);
  EXPECT_LT(start, best);
  const std::int32_t refined = reading::refine_transform(image, off, grid.version);
  EXPECT_GT(refined, start);
  EXPECT_EQ(refined, reading::symbol_fitness(image, off, grid.version));
  // A coefficient of exactly 0 has a step of 0 and stays 0.
  EXPECT_EQ(off.c[6], 0);
  EXPECT_EQ(off.c[1], 0);
}

TEST(QrSizing, TimingScanCountsTheDarkModules) {
  for (const std::size_t length : {1, 30, 150}) {
    const QrModuleGrid grid = grid_for(std::vector<std::uint8_t>(length, 't'));
    const QrLabelImage image = label_image(testing::draw(grid, 3));
    const std::int32_t far = static_cast<std::int32_t>((4 + grid.side() - 7) * 3 + 1);
    const std::int32_t near = (4 + 6) * 3 + 1;
    const auto row = reading::timing_scan(image, PixelPoint{near, near}, PixelPoint{far, near});
    const auto column = reading::timing_scan(image, PixelPoint{near, near}, PixelPoint{near, far});
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(*row, 2 * grid.version + 2) << length;
    EXPECT_EQ(column, row) << length;
    EXPECT_FALSE(reading::timing_scan(image, PixelPoint{near, near}, PixelPoint{-1, near}).has_value());
  }
}

TEST(QrSizing, RegionCentroidRestoresTheLabel) {
  std::vector<std::uint16_t> square(100, 0);
  for (int y = 2; y <= 5; ++y) {
    for (int x = 3; x <= 8; ++x) square[static_cast<std::size_t>(y * 10 + x)] = 1;
  }
  QrLabelImage image(10, 10, square);
  const auto label = image.region_at(3, 2);
  ASSERT_TRUE(label.has_value());
  const auto c = reading::region_centroid(image, *label);
  ASSERT_TRUE(c.has_value());
  EXPECT_DOUBLE_EQ(c->x, 5.5);
  EXPECT_DOUBLE_EQ(c->y, 3.5);
  EXPECT_EQ(image.at(8, 5), *label);
  EXPECT_FALSE(reading::region_centroid(image, 1).has_value());
  EXPECT_FALSE(reading::region_centroid(image, 3).has_value());
}

TEST(QrReader, ReadsOurSymbolsOfEveryShape) {
  std::mt19937 random(41);
  const struct {
    std::size_t length;
    std::uint32_t scale;
  } cases[] = {{1, 3}, {7, 2}, {14, 4}, {60, 3}, {98, 2}, {120, 3}, {400, 2}, {1273, 2}};
  for (const auto& c : cases) {
    const auto payload = testing::random_bytes(random, c.length);
    const auto messages = QrSymbolReader::read(testing::draw(grid_for(payload), c.scale));
    ASSERT_EQ(messages.size(), 1u) << c.length;
    EXPECT_EQ(messages[0], message_of(payload)) << c.length;
  }
}

TEST(QrReader, RefusesPicturesBeyondItsLimits) {
  const auto payload = bytes_of("limits");
  const QrModuleGrid grid = grid_for(payload);
  EXPECT_EQ(QrSymbolReader::read(testing::draw(grid, 3, 4, 2049, 200)).size(), 0u);
  EXPECT_EQ(QrSymbolReader::read(testing::draw(grid, 3, 4, 2048, 200)).size(), 1u);
  EXPECT_TRUE(QrSymbolReader::read(QrGreyPicture{100, 0, {}}).empty());
  EXPECT_TRUE(QrSymbolReader::read(QrGreyPicture{10, 10, std::vector<std::uint8_t>(99, 0)}).empty());
}

TEST(QrReader, GreyPicturesFromCallerBuffers) {
  const auto payload = bytes_of("camera frame");
  const QrGreyPicture drawn = testing::draw(grid_for(payload), 3, 4, 200, 150);
  // A camera frame of blue, green, red and one unused byte, cut off after
  // 130 rows: the missing rows read white and the symbol is still read.
  std::vector<std::uint8_t> frame;
  for (std::size_t i = 0; i < std::size_t{200} * 130; ++i) {
    const std::uint8_t g = drawn.pixels[i];
    frame.insert(frame.end(), {g, g, g, 7});
  }
  const QrGreyPicture from_camera = QrGreyPicture::from_bgrx_frame(200, 150, 200, frame);
  EXPECT_EQ(from_camera.pixels[std::size_t{140} * 200], 255);
  EXPECT_EQ(QrSymbolReader::read(from_camera), std::vector<QrMessage>{message_of(payload)});
  // Weights 29, 150 and 77 of 256.
  const std::vector<std::uint8_t> one = {255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0};
  const QrGreyPicture weights = QrGreyPicture::from_bgrx_frame(3, 1, 3, one);
  EXPECT_EQ(weights.pixels, (std::vector<std::uint8_t>{28, 149, 76}));
  // Grey bytes with a wider stride.
  std::vector<std::uint8_t> strided(std::size_t{256} * 150, 0);
  for (std::size_t y = 0; y < 150; ++y) std::copy_n(drawn.pixels.begin() + y * 200, 200, strided.begin() + y * 256);
  EXPECT_EQ(QrGreyPicture::from_grey(200, 150, 256, strided).pixels, drawn.pixels);
  EXPECT_TRUE(QrGreyPicture::from_grey(2049, 1, 2049, strided).pixels.empty());
}

TEST(QrReader, TwoEqualSymbolsGiveTwoMessages) {
  const auto payload = bytes_of("twice");
  const QrModuleGrid grid = grid_for(payload);
  const QrGreyPicture one = testing::draw(grid, 3);
  QrGreyPicture both{one.width * 2, one.height, std::vector<std::uint8_t>(std::size_t{one.width} * 2 * one.height)};
  for (std::uint32_t y = 0; y < one.height; ++y) {
    for (std::uint32_t x = 0; x < one.width * 2; ++x) {
      both.pixels[std::size_t{y} * both.width + x] = one.pixels[std::size_t{y} * one.width + x % one.width];
    }
  }
  EXPECT_EQ(QrSymbolReader::read(both), (std::vector<QrMessage>{message_of(payload), message_of(payload)}));
}

QrPayload part(std::uint32_t index, std::uint32_t count, std::uint8_t parity, std::vector<QrSegment> segments) {
  return QrPayload{std::move(segments), QrStructuredAppend{index, count, parity}};
}

QrSegment text_segment(std::string_view s) { return QrSegment{bytes_of(s), QrSegmentKind::Text, 0}; }

std::uint8_t parity_of(std::string_view s) {
  std::uint8_t p = 0;
  for (const char c : s) p = static_cast<std::uint8_t>(p ^ static_cast<std::uint8_t>(c));
  return p;
}

TEST(QrReader, StructuredAppendSetsJoinOnlyWhenWhole) {
  const std::uint8_t p = parity_of("ABCDEF");
  const QrPayload plain{{text_segment("plain")}, std::nullopt};
  const struct {
    const char* name;
    std::vector<QrPayload> payloads;
    std::vector<QrMessage> messages;
  } cases[] = {
      {"whole set, shuffled, after a plain symbol",
       {part(2, 3, p, {text_segment("EF")}), plain, part(0, 3, p, {text_segment("AB")}), part(1, 3, p, {text_segment("CD")})},
       {QrMessage{{text_segment("plain")}}, QrMessage{{text_segment("ABCDEF")}}}},
      {"two of three", {part(0, 3, p, {text_segment("AB")}), part(1, 3, p, {text_segment("CD")})}, {}},
      {"wrong parity",
       {part(0, 2, 0x01, {text_segment("AB")}), part(1, 2, 0x01, {text_segment("CD")})}, {}},
      {"two sets of one count and parity", {part(0, 1, parity_of("X"), {text_segment("X")}), part(0, 1, parity_of("X"), {text_segment("X")})}, {}},
      {"a set that joins to nothing", {part(0, 1, 0, {})}, {}},
      {"kinds stay apart",
       {part(0, 2, parity_of("A") ^ 0xC3, {text_segment("A")}),
        part(1, 2, parity_of("A") ^ 0xC3, {QrSegment{{0xC3}, QrSegmentKind::DesignatedBytes, 26}})},
       {QrMessage{{text_segment("A"), QrSegment{{0xC3}, QrSegmentKind::DesignatedBytes, 26}}}}},
  };
  for (const auto& c : cases) EXPECT_EQ(reading::gather_payloads(c.payloads), c.messages) << c.name;
}

// Pictures made by outside tools: ImageMagick bends, blurs and mirrors our
// symbols; qrencode writes kanji and structured-append sets.
class QrReaderOutsidePictures : public ::testing::Test {
 protected:
  void TearDown() override {
    for (const auto& path : files_) std::remove(path.c_str());
  }
  std::string file(const std::string& name) {
    files_.push_back(testing::scratch_path(name));
    return files_.back();
  }
  // Our symbol, drawn and then changed by ImageMagick's `operation`.
  // In `operation`, W stands for the picture's last pixel, H for half its
  // width, T for three quarters, S for a sixth, E for a twentieth and F for
  // the last pixel less a twentieth.
  std::optional<QrGreyPicture> bent(std::span<const std::uint8_t> payload, std::uint32_t scale, std::string operation) {
    const std::string in = file("in.pgm");
    const std::string out = file("out.pgm");
    const QrGreyPicture drawn = testing::draw(grid_for(payload), scale, 6);
    testing::write_pgm(in, drawn);
    for (std::size_t at = operation.find_first_of("WHTSEF"); at != std::string::npos;
         at = operation.find_first_of("WHTSEF")) {
      const char letter = operation[at];
      const std::uint32_t value = letter == 'W'   ? drawn.width - 1
                                  : letter == 'H' ? drawn.width / 2
                                  : letter == 'T' ? drawn.width * 3 / 4
                                  : letter == 'S' ? drawn.width / 6
                                  : letter == 'E' ? drawn.width / 20
                                                  : drawn.width - 1 - drawn.width / 20;
      operation.replace(at, 1, std::to_string(value));
    }
    if (!testing::run_tool("/usr/bin/convert " + in + " -background white -virtual-pixel white " + operation +
                           " -depth 8 " + out)) {
      return std::nullopt;
    }
    return testing::read_pgm(out);
  }

 private:
  std::vector<std::string> files_;
};

TEST_F(QrReaderOutsidePictures, ReadsBentBlurredAndMirroredSymbols) {
  std::mt19937 random(77);
  const struct {
    const char* operation;
    std::size_t length;
    std::uint32_t scale;
  } cases[] = {
      {"-rotate 30", 40, 4},
      {"-rotate 90", 200, 3},
      {"-flop", 60, 3},
      {"-blur 0x1.5", 30, 4},
      {"-distort Perspective '0,0 12,6  W,0 W,20  0,W 6,W  W,W W,W'", 20, 3},
      {"-distort Perspective '0,0 0,0  W,0 T,S  0,W 0,W  W,W W,W'", 20, 6},
      {"-distort Perspective '0,0 E,0  W,0 F,E  0,W 0,W  W,W W,F'", 300, 4},
      {"-distort Perspective '0,0 0,0  W,0 W,10  0,W 15,W  W,W W,W'", 100, 2},
      {"-flip -rotate 15", 80, 4},
  };
  for (const auto& c : cases) {
    const auto payload = testing::random_bytes(random, c.length);
    const auto picture = bent(payload, c.scale, c.operation);
    ASSERT_TRUE(picture.has_value()) << c.operation;
    EXPECT_EQ(QrSymbolReader::read(*picture), std::vector<QrMessage>{message_of(payload)}) << c.operation;
  }
}

TEST_F(QrReaderOutsidePictures, ReadsQrencodesKanjiAndStructuredAppendSets) {
  // Kanji mode from UTF-8 text that qrencode turns into Shift JIS.
  const std::string kanji = file("kanji.png");
  const std::string kanji_pgm = file("kanji.pgm");
  ASSERT_TRUE(testing::run_tool("qrencode -k -s 4 -o " + kanji + " '漢字テスト'"));
  ASSERT_TRUE(testing::run_tool("/usr/bin/convert " + kanji + " -depth 8 " + kanji_pgm));
  const auto kanji_picture = testing::read_pgm(kanji_pgm);
  ASSERT_TRUE(kanji_picture.has_value());
  const auto kanji_messages = QrSymbolReader::read(*kanji_picture);
  ASSERT_EQ(kanji_messages.size(), 1u);
  ASSERT_FALSE(kanji_messages[0].segments.empty());
  EXPECT_EQ(kanji_messages[0].segments[0].kind, QrSegmentKind::ShiftJis);

  // A set of version-1 symbols side by side in one picture.
  const std::string text = "one message spread over a structured-append set of small symbols";
  const std::string prefix = file("set");
  ASSERT_TRUE(testing::run_tool("cd " + prefix.substr(0, prefix.rfind('/')) + " && qrencode -S -v 2 -l M -s 3 -o " +
                                prefix.substr(prefix.rfind('/') + 1) + ".png '" + text + "'"));
  std::string parts;
  for (int i = 1; i <= 9; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "-%02d.png", i);
    if (std::FILE* f = std::fopen((prefix + name).c_str(), "rb")) {
      std::fclose(f);
      parts += " " + file(std::string("set") + name);
    }
  }
  ASSERT_FALSE(parts.empty());
  const std::string joined = file("set.pgm");
  ASSERT_TRUE(testing::run_tool("/usr/bin/convert" + parts + " +append -depth 8 " + joined));
  const auto set_picture = testing::read_pgm(joined);
  ASSERT_TRUE(set_picture.has_value());
  const auto messages = QrSymbolReader::read(*set_picture);
  ASSERT_EQ(messages.size(), 1u);
  std::string got;
  for (const auto& s : messages[0].segments) got.append(s.bytes.begin(), s.bytes.end());
  EXPECT_EQ(got, text);
}

TEST(QrReaderPeers, ZbarAndWeReadTheSameMirroredSymbols) {
  testing::ZbarReader zbar;
  std::mt19937 random(12);
  for (const std::size_t length : {5, 40, 150, 600}) {
    const auto payload = testing::random_bytes(random, length);
    QrModuleGrid mirrored = grid_for(payload);
    const QrModuleGrid upright = mirrored;
    for (std::uint32_t y = 0; y < upright.side(); ++y) {
      for (std::uint32_t x = 0; x < upright.side(); ++x) mirrored.set(upright.side() - 1 - x, y, upright.at(x, y));
    }
    const QrGreyPicture picture = testing::draw(mirrored, 3);
    EXPECT_EQ(zbar.read(picture), std::vector<std::vector<std::uint8_t>>{payload}) << length;
    EXPECT_EQ(QrSymbolReader::read(picture), std::vector<QrMessage>{message_of(payload)}) << length;
  }
}

TEST(QrReaderPeers, ReadsLibqrencodesSymbolsAtEveryLevel) {
  std::mt19937 random(99);
  const QRecLevel levels[] = {QR_ECLEVEL_L, QR_ECLEVEL_M, QR_ECLEVEL_Q, QR_ECLEVEL_H};
  std::uniform_int_distribution<std::size_t> length(1, 300);
  for (int round = 0; round < 80; ++round) {
    const auto payload = testing::random_bytes(random, length(random));
    QRcode* code = QRcode_encodeData(static_cast<int>(payload.size()), payload.data(), 0, levels[round % 4]);
    ASSERT_NE(code, nullptr);
    QrModuleGrid grid;
    grid.version = static_cast<std::uint32_t>(code->version);
    grid.modules.resize(static_cast<std::size_t>(code->width) * static_cast<std::size_t>(code->width));
    for (std::size_t i = 0; i < grid.modules.size(); ++i) grid.modules[i] = code->data[i] & 1U;
    QRcode_free(code);
    EXPECT_EQ(QrSymbolReader::read(testing::draw(grid, 2 + round % 3)), std::vector<QrMessage>{message_of(payload)})
        << "round " << round;
  }
}

TEST(QrReaderPeers, ReadsTheFuzzSeedsQrencodeDrew) {
  const std::string folder = test_support::source_path("core/qr-symbol/fuzz-corpus/qr_picture");
  DIR* dir = ::opendir(folder.c_str());
  ASSERT_NE(dir, nullptr);
  int seeds = 0;
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream in(folder + "/" + entry->d_name, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 2u);
    const std::uint32_t width = bytes[0] | (std::uint32_t{bytes[1]} << 8);
    const std::span<const std::uint8_t> pixels(bytes.data() + 2, bytes.size() - 2);
    const auto messages = QrSymbolReader::read(QrGreyPicture::from_grey(width, static_cast<std::uint32_t>(pixels.size() / width), width, pixels));
    EXPECT_EQ(messages.size(), 1u) << entry->d_name;
    ++seeds;
  }
  ::closedir(dir);
  EXPECT_GT(seeds, 0);
}

std::vector<QrMessage> first_pass(const QrGreyPicture& picture) {
  auto image = reading::binarize(static_cast<std::int32_t>(picture.width), static_cast<std::int32_t>(picture.height),
                                 picture.pixels, false);
  if (!image) return {};
  return reading::gather_payloads(reading::read_symbol(reading::find_patterns(std::move(*image))));
}

TEST(QrReader, SpeckledSymbolsAreReadInTheSmoothedPass) {
  const auto payload = bytes_of("speckled");
  QrGreyPicture picture = testing::draw(grid_for(payload), 4);
  // Single pixels of the other colour break the runs of the finder patterns.
  for (std::uint32_t y = 0; y < picture.height; ++y) {
    for (std::uint32_t x = (y * 3) % 5; x < picture.width; x += 5) {
      std::uint8_t& p = picture.pixels[std::size_t{y} * picture.width + x];
      p = static_cast<std::uint8_t>(255 - p);
    }
  }
  EXPECT_TRUE(first_pass(picture).empty());
  EXPECT_EQ(QrSymbolReader::read(picture), std::vector<QrMessage>{message_of(payload)});
}

TEST(QrReader, SymbolsWithoutSegmentsGiveNoMessage) {
  // An empty byte-mode stream: the symbol decodes, to nothing.
  const auto data = writing::fit_stream(QrErrorLevel::H, {}, 1);
  ASSERT_TRUE(data.has_value());
  const auto codewords = writing::correct_and_interleave(*data, standard::block_layout(1, QrErrorLevel::H));
  const QrModuleGrid empty = writing::apply_mask(writing::lay_symbol(1, QrErrorLevel::H, *codewords), 2);
  const auto decoded = reading::decode_symbol(empty);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_TRUE(decoded->segments.empty());
  EXPECT_TRUE(QrSymbolReader::read(testing::draw(empty, 3)).empty());
}

TEST(QrReader, VersionInformationIsReadFromEitherBlock) {
  const QrModuleGrid grid = grid_for(std::vector<std::uint8_t>(300, 'v'));
  ASSERT_GE(grid.version, 7u);
  const QrTransform t = drawn_transform(3, 4);
  const QrLabelImage image = label_image(testing::draw(grid, 3));
  EXPECT_EQ(reading::read_version(grid.version, image, t), grid.version);
  // The top-right block blotted out: the bottom-left one answers.
  QrModuleGrid wiped = grid;
  for (std::uint32_t i = 0; i < 18; ++i) {
    const ModulePoint p = standard::version_position_top_right(grid.side(), i);
    wiped.set(p.x, p.y, 1);
  }
  EXPECT_EQ(reading::read_version(grid.version, label_image(testing::draw(wiped, 3)), t), grid.version);
  // Three wrong bits in the top-right block are still within reach.
  QrModuleGrid bruised = grid;
  for (const std::uint32_t i : {0U, 7U, 17U}) {
    const ModulePoint p = standard::version_position_top_right(grid.side(), i);
    bruised.set(p.x, p.y, bruised.at(p.x, p.y) ^ 1U);
  }
  EXPECT_EQ(reading::read_version(grid.version, label_image(testing::draw(bruised, 3)), t), grid.version);
  // A picture without the symbol has no version to read.
  EXPECT_FALSE(reading::read_version(grid.version, QrLabelImage(50, 50, std::vector<std::uint16_t>(2500, 0)), t).has_value());
}

}  // namespace
}  // namespace tavrin::qr
