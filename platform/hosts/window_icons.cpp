#include "platform/hosts/window_icons.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace tavrin::platform::hosts {

namespace {

constexpr std::uint32_t kMaxSide = 1024;

std::uint32_t side_at(double base, double scale) {
  const double v = base * scale;
  if (!std::isfinite(v) || v < 1) return 1;
  return static_cast<std::uint32_t>(std::min<double>(std::lround(v), kMaxSide));
}

}  // namespace

std::pair<std::uint32_t, std::uint32_t> icon_sides(double scale) { return {side_at(32, scale), side_at(16, scale)}; }

Expected<IconSquare> read_icon_square(const std::filesystem::path& file, std::uint32_t side) {
  if (side == 0 || side > kMaxSide) return fail("invalid_argument", "an icon side from 1 to 1024");
  GError* error = nullptr;
  GdkPixbuf* read = gdk_pixbuf_new_from_file_at_scale(file.c_str(), int(side), int(side), FALSE, &error);
  if (!read) {
    std::string why = error ? error->message : "no picture";
    if (error) g_error_free(error);
    return fail("unreadable", "icon picture: " + why);
  }
  // Pictures without alpha gain an opaque one; every pixel is then four
  // bytes of red, green, blue and alpha.
  GdkPixbuf* rgba = gdk_pixbuf_add_alpha(read, FALSE, 0, 0, 0);
  g_object_unref(read);
  if (!rgba || gdk_pixbuf_get_width(rgba) != int(side) || gdk_pixbuf_get_height(rgba) != int(side) ||
      gdk_pixbuf_get_bits_per_sample(rgba) != 8) {
    if (rgba) g_object_unref(rgba);
    return fail("unreadable", "icon picture: an unexpected pixel layout");
  }
  IconSquare out{side, std::vector<std::uint8_t>(std::size_t(side) * side * 4)};
  const int stride = gdk_pixbuf_get_rowstride(rgba);
  const guint8* pixels = gdk_pixbuf_read_pixels(rgba);
  for (std::uint32_t y = 0; y < side; ++y) {
    const guint8* row = pixels + std::size_t(y) * stride;
    std::uint8_t* to = out.bgra.data() + std::size_t(y) * side * 4;
    for (std::uint32_t x = 0; x < side; ++x) {
      to[x * 4 + 0] = row[x * 4 + 2];
      to[x * 4 + 1] = row[x * 4 + 1];
      to[x * 4 + 2] = row[x * 4 + 0];
      to[x * 4 + 3] = row[x * 4 + 3];
    }
  }
  g_object_unref(rgba);
  return out;
}

GdkPixbuf* icon_pixbuf(const IconSquare& icon) {
  if (icon.side == 0 || icon.side > kMaxSide || icon.bgra.size() != std::size_t(icon.side) * icon.side * 4) {
    return nullptr;
  }
  std::vector<std::uint8_t> rgba(icon.bgra.size());
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    rgba[i + 0] = icon.bgra[i + 2];
    rgba[i + 1] = icon.bgra[i + 1];
    rgba[i + 2] = icon.bgra[i + 0];
    rgba[i + 3] = icon.bgra[i + 3];
  }
  GBytes* bytes = g_bytes_new(rgba.data(), rgba.size());
  GdkPixbuf* p = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, int(icon.side), int(icon.side),
                                           int(icon.side) * 4);
  g_bytes_unref(bytes);
  return p;
}

}  // namespace tavrin::platform::hosts
