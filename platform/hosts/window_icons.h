#pragma once

// Window icons as squares of pixels: read from the program's pictures at
// the sides a window wears (large and small), and handed to GTK.

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <filesystem>
#include <utility>
#include <vector>

#include "core/base/expected.h"

namespace tavrin::platform::hosts {

// `side` × `side` pixels of four bytes each, in the order blue, green, red,
// alpha (straight, not premultiplied), rows from the top.
struct IconSquare {
  std::uint32_t side = 0;
  std::vector<std::uint8_t> bgra;
  friend bool operator==(const IconSquare&, const IconSquare&) = default;
};

// The large and small icon sides of a window at `scale` device pixels per
// layout unit: 32 and 16 times the scale, rounded, at least 1.
[[nodiscard]] std::pair<std::uint32_t, std::uint32_t> icon_sides(double scale);

// Reads a picture file (any format gdk-pixbuf reads) scaled to `side` ×
// `side`. Failures: "invalid_argument" for a side of 0 or above 1024,
// "unreadable" when the file cannot be read or decoded.
[[nodiscard]] Expected<IconSquare> read_icon_square(const std::filesystem::path& file, std::uint32_t side);

// A new pixbuf of the square (the caller owns the reference), or null when
// the byte count is not side × side × 4.
[[nodiscard]] GdkPixbuf* icon_pixbuf(const IconSquare& icon);

}  // namespace tavrin::platform::hosts
