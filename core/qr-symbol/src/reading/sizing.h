#pragma once

// Reading the symbols of one finder scan: for each candidate triple of
// finder patterns, the version from the patterns' distance, the timing
// patterns and the version information, the grid fitted to the finder
// corners and refined by the bottom-right alignment pattern, then sampling
// and decoding.

#include <cstdint>
#include <optional>
#include <vector>

#include "core/qr-symbol/src/reading/binary.h"
#include "core/qr-symbol/src/reading/finding.h"
#include "core/qr-symbol/src/reading/payload.h"
#include "core/qr-symbol/src/reading/perspective.h"

namespace tavrin::qr::reading {

// At most this many triples are tried per scan.
inline constexpr std::uint32_t kMaxTriples = 12;

[[nodiscard]] std::vector<QrPayload> read_symbol(QrFinderScan scan);
// The dark runs met after at least two light pixels along the line p0..p1;
// nothing when either end lies outside the picture.
[[nodiscard]] std::optional<std::uint32_t> timing_scan(const QrLabelImage& image, PixelPoint p0, PixelPoint p1);
// The mean pixel coordinates of the region of label L.
[[nodiscard]] std::optional<PicturePoint> region_centroid(QrLabelImage& image, std::uint16_t label);

}  // namespace tavrin::qr::reading
