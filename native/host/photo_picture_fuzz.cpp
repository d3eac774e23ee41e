// Arbitrary bytes as a chat photo: a JPEG or a picture failure, never a
// crash, and a written JPEG decodes again within the same bounds.

#include <cstddef>
#include <cstdint>
#include <span>

#include "native/host/photo_jpeg.h"
#include "native/host/photo_picture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavrin::native_host;
  // Small bounds keep a hostile header from costing more than a few pixels.
  const tavrin::app_core::ChatPhotoLimits limits{1U << 20, 256, 80};
  const auto jpeg = encode_jpeg(PictureSource(std::span(data, size)), limits);
  if (!jpeg) return 0;
  const auto again = decode_picture(PictureSource(std::span<const std::uint8_t>(*jpeg)), limits.max_pixels,
                                    limits.max_side);
  if (!again || again->width == 0 || again->height == 0 || again->width > 256 || again->height > 256) {
    __builtin_trap();
  }
  return 0;
}
