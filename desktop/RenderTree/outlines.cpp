#include "desktop/RenderTree/outlines.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "desktop/WireBytes/overloaded.h"

namespace tavrin::desktop::render_tree {

namespace {

constexpr double kPi = std::numbers::pi;

enum class Corner : std::uint8_t { TopRight, BottomRight, BottomLeft, TopLeft };

// A corner-local point placed on the box.
LayoutPoint placed(Corner corner, LayoutSize size, double u, double v) {
  switch (corner) {
    case Corner::TopRight: return {size.width - u, v};
    case Corner::BottomRight: return {size.width - v, size.height - u};
    case Corner::BottomLeft: return {u, size.height - v};
    case Corner::TopLeft: return {v, u};
  }
  return {};
}

void turn(std::vector<OutlinePiece>& pieces, const CornerCurve& c, Corner corner, LayoutSize size) {
  auto at = [&](LayoutPoint p) { return placed(corner, size, p.x, p.y); };
  pieces.push_back(OutlineLine{at({c.extent, 0})});
  if (c.is_square()) return;
  const LayoutPoint start = c.arc_start();
  if (c.is_smoothed()) {
    pieces.push_back(OutlineCubic{at({c.extent - c.lead_length, 0}),
                                  at({c.extent - c.lead_length - c.bend_length, 0}), at(start)});
  }
  for (const CornerCubic& piece : c.arc_pieces()) pieces.push_back(OutlineCubic{at(piece.first), at(piece.second), at(piece.to)});
  if (c.is_smoothed()) {
    pieces.push_back(OutlineCubic{at({0, c.extent - c.lead_length - c.bend_length}), at({0, c.extent - c.lead_length}),
                                  at({0, c.extent})});
  }
}

}  // namespace

CornerCurve CornerCurve::of(double radius, double limit) {
  const double room = (limit > 0 || std::isnan(limit)) ? limit : 0.0;
  double r = radius;
  if (r < 0) r = 0;
  if (r > room) r = room;
  CornerCurve c;
  if (!(r > 0)) return c;
  const double s = std::clamp(limit / r - 1, 0.0, 0.6);
  c.extent = (1 + s) * r;
  c.arc_sweep = (1 - s) * kPi / 2;
  c.radius = r;
  const double arc_section = std::sin((1 - s) * kPi / 4) * r * std::numbers::sqrt2;
  const double beta = s * kPi / 4;
  const double t = r * std::tan(beta / 2);
  c.arc_run = t * std::cos(beta);
  c.arc_rise = t * std::sin(beta);
  c.bend_length = (c.extent - arc_section - c.arc_run - c.arc_rise) / 3;
  c.lead_length = 2 * c.bend_length;
  return c;
}

std::vector<CornerCubic> CornerCurve::arc_pieces() const {
  if (is_square()) return {};
  const int n = arc_sweep > 0.7853981643974483 ? 2 : 1;
  const double theta = arc_sweep / n;
  const double r = radius;
  const double k = 4.0 / 3.0 * std::tan(theta / 4) * r;
  const LayoutPoint start = arc_start();
  const double phi0 = std::atan2(start.y - r, start.x - r);
  std::vector<CornerCubic> out;
  for (int i = 0; i < n; ++i) {
    const double phi = phi0 - i * theta, next = phi - theta;
    CornerCubic piece{{r + r * std::cos(phi) + k * std::sin(phi), r + r * std::sin(phi) - k * std::cos(phi)},
                      {r + r * std::cos(next) - k * std::sin(next), r + r * std::sin(next) + k * std::cos(next)},
                      {r + r * std::cos(next), r + r * std::sin(next)}};
    if (i == n - 1) piece.to = {start.y, start.x};  // exactly the mirrored end: no gap to the exit
    out.push_back(piece);
  }
  return out;
}

double CornerCurve::rise_at(double x) const {
  const double e = extent, a = lead_length, b = bend_length, c = arc_run;
  auto x_at = [&](double t) {
    const double u = 1 - t;
    return u * u * u * e + 3 * u * u * t * (e - a) + 3 * u * t * t * (e - a - b) + t * t * t * (e - a - b - c);
  };
  double low = 0, high = 1;
  for (int step = 0; step < 48; ++step) {
    const double m = (low + high) / 2;
    if (x_at(m) > x) {
      low = m;
    } else {
      high = m;
    }
  }
  const double t = (low + high) / 2;
  return t * t * t * arc_rise;
}

bool CornerCurve::holds(double x, double y) const {
  if (x >= extent || y >= extent) return true;
  const double x0 = arc_start().x;
  if (x >= x0) return rise_at(x) <= y;
  if (y >= x0) return rise_at(y) <= x;
  const double r = radius;
  return (x - r) * (x - r) + (y - r) * (y - r) <= r * r;
}

namespace rounded_outline {

OutlinePath of(LayoutSize size, double top_left, double top_right, double bottom_right, double bottom_left) {
  const double limit = (std::isnan(size.width) || std::isnan(size.height))
                           ? std::nan("")
                           : std::min(size.width, size.height) * 0.5;
  const CornerCurve tl = CornerCurve::of(top_left, limit), tr = CornerCurve::of(top_right, limit),
                    br = CornerCurve::of(bottom_right, limit), bl = CornerCurve::of(bottom_left, limit);
  auto pieces = std::make_shared<std::vector<OutlinePiece>>();
  turn(*pieces, tr, Corner::TopRight, size);
  turn(*pieces, br, Corner::BottomRight, size);
  turn(*pieces, bl, Corner::BottomLeft, size);
  turn(*pieces, tl, Corner::TopLeft, size);
  return {{tl.extent, 0}, std::move(pieces)};
}

}  // namespace rounded_outline

namespace ellipse_outline {

OutlinePath of(LayoutPoint centre, double rx, double ry) {
  const double k = 4.0 / 3.0 * std::tan(kPi / 16);
  auto on = [&](double phi, double q) {
    return LayoutPoint{centre.x + rx * (std::cos(phi) - q * std::sin(phi)),
                       centre.y + ry * (std::sin(phi) + q * std::cos(phi))};
  };
  const LayoutPoint start = on(-kPi / 2, 0);
  auto pieces = std::make_shared<std::vector<OutlinePiece>>();
  for (int i = 0; i < 8; ++i) {
    const double phi = i * kPi / 4 - kPi / 2;
    pieces->push_back(OutlineCubic{on(phi, k), on(phi + kPi / 4, -k), i == 7 ? start : on(phi + kPi / 4, 0)});
  }
  return {start, std::move(pieces)};
}

}  // namespace ellipse_outline

}  // namespace tavrin::desktop::render_tree
