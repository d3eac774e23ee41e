#include "core/qr-symbol/src/reading/binary.h"

#include <algorithm>
#include <array>

namespace tavrin::qr {

template <class Visit>
void QrLabelImage::flood(std::int32_t x, std::int32_t y, std::uint16_t old_value, std::uint16_t new_value,
                         Visit&& visit) {
  if (old_value == new_value) return;
  struct Pending {
    std::int32_t x, y;
  };
  std::vector<Pending> stack;
  stack.push_back(Pending{x, y});
  const auto index = [this](std::int32_t px, std::int32_t py) {
    return static_cast<std::size_t>(py) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(px);
  };
  while (!stack.empty()) {
    const Pending p = stack.back();
    stack.pop_back();
    if (!inside(p.x, p.y) || pixels_[index(p.x, p.y)] != old_value) continue;
    std::int32_t left = p.x;
    std::int32_t right = p.x;
    while (left > 0 && pixels_[index(left - 1, p.y)] == old_value) --left;
    while (right + 1 < width_ && pixels_[index(right + 1, p.y)] == old_value) ++right;
    for (std::int32_t i = left; i <= right; ++i) pixels_[index(i, p.y)] = new_value;
    visit(p.y, left, right);
    for (const std::int32_t row : {p.y - 1, p.y + 1}) {
      if (row < 0 || row >= height_) continue;
      std::int32_t i = left;
      while (i <= right) {
        if (pixels_[index(i, row)] == old_value) {
          stack.push_back(Pending{i, row});
          while (i <= right && pixels_[index(i, row)] == old_value) ++i;
        } else {
          ++i;
        }
      }
    }
  }
}

void QrLabelImage::fill(std::int32_t x, std::int32_t y, std::uint16_t old_value, std::uint16_t new_value) {
  flood(x, y, old_value, new_value, [](std::int32_t, std::int32_t, std::int32_t) {});
}

void QrLabelImage::fill_counting(std::int32_t x, std::int32_t y, std::uint16_t old_value, std::uint16_t new_value,
                                 std::uint32_t& count) {
  flood(x, y, old_value, new_value,
        [&count](std::int32_t, std::int32_t left, std::int32_t right) {
          count += static_cast<std::uint32_t>(right - left + 1);
        });
}

void QrLabelImage::fill_farthest(std::int32_t x, std::int32_t y, std::uint16_t old_value, std::uint16_t new_value,
                                 QrFarthest& state) {
  flood(x, y, old_value, new_value, [&state](std::int32_t row, std::int32_t left, std::int32_t right) {
    for (const std::int32_t column : {left, right}) {
      const std::int64_t dx = column - state.rx;
      const std::int64_t dy = row - state.ry;
      const std::int64_t d = dx * dx + dy * dy;
      if (d > state.best_score) {
        state.best_score = d;
        state.best_x = column;
        state.best_y = row;
      }
    }
  });
}

void QrLabelImage::fill_extremes(std::int32_t x, std::int32_t y, std::uint16_t old_value, std::uint16_t new_value,
                                 QrExtremes& state) {
  flood(x, y, old_value, new_value, [&state](std::int32_t row, std::int32_t left, std::int32_t right) {
    for (const std::int32_t column : {left, right}) {
      const std::int64_t a = column * state.dx + row * state.dy;
      const std::int64_t b = row * state.dx - column * state.dy;
      const std::array<std::int64_t, 4> scores = {a, b, -a, -b};
      for (std::size_t i = 0; i < 4; ++i) {
        if (scores[i] > state.best[i]) {
          state.best[i] = scores[i];
          state.corner_x[i] = column;
          state.corner_y[i] = row;
        }
      }
    }
  });
}

void QrLabelImage::fill_moments(std::int32_t x, std::int32_t y, std::uint16_t old_value, std::uint16_t new_value,
                                QrMoments& state) {
  flood(x, y, old_value, new_value, [&state](std::int32_t row, std::int32_t left, std::int32_t right) {
    const std::int64_t n = static_cast<std::int64_t>(right) - left + 1;
    state.count += static_cast<std::uint32_t>(n);
    state.sum_x2 += (static_cast<std::int64_t>(left) + right) * n;
    state.sum_y2 += 2 * static_cast<std::int64_t>(row) * n;
  });
}

std::optional<std::uint16_t> QrLabelImage::region_at(std::int32_t x, std::int32_t y) {
  if (!inside(x, y)) return std::nullopt;
  const std::uint16_t value = at(x, y);
  if (value == 0) return std::nullopt;
  if (value >= 2) return value;
  if (regions_.size() >= kMaxRegions) return std::nullopt;
  const auto label = static_cast<std::uint16_t>(2 + regions_.size());
  std::uint32_t count = 0;
  fill_counting(x, y, 1, label, count);
  regions_.push_back(QrRegion{x, y, count, 0});
  return label;
}

namespace reading {
namespace {

std::vector<std::uint8_t> smoothed(std::int32_t w, std::int32_t h, std::span<const std::uint8_t> g) {
  const auto width = static_cast<std::size_t>(w);
  std::vector<std::uint32_t> sums(g.size());
  for (std::int32_t y = 0; y < h; ++y) {
    const std::size_t row = static_cast<std::size_t>(y) * width;
    for (std::int32_t x = 0; x < w; ++x) {
      const std::int32_t lo = std::max(x - 1, 0);
      const std::int32_t hi = std::min(x + 1, w - 1);
      const std::uint32_t a = g[row + static_cast<std::size_t>(lo)];
      const std::uint32_t b = g[row + static_cast<std::size_t>(hi)];
      if (hi - lo == 2) {
        sums[row + static_cast<std::size_t>(x)] = a + g[row + static_cast<std::size_t>(x)] + b;
      } else {
        const std::uint32_t s = a + b;
        sums[row + static_cast<std::size_t>(x)] = s + (s >> 1);
      }
    }
  }
  std::vector<std::uint8_t> out(g.size());
  for (std::int32_t y = 0; y < h; ++y) {
    const std::int32_t lo = std::max(y - 1, 0);
    const std::int32_t hi = std::min(y + 1, h - 1);
    for (std::int32_t x = 0; x < w; ++x) {
      const auto at = [&](std::int32_t r) { return sums[static_cast<std::size_t>(r) * width + static_cast<std::size_t>(x)]; };
      const std::uint32_t value = hi - lo == 2 ? (at(lo) + at(y) + at(hi)) / 9 : (at(lo) + at(hi)) / 6;
      out[static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(std::min(value, 255U));
    }
  }
  return out;
}

}  // namespace

std::optional<QrLabelImage> binarize(std::int32_t width, std::int32_t height, std::span<const std::uint8_t> grey,
                                     bool smoothing) {
  if (width <= 0 || height <= 0) return std::nullopt;
  const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  if (grey.size() != n) return std::nullopt;
  const std::int32_t contrast = smoothing ? 32 : 24;
  std::vector<std::uint8_t> smooth;
  if (smoothing) smooth = smoothed(width, height, grey);
  const std::span<const std::uint8_t> p = smoothing ? std::span<const std::uint8_t>(smooth) : grey;
  std::vector<std::uint16_t> out(n, 0);
  const auto w = static_cast<std::size_t>(width);

  if (width < 40 || height < 40) {
    const auto [lo, hi] = std::minmax_element(p.begin(), p.end());
    const std::int32_t m = *lo;
    const std::int32_t top = *hi;
    if (top - m > contrast) {
      const std::int32_t threshold = (top + m) / 2;
      for (std::size_t i = 0; i < n; ++i) out[i] = p[i] <= threshold ? 1 : 0;
    }
    return QrLabelImage(width, height, std::move(out));
  }

  std::array<std::uint64_t, 256> histogram{};
  for (const std::uint8_t v : p) ++histogram[v];
  std::int32_t dark_level = 255;
  std::uint64_t seen = 0;
  for (std::int32_t v = 0; v < 256; ++v) {
    seen += histogram[static_cast<std::size_t>(v)];
    if (50 * seen >= n) {
      dark_level = v;
      break;
    }
  }

  const std::int32_t rows = (height + 7) / 8;
  const std::int32_t columns = (width + 7) / 8;
  std::vector<std::int32_t> t(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns));
  const auto block = [&](std::int32_t by, std::int32_t bx) -> std::int32_t& {
    return t[static_cast<std::size_t>(by) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(bx)];
  };
  const auto origin = [&](std::int32_t by, std::int32_t bx) {
    return std::pair<std::int32_t, std::int32_t>{std::min(8 * by, height - 8), std::min(8 * bx, width - 8)};
  };
  for (std::int32_t by = 0; by < rows; ++by) {
    for (std::int32_t bx = 0; bx < columns; ++bx) {
      const auto [y0, x0] = origin(by, bx);
      std::int32_t sum = 0, m = 255, top = 0;
      for (std::int32_t y = y0; y < y0 + 8; ++y) {
        for (std::int32_t x = x0; x < x0 + 8; ++x) {
          const std::int32_t v = p[static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x)];
          sum += v;
          m = std::min(m, v);
          top = std::max(top, v);
        }
      }
      std::int32_t value = 0;
      if (top - m > contrast) {
        value = sum >> 6;
      } else {
        value = std::min((m + dark_level) / 2, m - contrast / 2);
        if (bx > 0 && by > 0) {
          const std::int32_t neighbours = (block(by - 1, bx) + 2 * block(by, bx - 1) + block(by - 1, bx - 1)) / 4;
          if (m < neighbours) value = neighbours;
        }
      }
      block(by, bx) = value;
    }
  }
  for (std::int32_t by = 0; by < rows; ++by) {
    const std::int32_t cy = std::clamp(by, 2, rows - 3);
    for (std::int32_t bx = 0; bx < columns; ++bx) {
      const std::int32_t cx = std::clamp(bx, 2, columns - 3);
      std::int32_t sum = 0;
      for (std::int32_t dy = -2; dy <= 2; ++dy) {
        for (std::int32_t dx = -2; dx <= 2; ++dx) sum += block(cy + dy, cx + dx);
      }
      const std::int32_t threshold = sum / 25;
      const auto [y0, x0] = origin(by, bx);
      for (std::int32_t y = y0; y < y0 + 8; ++y) {
        for (std::int32_t x = x0; x < x0 + 8; ++x) {
          const std::size_t i = static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x);
          if (static_cast<std::int32_t>(p[i]) <= threshold) out[i] = 1;
        }
      }
    }
  }
  return QrLabelImage(width, height, std::move(out));
}

}  // namespace reading
}  // namespace tavrin::qr
