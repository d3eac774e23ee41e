#include "core/qr-symbol/src/reading/payload.h"

#include <string_view>

namespace tavrin::qr::reading {
namespace {

constexpr std::string_view kAlphanumeric = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:";

enum class CountMode { Numeric, Alphanumeric, Byte, Kanji };

std::uint32_t count_width(CountMode mode, std::uint32_t version) {
  const int band = version <= 9 ? 0 : version <= 26 ? 1 : 2;
  static constexpr std::uint32_t kWidths[4][3] = {{10, 12, 14}, {9, 11, 13}, {8, 16, 16}, {8, 10, 12}};
  return kWidths[static_cast<int>(mode)][band];
}

bool read_digits(BitReader& reader, std::uint32_t count, std::vector<std::uint8_t>& out) {
  while (count > 0) {
    const std::uint32_t digits = count >= 3 ? 3 : count;
    const std::uint32_t width = digits == 3 ? 10 : digits == 2 ? 7 : 4;
    const std::uint32_t limit = digits == 3 ? 1000 : digits == 2 ? 100 : 10;
    if (reader.remaining() < width) return false;
    std::uint32_t value = reader.read(width);
    if (value >= limit) return false;
    char text[3];
    for (std::uint32_t i = digits; i-- > 0;) {
      text[i] = static_cast<char>('0' + value % 10);
      value /= 10;
    }
    out.insert(out.end(), text, text + digits);
    count -= digits;
  }
  return true;
}

bool read_alphanumerics(BitReader& reader, std::uint32_t count, std::vector<std::uint8_t>& out) {
  while (count >= 2) {
    if (reader.remaining() < 11) return false;
    const std::uint32_t value = reader.read(11);
    if (value >= 45 * 45) return false;
    out.push_back(static_cast<std::uint8_t>(kAlphanumeric[value / 45]));
    out.push_back(static_cast<std::uint8_t>(kAlphanumeric[value % 45]));
    count -= 2;
  }
  if (count == 1) {
    if (reader.remaining() < 6) return false;
    const std::uint32_t value = reader.read(6);
    if (value >= 45) return false;
    out.push_back(static_cast<std::uint8_t>(kAlphanumeric[value]));
  }
  return true;
}

bool read_kanji(BitReader& reader, std::uint32_t count, std::vector<std::uint8_t>& out) {
  for (std::uint32_t i = 0; i < count; ++i) {
    if (reader.remaining() < 13) return false;
    const std::uint32_t c = reader.read(13);
    const std::uint32_t w = (c / 0xC0) * 0x100 + c % 0xC0;
    std::uint32_t code = 0;
    if (w <= 0x1EBC) {
      code = w + 0x8140;
    } else if (w >= 0x1F00 && w <= 0x2A7F) {
      code = w + 0xC140;
    } else {
      return false;
    }
    out.push_back(static_cast<std::uint8_t>(code >> 8));
    out.push_back(static_cast<std::uint8_t>(code & 0xFF));
  }
  return true;
}

// Adds a segment, joining it to the last one of the same kind (and, for
// designated bytes, the same designator); empty segments are dropped.
void add_segment(std::vector<QrSegment>& segments, QrSegment segment) {
  if (segment.bytes.empty()) return;
  if (!segments.empty()) {
    QrSegment& last = segments.back();
    if (last.kind == segment.kind && last.eci_designator == segment.eci_designator) {
      last.bytes.insert(last.bytes.end(), segment.bytes.begin(), segment.bytes.end());
      return;
    }
  }
  segments.push_back(std::move(segment));
}

}  // namespace

std::uint32_t BitReader::read(std::uint32_t count) {
  std::uint32_t value = 0;
  for (std::uint32_t i = 0; i < count && position_ < bytes_.size() * 8; ++i, ++position_) {
    value = (value << 1) | ((bytes_[position_ / 8] >> (7 - position_ % 8)) & 1U);
  }
  return value;
}

bool starts_structured_append(BitReader& reader) {
  if (reader.remaining() < 4) return false;
  BitReader probe = reader;
  if (probe.read(4) != 0b0011) return false;
  reader = probe;
  return true;
}

std::optional<std::vector<QrSegment>> decode_segments(BitReader& reader, std::uint32_t version) {
  std::vector<QrSegment> segments;
  std::optional<std::uint32_t> designator;
  while (reader.remaining() >= 4) {
    const std::uint32_t mode = reader.read(4);
    if (mode == 0b0000) break;
    if (mode == 0b0111) {
      if (reader.remaining() < 1) return std::nullopt;
      std::uint32_t width = 7;
      if (reader.read(1) == 1) {
        if (reader.remaining() < 1) return std::nullopt;
        width = 14;
        if (reader.read(1) == 1) {
          if (reader.remaining() < 1) return std::nullopt;
          if (reader.read(1) == 1) return std::nullopt;
          width = 21;
        }
      }
      if (reader.remaining() < width) return std::nullopt;
      designator = reader.read(width);
      continue;
    }
    CountMode count_mode{};
    switch (mode) {
      case 0b0001: count_mode = CountMode::Numeric; break;
      case 0b0010: count_mode = CountMode::Alphanumeric; break;
      case 0b0100: count_mode = CountMode::Byte; break;
      case 0b1000: count_mode = CountMode::Kanji; break;
      default: return std::nullopt;
    }
    const std::uint32_t width = count_width(count_mode, version);
    if (reader.remaining() < width) return std::nullopt;
    const std::uint32_t count = reader.read(width);
    QrSegment segment;
    bool read_ok = true;
    switch (count_mode) {
      case CountMode::Numeric:
        read_ok = read_digits(reader, count, segment.bytes);
        break;
      case CountMode::Alphanumeric:
        read_ok = read_alphanumerics(reader, count, segment.bytes);
        break;
      case CountMode::Byte:
        if (reader.remaining() < std::size_t{8} * count) return std::nullopt;
        segment.bytes.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i) segment.bytes.push_back(static_cast<std::uint8_t>(reader.read(8)));
        if (designator) {
          segment.kind = QrSegmentKind::DesignatedBytes;
          segment.eci_designator = *designator;
        } else {
          segment.kind = QrSegmentKind::Bytes;
        }
        break;
      case CountMode::Kanji:
        segment.kind = QrSegmentKind::ShiftJis;
        read_ok = read_kanji(reader, count, segment.bytes);
        break;
    }
    if (!read_ok) return std::nullopt;
    add_segment(segments, std::move(segment));
  }
  return segments;
}

std::optional<QrPayload> decode_payload(std::span<const std::uint8_t> data, std::uint32_t version) {
  BitReader reader(data);
  QrPayload payload;
  if (starts_structured_append(reader)) {
    if (reader.remaining() < 16) return std::nullopt;
    QrStructuredAppend header;
    header.index = reader.read(4);
    const std::uint32_t last = reader.read(4);
    header.parity = static_cast<std::uint8_t>(reader.read(8));
    auto segments = decode_segments(reader, version);
    if (!segments) return std::nullopt;
    if (header.index > last) return std::nullopt;
    header.count = last + 1;
    payload.segments = std::move(*segments);
    payload.structured = header;
    return payload;
  }
  auto segments = decode_segments(reader, version);
  if (!segments) return std::nullopt;
  payload.segments = std::move(*segments);
  return payload;
}

QrTextEncoding segment_text_encoding(QrSegmentKind kind, std::uint32_t designator) {
  switch (kind) {
    case QrSegmentKind::Text: return QrTextEncoding::Ascii;
    case QrSegmentKind::Bytes: return QrTextEncoding::Utf8;
    case QrSegmentKind::ShiftJis: return QrTextEncoding::ShiftJis;
    case QrSegmentKind::DesignatedBytes: break;
  }
  switch (designator) {
    case 1:
    case 3: return QrTextEncoding::Iso8859_1;
    case 4: return QrTextEncoding::Iso8859_2;
    case 20: return QrTextEncoding::ShiftJis;
    case 22: return QrTextEncoding::Windows1251;
    case 25: return QrTextEncoding::Utf16Be;
    case 26: return QrTextEncoding::Utf8;
    case 27:
    case 170: return QrTextEncoding::Ascii;
    case 28: return QrTextEncoding::Big5;
    case 29: return QrTextEncoding::Gb18030;
    case 30: return QrTextEncoding::EucKr;
    default: return QrTextEncoding::Unsupported;
  }
}

}  // namespace tavrin::qr::reading
