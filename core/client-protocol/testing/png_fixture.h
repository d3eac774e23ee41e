#pragma once

// Test helper: a PNG picture of the given size, written by libpng's own
// writer. Only tests include this.

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <vector>

namespace tavrin::client_protocol::testing {

inline std::vector<std::uint8_t> png_of(std::uint32_t width, std::uint32_t height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image), 0x7F);
  png_alloc_size_t size = 0;
  EXPECT_NE(png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr), 0);
  std::vector<std::uint8_t> out(size);
  EXPECT_NE(png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr), 0);
  out.resize(size);
  return out;
}

}  // namespace tavrin::client_protocol::testing
