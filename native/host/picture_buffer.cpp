#include "native/host/picture_buffer.h"

#include <cmath>
#include <limits>

namespace tavrin::native_host {
namespace {

constexpr std::uint64_t kLargest32 = std::numeric_limits<std::uint32_t>::max();

// Rounds to the nearest with halves up, at least 1, at most the largest
// 32-bit value.
std::uint32_t side(long double value) {
  const long double rounded = std::floor(value + 0.5L);
  if (rounded <= 1) return 1;
  if (rounded >= static_cast<long double>(kLargest32)) return static_cast<std::uint32_t>(kLargest32);
  return static_cast<std::uint32_t>(rounded);
}

}  // namespace

std::optional<PictureRecord> picture_from_bytes(std::uint32_t width, std::uint32_t height,
                                                std::vector<std::uint8_t> bytes) {
  const std::uint64_t pixels = std::uint64_t{width} * height;
  if (pixels == 0 || pixels > std::numeric_limits<std::uint64_t>::max() / 4 || pixels * 4 != bytes.size()) {
    return std::nullopt;
  }
  return PictureRecord{width, height, std::move(bytes)};
}

std::optional<PictureRecord> rows_from_strided(std::span<const std::uint8_t> buffer, std::int64_t first_row,
                                               std::int64_t stride, std::uint32_t width, std::uint32_t rows) {
  const std::uint64_t row_bytes = std::uint64_t{width} * 4;
  const std::uint64_t stride_size = stride < 0 ? static_cast<std::uint64_t>(-(stride + 1)) + 1
                                               : static_cast<std::uint64_t>(stride);
  if (stride_size < row_bytes) return std::nullopt;
  std::vector<std::uint8_t> out;
  std::int64_t offset = first_row;
  for (std::uint32_t row = 0; row < rows; ++row) {
    if (offset < 0 || static_cast<std::uint64_t>(offset) > buffer.size() ||
        row_bytes > buffer.size() - static_cast<std::uint64_t>(offset)) {
      return std::nullopt;
    }
    const auto start = buffer.begin() + offset;
    out.insert(out.end(), start, start + static_cast<std::ptrdiff_t>(row_bytes));
    if (row + 1 < rows && __builtin_add_overflow(offset, stride, &offset)) return std::nullopt;
  }
  return picture_from_bytes(width, rows, std::move(out));
}

std::pair<std::uint32_t, std::uint32_t> fitted_frame_size(std::uint32_t width, std::uint32_t height,
                                                          std::uint32_t aspect_numerator,
                                                          std::uint32_t aspect_denominator, bool swap,
                                                          std::uint32_t limit) {
  if (aspect_numerator != 0 && aspect_denominator != 0) {
    width = side(static_cast<long double>(width) * aspect_numerator / aspect_denominator);
  }
  const std::uint32_t longer = std::max(width, height);
  std::pair<std::uint32_t, std::uint32_t> sides = swap ? std::pair{height, width} : std::pair{width, height};
  if (limit >= longer) return sides;
  const long double scale = static_cast<long double>(limit) / longer;
  return {side(sides.first * scale), side(sides.second * scale)};
}

bool is_live_surface_frame(std::uint32_t width, std::uint32_t height, std::size_t byte_count) {
  constexpr std::uint32_t kLargestSide = 16384;
  if (width < 1 || width > kLargestSide || height < 1 || height > kLargestSide) return false;
  return std::uint64_t{width} * height * 4 == byte_count;
}

}  // namespace tavrin::native_host
