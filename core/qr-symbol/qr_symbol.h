#pragma once

// QR Code Model 2 symbols (ISO/IEC 18004): the encoder that turns the bytes of
// a QR code atom's content into modules, and the reader that finds and
// decodes the QR symbols of a grey picture. Both are pure functions of their
// input, keep nothing between calls and may run on any thread at once; the
// only shared state is the GF(256) field tables, filled once on first use.
// Failure is a distinct result with no partial output.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/qr-symbol/src/reading/payload.h"

namespace tavrin::qr {

// The modules of a symbol, row after row from the top, each row left to
// right, packed most significant bit first and running on across row ends;
// 1 is dark. The bits after the last module are 0.
struct QrEncodedSymbol {
  std::vector<std::uint8_t> modules;
  std::uint32_t side = 0;

  [[nodiscard]] bool dark(std::uint32_t x, std::uint32_t y) const {
    const std::size_t bit = static_cast<std::size_t>(y) * side + x;
    return ((modules[bit / 8] >> (7 - bit % 8)) & 1U) != 0;
  }
  friend bool operator==(const QrEncodedSymbol&, const QrEncodedSymbol&) = default;
};

// Encodes a payload of bytes as they are (byte mode, no ECI) at level H in the
// smallest version that holds it, with the mask of lowest penalty. Nothing for
// an empty payload or one of more than 1273 bytes. The quiet zone is the
// drawer's.
class QrSymbolEncoder {
 public:
  [[nodiscard]] static std::optional<QrEncodedSymbol> encode(std::span<const std::uint8_t> payload);
};

// A grey picture: one byte per pixel (0 black to 255 white), row after row.
struct QrGreyPicture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;

  // From grey bytes with a row stride in pixels; pixels beyond the buffer
  // read as white.
  [[nodiscard]] static QrGreyPicture from_grey(std::uint32_t width, std::uint32_t height, std::uint32_t stride,
                                               std::span<const std::uint8_t> bytes);
  // From a camera frame of 4-byte pixels (blue, green, red, unused) with a
  // row stride in pixels; pixels beyond the buffer read as white.
  [[nodiscard]] static QrGreyPicture from_bgrx_frame(std::uint32_t width, std::uint32_t height, std::uint32_t stride,
                                                     std::span<const std::uint8_t> bytes);
};

// The segments of one decoded message: a plain symbol, or a whole
// structured-append set joined in index order.
struct QrMessage {
  std::vector<QrSegment> segments;
  friend bool operator==(const QrMessage&, const QrMessage&) = default;
};

// Reads every QR symbol of a grey picture: a pass without smoothing and, when
// it finds nothing, one with smoothing. A picture with a side of 0 or above
// 2048 gives no message and is not looked at.
class QrSymbolReader {
 public:
  static constexpr std::uint32_t kMaxSide = 2048;
  [[nodiscard]] static std::vector<QrMessage> read(const QrGreyPicture& picture);
};

namespace reading {

// The final messages of a pass: plain payloads in order, then the joined
// structured-append sets.
[[nodiscard]] std::vector<QrMessage> gather_payloads(std::vector<QrPayload> payloads);
[[nodiscard]] std::vector<QrMessage> join_structured_append(std::vector<QrPayload> parts);

}  // namespace reading
}  // namespace tavrin::qr
