#pragma once

// The picture rules shared by the services that turn clipboard bitmaps,
// video frames and camera frames into pictures: a picture record from raw
// pixels, rows copied out of a strided buffer, a frame size fitted to a
// limit, and which camera frames a live surface takes.

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace tavrin::native_host {

// Four bytes per pixel, rows top to bottom, no padding; never empty.
struct PictureRecord {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> bytes;
};

// None when width × height × 4 is 0, overflows or differs from the bytes.
[[nodiscard]] std::optional<PictureRecord> picture_from_bytes(std::uint32_t width, std::uint32_t height,
                                                              std::vector<std::uint8_t> bytes);

// Copies `rows` rows of `width` pixels starting at `first_row` and moving by
// `stride` bytes (negative walks upwards). None when the stride is shorter
// than a row, a row leaves the buffer, or nothing was copied.
[[nodiscard]] std::optional<PictureRecord> rows_from_strided(std::span<const std::uint8_t> buffer,
                                                             std::int64_t first_row, std::int64_t stride,
                                                             std::uint32_t width, std::uint32_t rows);

// The frame's sides after the pixel aspect (numerator and denominator, both
// non-zero to apply), swapped when asked, and scaled so the longer side is
// at most `limit`; each side at least 1.
[[nodiscard]] std::pair<std::uint32_t, std::uint32_t> fitted_frame_size(std::uint32_t width, std::uint32_t height,
                                                                        std::uint32_t aspect_numerator,
                                                                        std::uint32_t aspect_denominator, bool swap,
                                                                        std::uint32_t limit);

// Whether a camera frame may become a live-surface picture: each side 1 to
// 16384 and exactly width × height × 4 bytes.
[[nodiscard]] bool is_live_surface_frame(std::uint32_t width, std::uint32_t height, std::size_t byte_count);

}  // namespace tavrin::native_host
