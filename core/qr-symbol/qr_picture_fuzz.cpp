// Feeds arbitrary grey pictures to the QR reader, both passes. The first two
// bytes give the width (1 to 2048), the rest are the pixels, row after row;
// the height is what the bytes fill.

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/qr-symbol/qr_symbol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using tavrin::qr::QrGreyPicture;
  using tavrin::qr::QrSymbolReader;
  if (size < 3) return 0;
  const std::uint32_t width = 1 + (data[0] | (std::uint32_t{data[1]} << 8)) % QrSymbolReader::kMaxSide;
  const std::span<const std::uint8_t> pixels(data + 2, size - 2);
  const std::uint32_t height = static_cast<std::uint32_t>(pixels.size() / width);
  if (height == 0 || height > QrSymbolReader::kMaxSide) return 0;
  const QrGreyPicture picture = QrGreyPicture::from_grey(width, height, width, pixels);
  for (const auto& message : QrSymbolReader::read(picture)) {
    for (const auto& segment : message.segments) {
      (void)tavrin::qr::reading::segment_text_encoding(segment.kind, segment.eci_designator);
    }
  }
  return 0;
}
