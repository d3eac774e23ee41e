#pragma once

// A photo re-encoded as JPEG: decoded and shrunk within the caller's limits,
// turned upright by its stored orientation, flattened onto white, with its
// first RGB colour profile kept. Blocking; no logging.

#include <cstdint>
#include <vector>

#include "core/app-binding/app_core/os_ports.h"
#include "native/host/photo_picture.h"

namespace tavrin::native_host {

// Decodes the photo (a file, or bytes for the fuzzer) and encodes it as JPEG
// bytes. Failures of the decoding pass through; the encoding's own are
// failed "memory", "encoder" or "pixels".
[[nodiscard]] PictureResult<std::vector<std::uint8_t>> encode_jpeg(const PictureSource& photo,
                                                                   const app_core::ChatPhotoLimits& limits);

// Of the colour profiles, the ones in the RGB data colour space (ICC header
// bytes 16..19 are "RGB "), in order.
[[nodiscard]] std::vector<std::vector<std::uint8_t>> keep_rgb_profiles(
    std::vector<std::vector<std::uint8_t>> profiles);

}  // namespace tavrin::native_host
