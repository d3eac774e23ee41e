#pragma once

// The light and dark picture the QR reader works on, and the labels of its
// dark regions. Value 0 is a light pixel, 1 a dark pixel of no region yet, 2
// or more the label of the dark region it belongs to (region i has label
// i + 2). Made by `binarize`, then owned by one reading pass.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tavrin::qr {

struct QrRegion {
  std::int32_t seed_x = 0;
  std::int32_t seed_y = 0;
  std::uint32_t pixel_count = 0;
  // 1 once the region is the ring or the centre of a finder pattern.
  std::uint8_t finder = 0;
};

// What the span visitors of the flood fills gather.
struct QrFarthest {
  std::int64_t rx = 0, ry = 0;
  std::int64_t best_score = -1;
  std::int32_t best_x = 0, best_y = 0;
};
struct QrExtremes {
  std::int64_t dx = 0, dy = 0;
  std::int64_t best[4] = {0, 0, 0, 0};
  std::int32_t corner_x[4] = {0, 0, 0, 0};
  std::int32_t corner_y[4] = {0, 0, 0, 0};
};
struct QrMoments {
  std::uint32_t count = 0;
  std::int64_t sum_x2 = 0;  // twice the sum of x
  std::int64_t sum_y2 = 0;  // twice the sum of y
};

class QrLabelImage {
 public:
  // At most this many regions (labels 2 to 65535).
  static constexpr std::size_t kMaxRegions = 65534;

  QrLabelImage(std::int32_t width, std::int32_t height, std::vector<std::uint16_t> pixels)
      : pixels_(std::move(pixels)), width_(width), height_(height) {}

  [[nodiscard]] std::int32_t width() const { return width_; }
  [[nodiscard]] std::int32_t height() const { return height_; }
  [[nodiscard]] bool inside(std::int64_t x, std::int64_t y) const {
    return x >= 0 && y >= 0 && x < width_ && y < height_;
  }
  // The value at an inside pixel.
  [[nodiscard]] std::uint16_t at(std::int32_t x, std::int32_t y) const {
    return pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)];
  }
  [[nodiscard]] const std::vector<std::uint16_t>& pixels() const { return pixels_; }
  [[nodiscard]] std::vector<QrRegion>& regions() { return regions_; }
  [[nodiscard]] const std::vector<QrRegion>& regions() const { return regions_; }
  // The region of label L (2 or more), or null.
  [[nodiscard]] QrRegion* region(std::uint32_t label) {
    return label >= 2 && label - 2 < regions_.size() ? &regions_[label - 2] : nullptr;
  }

  // Flood fills of the 4-connected region of `old_value` pixels containing the
  // seed, replacing them by `new_value`; each visits the spans it fills.
  void fill(std::int32_t x, std::int32_t y, std::uint16_t old_value, std::uint16_t new_value);
  void fill_counting(std::int32_t x, std::int32_t y, std::uint16_t old_value, std::uint16_t new_value,
                     std::uint32_t& count);
  void fill_farthest(std::int32_t x, std::int32_t y, std::uint16_t old_value, std::uint16_t new_value,
                     QrFarthest& state);
  void fill_extremes(std::int32_t x, std::int32_t y, std::uint16_t old_value, std::uint16_t new_value,
                     QrExtremes& state);
  void fill_moments(std::int32_t x, std::int32_t y, std::uint16_t old_value, std::uint16_t new_value,
                    QrMoments& state);

  // The label of the dark region under (x, y), labelling it on first touch;
  // nothing on a light pixel, outside, or once the region list is full.
  [[nodiscard]] std::optional<std::uint16_t> region_at(std::int32_t x, std::int32_t y);

 private:
  template <class Visit>
  void flood(std::int32_t x, std::int32_t y, std::uint16_t old_value, std::uint16_t new_value, Visit&& visit);

  std::vector<std::uint16_t> pixels_;
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  std::vector<QrRegion> regions_;
};

namespace reading {

// A grey picture (0 black to 255 white, row-major) as light and dark pixels
// under local thresholds, optionally after 3x3 smoothing; nothing when a side
// is not positive or the byte count is not width * height.
[[nodiscard]] std::optional<QrLabelImage> binarize(std::int32_t width, std::int32_t height,
                                                   std::span<const std::uint8_t> grey, bool smoothing);

}  // namespace reading
}  // namespace tavrin::qr
