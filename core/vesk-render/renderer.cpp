#include "core/vesk-render/renderer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include "core/base/panic.h"

namespace tavrin::vesk_render {

namespace {

constexpr std::uint32_t kLargestEdge = 4294967280U;  // the largest multiple of 16 in 32 bits

double unit(double value) { return std::clamp(value, 0.0, 1.0); }

std::uint8_t byte_of(double value) { return static_cast<std::uint8_t>(std::clamp(std::round(value), 0.0, 255.0)); }

}  // namespace

std::uint32_t placeholder_edge(std::uint32_t pixels) {
  if (pixels > kLargestEdge) return kLargestEdge;
  const std::uint32_t edge = (pixels + 15) / 16 * 16;
  return std::max<std::uint32_t>(edge, 16);
}

StillPicture unassigned_image(std::uint32_t pixels) {
  const std::uint32_t n = placeholder_edge(pixels);
  // n is below 2^32, so its square fits 64 bits; four bytes a pixel may not.
  const std::uint64_t area = std::uint64_t{n} * n;
  if (area > static_cast<std::uint64_t>(std::numeric_limits<std::ptrdiff_t>::max()) / 4) {
    base::panic("the placeholder picture is larger than the process can hold");
  }
  StillPicture picture{n, n, std::vector<std::uint8_t>(static_cast<std::size_t>(area * 4), 0)};
  const double side = n;
  std::size_t at = 0;
  for (std::uint32_t i = 0; i < n; ++i) {
    const double y = (i + 0.5) / side * 2 - 1;
    for (std::uint32_t j = 0; j < n; ++j, at += 4) {
      const double x = (j + 0.5) / side * 2 - 1;
      const double a = unit((1 - std::sqrt(x * x + y * y)) * side * 0.5 + 0.5);
      if (a == 0) continue;
      const double r = unit(0.9886 - 0.0113 * x + 0.0083 * x * x - 0.0171 * y + 0.0002 * y * y - 0.0307 * x * y);
      const double g = unit(0.953 + 0.0117 * x + 0.0225 * x * x - 0.0135 * y + 0.0093 * y * y - 0.0228 * x * y);
      const double b = unit(0.9849 + 0.0115 * x - 0.0244 * x * x + 0.034 * y - 0.0164 * y * y + 0.0094 * x * y);
      picture.rgba[at] = byte_of(r * a * 255);
      picture.rgba[at + 1] = byte_of(g * a * 255);
      picture.rgba[at + 2] = byte_of(b * a * 255);
      picture.rgba[at + 3] = byte_of(a * 255);
    }
  }
  return picture;
}

std::shared_ptr<const StillPicture> PlaceholderPictures::unassigned_picture(std::uint32_t pixels) {
  const std::uint32_t key = placeholder_edge(pixels);
  std::lock_guard lock(mutex_);
  auto& slot = pictures_[key];
  if (!slot) slot = std::make_shared<const StillPicture>(unassigned_image(pixels));
  return slot;
}

std::shared_ptr<const StillPicture> unassigned_still(std::uint32_t pixels) {
  static PlaceholderPictures* const cache = new PlaceholderPictures();  // lives as long as the process
  return cache->unassigned_picture(pixels);
}

}  // namespace tavrin::vesk_render
