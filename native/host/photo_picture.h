#pragma once

// Photos decoded into one pixel layout: the first frame of a picture file or
// of bytes in memory (JPEG, PNG, GIF or BMP, by the system's loaders), shrunk
// on the way so its longer side stays within a bound, with the orientation
// and colour profile the picture stores. Also the pixel rules every consumer
// applies: fitting a size within a side, turning an oriented output pixel
// into its source pixel, flattening a pixel with alpha onto white.
//
// Decoding blocks; callers run it on a picture worker thread. The pure rules
// may be used from any thread. Nothing here logs: callers log failures with
// their own subject.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/base/expected.h"

namespace tavrin::native_host {

struct PictureFailure {
  enum class Kind : std::uint8_t {
    not_a_picture = 0,    // the data or the file does not read as a picture
    too_many_pixels = 1,  // more stored pixels than the caller allows
    failed = 2,           // the system failed to do its part
  };
  Kind kind = Kind::failed;
  // The OS error number of the failing call, or 0 when there is none.
  std::int32_t code = 0;
  // The step that failed: a short fixed snake_case word.
  std::string_view step;
};

// "not_a_picture step={} code=0x{:08x}", "too_many_pixels" or
// "failed step={} code=0x{:08x}".
[[nodiscard]] std::string picture_failure_text(const PictureFailure& failure);

template <typename T>
using PictureResult = Expected<T, PictureFailure>;

// The failure value of a picture step.
inline tl::unexpected<PictureFailure> picture_fail(PictureFailure::Kind kind, std::string_view step,
                                                   std::int32_t code = 0) {
  return tl::unexpected<PictureFailure>(PictureFailure{kind, code, step});
}

// What to decode: a file (opened read-only, never written) or bytes.
struct PictureFile {
  std::string path;
};
using PictureSource = std::variant<PictureFile, std::span<const std::uint8_t>>;

// How the stored pixels turn to stand upright, 0..7: as stored, mirrored
// left to right, half turn, mirrored top to bottom, transposed, quarter
// turn clockwise, transversed, quarter turn counter-clockwise.
using Orientation = std::uint8_t;

struct DecodedPicture {
  std::uint32_t width = 0;   // after shrinking, at least 1
  std::uint32_t height = 0;  // after shrinking, at least 1
  // width × height × 4 bytes: blue, green, red, alpha (not premultiplied),
  // rows top to bottom without padding.
  std::vector<std::uint8_t> pixels;
  Orientation orientation = 0;
  // The colour profiles the picture carries (ICC bytes), in stored order.
  std::vector<std::vector<std::uint8_t>> color_profiles;
};

// Decodes the first frame. Failures, in the order checked: the file does
// not open (not_a_picture "file" with errno); bytes longer than 2^32 − 1
// (failed "stream"); not one of the four formats, or its loader refuses it
// (not_a_picture "decoder"); the
// pixels do not all read (not_a_picture "pixels"); no frame or an empty one
// (not_a_picture "frame" or "size"); stored width × height above
// `max_pixels` (too_many_pixels, checked before any pixel is decoded); no
// scaled picture (failed "scaler"); an output buffer that cannot be had
// (failed "memory").
[[nodiscard]] PictureResult<DecodedPicture> decode_picture(const PictureSource& source, std::uint64_t max_pixels,
                                                           std::uint32_t max_side);

// The size after shrinking so the longer side M is at most `max_side`: each
// side s becomes (s × max_side + ⌊M / 2⌋) / M, and 0 becomes 1.
[[nodiscard]] std::pair<std::uint32_t, std::uint32_t> fit_within(std::uint32_t width, std::uint32_t height,
                                                                  std::uint32_t max_side);

// The orientation a stored orientation tag (1..8) gives: v − 1 for 2..8, 0
// for anything else.
[[nodiscard]] Orientation orientation_from_tag(std::uint32_t tag);

// The source (row, column) of output pixel (r, c) for a source w × h.
[[nodiscard]] std::pair<std::uint32_t, std::uint32_t> oriented_source(Orientation orientation, std::uint32_t w,
                                                                      std::uint32_t h, std::uint32_t r,
                                                                      std::uint32_t c);

struct Bgr {
  std::uint8_t blue = 0;
  std::uint8_t green = 0;
  std::uint8_t red = 0;
  friend bool operator==(const Bgr&, const Bgr&) = default;
};

// Each channel x becomes (x × a + (255 − a) × 255 + 127) / 255.
[[nodiscard]] Bgr flatten_over_white(std::uint8_t blue, std::uint8_t green, std::uint8_t red, std::uint8_t alpha);

}  // namespace tavrin::native_host
