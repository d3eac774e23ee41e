#include <algorithm>

#include "core/qr-symbol/qr_symbol.h"
#include "core/qr-symbol/src/reading/binary.h"
#include "core/qr-symbol/src/reading/finding.h"
#include "core/qr-symbol/src/reading/sizing.h"

namespace tavrin::qr {
namespace {

QrGreyPicture blank_picture(std::uint32_t width, std::uint32_t height) {
  QrGreyPicture picture;
  picture.width = width;
  picture.height = height;
  if (width == 0 || height == 0 || width > QrSymbolReader::kMaxSide || height > QrSymbolReader::kMaxSide) {
    return picture;
  }
  picture.pixels.assign(static_cast<std::size_t>(width) * height, 255);
  return picture;
}

std::vector<QrMessage> read_pass(const QrGreyPicture& picture, bool smoothing) {
  auto image = reading::binarize(static_cast<std::int32_t>(picture.width), static_cast<std::int32_t>(picture.height),
                                 picture.pixels, smoothing);
  if (!image) return {};
  return reading::gather_payloads(reading::read_symbol(reading::find_patterns(std::move(*image))));
}

}  // namespace

QrGreyPicture QrGreyPicture::from_grey(std::uint32_t width, std::uint32_t height, std::uint32_t stride,
                                       std::span<const std::uint8_t> bytes) {
  QrGreyPicture picture = blank_picture(width, height);
  if (picture.pixels.empty()) return picture;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint64_t index = std::uint64_t{y} * stride + x;
      if (index < bytes.size()) picture.pixels[std::size_t{y} * width + x] = bytes[index];
    }
  }
  return picture;
}

QrGreyPicture QrGreyPicture::from_bgrx_frame(std::uint32_t width, std::uint32_t height, std::uint32_t stride,
                                             std::span<const std::uint8_t> bytes) {
  QrGreyPicture picture = blank_picture(width, height);
  if (picture.pixels.empty()) return picture;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint64_t pixel = std::uint64_t{y} * stride + x;
      if (pixel >= bytes.size() / 4) continue;
      const std::uint32_t blue = bytes[pixel * 4];
      const std::uint32_t green = bytes[pixel * 4 + 1];
      const std::uint32_t red = bytes[pixel * 4 + 2];
      picture.pixels[std::size_t{y} * width + x] = static_cast<std::uint8_t>((29 * blue + 150 * green + 77 * red) >> 8);
    }
  }
  return picture;
}

std::vector<QrMessage> QrSymbolReader::read(const QrGreyPicture& picture) {
  if (picture.width == 0 || picture.height == 0 || picture.width > kMaxSide || picture.height > kMaxSide) return {};
  if (picture.pixels.size() != std::size_t{picture.width} * picture.height) return {};
  auto messages = read_pass(picture, false);
  if (!messages.empty()) return messages;
  return read_pass(picture, true);
}

namespace reading {

std::vector<QrMessage> gather_payloads(std::vector<QrPayload> payloads) {
  std::vector<QrMessage> messages;
  std::vector<QrPayload> parts;
  for (QrPayload& payload : payloads) {
    if (payload.structured) {
      parts.push_back(std::move(payload));
    } else {
      messages.push_back(QrMessage{std::move(payload.segments)});
    }
  }
  std::vector<QrMessage> joined = join_structured_append(std::move(parts));
  messages.insert(messages.end(), std::make_move_iterator(joined.begin()), std::make_move_iterator(joined.end()));
  return messages;
}

std::vector<QrMessage> join_structured_append(std::vector<QrPayload> parts) {
  std::vector<QrMessage> messages;
  std::vector<QrPayload> remaining = std::move(parts);
  while (!remaining.empty()) {
    const QrStructuredAppend head = *remaining.front().structured;
    std::vector<QrPayload> group;
    std::vector<QrPayload> rest;
    for (QrPayload& part : remaining) {
      if (part.structured->count == head.count && part.structured->parity == head.parity) {
        group.push_back(std::move(part));
      } else {
        rest.push_back(std::move(part));
      }
    }
    remaining = std::move(rest);
    // By index; parts with equal indices keep their order.
    std::vector<std::size_t> order(group.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&group](std::size_t a, std::size_t b) {
      const std::uint32_t ia = group[a].structured->index;
      const std::uint32_t ib = group[b].structured->index;
      return ia < ib || (ia == ib && a < b);
    });
    std::vector<QrPayload> sorted;
    sorted.reserve(group.size());
    for (const std::size_t i : order) sorted.push_back(std::move(group[i]));
    group = std::move(sorted);
    bool complete = group.size() == head.count;
    for (std::size_t i = 0; complete && i < group.size(); ++i) complete = group[i].structured->index == i;
    if (!complete) continue;
    QrMessage message;
    for (QrPayload& part : group) {
      for (QrSegment& segment : part.segments) {
        if (segment.bytes.empty()) continue;
        if (!message.segments.empty()) {
          QrSegment& last = message.segments.back();
          if (last.kind == segment.kind &&
              (segment.kind != QrSegmentKind::DesignatedBytes || last.eci_designator == segment.eci_designator)) {
            last.bytes.insert(last.bytes.end(), segment.bytes.begin(), segment.bytes.end());
            continue;
          }
        }
        message.segments.push_back(std::move(segment));
      }
    }
    std::uint8_t parity = 0;
    for (const QrSegment& segment : message.segments) {
      for (const std::uint8_t byte : segment.bytes) parity = static_cast<std::uint8_t>(parity ^ byte);
    }
    if (parity != head.parity || message.segments.empty()) continue;
    messages.push_back(std::move(message));
  }
  return messages;
}

}  // namespace reading
}  // namespace tavrin::qr
