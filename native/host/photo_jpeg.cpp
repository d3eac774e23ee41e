#include "native/host/photo_jpeg.h"

// jpeglib.h needs FILE and size_t declared before it.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string_view>
#include <utility>

#include <jpeglib.h>

namespace tavrin::native_host {
namespace {

using Kind = PictureFailure::Kind;

// libjpeg reports its faults by calling `error_exit`, which must not
// return: it jumps back to the compressing call with the message code.
struct JpegErrors {
  jpeg_error_mgr manager{};
  std::jmp_buf escape{};
  int code = 0;
  const char* step = "encoder";
};

[[noreturn]] void on_jpeg_error(j_common_ptr info) {
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  errors->code = info->err->msg_code;
  std::longjmp(errors->escape, 1);
}

void on_jpeg_message(j_common_ptr info, int level) {
  (void)info;
  (void)level;  // warnings are not the codec's to print
}

struct JpegOutput {
  unsigned char* bytes = nullptr;
  unsigned long size = 0;  // NOLINT(google-runtime-int): libjpeg's type
};

// Compresses BGR rows into `output` (malloc'd by libjpeg; the caller frees
// it). Only plain values live in this frame, so the jump out of libjpeg
// skips no destructor; the state libjpeg changes lives in the caller's
// frame, so it is still sound after the jump. Answers whether it finished; on failure `errors`
// holds the step and the message code.
bool compress_bgr(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, int quality,
                  const std::uint8_t* profile, unsigned int profile_size, jpeg_compress_struct& info,
                  JpegErrors& errors, JpegOutput& output) {
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = on_jpeg_error;
  errors.manager.emit_message = on_jpeg_message;
  if (setjmp(errors.escape) != 0) {
    jpeg_destroy_compress(&info);
    return false;
  }
  errors.step = "encoder";
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &output.bytes, &output.size);
  info.image_width = width;
  info.image_height = height;
  info.input_components = 3;
  info.in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(&info);
  errors.step = "quality";
  jpeg_set_quality(&info, quality, TRUE);
  errors.step = "frame";
  jpeg_start_compress(&info, TRUE);
  if (profile != nullptr) {
    errors.step = "color_profile";
    jpeg_write_icc_profile(&info, profile, profile_size);
  }
  errors.step = "pixels";
  const std::size_t stride = static_cast<std::size_t>(width) * 3;
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(pixels + info.next_scanline * stride);
    (void)jpeg_write_scanlines(&info, &row, 1);
  }
  errors.step = "commit";
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

}  // namespace

std::vector<std::vector<std::uint8_t>> keep_rgb_profiles(std::vector<std::vector<std::uint8_t>> profiles) {
  std::vector<std::vector<std::uint8_t>> kept;
  for (auto& profile : profiles) {
    if (profile.size() >= 20 && std::string_view(reinterpret_cast<const char*>(profile.data()) + 16, 4) == "RGB ") {
      kept.push_back(std::move(profile));
    }
  }
  return kept;
}

PictureResult<std::vector<std::uint8_t>> encode_jpeg(const PictureSource& photo,
                                                     const app_core::ChatPhotoLimits& limits) {
  auto decoded = decode_picture(photo, limits.max_pixels, limits.max_side);
  if (!decoded) return tl::unexpected(decoded.error());
  const std::uint32_t w = decoded->width;
  const std::uint32_t h = decoded->height;
  const Orientation orientation = decoded->orientation;
  const bool swapped = orientation >= 4;
  const std::uint32_t out_width = swapped ? h : w;
  const std::uint32_t out_height = swapped ? w : h;
  // libjpeg takes at most 65500 pixels a side; a stride must fit 32 bits.
  if (out_width > 1'431'655'765U) return picture_fail(Kind::failed, "memory");
  std::vector<std::uint8_t> rows;
  try {
    rows.resize(static_cast<std::size_t>(out_width) * out_height * 3);
  } catch (const std::bad_alloc&) {
    return picture_fail(Kind::failed, "memory");
  }
  std::uint8_t* out = rows.data();
  for (std::uint32_t r = 0; r < out_height; ++r) {
    for (std::uint32_t c = 0; c < out_width; ++c, out += 3) {
      const auto [sr, sc] = oriented_source(orientation, w, h, r, c);
      Bgr flat{255, 255, 255};
      if (sr < h && sc < w) {
        const std::uint8_t* in = decoded->pixels.data() + (static_cast<std::size_t>(sr) * w + sc) * 4;
        flat = flatten_over_white(in[0], in[1], in[2], in[3]);
      }
      out[0] = flat.blue;
      out[1] = flat.green;
      out[2] = flat.red;
    }
  }
  const auto profiles = keep_rgb_profiles(std::move(decoded->color_profiles));
  decoded->pixels = {};
  // A JPEG file carries one colour profile: the first RGB one.
  const std::vector<std::uint8_t>* profile = profiles.empty() ? nullptr : &profiles.front();
  if (profile != nullptr && profile->size() > 0xFFFFFFFFU) profile = nullptr;
  const int quality = std::min<int>(limits.quality, 100);
  jpeg_compress_struct info{};
  JpegErrors errors;
  JpegOutput output;
  const bool done = compress_bgr(rows.data(), out_width, out_height, quality,
                                 profile != nullptr ? profile->data() : nullptr,
                                 profile != nullptr ? static_cast<unsigned int>(profile->size()) : 0, info, errors,
                                 output);
  std::vector<std::uint8_t> bytes;
  if (done && output.bytes != nullptr) bytes.assign(output.bytes, output.bytes + output.size);
  std::free(output.bytes);
  if (!done) return picture_fail(Kind::failed, errors.step, errors.code);
  return bytes;
}

}  // namespace tavrin::native_host
