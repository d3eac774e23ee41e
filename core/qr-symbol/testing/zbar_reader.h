#pragma once

// zbar's QR reader over a grey picture, answering the raw bytes of every
// symbol it finds (its binary setting, so no guessed text conversion).

#include <cstdint>
#include <vector>

#include <zbar.h>

#include "core/qr-symbol/qr_symbol.h"

namespace tavrin::qr::testing {

// The C interface of zbar.h lives in namespace zbar under C++.
class ZbarReader {
 public:
  ZbarReader() : scanner_(::zbar::zbar_image_scanner_create()) {
    using namespace ::zbar;
    zbar_image_scanner_set_config(scanner_, ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
    zbar_image_scanner_set_config(scanner_, ZBAR_QRCODE, ZBAR_CFG_ENABLE, 1);
    zbar_image_scanner_set_config(scanner_, ZBAR_QRCODE, ZBAR_CFG_BINARY, 1);
  }
  ~ZbarReader() { ::zbar::zbar_image_scanner_destroy(scanner_); }
  ZbarReader(const ZbarReader&) = delete;
  ZbarReader& operator=(const ZbarReader&) = delete;

  std::vector<std::vector<std::uint8_t>> read(const QrGreyPicture& picture) {
    using namespace ::zbar;
    zbar_image_t* image = zbar_image_create();
    zbar_image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(image, picture.width, picture.height);
    zbar_image_set_data(image, picture.pixels.data(), picture.pixels.size(), nullptr);
    std::vector<std::vector<std::uint8_t>> found;
    if (zbar_scan_image(scanner_, image) > 0) {
      for (const zbar_symbol_t* s = zbar_image_first_symbol(image); s != nullptr; s = zbar_symbol_next(s)) {
        const auto* data = reinterpret_cast<const std::uint8_t*>(zbar_symbol_get_data(s));
        found.emplace_back(data, data + zbar_symbol_get_data_length(s));
      }
    }
    zbar_image_destroy(image);
    return found;
  }

 private:
  ::zbar::zbar_image_scanner_t* scanner_;
};

}  // namespace tavrin::qr::testing
