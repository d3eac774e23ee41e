#include "desktop/RenderTree/hit_silhouettes.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "desktop/RenderTree/outlines.h"
#include "desktop/WireBytes/overloaded.h"

namespace tavrin::desktop::render_tree {

namespace {

double room_of(const LayoutFrame& b) { return std::min(b.width, b.height) * 0.5; }

bool in_box(const LayoutFrame& b, LayoutPoint p) {
  if (!(b.width > 0) || !(b.height > 0)) return false;
  return b.x <= p.x && p.x < b.x + b.width && b.y <= p.y && p.y < b.y + b.height;
}

std::optional<RoundedBox> rounded_in(const HitSilhouette& s, const LayoutFrame& b) {
  const double room = (std::isnan(b.width) || std::isnan(b.height)) ? std::nan("") : room_of(b);
  return std::visit(
      Overloaded{[&](const SilhouetteRectangle& r) -> std::optional<RoundedBox> { return RoundedBox{b, r}; },
                 [&](const SilhouetteCapsule&) -> std::optional<RoundedBox> {
                   return RoundedBox{b, {room, room, room, room}};
                 },
                 [&](const SilhouetteCircle&) -> std::optional<RoundedBox> {
                   const double side = std::max(2 * room, 0.0);
                   return RoundedBox{{b.x + b.width * 0.5 - room, b.y + b.height * 0.5 - room, side, side},
                                     {room, room, room, room}};
                 },
                 [](const SilhouetteEllipse&) -> std::optional<RoundedBox> { return std::nullopt; }},
      s);
}

bool inside_corners(const RoundedBox& r, LayoutPoint p) {
  const LayoutFrame& b = r.box;
  const double limit = room_of(b);
  auto holds = [&](double radius, double x, double y) { return CornerCurve::of(radius, limit).holds(x, y); };
  return holds(r.radii.top_leading, p.x - b.x, p.y - b.y) &&
         holds(r.radii.top_trailing, b.x + b.width - p.x, p.y - b.y) &&
         holds(r.radii.bottom_trailing, b.x + b.width - p.x, b.y + b.height - p.y) &&
         holds(r.radii.bottom_leading, p.x - b.x, b.y + b.height - p.y);
}

HitSilhouette plain() { return SilhouetteRectangle{}; }

}  // namespace

std::string to_string(const HitSilhouette& s) {
  return std::visit(Overloaded{[](const SilhouetteRectangle& r) {
                                 std::ostringstream out;
                                 out << "Rectangle { TopLeading = " << r.top_leading << ", TopTrailing = "
                                     << r.top_trailing << ", BottomTrailing = " << r.bottom_trailing
                                     << ", BottomLeading = " << r.bottom_leading << " }";
                                 return out.str();
                               },
                               [](const SilhouetteCapsule&) { return std::string("Capsule { }"); },
                               [](const SilhouetteCircle&) { return std::string("Circle { }"); },
                               [](const SilhouetteEllipse&) { return std::string("Ellipse { }"); }},
                    s);
}

namespace hit_silhouette {

HitSilhouette of_hit(const render_wire::RenderStyle& style) {
  if (style.hit_shape_kind) {
    const std::string& k = *style.hit_shape_kind;
    if (k == "capsule") return SilhouetteCapsule{};
    if (k == "circle") return SilhouetteCircle{};
    if (k == "rounded_rect") {
      const double r = style.corner_radius.value_or(0);
      return SilhouetteRectangle{r, r, r, r};
    }
    return plain();
  }
  if (style.shape_kind == "capsule") return SilhouetteCapsule{};
  if (style.shape_kind == "circle") return SilhouetteCircle{};
  return plain();
}

HitSilhouette of_paint(const render_wire::RenderStyle& style) {
  if (style.shape_kind == "capsule") return SilhouetteCapsule{};
  if (style.shape_kind == "circle") return SilhouetteCircle{};
  return cornered(style);
}

SilhouetteRectangle cornered(const render_wire::RenderStyle& style) {
  if (style.corner_radii) {
    const auto& c = *style.corner_radii;
    return {c.top_leading, c.top_trailing, c.bottom_trailing, c.bottom_leading};
  }
  const double r = style.corner_radius.value_or(0);
  return {r, r, r, r};
}

bool contains(const HitSilhouette& s, const LayoutFrame& b, LayoutPoint p) {
  if (const auto rounded = rounded_in(s, b)) return in_box(rounded->box, p) && inside_corners(*rounded, p);
  if (!in_box(b, p)) return false;
  const double a = b.width * 0.5, h = b.height * 0.5;
  const double dx = (p.x - (b.x + a)) / a, dy = (p.y - (b.y + h)) / h;
  return dx * dx + dy * dy <= 1;
}

std::optional<RoundedBox> arcs_in(const HitSilhouette& s, const LayoutFrame& b) {
  auto rounded = rounded_in(s, b);
  if (!rounded) return std::nullopt;
  double room = room_of(rounded->box);
  if (!std::isnan(room) && !(room > 0)) room = 0;
  auto clamp = [&](double r) {
    if (std::isnan(room)) return room;
    return std::clamp(std::isnan(r) ? 0.0 : r, 0.0, room);
  };
  SilhouetteRectangle& radii = rounded->radii;
  radii = {clamp(radii.top_leading), clamp(radii.top_trailing), clamp(radii.bottom_trailing),
           clamp(radii.bottom_leading)};
  return rounded;
}

HitSilhouette moved_inward(const HitSilhouette& s, double d) {
  const auto* r = std::get_if<SilhouetteRectangle>(&s);
  if (!r) return s;
  auto in = [&](double radius) { return radius > 0 ? std::max(radius - d, 0.0) : 0.0; };
  return SilhouetteRectangle{in(r->top_leading), in(r->top_trailing), in(r->bottom_trailing), in(r->bottom_leading)};
}

LayoutFrame inset(const LayoutFrame& b, double d) {
  return {b.x + d, b.y + d, not_below_zero(b.width - 2 * d), not_below_zero(b.height - 2 * d)};
}

}  // namespace hit_silhouette

HitArea HitArea::of(const render_wire::RenderStyle& style, const LayoutFrame& f, HitMinimum minimum) {
  const double inset = style.hit_inset.value_or(0);
  double m = 0;
  switch (minimum) {
    case HitMinimum::None: m = 0; break;
    case HitMinimum::Control: m = 16; break;
    default: program_fault("HitArea::of", "a hit minimum outside its members: " + std::to_string(static_cast<int>(minimum)));
  }
  const HitSilhouette silhouette = hit_silhouette::moved_inward(hit_silhouette::of_hit(style), inset);
  const double wd = f.width - 2 * inset, hd = f.height - 2 * inset;
  const double w = std::isnan(wd) ? wd : std::max(m, wd);
  const double h = std::isnan(hd) ? hd : std::max(m, hd);
  return {silhouette, {f.x + (f.width - w) * 0.5, f.y + (f.height - h) * 0.5, not_below_zero(w), not_below_zero(h)}};
}

}  // namespace tavrin::desktop::render_tree
