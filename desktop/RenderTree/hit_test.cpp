#include "desktop/RenderTree/hit_test.h"

#include <cmath>
#include <numbers>

#include "desktop/RenderTree/layout_pass.h"
#include "desktop/WireBytes/overloaded.h"

namespace tavrin::desktop::render_tree {

namespace {

template <class T>
const T* hit_props(const MirrorNode& node) {
  return node.props ? dynamic_cast<const T*>(node.props->get()) : nullptr;
}

const render_wire::RenderStyle& hit_style(const MirrorNode& node) {
  static const render_wire::RenderStyle kPlain{};
  return node.style ? *node.style : kPlain;
}

LayoutPoint turned_back(LayoutPoint p, LayoutPoint c, double degrees) {
  const double theta = degrees * std::numbers::pi / 180;
  const double s = std::sin(theta), k = std::cos(theta);
  return {(p.y - c.y) * s + (p.x - c.x) * k + c.x, (p.y - c.y) * k + c.y - s * (p.x - c.x)};
}

bool on_stroke(const HitSilhouette& s, const LayoutFrame& box, LayoutPoint p, double outset, double inset) {
  return hit_silhouette::contains(hit_silhouette::moved_inward(s, -outset), hit_silhouette::inset(box, -outset), p) &&
         !hit_silhouette::contains(hit_silhouette::moved_inward(s, inset), hit_silhouette::inset(box, inset), p);
}

// A child that stands among its parent's children (directly or through a
// place) rather than carried in its props.
bool stands_among_children(const MirrorNode& child) {
  if (std::holds_alternative<attachment::ChildOf>(child.attachment)) return true;
  if (const auto* h = std::get_if<attachment::HeldBy>(&child.attachment)) {
    auto place = h->place.lock();
    return place && std::holds_alternative<attachment::ChildOf>(place->attachment);
  }
  return false;
}

}  // namespace

std::string to_string(const PressOwner& owner) {
  auto id = [](const std::shared_ptr<MirrorNode>& n) { return n ? std::to_string(n->id.raw_value) : std::string(); };
  return std::visit(Overloaded{[](const press::Nobody&) { return std::string("Nobody { }"); },
                               [&](const press::TapTarget& t) { return "TapTarget { Node = " + id(t.node) + " }"; },
                               [](const press::Atom&) { return std::string("Atom { }"); },
                               [](const press::TextField&) { return std::string("TextField { }"); },
                               [&](const press::TextRun& r) {
                                 return "TextRun { Run = " + std::to_string(r.run) + ", Around = " + id(r.around) +
                                        " }";
                               }},
                    owner);
}

std::shared_ptr<MirrorNode> Hit::target() const {
  const auto* t = std::get_if<press::TapTarget>(&press);
  return t ? t->node : nullptr;
}

std::shared_ptr<MirrorNode> Hit::context_target() const {
  if (const auto* t = std::get_if<press::TapTarget>(&press)) return t->node;
  if (const auto* r = std::get_if<press::TextRun>(&press)) return r->around;
  return nullptr;
}

std::optional<PointerShape> Hit::shape() const {
  return std::visit(
      Overloaded{[](const press::Nobody&) -> std::optional<PointerShape> { return PointerShape::Arrow; },
                 [](const press::TapTarget&) -> std::optional<PointerShape> { return PointerShape::Arrow; },
                 [](const press::TextRun&) -> std::optional<PointerShape> { return PointerShape::Hand; },
                 [&](const press::TextField&) -> std::optional<PointerShape> {
                   const InputRole role = taker ? InputRole::of(*taker) : InputRole{};
                   return role.kind == InputRoleKind::TextField && role.availability == TargetAvailability::Enabled
                              ? PointerShape::Text
                              : PointerShape::Arrow;
                 },
                 [](const press::Atom&) -> std::optional<PointerShape> { return std::nullopt; }},
      press);
}

std::optional<LayoutPoint> untransformed(const render_wire::RenderStyle& style, const LayoutFrame& f, LayoutPoint p) {
  if (!style.scale && !style.rotation_deg && !style.translate_x && !style.translate_y) return p;
  const LayoutPoint c{f.x + f.width * 0.5, f.y + f.height * 0.5};
  const LayoutPoint p1{p.x - style.translate_x.value_or(0), p.y - style.translate_y.value_or(0)};
  const LayoutPoint p2 = turned_back(p1, c, style.rotation_deg.value_or(0));
  const double s = style.scale.value_or(1);
  if (!(std::fabs(s) > 0)) return std::nullopt;
  return LayoutPoint{(p2.x - c.x) / s + c.x, (p2.y - c.y) / s + c.y};
}

HitTest::HitTest(const RenderMirror& mirror, const LayoutResult& layout, ColorSide side, IAtomPointerShapes& shapes,
                 ScrollPositions positions, ViewRunPlaces runs)
    : mirror_(mirror), layout_(layout), side_(side), shapes_(shapes), positions_(std::move(positions)),
      runs_(std::move(runs)) {}

bool HitTest::passes_through(const MirrorNode& node) {
  if (hit_style(node).flags & render_wire::HitDisabledFlag) return true;
  if (!std::holds_alternative<render_wire::LoadingUnmarked>(node.loading) || node.leaving) return true;
  return NestedPathScreens::covers(node);
}

std::optional<LayoutFrame> HitTest::frame_of(const MirrorNode& node) const {
  return layout_.found(FrameTableName::Frames, node.id);
}

std::optional<LayoutPoint> HitTest::into_child(const MirrorNode& parent, LayoutPoint p, Mode mode) const {
  // TODO: sticky headers shift their points and hung lists carry theirs once
  // the shown places of scrolled content are kept; until then only scroll
  // offsets move a point.
  const auto scroll = layout_.scroll(parent.id);
  if (!scroll) return p;
  if (mode == Mode::Visible && !scroll->viewport.holds(p)) return std::nullopt;
  const auto it = positions_.find(parent.id);
  const double offset = it == positions_.end() ? 0.0 : it->second;
  const auto* props = hit_props<ScrollProps>(parent);
  const bool horizontal = props && props->axis == ScrollProps::AxisValue::H;
  return horizontal ? LayoutPoint{p.x + offset, p.y} : LayoutPoint{p.x, p.y + offset};
}

std::optional<LayoutPoint> HitTest::local(const MirrorNode& node, LayoutPoint point, Mode mode) const {
  std::vector<const MirrorNode*> chain{&node};
  std::vector<std::shared_ptr<MirrorNode>> keep;
  for (auto above = mirror_.above(node.attachment); above; above = mirror_.above(above->attachment)) {
    keep.push_back(above);
    chain.push_back(above.get());
    if (chain.size() > 4096) return std::nullopt;  // a cycle the mirror never builds
  }
  LayoutPoint p = point;
  for (std::size_t i = chain.size(); i-- > 0;) {
    const MirrorNode& n = *chain[i];
    if (passes_through(n)) return std::nullopt;
    const auto frame = frame_of(n);
    if (!frame) return std::nullopt;
    const auto back = untransformed(hit_style(n), *frame, p);
    if (!back) return std::nullopt;
    p = *back;
    if (i == 0) return p;
    const MirrorNode& child = *chain[i - 1];
    if (stands_among_children(child)) {
      const auto moved = into_child(n, p, mode);
      if (!moved) return std::nullopt;
      p = *moved;
    }
  }
  return p;
}

std::optional<OwnArea> HitTest::role_area(const std::shared_ptr<MirrorNode>& node, const InputRole& role,
                                          const LayoutFrame& frame) const {
  switch (role.kind) {
    case InputRoleKind::Target:
      return OwnArea{HitArea::of(hit_style(*node), frame, role.minimum), press::TapTarget{node}};
    case InputRoleKind::TextField:
      return OwnArea{HitArea::of(hit_style(*node), frame, HitMinimum::None), press::TextField{}};
    default: return std::nullopt;
  }
}

bool HitTest::shows(const render_wire::RenderColor& colour) const {
  return std::visit(Overloaded{[](const render_wire::ColorFixed& c) { return c.rgba.alpha > 0; },
                               [&](const render_wire::ColorAppearance& c) {
                                 return (side_ == ColorSide::Light ? c.light : c.dark).alpha > 0;
                               },
                               [](const render_wire::ColorAdaptive& c) { return c.opacity > 0; }},
                    colour);
}

std::optional<HitArea> HitTest::filled_box(const MirrorNode& node) const {
  const auto painted = layout_.found(FrameTableName::PaintedFrames, node.id);
  if (!painted) return std::nullopt;
  const render_wire::RenderStyle& s = hit_style(node);
  const auto part = layout_.parts<ScreenBackground>(node.id);
  const bool ground = !(part == ScreenBackground::None) && ((s.background && shows(*s.background)) || s.material);
  bool gradient = false;
  if (s.background_gradient) {
    for (const auto& stop : s.background_gradient->stops) gradient = gradient || shows(stop.color);
  }
  if (!ground && !gradient && !s.glass) return std::nullopt;
  return HitArea{hit_silhouette::of_paint(s), *painted};
}

std::optional<LayoutFrame> HitTest::atom_box(const MirrorNode& node, const LayoutFrame& content) const {
  if (!node.props) return std::nullopt;
  switch ((*node.props)->atom) {
    case AtomName::Image: {
      const auto& p = static_cast<const ImageProps&>(**node.props);
      // TODO: a runtime picture draws once its picture place holds one; until
      // the picture places exist only symbols and assets draw.
      const bool draws = p.system || p.asset || (p.runtime_path && p.failure_system);
      return draws ? std::optional<LayoutFrame>(content) : std::nullopt;
    }
    case AtomName::QrCode:
      // TODO: the symbol's square within the content box once the QR figure
      // is laid; until then the whole content box.
      return content;
    case AtomName::Scroll:
    case AtomName::CenteredColumn:
    case AtomName::SystemCover: return frame_of(node);
    case AtomName::HtmlArtifact:
    case AtomName::WidgetExecutor: {
      const double z = shapes_.top_zone_of(node);
      if (!(content.height > z)) return std::nullopt;
      return LayoutFrame{content.x, content.y + z, content.width, content.height - z};
    }
    case AtomName::AgentPage:
    case AtomName::AudioSpectrum:
    case AtomName::Avatar:
    case AtomName::BrowserLiveView:
    case AtomName::ChatRoom:
    case AtomName::ProgressSpinner:
    case AtomName::SystemMenu:
    case AtomName::Text:
    case AtomName::Toggle: return content;
    default: return std::nullopt;
  }
}

HitSilhouette HitTest::shape_outline(const ShapeProps& shape, const render_wire::RenderStyle& style) {
  switch (shape.kind) {
    case ShapeProps::KindValue::Capsule: return SilhouetteCapsule{};
    case ShapeProps::KindValue::Circle: return SilhouetteCircle{};
    case ShapeProps::KindValue::Ellipse: return SilhouetteEllipse{};
    case ShapeProps::KindValue::Rect: break;
  }
  return hit_silhouette::cornered(style);
}

bool HitTest::shape_fill_shows(const ShapeProps& shape) const {
  if (!shape.fill) return false;
  return std::visit(Overloaded{[&](const render_wire::FillColor& f) { return shows(f.color); },
                               [&](const render_wire::FillGradient& g) {
                                 for (const auto& stop : g.gradient.stops) {
                                   if (shows(stop.color)) return true;
                                 }
                                 return false;
                               }},
                    *shape.fill);
}

bool HitTest::paints(const MirrorNode& node, LayoutPoint p) const {
  if (const auto filled = filled_box(node); filled && filled->contains(p)) return true;
  const render_wire::RenderStyle& s = hit_style(node);
  if (s.stroke_color && shows(*s.stroke_color)) {
    if (const auto painted = layout_.found(FrameTableName::PaintedFrames, node.id)) {
      const double w = s.stroke_width.value_or(1);
      const bool inside = s.stroke_align == render_wire::StrokeAlign::Inside;
      if (on_stroke(hit_silhouette::of_paint(s), *painted, p, inside ? 0 : w * 0.5, inside ? w : w * 0.5)) return true;
    }
  }
  const auto content = layout_.found(FrameTableName::ContentFrames, node.id);
  if (!content) return false;
  if (const auto* shape = hit_props<ShapeProps>(node)) {
    const LayoutPoint c{content->x + content->width * 0.5, content->y + content->height * 0.5};
    LayoutPoint q = turned_back(p, c, shape->rotation_deg.value_or(0));
    if (shape->absolute_offset) q = {q.x - shape->absolute_offset->x, q.y - shape->absolute_offset->y};
    const HitSilhouette outline = shape_outline(*shape, s);
    const bool fill_shows = shape_fill_shows(*shape);
    if (fill_shows && hit_silhouette::contains(outline, *content, q)) return true;
    return shape->stroke_color && shows(*shape->stroke_color) &&
           on_stroke(outline, *content, q, 0, shape->stroke_width.value_or(1));
  }
  const auto box = atom_box(node, *content);
  return box && box->holds(p);
}

std::optional<std::int32_t> HitTest::run_in(const MirrorNode& node, LayoutPoint p) const {
  const auto content = layout_.found(FrameTableName::ContentFrames, node.id);
  if (!content || !runs_) return std::nullopt;
  const auto places = runs_(node);
  if (!places) return std::nullopt;
  const LayoutPoint at{p.x - content->x, p.y - content->y};
  for (const TextRunPlace& place : *places) {
    if (place.box.holds(at)) return place.run;
  }
  return std::nullopt;
}

std::optional<Hit> HitTest::topmost(LayoutPoint point) const {
  const auto& overlays = mirror_.overlay_roots();
  for (auto it = overlays.rbegin(); it != overlays.rend(); ++it) {
    if (auto hit = visit(MirrorMember(*it), point, nullptr)) return hit;
  }
  const auto& regions = mirror_.region_roots();
  for (auto it = regions.rbegin(); it != regions.rend(); ++it) {
    if (auto hit = visit(*it, point, nullptr)) return hit;
  }
  return std::nullopt;
}

std::optional<Hit> HitTest::visit(const MirrorMember& entry, LayoutPoint point,
                                  const std::shared_ptr<MirrorNode>& tap_in_force) const {
  const std::shared_ptr<MirrorNode> node = std::visit(
      Overloaded{[](const std::shared_ptr<MirrorNode>& n) { return n; },
                 [](const std::shared_ptr<MirrorPlace>& p) { return p->held; }},
      entry);
  if (!node || passes_through(*node) || !node->props) return std::nullopt;
  const auto frame = frame_of(*node);
  if (!frame) return std::nullopt;
  const auto p = untransformed(hit_style(*node), *frame, point);
  if (!p) return std::nullopt;

  const InputRole role = InputRole::of(*node);
  std::optional<OwnArea> area = role_area(node, role, *frame);
  if (area && !area->area.contains(*p)) area.reset();
  std::shared_ptr<MirrorNode> tap = tap_in_force;
  if (role.kind == InputRoleKind::Target) {
    if (area && role.layer == TargetLayer::OverChildren) {
      auto below = under(node, *p, node);
      if (below && std::holds_alternative<press::TextRun>(below->press)) return below;
      return Hit{node, area->press};
    }
    if (role.layer == TargetLayer::UnderChildren) tap = area ? node : nullptr;
  }
  if (auto below = under(node, *p, tap)) return below;
  if (hit_props<TextProps>(*node) && frame->holds(*p)) {
    if (auto run = run_in(*node, *p)) return Hit{node, press::TextRun{*run, tap}};
  }
  if (area) return Hit{node, area->press};
  if (role.kind == InputRoleKind::AtomPointer) {
    if (const auto content = layout_.found(FrameTableName::ContentFrames, node->id)) {
      if (HitArea::of(hit_style(*node), *content, HitMinimum::None).contains(*p) &&
          shapes_.holds(*node, {p->x - content->x, p->y - content->y}, content->size())) {
        return Hit{node, press::Atom{}};
      }
    }
  }
  if (!paints(*node, *p)) return std::nullopt;
  if (tap) return Hit{node, press::TapTarget{tap}};
  return Hit{node, press::Nobody{}};
}

std::optional<Hit> HitTest::under(const std::shared_ptr<MirrorNode>& node, LayoutPoint point,
                                  const std::shared_ptr<MirrorNode>& tap) const {
  const std::vector<MirrorMember> carried = node->prop_nodes_in_id_order();
  for (auto it = carried.rbegin(); it != carried.rend(); ++it) {
    if (auto hit = visit(*it, point, tap)) return hit;
  }
  const auto p = into_child(*node, point, Mode::Visible);
  if (!p) return std::nullopt;
  // TODO: children that stick over their siblings (sticky headers) are tried
  // first once the scroll nesting declares them; until then the children are
  // tried from the topmost down.
  for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) {
    if (auto hit = visit(*it, *p, tap)) return hit;
  }
  return std::nullopt;
}

std::optional<HitArea> HitTest::area(const MirrorNode& target) const {
  const auto frame = frame_of(target);
  if (!frame) return std::nullopt;
  const InputRole role = InputRole::of(target);
  if (role.kind != InputRoleKind::Target) return std::nullopt;
  return HitArea::of(hit_style(target), *frame, role.minimum);
}

bool HitTest::holds(const MirrorNode& target, LayoutPoint point) const {
  const auto p = local(target, point, Mode::Visible);
  const auto a = area(target);
  return p && a && a->contains(*p);
}

bool HitTest::reaches(const MirrorNode& target) const { return local(target, {}, Mode::Moved).has_value(); }

std::optional<std::pair<LayoutPoint, LayoutSize>> HitTest::in_content_of(const MirrorNode& node,
                                                                         LayoutPoint point) const {
  const auto p = local(node, point, Mode::Moved);
  const auto content = layout_.found(FrameTableName::ContentFrames, node.id);
  if (!p || !content) return std::nullopt;
  return std::make_pair(LayoutPoint{p->x - content->x, p->y - content->y}, content->size());
}

std::optional<std::int32_t> HitTest::run_at(const MirrorNode& text, LayoutPoint point) const {
  const auto p = local(text, point, Mode::Visible);
  return p ? run_in(text, *p) : std::nullopt;
}

std::optional<OwnArea> HitTest::own_area_of(const MirrorNode& node) const {
  const auto frame = frame_of(node);
  if (!frame || !reaches(node)) return std::nullopt;
  const auto self = std::const_pointer_cast<MirrorNode>(node.shared_from_this());
  if (auto area = role_area(self, InputRole::of(node), *frame)) return area;
  if (auto filled = filled_box(node)) return OwnArea{*filled, press::Nobody{}};
  const auto content = layout_.found(FrameTableName::ContentFrames, node.id);
  if (!node.props || !content) return std::nullopt;
  if (const auto* shape = hit_props<ShapeProps>(node)) {
    if (shape->rotation_deg || shape->absolute_offset || !shape_fill_shows(*shape)) return std::nullopt;
    return OwnArea{{shape_outline(*shape, hit_style(node)), *content}, press::Nobody{}};
  }
  if (const auto box = atom_box(node, *content)) return OwnArea{{SilhouetteRectangle{}, *box}, press::Nobody{}};
  return std::nullopt;
}

}  // namespace tavrin::desktop::render_tree
