#include "core/qr-symbol/src/reading/finding.h"

#include <algorithm>
#include <cmath>
#include <compare>
#include <limits>

#include "core/qr-symbol/src/reading/perspective.h"

namespace tavrin::qr::reading {
namespace {

struct RunLengths {
  std::int32_t pb[5] = {0, 0, 0, 0, 0};
};

std::uint32_t centre_ratio(std::uint32_t centre, std::uint32_t ring) {
  const std::uint64_t product = std::uint64_t{centre} * 100;
  const std::uint32_t scaled = product > std::numeric_limits<std::uint32_t>::max()
                                   ? std::numeric_limits<std::uint32_t>::max()
                                   : static_cast<std::uint32_t>(product);
  return ring == 0 ? std::numeric_limits<std::uint32_t>::max() : scaled / ring;
}

void test_finder_at(QrFinderScan& scan, const RunLengths& r, std::int32_t x, std::int32_t y) {
  if (!finder_runs_match({r.pb[0], r.pb[1], r.pb[2], r.pb[3], r.pb[4]})) return;
  QrLabelImage& image = scan.image;
  const auto ring_right = image.region_at(x - r.pb[4], y);
  const auto centre = image.region_at(x - r.pb[4] - r.pb[3] - r.pb[2], y);
  const auto ring_left = image.region_at(x - r.pb[4] - r.pb[3] - r.pb[2] - r.pb[1] - r.pb[0], y);
  if (!ring_right || !centre || !ring_left) return;
  if (*ring_left != *ring_right || *centre == *ring_right) return;
  QrRegion* ring_region = image.region(*ring_right);
  QrRegion* centre_region = image.region(*centre);
  if (ring_region == nullptr || centre_region == nullptr) return;
  if (ring_region->finder != 0 || centre_region->finder != 0) return;
  const std::uint32_t ratio = centre_ratio(centre_region->pixel_count, ring_region->pixel_count);
  if (ratio < 10 || ratio > 70) return;
  if (scan.patterns.size() >= kMaxFinderPatterns) return;
  ring_region->finder = 1;
  centre_region->finder = 1;
  const PixelPoint ring_seed{ring_region->seed_x, ring_region->seed_y};
  const PixelPoint centre_seed{centre_region->seed_x, centre_region->seed_y};
  QrFinderPattern pattern;
  pattern.corners = ring_corners(image, *ring_right, ring_seed, centre_seed);
  const auto transform = square_transform(pattern.corners);
  if (!transform) return;
  const auto middle = transform->map(PicturePoint{3.5, 3.5});
  if (!middle) return;
  pattern.centre = *middle;
  scan.patterns.push_back(pattern);
}

struct Axes {
  PicturePoint u, w;
};

Axes module_axes(const QrFinderPattern& p) {
  const auto& c = p.corners;
  return Axes{{(c[1].x - c[0].x + c[2].x - c[3].x) / 14, (c[1].y - c[0].y + c[2].y - c[3].y) / 14},
              {(c[3].x - c[0].x + c[2].x - c[1].x) / 14, (c[3].y - c[0].y + c[2].y - c[1].y) / 14}};
}

double length_of(PicturePoint p) { return std::hypot(p.x, p.y); }

double module_size_along(const Axes& axes, PicturePoint t, double t_length) {
  if (t_length < kNearZero) return 0;
  const double along_u = std::fabs(t.x * axes.u.x + t.y * axes.u.y);
  const double along_w = std::fabs(t.x * axes.w.x + t.y * axes.w.y);
  const double u_length = length_of(axes.u);
  const double w_length = length_of(axes.w);
  return along_u * w_length >= along_w * u_length ? u_length : w_length;
}

struct Neighbour {
  std::size_t index;
  double distance;
};

}  // namespace

bool finder_runs_match(const std::array<std::int32_t, 5>& runs) {
  const std::int32_t avg = (runs[0] + runs[1] + runs[3] + runs[4]) / 4;
  const std::int32_t err = (3 * avg) / 4;
  for (const std::size_t i : {0, 1, 3, 4}) {
    if (runs[i] < avg - err || runs[i] > avg + err) return false;
  }
  return runs[2] >= 3 * avg - err && runs[2] <= 3 * avg + err;
}

std::array<PicturePoint, 4> ring_corners(QrLabelImage& image, std::uint16_t label, PixelPoint seed,
                                         PixelPoint reference) {
  QrFarthest farthest;
  farthest.rx = reference.x;
  farthest.ry = reference.y;
  farthest.best_score = -1;
  farthest.best_x = seed.x;
  farthest.best_y = seed.y;
  image.fill_farthest(seed.x, seed.y, label, 1, farthest);
  QrExtremes extremes;
  extremes.dx = static_cast<std::int64_t>(farthest.best_x) - reference.x;
  extremes.dy = static_cast<std::int64_t>(farthest.best_y) - reference.y;
  const std::int64_t a = std::int64_t{seed.x} * extremes.dx + std::int64_t{seed.y} * extremes.dy;
  const std::int64_t b = std::int64_t{seed.y} * extremes.dx - std::int64_t{seed.x} * extremes.dy;
  const std::int64_t starts[4] = {a, b, -a, -b};
  for (int i = 0; i < 4; ++i) {
    extremes.best[i] = starts[i];
    extremes.corner_x[i] = seed.x;
    extremes.corner_y[i] = seed.y;
  }
  image.fill_extremes(seed.x, seed.y, 1, label, extremes);
  std::array<PicturePoint, 4> corners{};
  for (int i = 0; i < 4; ++i) {
    corners[static_cast<std::size_t>(i)] = PicturePoint{static_cast<double>(extremes.corner_x[i]),
                                                        static_cast<double>(extremes.corner_y[i])};
  }
  return corners;
}

QrFinderScan find_patterns(QrLabelImage image) {
  QrFinderScan scan{std::move(image), {}};
  const std::int32_t width = scan.image.width();
  const std::int32_t height = scan.image.height();
  for (std::int32_t y = 0; y < height; ++y) {
    RunLengths runs;
    std::int32_t run_count = 0;
    std::int32_t current = 0;
    bool previous_dark = false;
    for (std::int32_t x = 0; x < width; ++x) {
      const bool dark = scan.image.at(x, y) != 0;
      if (x > 0 && dark != previous_dark) {
        for (int i = 0; i < 4; ++i) runs.pb[i] = runs.pb[i + 1];
        runs.pb[4] = current;
        ++run_count;
        if (run_count >= 5 && !dark) test_finder_at(scan, runs, x, y);
        current = 0;
      }
      ++current;
      previous_dark = dark;
    }
  }
  return scan;
}

std::vector<QrTripleCandidate> group_patterns(const QrFinderScan& scan) {
  std::vector<QrTripleCandidate> candidates;
  const auto& patterns = scan.patterns;
  for (std::size_t i = 0; i < patterns.size(); ++i) {
    const Axes axes = module_axes(patterns[i]);
    const double det = axes.u.x * axes.w.y - axes.u.y * axes.w.x;
    if (!(std::fabs(det) >= kNearZero)) continue;
    std::vector<Neighbour> first_list;
    std::vector<Neighbour> second_list;
    for (std::size_t j = 0; j < patterns.size(); ++j) {
      if (j == i) continue;
      const PicturePoint t{patterns[j].centre.x - patterns[i].centre.x, patterns[j].centre.y - patterns[i].centre.y};
      const double t_length = length_of(t);
      const double size = (module_size_along(axes, t, t_length) +
                           module_size_along(module_axes(patterns[j]), t, t_length)) / 2;
      if (size < kNearZero) continue;
      const double a = (t.x * axes.w.y - t.y * axes.w.x) / det;
      const double b = (axes.u.x * t.y - axes.u.y * t.x) / det;
      const double distance = t_length / size;
      if (0.2 * std::fabs(a) > std::fabs(b)) first_list.push_back(Neighbour{j, distance});
      if (0.2 * std::fabs(b) > std::fabs(a)) second_list.push_back(Neighbour{j, distance});
    }
    for (const Neighbour& h : first_list) {
      for (const Neighbour& k : second_list) {
        if (k.distance < kNearZero) continue;
        const double score = std::fabs(1 - h.distance / k.distance);
        if (score < 0.25) {
          candidates.push_back(QrTripleCandidate{score, h.index, i, k.index, (h.distance + k.distance) / 2});
        }
      }
    }
  }
  // By score, in the total order of doubles; equal scores keep the order in
  // which they were made.
  std::vector<std::size_t> order(candidates.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&candidates](std::size_t x, std::size_t y) {
    const auto by_score = std::strong_order(candidates[x].score, candidates[y].score);
    return by_score < 0 || (by_score == 0 && x < y);
  });
  std::vector<QrTripleCandidate> sorted;
  sorted.reserve(order.size());
  for (const std::size_t i : order) sorted.push_back(candidates[i]);
  return sorted;
}

std::optional<std::array<PicturePoint, 12>> orient_triple(const QrFinderScan& scan,
                                                          const QrTripleCandidate& candidate) {
  const auto& patterns = scan.patterns;
  if (candidate.first >= patterns.size() || candidate.corner >= patterns.size() ||
      candidate.second >= patterns.size()) {
    return std::nullopt;
  }
  const QrFinderPattern* a = &patterns[candidate.first];
  const QrFinderPattern* b = &patterns[candidate.corner];
  const QrFinderPattern* c = &patterns[candidate.second];
  PicturePoint hd{c->centre.x - a->centre.x, c->centre.y - a->centre.y};
  const PicturePoint ba{b->centre.x - a->centre.x, b->centre.y - a->centre.y};
  if (ba.y * hd.x > ba.x * hd.y) {
    std::swap(a, c);
    hd = PicturePoint{-hd.x, -hd.y};
  }
  std::array<PicturePoint, 12> out{};
  std::size_t next = 0;
  for (const QrFinderPattern* p : {a, b, c}) {
    std::size_t start = 0;
    double best = hd.x * p->corners[0].y - hd.y * p->corners[0].x;
    for (std::size_t i = 1; i < 4; ++i) {
      const double key = hd.x * p->corners[i].y - hd.y * p->corners[i].x;
      if (std::strong_order(key, best) < 0) {
        best = key;
        start = i;
      }
    }
    for (std::size_t i = 0; i < 4; ++i) out[next++] = p->corners[(start + i) % 4];
  }
  return out;
}

}  // namespace tavrin::qr::reading
