#include "native/host/photo_picture.h"

#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <limits>
#include <new>
#include <optional>
#include <string_view>

namespace tavrin::native_host {
namespace {

using Kind = PictureFailure::Kind;

// Owns one GObject reference.
template <typename T>
class GRef {
 public:
  explicit GRef(T* object = nullptr) : object_(object) {}
  GRef(const GRef&) = delete;
  GRef& operator=(const GRef&) = delete;
  ~GRef() {
    if (object_ != nullptr) g_object_unref(object_);
  }
  [[nodiscard]] T* get() const { return object_; }

 private:
  T* object_;
};

class FileHandle {
 public:
  explicit FileHandle(int fd) : fd_(fd) {}
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() {
    if (fd_ >= 0) ::close(fd_);
  }
  [[nodiscard]] int get() const { return fd_; }

 private:
  int fd_;
};

// What the loader tells about the stored size before it decodes pixels.
struct SizeWatch {
  std::uint64_t max_pixels = 0;
  bool prepared = false;
  bool too_many = false;
};

void on_size_prepared(GdkPixbufLoader* loader, gint width, gint height, gpointer data) {
  auto* watch = static_cast<SizeWatch*>(data);
  watch->prepared = true;
  const auto pixels = static_cast<std::uint64_t>(std::max(width, 0)) * static_cast<std::uint64_t>(std::max(height, 0));
  if (pixels > watch->max_pixels) {
    watch->too_many = true;
    // The loader then makes a one-pixel picture, so an oversized photo
    // never costs its full pixel buffer; the caller stops feeding it.
    gdk_pixbuf_loader_set_size(loader, 1, 1);
  }
}

// Feeds the loader; answers false once it refuses the bytes.
bool feed(GdkPixbufLoader* loader, std::span<const std::uint8_t> bytes) {
  GError* error = nullptr;
  const bool taken = gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), &error) != FALSE;
  if (error != nullptr) g_error_free(error);
  return taken;
}

// The formats a photo may come in, told by their first bytes, with the
// stored size where the header gives it at a fixed place. Only these
// loaders ever see outside bytes: the size is checked before any of them
// can make a picture buffer (the GIF loader makes its canvas of the header's
// size without asking first), and the rarer loaders (vector drawings, icon
// and terminal formats) never run on a photo.
struct Sniffed {
  const char* type = nullptr;  // the loader's name; none when not a photo
  std::optional<std::pair<std::uint64_t, std::uint64_t>> size;
};

std::uint32_t little16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at] | (b[at + 1] << 8));
}
std::uint32_t little32(std::span<const std::uint8_t> b, std::size_t at) {
  return little16(b, at) | (little16(b, at + 2) << 16);
}
std::uint32_t big32(std::span<const std::uint8_t> b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}
bool starts(std::span<const std::uint8_t> b, std::string_view magic) {
  return b.size() >= magic.size() && std::equal(magic.begin(), magic.end(), b.begin(),
                                                [](char m, std::uint8_t x) { return static_cast<std::uint8_t>(m) == x; });
}

Sniffed sniff(std::span<const std::uint8_t> head) {
  using namespace std::string_view_literals;
  if (starts(head, "\xFF\xD8\xFF"sv)) return {"jpeg", std::nullopt};  // the loader honours the asked size
  if (starts(head, "\x89PNG\r\n\x1A\n"sv) && head.size() >= 24) {
    return {"png", std::make_pair(std::uint64_t{big32(head, 16)}, std::uint64_t{big32(head, 20)})};
  }
  if ((starts(head, "GIF87a"sv) || starts(head, "GIF89a"sv)) && head.size() >= 10) {
    return {"gif", std::make_pair(std::uint64_t{little16(head, 6)}, std::uint64_t{little16(head, 8)})};
  }
  if (starts(head, "BM"sv) && head.size() >= 26) {
    if (little32(head, 14) == 12) {
      return {"bmp", std::make_pair(std::uint64_t{little16(head, 18)}, std::uint64_t{little16(head, 20)})};
    }
    const auto height = static_cast<std::int32_t>(little32(head, 22));
    const std::uint64_t rows = height < 0 ? 0ULL - static_cast<std::uint64_t>(static_cast<std::int64_t>(height))
                                          : static_cast<std::uint64_t>(height);
    return {"bmp", std::make_pair(std::uint64_t{little32(head, 18)}, rows)};
  }
  return {};
}

std::uint32_t tag_of(const char* text) {
  if (text == nullptr) return 0;
  std::uint32_t tag = 0;
  const std::string_view view(text);
  const auto [end, ec] = std::from_chars(view.data(), view.data() + view.size(), tag);
  if (ec != std::errc() || end != view.data() + view.size()) return 0;
  return tag;
}

std::vector<std::vector<std::uint8_t>> profiles_of(GdkPixbuf* pixbuf) {
  std::vector<std::vector<std::uint8_t>> profiles;
  const char* encoded = gdk_pixbuf_get_option(pixbuf, "icc-profile");
  if (encoded == nullptr) return profiles;
  gsize length = 0;
  guchar* bytes = g_base64_decode(encoded, &length);
  if (bytes != nullptr && length > 0) profiles.emplace_back(bytes, bytes + length);
  g_free(bytes);
  return profiles;
}

}  // namespace

std::string picture_failure_text(const PictureFailure& failure) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08x", static_cast<std::uint32_t>(failure.code));
  switch (failure.kind) {
    case Kind::not_a_picture:
      return "not_a_picture step=" + std::string(failure.step) + " code=" + code;
    case Kind::too_many_pixels:
      return "too_many_pixels";
    case Kind::failed:
      break;
  }
  return "failed step=" + std::string(failure.step) + " code=" + code;
}

std::pair<std::uint32_t, std::uint32_t> fit_within(std::uint32_t width, std::uint32_t height,
                                                   std::uint32_t max_side) {
  const std::uint64_t longer = std::max(width, height);
  if (max_side >= longer) return {width, height};
  const auto side = [&](std::uint64_t s) {
    const std::uint64_t scaled = (s * max_side + longer / 2) / longer;
    return static_cast<std::uint32_t>(std::max<std::uint64_t>(scaled, 1));
  };
  return {side(width), side(height)};
}

Orientation orientation_from_tag(std::uint32_t tag) {
  return tag >= 2 && tag <= 8 ? static_cast<Orientation>(tag - 1) : 0;
}

std::pair<std::uint32_t, std::uint32_t> oriented_source(Orientation orientation, std::uint32_t w, std::uint32_t h,
                                                        std::uint32_t r, std::uint32_t c) {
  switch (orientation) {
    case 1:
      return {r, w - 1 - c};
    case 2:
      return {h - 1 - r, w - 1 - c};
    case 3:
      return {h - 1 - r, c};
    case 4:
      return {c, r};
    case 5:
      return {h - 1 - c, r};
    case 6:
      return {h - 1 - c, w - 1 - r};
    case 7:
      return {c, w - 1 - r};
    default:
      return {r, c};
  }
}

Bgr flatten_over_white(std::uint8_t blue, std::uint8_t green, std::uint8_t red, std::uint8_t alpha) {
  const auto flat = [alpha](std::uint8_t x) {
    const unsigned a = alpha;
    return static_cast<std::uint8_t>((x * a + (255U - a) * 255U + 127U) / 255U);
  };
  return {flat(blue), flat(green), flat(red)};
}

PictureResult<DecodedPicture> decode_picture(const PictureSource& source, std::uint64_t max_pixels,
                                             std::uint32_t max_side) {
  // The source is opened (or its length checked) before the loader is
  // made: a loader must always be closed once made.
  const auto* file = std::get_if<PictureFile>(&source);
  const FileHandle fd(file != nullptr ? ::open(file->path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY) : -1);
  if (file != nullptr && fd.get() < 0) return picture_fail(Kind::not_a_picture, "file", errno);
  const auto* bytes = std::get_if<std::span<const std::uint8_t>>(&source);
  if (bytes != nullptr && bytes->size() > std::numeric_limits<std::uint32_t>::max()) {
    return picture_fail(Kind::failed, "stream");
  }
  // The first bytes tell the format and, for most, the stored size.
  constexpr std::size_t kChunk = 64 * 1024;
  std::vector<std::uint8_t> chunk;
  std::span<const std::uint8_t> head;
  int read_error = 0;
  const auto read_chunk = [&]() -> std::span<const std::uint8_t> {
    chunk.resize(kChunk);
    std::size_t filled = 0;
    while (filled < chunk.size()) {
      const ssize_t got = ::read(fd.get(), chunk.data() + filled, chunk.size() - filled);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) read_error = errno;
      if (got <= 0) break;
      filled += static_cast<std::size_t>(got);
    }
    return std::span<const std::uint8_t>(chunk.data(), filled);
  };
  head = file != nullptr ? read_chunk() : bytes->subspan(0, std::min(kChunk, bytes->size()));
  if (read_error != 0) return picture_fail(Kind::not_a_picture, "file", read_error);
  const Sniffed sniffed = sniff(head);
  if (sniffed.type == nullptr) return picture_fail(Kind::not_a_picture, "decoder");
  if (sniffed.size) {
    const auto [stored_width, stored_height] = *sniffed.size;
    if (stored_width == 0 || stored_height == 0) return picture_fail(Kind::not_a_picture, "size");
    if (stored_width > max_pixels / stored_height) {  // width × height above the bound
      return picture_fail(Kind::too_many_pixels, "size");
    }
  }
  GError* made_error = nullptr;
  GRef<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type(sniffed.type, &made_error));
  if (made_error != nullptr) g_error_free(made_error);
  if (loader.get() == nullptr) return picture_fail(Kind::failed, "decoder");
  SizeWatch watch{max_pixels, false, false};
  g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(on_size_prepared), &watch);

  // Feeds the whole source; stops early when the loader refuses it or the
  // photo has too many pixels (the rest is not read then).
  bool taken = feed(loader.get(), head);
  if (file != nullptr) {
    while (taken && !watch.too_many && head.size() == kChunk) {
      head = read_chunk();
      if (read_error != 0 || head.empty()) break;
      taken = feed(loader.get(), head);
    }
  } else {
    for (std::size_t at = head.size(); taken && !watch.too_many && at < bytes->size(); at += kChunk) {
      taken = feed(loader.get(), bytes->subspan(at, std::min(kChunk, bytes->size() - at)));
    }
  }
  GError* error = nullptr;
  const bool closed = gdk_pixbuf_loader_close(loader.get(), &error) != FALSE;
  if (error != nullptr) g_error_free(error);
  if (read_error != 0) return picture_fail(Kind::not_a_picture, "file", read_error);
  if (watch.too_many) return picture_fail(Kind::too_many_pixels, "size");
  if (!taken || !watch.prepared) return picture_fail(Kind::not_a_picture, "decoder");
  if (!closed) return picture_fail(Kind::not_a_picture, "pixels");

  GdkPixbuf* stored = gdk_pixbuf_loader_get_pixbuf(loader.get());  // the loader's reference
  if (stored == nullptr) return picture_fail(Kind::not_a_picture, "frame");
  const int stored_width = gdk_pixbuf_get_width(stored);
  const int stored_height = gdk_pixbuf_get_height(stored);
  if (stored_width <= 0 || stored_height <= 0) return picture_fail(Kind::not_a_picture, "size");
  if (static_cast<std::uint64_t>(stored_width) * static_cast<std::uint64_t>(stored_height) > max_pixels) {
    return picture_fail(Kind::too_many_pixels, "size");
  }
  if (gdk_pixbuf_get_colorspace(stored) != GDK_COLORSPACE_RGB || gdk_pixbuf_get_bits_per_sample(stored) != 8) {
    return picture_fail(Kind::not_a_picture, "converter");
  }

  const auto [width, height] = fit_within(static_cast<std::uint32_t>(stored_width),
                                          static_cast<std::uint32_t>(stored_height), max_side);
  const bool shrink =
      width != static_cast<std::uint32_t>(stored_width) || height != static_cast<std::uint32_t>(stored_height);
  const GRef<GdkPixbuf> scaled(shrink ? gdk_pixbuf_scale_simple(stored, static_cast<int>(width),
                                                                static_cast<int>(height), GDK_INTERP_HYPER)
                                      : nullptr);
  if (shrink && scaled.get() == nullptr) return picture_fail(Kind::failed, "scaler");
  GdkPixbuf* picture = shrink ? scaled.get() : stored;
  if (width > 0x3FFFFFFFU || static_cast<std::uint64_t>(width) * 4 * height >= (std::uint64_t{1} << 32)) {
    return picture_fail(Kind::failed, "memory");
  }

  DecodedPicture decoded;
  decoded.width = width;
  decoded.height = height;
  try {
    decoded.pixels.assign(static_cast<std::size_t>(width) * 4 * height, 0);
  } catch (const std::bad_alloc&) {
    return picture_fail(Kind::failed, "memory");
  }
  const int channels = gdk_pixbuf_get_n_channels(picture);
  const bool alpha = gdk_pixbuf_get_has_alpha(picture) != FALSE;
  if (channels != (alpha ? 4 : 3)) return picture_fail(Kind::not_a_picture, "converter");
  const auto stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(picture));
  const guint8* rows = gdk_pixbuf_read_pixels(picture);
  for (std::uint32_t y = 0; y < height; ++y) {
    const guint8* in = rows + y * stride;
    std::uint8_t* out = decoded.pixels.data() + static_cast<std::size_t>(y) * width * 4;
    for (std::uint32_t x = 0; x < width; ++x, in += channels, out += 4) {
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
      out[3] = alpha ? in[3] : 255;
    }
  }
  decoded.orientation = orientation_from_tag(tag_of(gdk_pixbuf_get_option(stored, "orientation")));
  decoded.color_profiles = profiles_of(stored);
  return decoded;
}

}  // namespace tavrin::native_host
