#include "core/qr-symbol/src/reading/sizing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unordered_set>

#include "core/qr-symbol/src/reading/fitting.h"
#include "core/qr-symbol/src/reading/symbol.h"
#include "core/qr-symbol/src/standard/modules.h"

namespace tavrin::qr::reading {
namespace {

std::array<PicturePoint, 4> corners_of(const std::array<PicturePoint, 12>& all, std::size_t finder) {
  return {all[4 * finder], all[4 * finder + 1], all[4 * finder + 2], all[4 * finder + 3]};
}

// The pixel of module point m under the finder pattern's own 7x7 transform.
std::optional<PixelPoint> finder_module_pixel(const std::array<PicturePoint, 4>& corners, PicturePoint m) {
  const auto transform = square_transform(corners);
  if (!transform) return std::nullopt;
  const auto point = transform->map(m);
  if (!point) return std::nullopt;
  return pixel_of(*point);
}

std::uint32_t distance_version(double distance) {
  const double g = std::round((distance + 7 - 17) * 0.25);
  if (std::isnan(g) || g < 1) return 1;
  if (g > 40) return 40;
  return static_cast<std::uint32_t>(g);
}

std::optional<std::uint32_t> timing_version(const QrLabelImage& image, const std::array<PicturePoint, 12>& corners,
                                            std::uint32_t g) {
  const auto bottom_left = finder_module_pixel(corners_of(corners, 0), PicturePoint{6.5, 0.5});
  const auto top_left = finder_module_pixel(corners_of(corners, 1), PicturePoint{6.5, 6.5});
  const auto top_right = finder_module_pixel(corners_of(corners, 2), PicturePoint{0.5, 6.5});
  if (!bottom_left || !top_left || !top_right) return std::nullopt;
  const auto rows = timing_scan(image, *top_left, *top_right);
  const auto columns = timing_scan(image, *top_left, *bottom_left);
  std::optional<std::uint32_t> count;
  if (rows && columns) {
    count = *rows > *columns ? *rows : *columns;
  } else {
    count = rows ? rows : columns;
  }
  if (!count || *count < 1) return std::nullopt;
  const std::uint32_t tv = (2 * *count - 2) / 4;
  const std::int64_t allowed = std::max<std::int64_t>(g / 4, 1);
  if (tv < 1 || tv > 40 || std::llabs(static_cast<std::int64_t>(tv) - g) > allowed) return std::nullopt;
  return tv;
}

std::optional<QrTransform> finder_transform(const std::array<PicturePoint, 12>& corners, std::uint32_t version) {
  const auto pairs = standard::finder_corner_points(corners, version);
  return fit_transform(pairs);
}

// Looks for the bottom-right alignment pattern around where the transform
// puts it; when found, refits the transform with its centre.
void refine_with_alignment(QrLabelImage& image, const std::array<PicturePoint, 12>& corners, std::uint32_t version,
                           QrTransform& transform) {
  const std::vector<ModulePoint> centres = standard::alignment_centres(version);
  if (centres.empty()) return;
  const PicturePoint h{centres.back().x + 0.5, centres.back().y + 0.5};
  const auto p = transform.map(h);
  const auto px = transform.map(PicturePoint{h.x + 1, h.y});
  const auto py = transform.map(PicturePoint{h.x, h.y + 1});
  if (!p || !px || !py) return;
  const PicturePoint e1{px->x - p->x, px->y - p->y};
  const PicturePoint e2{py->x - p->x, py->y - p->y};
  const double area = std::fabs(e1.x * e2.y - e1.y * e2.x);
  const double limit = 2.0 * std::max(image.width(), image.height()) / side_of(version);
  if (!(area >= 1 && area <= limit * limit)) return;
  PixelPoint q = pixel_of(*p);
  if (!image.inside(q.x, q.y)) return;

  std::unordered_set<std::uint16_t> tried;
  const auto examine = [&](PixelPoint at) -> std::optional<PicturePoint> {
    const auto label = image.region_at(at.x, at.y);
    if (!label || !tried.insert(*label).second) return std::nullopt;
    const QrRegion* region = image.region(*label);
    if (region == nullptr) return std::nullopt;
    const double count = region->pixel_count;
    if (count < 0.5 * area || count > 2 * area) return std::nullopt;
    const auto c = region_centroid(image, *label);
    if (!c) return std::nullopt;
    int points = 0;
    static constexpr int kRing[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
    for (const auto& d : kRing) {
      const PicturePoint step{d[0] * e1.x + d[1] * e2.x, d[0] * e1.y + d[1] * e2.y};
      const PixelPoint light = pixel_of(PicturePoint{c->x + step.x, c->y + step.y});
      const PixelPoint dark = pixel_of(PicturePoint{c->x + 2 * step.x, c->y + 2 * step.y});
      if (image.inside(light.x, light.y) && image.at(light.x, light.y) == 0) ++points;
      if (image.inside(dark.x, dark.y) && image.at(dark.x, dark.y) != 0) ++points;
    }
    if (points > 13) return c;
    return std::nullopt;
  };

  static constexpr int kDirections[4][2] = {{1, 0}, {0, -1}, {-1, 0}, {0, 1}};
  std::int64_t n = 1;
  int d = 0;
  while (static_cast<double>(n * n) < 40 * area) {
    for (std::int64_t i = 0; i < n; ++i) {
      if (const auto found = examine(q)) {
        std::vector<QrPointPair> pairs;
        const auto finders = standard::finder_corner_points(corners, version);
        pairs.assign(finders.begin(), finders.end());
        for (int copy = 0; copy < 4; ++copy) pairs.push_back(QrPointPair{h, *found});
        if (const auto fitted = fit_transform(pairs)) transform = *fitted;
        return;
      }
      q.x += kDirections[d][0];
      q.y += kDirections[d][1];
    }
    if (d % 2 == 1) ++n;
    d = (d + 1) % 4;
  }
}

std::optional<QrPayload> try_version(QrLabelImage& image, const std::array<PicturePoint, 12>& corners,
                                     std::uint32_t version) {
  auto transform = finder_transform(corners, version);
  if (!transform) return std::nullopt;
  if (5 * timing_fitness(image, *transform, version) < 36 * static_cast<std::int32_t>(4 * version + 3)) {
    return std::nullopt;
  }
  if (version >= 2) refine_with_alignment(image, corners, version, *transform);
  if (auto payload = decode_symbol(sample_grid(version, image, *transform))) return payload;
  if (version < 2) return std::nullopt;
  refine_transform(image, *transform, version);
  return decode_symbol(sample_grid(version, image, *transform));
}

}  // namespace

std::optional<std::uint32_t> timing_scan(const QrLabelImage& image, PixelPoint p0, PixelPoint p1) {
  if (!image.inside(p0.x, p0.y) || !image.inside(p1.x, p1.y)) return std::nullopt;
  const std::int64_t dx = std::int64_t{p1.x} - p0.x;
  const std::int64_t dy = std::int64_t{p1.y} - p0.y;
  const bool along_x = std::llabs(dx) > std::llabs(dy);
  const std::int64_t major = along_x ? dx : dy;
  const std::int64_t minor = along_x ? dy : dx;
  const std::int64_t major_step = major < 0 ? -1 : 1;
  const std::int64_t minor_step = minor < 0 ? -1 : 1;
  std::int64_t x = p0.x;
  std::int64_t y = p0.y;
  std::int64_t error = 0;
  std::uint32_t light_run = 0;
  std::uint32_t count = 0;
  for (std::int64_t i = 0; i <= std::llabs(major); ++i) {
    if (image.inside(x, y) && image.at(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)) != 0) {
      if (light_run >= 2) ++count;
      light_run = 0;
    } else {
      ++light_run;
    }
    error += std::llabs(minor);
    (along_x ? x : y) += major_step;
    if (error >= std::llabs(major)) {
      (along_x ? y : x) += minor_step;
      error -= std::llabs(major);
    }
  }
  return count;
}

std::optional<PicturePoint> region_centroid(QrLabelImage& image, std::uint16_t label) {
  const QrRegion* region = image.region(label);
  if (region == nullptr) return std::nullopt;
  const std::int32_t sx = region->seed_x;
  const std::int32_t sy = region->seed_y;
  QrMoments moments;
  image.fill_moments(sx, sy, label, 1, moments);
  image.fill(sx, sy, 1, label);
  if (moments.count == 0) return std::nullopt;
  return PicturePoint{static_cast<double>(moments.sum_x2) / moments.count / 2,
                      static_cast<double>(moments.sum_y2) / moments.count / 2};
}

std::vector<QrPayload> read_symbol(QrFinderScan scan) {
  std::vector<QrPayload> result;
  std::vector<bool> used(scan.patterns.size(), false);
  std::uint32_t attempts = 0;
  for (const QrTripleCandidate& candidate : group_patterns(scan)) {
    if (used[candidate.first] || used[candidate.corner] || used[candidate.second]) continue;
    if (attempts == kMaxTriples) break;
    ++attempts;
    const auto corners = orient_triple(scan, candidate);
    if (!corners) continue;
    const std::uint32_t g = distance_version(candidate.distance);
    std::vector<std::uint32_t> versions;
    if (const auto tv = timing_version(scan.image, *corners, g)) versions.push_back(*tv);
    if (std::find(versions.begin(), versions.end(), g) == versions.end()) versions.push_back(g);
    if (versions.front() >= 6) {
      if (const auto transform = finder_transform(*corners, versions.front())) {
        if (const auto read = read_version(versions.front(), scan.image, *transform)) {
          versions.erase(std::remove(versions.begin(), versions.end(), *read), versions.end());
          versions.insert(versions.begin(), *read);
        }
      }
    }
    std::optional<QrPayload> payload;
    for (std::size_t i = 0; i < versions.size() && i < 3 && !payload; ++i) {
      payload = try_version(scan.image, *corners, versions[i]);
    }
    if (!payload) continue;
    if (!payload->structured && payload->segments.empty()) continue;
    result.push_back(std::move(*payload));
    used[candidate.first] = used[candidate.corner] = used[candidate.second] = true;
  }
  return result;
}

}  // namespace tavrin::qr::reading
