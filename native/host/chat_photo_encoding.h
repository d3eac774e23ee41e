#pragma once

// Chat photo encoding: a photo decoded and shrunk within the caller's
// limits, turned upright by its stored orientation, flattened onto white and
// written as a JPEG file named "encoded" into a folder the caller chose,
// keeping the photo's RGB colour profile. The port runs every request on the
// thread "chat-photo-codec", one at a time; a failure is logged once as
// "chat_photo_encoding {failure}" under "native".

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/app-binding/app_core/os_ports.h"
#include "native/host/native_threads.h"
#include "native/host/photo_jpeg.h"
#include "native/host/photo_picture.h"

namespace tavrin::native_host {

// Writes the bytes as the new file "encoded" of the folder. Failures:
// failed "folder" (not a directory itself: a symbolic link is refused),
// "file" (the file exists or cannot be made; errno) or "write" (errno; the
// partial file is removed).
[[nodiscard]] PictureResult<void> write_encoded(const std::vector<std::uint8_t>& bytes, const std::string& folder);

// The whole request as the codec thread runs it: the outcome byte (0 written,
// 1 not a picture, 2 too many pixels, 3 failed), the failure logged.
[[nodiscard]] std::uint8_t encode_chat_photo(const std::string& photo, const std::string& folder,
                                             const app_core::ChatPhotoLimits& limits);

// The port over the codec worker: `encode` posts the request and blocks
// until its answer; 3 when the worker has ended or drops the request unrun.
[[nodiscard]] std::shared_ptr<app_core::ChatPhotoEncodingPort> make_chat_photo_encoding_port(
    std::shared_ptr<Worker> codec);

}  // namespace tavrin::native_host
