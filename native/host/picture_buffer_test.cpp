#include "native/host/picture_buffer.h"

#include <gtest/gtest.h>

#include <numeric>

namespace tavrin::native_host {
namespace {

TEST(PictureBuffer, RecordsNeedExactlyFourBytesAPixel) {
  EXPECT_TRUE(picture_from_bytes(2, 2, std::vector<std::uint8_t>(16)));
  EXPECT_FALSE(picture_from_bytes(2, 2, std::vector<std::uint8_t>(15)));
  EXPECT_FALSE(picture_from_bytes(2, 2, std::vector<std::uint8_t>(17)));
  EXPECT_FALSE(picture_from_bytes(0, 2, {}));
  EXPECT_FALSE(picture_from_bytes(0xFFFFFFFF, 0xFFFFFFFF, std::vector<std::uint8_t>(4)));
}

TEST(PictureBuffer, RowsOutOfAStridedBuffer) {
  std::vector<std::uint8_t> buffer(24);
  std::iota(buffer.begin(), buffer.end(), 0);
  // Bottom-up: the rows at 16, 8 and 0, in that order.
  const auto upwards = rows_from_strided(buffer, 16, -8, 2, 3);
  ASSERT_TRUE(upwards);
  EXPECT_EQ(upwards->height, 3u);
  EXPECT_EQ(std::vector<std::uint8_t>(upwards->bytes.begin(), upwards->bytes.begin() + 2),
            (std::vector<std::uint8_t>{16, 17}));
  EXPECT_EQ(upwards->bytes[8], 8);
  EXPECT_EQ(upwards->bytes[16], 0);
  EXPECT_FALSE(rows_from_strided(buffer, 16, -4, 2, 3));  // a stride shorter than a row
  EXPECT_FALSE(rows_from_strided(buffer, 8, 8, 2, 3));    // the last row leaves the buffer
  EXPECT_FALSE(rows_from_strided(buffer, 0, 8, 0, 3));    // nothing copied
  EXPECT_FALSE(rows_from_strided(buffer, 0, INT64_MIN, 1, 2));
}

TEST(PictureBuffer, FittedFrameSizes) {
  using Sides = std::pair<std::uint32_t, std::uint32_t>;
  EXPECT_EQ(fitted_frame_size(1920, 1080, 0, 0, false, 960), (Sides{960, 540}));
  EXPECT_EQ(fitted_frame_size(1920, 1080, 0, 0, true, 960), (Sides{540, 960}));
  EXPECT_EQ(fitted_frame_size(1000, 1, 0, 0, false, 100), (Sides{100, 1}));
  EXPECT_EQ(fitted_frame_size(640, 480, 0, 0, false, 960), (Sides{640, 480}));
  EXPECT_EQ(fitted_frame_size(720, 576, 16, 15, false, 2000), (Sides{768, 576}));
}

TEST(PictureBuffer, LiveSurfaceFrames) {
  EXPECT_TRUE(is_live_surface_frame(16384, 1, 65536));
  EXPECT_FALSE(is_live_surface_frame(16385, 1, 65540));
  EXPECT_FALSE(is_live_surface_frame(0, 1, 0));
  EXPECT_FALSE(is_live_surface_frame(2, 2, 15));
}

}  // namespace
}  // namespace tavrin::native_host
