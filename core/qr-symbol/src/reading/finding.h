#pragma once

// Finder patterns of QR symbols in a light and dark picture: the 1:1:3:1:1
// run signature along rows, confirmed by a dark ring around a separate dark
// centre; then the triples of patterns that can be the corners of one symbol,
// best first, and the orientation of a triple.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/qr-symbol/src/reading/binary.h"
#include "core/qr-symbol/src/standard/modules.h"

namespace tavrin::qr {

struct QrFinderPattern {
  // Clockwise on the screen as found; after orienting, top-left, top-right,
  // bottom-right, bottom-left in the symbol's own orientation.
  std::array<PicturePoint, 4> corners{};
  PicturePoint centre;
};

struct QrFinderScan {
  QrLabelImage image;
  std::vector<QrFinderPattern> patterns;  // at most 48, in the order found
};

struct QrTripleCandidate {
  double score = 0;  // squareness error, 0 for two equal sides
  std::size_t first = 0;
  std::size_t corner = 0;
  std::size_t second = 0;
  double distance = 0;  // mean distance from the corner pattern, in modules
};

namespace reading {

inline constexpr std::size_t kMaxFinderPatterns = 48;

[[nodiscard]] QrFinderScan find_patterns(QrLabelImage image);
// Whether five runs (dark, light, dark centre, light, dark) keep the
// proportions 1:1:3:1:1 within three quarters of their mean width.
[[nodiscard]] bool finder_runs_match(const std::array<std::int32_t, 5>& runs);
// The four outer corners of a ring region, clockwise on the screen, starting
// with the one farthest along the direction from `reference` to the ring pixel
// farthest from it. The ring keeps its label.
[[nodiscard]] std::array<PicturePoint, 4> ring_corners(QrLabelImage& image, std::uint16_t label, PixelPoint seed,
                                                       PixelPoint reference);
[[nodiscard]] std::vector<QrTripleCandidate> group_patterns(const QrFinderScan& scan);
// The corners of the triple's patterns: bottom-left, top-left, top-right.
[[nodiscard]] std::optional<std::array<PicturePoint, 12>> orient_triple(const QrFinderScan& scan,
                                                                        const QrTripleCandidate& candidate);

}  // namespace reading
}  // namespace tavrin::qr
