#pragma once

// The bit stream inside a QR symbol's corrected data codewords: an optional
// structured-append header, then numeric, alphanumeric, byte and kanji
// segments and ECI designators up to the terminator. Malformed streams give
// nothing, never part of a payload. Pure; any thread.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tavrin::qr {

enum class QrSegmentKind : std::uint32_t {
  Text = 0,             // numeric and alphanumeric segments
  Bytes = 1,            // byte segments before any ECI designator
  DesignatedBytes = 2,  // byte segments after an ECI designator
  ShiftJis = 3,         // kanji segments, two Shift JIS bytes per character
};

struct QrSegment {
  std::vector<std::uint8_t> bytes;
  QrSegmentKind kind = QrSegmentKind::Text;
  // The designator in force for DesignatedBytes; 0 for every other kind.
  std::uint32_t eci_designator = 0;
  friend bool operator==(const QrSegment&, const QrSegment&) = default;
};

struct QrStructuredAppend {
  std::uint32_t index = 0;  // 0 to 15
  std::uint32_t count = 1;  // 1 to 16
  std::uint8_t parity = 0;
  friend bool operator==(const QrStructuredAppend&, const QrStructuredAppend&) = default;
};

// The segments of one symbol, with its structured-append header when it has
// one.
struct QrPayload {
  std::vector<QrSegment> segments;
  std::optional<QrStructuredAppend> structured;
  friend bool operator==(const QrPayload&, const QrPayload&) = default;
};

// The text encoding a segment's bytes are read in.
enum class QrTextEncoding : std::uint8_t {
  Ascii = 0,
  Utf8 = 1,
  Iso8859_1 = 2,
  Iso8859_2 = 3,
  ShiftJis = 4,
  Windows1251 = 5,
  Utf16Be = 6,
  Big5 = 7,
  Gb18030 = 8,
  EucKr = 9,
  Unsupported = 255,
};

namespace reading {

// Reads bits most significant first from each byte in order.
class BitReader {
 public:
  explicit BitReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  [[nodiscard]] std::size_t remaining() const { return bytes_.size() * 8 - position_; }
  [[nodiscard]] std::size_t position() const { return position_; }
  // The next `count` bits (count <= 32); the caller checks `remaining` first.
  [[nodiscard]] std::uint32_t read(std::uint32_t count);

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;
};

// When at least four bits remain and they read 0011, consumes them.
[[nodiscard]] bool starts_structured_append(BitReader& reader);

[[nodiscard]] std::optional<std::vector<QrSegment>> decode_segments(BitReader& reader, std::uint32_t version);

[[nodiscard]] std::optional<QrPayload> decode_payload(std::span<const std::uint8_t> data, std::uint32_t version);

[[nodiscard]] QrTextEncoding segment_text_encoding(QrSegmentKind kind, std::uint32_t designator);

}  // namespace reading
}  // namespace tavrin::qr
