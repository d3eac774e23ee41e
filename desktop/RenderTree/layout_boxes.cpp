#include "desktop/RenderTree/layout_boxes.h"

#include <algorithm>
#include <limits>

namespace tavrin::desktop::render_tree {

namespace {

constexpr double kUnbounded = std::numeric_limits<double>::infinity();

LayoutFrame framed_at(LayoutPoint origin, LayoutSize size) { return LayoutFrame::at(origin, size.clamped()); }

LayoutFrame relative(const LayoutFrame& inner, const LayoutFrame& outer) {
  return {inner.x - outer.x, inner.y - outer.y, inner.width, inner.height};
}

}  // namespace

LayoutSize LayoutBox::measure(const ProposedSize& proposal) {
  if (auto it = memory_.find(proposal); it != memory_.end()) return it->second;
  const LayoutSize size = measure_under(proposal);
  memory_.emplace(proposal, size);
  return size;
}

void ContainerMembers::add(BoxPtr box) {
  boxes.push_back(std::move(box));
  holds.emplace_back();
}

void ContainerMembers::add_held(RenderNodeId place, BoxPtr box) {
  boxes.push_back(std::move(box));
  holds.emplace_back(place);
}

std::vector<ILayoutChild*> ContainerMembers::children() const {
  std::vector<ILayoutChild*> out;
  out.reserve(boxes.size());
  for (const BoxPtr& b : boxes) out.push_back(b.get());
  return out;
}

void ContainerMembers::place(const std::vector<ChildSlot>& slots, LayoutPoint origin, LayoutSize space,
                             Alignment alignment, const SafeMargins& margins, LayoutRecord& record) {
  StandingSlots::Map stood;
  for (std::size_t i = 0; i < boxes.size() && i < slots.size(); ++i) {
    const ChildSlot& slot = slots[i];
    const SafeMargins own = margins.inside(space, slot.frame);
    const LayoutSize size = boxes[i]->measure(slot.offer);
    boxes[i]->place_in(framed_at(slot.frame.origin().from(origin), size), slot.offer, own, record);
    if (holds[i]) stood.insert_or_assign(*holds[i], StoodSlot{slot, space});
  }
  if (!node || (stood.empty() && leaving.empty())) return;
  StandingSlots& standing = StandingSlots::of(*node);
  std::vector<RenderNodeId> leaving_ids;
  for (Leaving& l : leaving) {
    const StoodSlot last = standing.slot_of(l.place).value_or(
        StoodSlot{ChildSlot{{}, ProposedSize::of(0, 0)}, space});
    const LayoutPoint at = origin.from(box_alignment::origin(alignment, last.box, space)).from(last.slot.frame.origin());
    const LayoutSize size = l.box->measure(last.slot.offer);
    l.box->place_in(framed_at(at, size), last.slot.offer, {}, record);
    leaving_ids.push_back(l.place);
  }
  standing.keep(std::move(stood), leaving_ids);
}

void ContainerMembers::place_overlapping(Alignment alignment, const LayoutFrame& frame, const ProposedSize& proposal,
                                         const SafeMargins& margins, LayoutRecord& record) {
  const std::vector<ILayoutChild*> kids = children();
  place(layer_stack::slots(frame.size(), proposal, kids, alignment), frame.origin(), frame.size(), alignment, margins,
        record);
}

void NodeBox::place_in(const LayoutFrame& frame, const ProposedSize& p, const SafeMargins& m, LayoutRecord& r) {
  r.frames[node_->id] = frame;
  inner_->place_in(framed_at(frame.origin(), inner_->measure(p)), p, m, r);
}

void NotedBox::place_in(const LayoutFrame& frame, const ProposedSize& p, const SafeMargins& m, LayoutRecord& r) {
  r.note(node_, kind_, frame);
  inner_->place_in(framed_at(frame.origin(), inner_->measure(p)), p, m, r);
}

void FramedBox::place_in(const LayoutFrame& frame, const ProposedSize& p, const SafeMargins& m, LayoutRecord& r) {
  const FramePlacement at = render_tree::place(frame_, frame.size(), p, *inner_);
  const LayoutFrame inner = framed_at(frame.origin().from(at.origin), inner_->measure(at.offer));
  inner_->place_in(inner, at.offer, m.inside(frame.size(), relative(inner, frame)), r);
}

void EdgeToEdgeBox::place_in(const LayoutFrame& frame, const ProposedSize&, const SafeMargins& m, LayoutRecord& r) {
  const LayoutFrame grown = m.extended(frame, edges_);
  const ProposedSize offer = ProposedSize::of(grown.size());
  inner_->place_in(framed_at(grown.origin(), inner_->measure(offer)), offer, m.without(edges_), r);
}

LayoutSize GreedyBox::measure_under(const ProposedSize& p) {
  return LayoutSize{width_ ? *width_ : p.width.resolved(10), height_ ? *height_ : p.height.resolved(10)}.clamped();
}

LayoutSize SpacerBox::measure_under(const ProposedSize& p) {
  auto length = [&](ProposedLength l) { return std::max(l.resolved(min_length_), min_length_); };
  if (!axis_) return {length(p.width), length(p.height)};
  return LayoutSize::of(*axis_, length(p.along(*axis_)), 0);
}

LayoutSize LinearStackBox::measure_under(const ProposedSize& p) {
  return linear_stack::arrange(axis_, spacing_, p, members_.children()).size;
}

void LinearStackBox::place_in(const LayoutFrame& frame, const ProposedSize& p, const SafeMargins& m, LayoutRecord& r) {
  const LinearStackArrangement arranged = linear_stack::arrange(axis_, spacing_, p, members_.children());
  members_.place(linear_stack::slots(axis_, spacing_, cross_, frame.size().across(axis_), arranged), frame.origin(),
                 frame.size(), linear_stack::alignment(axis_, cross_), m, r);
}

LayoutSize LayerBox::measure_under(const ProposedSize& p) { return layer_stack::size(p, members_.children()); }

void LayerBox::place_in(const LayoutFrame& frame, const ProposedSize& p, const SafeMargins& m, LayoutRecord& r) {
  members_.place_overlapping(alignment_, frame, p, m, r);
}

LayoutSize FlowBox::measure_under(const ProposedSize& p) {
  return FlowArrangement::under(p, spacing_, members_.children()).size;
}

void FlowBox::place_in(const LayoutFrame& frame, const ProposedSize& p, const SafeMargins& m, LayoutRecord& r) {
  members_.place(FlowArrangement::under(p, spacing_, members_.children()).slots, frame.origin(), frame.size(),
                 kTopLeading, m, r);
}

LayoutSize GridBox::measure_under(const ProposedSize& p) {
  return GridArrangement::of(p.width.resolved(0), columns_, column_spacing_, row_spacing_, edge_, members_.children())
      .size;
}

void GridBox::place_in(const LayoutFrame& frame, const ProposedSize&, const SafeMargins& m, LayoutRecord& r) {
  const GridArrangement grid =
      GridArrangement::of(frame.size().width, columns_, column_spacing_, row_spacing_, edge_, members_.children());
  members_.place(grid.slots, frame.origin(), frame.size(), kTopLeading, m, r);
}

LayoutSize ScrollBox::measure_under(const ProposedSize& p) {
  return ScrollArrangement::size(axis_, p, members_.children());
}

void ScrollBox::place_in(const LayoutFrame& frame, const ProposedSize& p, const SafeMargins& m, LayoutRecord& r) {
  const ScrollArrangement arranged = ScrollArrangement::in(axis_, frame.size(), p, members_.children());
  const LayoutPoint origin = frame.origin().from(arranged.content_origin);
  const LayoutFrame cut = axis_ == LayoutAxis::Vertical ? m.extended(frame, SafeEdges::Top) : frame;
  r.scrolls[node_] = {frame, framed_at(origin, arranged.content_size), cut};
  // What scrolls never receives safe margins.
  members_.place(arranged.slots, origin, arranged.content_size, arranged.alignment, {}, r);
}

void ControlBox::place_in(const LayoutFrame& frame, const ProposedSize&, const SafeMargins&, LayoutRecord& r) {
  r.note(node_->id, NodeBoxKind::Control, frame);
}

LayoutSize TextBox::measure_under(const ProposedSize& p) {
  if (auto it = by_width_.find(p.width); it != by_width_.end()) return it->second;
  const LayoutSize size = box(p.width.finite_length());
  by_width_.emplace(p.width, size);
  return size;
}

LayoutSize TextBox::box(std::optional<double> width) {
  static const render_wire::RenderStyle kPlain{};
  const render_wire::RenderStyle& style = node_->style ? *node_->style : kPlain;
  const double font_size = text_line::font_size(style);
  const double line_height = text_line::height(style.line_height, font_size);
  if (text_line::limit(*props_) == 1 && width && *width <= 0) return LayoutSize{0, grid_.up(line_height)}.clamped();
  if (!measure_) measure_ = &TextMeasure::asked_by(measurer_, *node_, props_, grid_);
  const TextMeasurement m = measure_->under(width, node_, props_, font_size, measurer_);
  const double height = grid_.up(m.line_count * line_height);
  double w = grid_.up(m.width);
  if (width) {
    const bool spans_offer = props_->more_label && props_->line_limit && props_->content;
    w = spans_offer ? *width : std::min(w, *width);
  }
  return LayoutSize{w, height}.clamped();
}

void PictureBox::note_sized_by_its_host() {
  if (!props_->runtime_path) return;
  measurer_.note_sized_by_its_host(*node_);
}

LayoutSize PictureBox::measure_under(const ProposedSize& p) {
  const std::optional<PictureMeasure> picture = measurer_.measure_picture(*node_, *props_);
  auto offered_or_own = [&](LayoutSize own) {
    LayoutSize ideal{};
    if (p.width.kind == ProposedLengthKind::Unspecified || p.height.kind == ProposedLengthKind::Unspecified) {
      ideal = own;
      note_sized_by_its_host();
    }
    return LayoutSize{p.width.resolved(ideal.width), p.height.resolved(ideal.height)}.clamped();
  };
  auto greedy = [&] { return LayoutSize{p.width.resolved(10), p.height.resolved(10)}.clamped(); };
  if (!picture) {
    const auto& style = node_->style;
    const bool styled = style && ((style->width && style->height) || style->aspect_ratio);
    return props_->runtime_path && styled ? greedy() : LayoutSize{};
  }
  if (picture->scaling == PictureScaling::Fixed) return offered_or_own(picture->size);
  if (props_->fit == ImageProps::FitValue::Fill) return greedy();
  if (props_->fit != ImageProps::FitValue::Fit) return offered_or_own(picture->size);
  if (!(p.width.is_finite() && p.height.is_finite())) note_sized_by_its_host();
  const double w = picture->size.width, h = picture->size.height;
  if (!(w > 0 && h > 0)) return picture->size;
  const double ratio = w / h;
  if (p.width.is_finite()) {
    const double width = p.height.is_finite() ? std::min(p.width.length, ratio * p.height.length) : p.width.length;
    return LayoutSize{width, width / ratio}.clamped();
  }
  if (p.height.is_finite()) return LayoutSize{ratio * p.height.length, p.height.length}.clamped();
  return picture->size.clamped();
}

LayoutSize AgentPageBox::measure_under(const ProposedSize& p) {
  if (auto it = by_width_.find(p.width); it != by_width_.end()) return it->second;
  const LayoutSize shown = measurer_.measure_host_content(*node_, p.width.finite_length());
  double width = 0;
  switch (p.width.kind) {
    case ProposedLengthKind::Unspecified: width = grid_.up(std::max(0.0, shown.width)); break;
    case ProposedLengthKind::Finite: width = p.width.length; break;
    case ProposedLengthKind::Infinite: width = kUnbounded; break;
  }
  const LayoutSize size = LayoutSize{width, grid_.up(std::max(0.0, shown.height))}.clamped();
  by_width_.emplace(p.width, size);
  return size;
}

void TextInputBox::place_in(const LayoutFrame& frame, const ProposedSize& p, const SafeMargins&, LayoutRecord& r) {
  r.note(node_->id, NodeBoxKind::Control, framed_at(frame.origin(), field_->measure(p)));
  if (!panel_ || !panel_node_) return;
  const ProposedSize open{};
  const LayoutFrame rest = framed_at({frame.x, frame.y + frame.height + 6}, panel_->measure(open));
  panel_->place_in(rest, open, {}, r);
  r.anchored_lists.push_back({node_->id, panel_node_, frame, rest, std::nullopt});
}

LayoutSize ScreenBox::header_size(ProposedLength width) {
  return header_ ? header_->measure({width, ProposedLength::unspecified()}) : LayoutSize{};
}

LayoutSize ScreenBox::measure_under(const ProposedSize& p) {
  const double header_height = header_size(p.width).height;
  const LayoutSize body = layer_stack::size({p.width, p.height.less(header_height)}, members_.children());
  LayoutSize size{body.width, header_height + body.height};
  if (footer_scrim_) {
    const LayoutSize scrim = footer_scrim_->measure(p);
    size = {std::max(size.width, scrim.width), std::max(size.height, scrim.height)};
  }
  if (background_ == ScreenBackground::Painted) {
    size = {std::max(size.width, p.width.resolved(10)), std::max(size.height, p.height.resolved(10))};
  }
  return size.clamped();
}

void ScreenBox::place_in(const LayoutFrame& frame, const ProposedSize&, const SafeMargins& m, LayoutRecord& r) {
  const LayoutFrame painted = m.extended(frame, edges_);
  const SafeMargins handed = m.without(edges_);
  double header_height = 0;
  if (header_) {
    const ProposedSize offer{ProposedLength::of(painted.width), ProposedLength::unspecified()};
    const LayoutSize size = header_->measure(offer);
    header_height = size.height;
    const LayoutFrame local{(painted.width - size.width) * 0.5, 0, size.width, size.height};
    header_->place_in(local.from(painted.origin()), offer, handed.inside(painted.size(), local), r);
  }
  const LayoutFrame body{painted.x, painted.y + header_height, std::max(0.0, painted.width),
                         std::max(0.0, painted.height - header_height)};
  r.note(node_, NodeBoxKind::Painted, painted);
  r.note(node_, NodeBoxKind::Content, body);
  r.parts[node_] = background_;
  // A member at the body's top may reach up behind the header and into the
  // top safe margin.
  members_.place_overlapping(kCentered, body, ProposedSize::of(body.size()),
                             {header_height + handed.top, handed.bottom}, r);
  if (footer_scrim_) {
    const ProposedSize offer = ProposedSize::of(frame.size());
    const LayoutSize size = footer_scrim_->measure(offer);
    const LayoutFrame local = LayoutFrame::at(box_alignment::origin(kCentered, size, frame.size()), size.clamped());
    footer_scrim_->place_in(local.from(frame.origin()), offer, m.inside(frame.size(), local), r);
  }
}

bool AttachedListBox::stands(const AttachedListProps& props) {
  const auto* text = std::get_if<std::string>(&props.presented_key_local.value);
  return !props.presented_key.empty() && text && *text == props.presented_key;
}

bool AttachedListBox::stands(const PopoverProps& props) {
  const auto* flag = std::get_if<bool>(&props.presented_local.value);
  return flag && *flag;
}

void AttachedListBox::place_in(const LayoutFrame& frame, const ProposedSize& p, const SafeMargins& m, LayoutRecord& r) {
  content_->place_in(framed_at(frame.origin(), content_->measure(p)), p, m, r);
  if (!attached_ || !attached_node_) return;
  const ProposedSize offer{ProposedLength::of(frame.width), ProposedLength::unspecified()};
  const LayoutSize size = attached_->measure(offer);
  const Alignment hang{kind_ == 0 ? HorizontalPlace::Leading : HorizontalPlace::Center, VerticalPlace::Top};
  const LayoutPoint at =
      LayoutPoint{frame.x, frame.y + frame.height + 6}.from(box_alignment::origin(hang, size, frame.size()));
  const LayoutFrame rest = framed_at(at, size);
  attached_->place_in(rest, offer, {}, r);
  r.anchored_lists.push_back({node_, attached_node_, frame, rest, lowering_});
}

double ChatRoomBox::column_width(double width) { return std::max(0.0, std::min(700.0, width - 40)); }

void ChatRoomBox::place_in(const LayoutFrame& f, const ProposedSize&, const SafeMargins& m, LayoutRecord& r) {
  const std::vector<ILayoutChild*> parts = dock_.children();
  const ProposedSize dock_offer{ProposedLength::of(f.width), ProposedLength::unspecified()};
  const LinearStackArrangement stacked = linear_stack::arrange(LayoutAxis::Vertical, 0, dock_offer, parts);
  const double s = stacked.size.height;
  const double b = column_width(f.width);
  const double c = std::max(0.0, measurer_.measure_host_content(*node_, b).height);
  const double d = s + c;
  const double room = std::max(0.0, f.height - d);
  const double u = std::clamp(content_inset_top_, 0.0, room);
  const double o = std::max(0.0, room - u);
  ChatRoomLayout parts_of{{f.x, f.y + u, f.width, o}, {f.x, f.y + f.height - d, f.width, d}, std::nullopt,
                          {f.x + (f.width - b) * 0.5, f.y + u, b, o}, std::nullopt};
  if (c > 0) parts_of.foot = LayoutFrame{f.x, f.y + f.height - d + s, f.width, c};
  std::vector<ChildSlot> slots = linear_stack::slots(LayoutAxis::Vertical, 0, CrossPlace::Center, f.width, stacked);
  for (ChildSlot& slot : slots) slot.frame.y += f.height - d;
  dock_.place(slots, f.origin(), f.size(), kTopLeading, m, r);
  if (tail_) {
    const ProposedSize offer{ProposedLength::of(b), ProposedLength::unspecified()};
    const LayoutSize size = tail_->measure(offer);
    parts_of.tail = framed_at({parts_of.column.x + (b - size.width) * 0.5, f.y + u}, size);
    tail_->place_in(*parts_of.tail, offer, {}, r);
  }
  r.rows[node_->id] = HostRows{parts_of.list, f, tail_node_};
  r.parts[node_->id] = parts_of;
}

std::optional<LayoutSize> ProtectedPanelBox::display(ProposedLength width) {
  const LayoutSize shown = measurer_.measure_host_content(*node_, width.finite_length());
  if (!(shown.height > 0)) return std::nullopt;
  return LayoutSize{width.resolved(shown.width), shown.height}.clamped();
}

LayoutSize ProtectedPanelBox::measure_under(const ProposedSize& p) {
  if (auto shown = display(p.width)) return *shown;
  return content_->measure(p);
}

void ProtectedPanelBox::place_in(const LayoutFrame& frame, const ProposedSize& p, const SafeMargins& m,
                                 LayoutRecord& r) {
  // A panel its host shows is drawn by that host; nothing is laid inside.
  if (display(p.width)) return;
  content_->place_in(framed_at(frame.origin(), content_->measure(p)), p, m, r);
}

bool scroll_moves_on(double viewport, double content, const PixelGrid& grid) {
  const double end = content - viewport;
  if (std::isnan(end)) return false;
  return grid.up(std::max(end, 0.0)) > kLayoutEpsilon;
}

CenteredColumnBox::Column CenteredColumnBox::column(double width) {
  auto ideal_width = [](LayoutBox* b) { return b ? b->measure(ProposedSize{}).width : 0.0; };
  const std::vector<ILayoutChild*> kids = members_.children();
  const double content_ideal = ScrollArrangement::size(LayoutAxis::Vertical, ProposedSize{}, kids).width;
  Column c;
  c.width = std::min(std::max({content_ideal, ideal_width(header_.get()), ideal_width(footer_.get())}), width);
  const ProposedSize offer{ProposedLength::of(c.width), ProposedLength::unspecified()};
  if (header_) c.header = {true, c.width, header_->measure(offer).height};
  if (footer_) c.footer = {true, c.width, footer_->measure(offer).height};
  c.content = {c.width, grid_.up(ScrollArrangement::size(LayoutAxis::Vertical, offer, kids).height)};
  return c;
}

LayoutSize CenteredColumnBox::measure_under(const ProposedSize& p) {
  if (p.width.is_finite() && p.height.is_finite()) return LayoutSize{p.width.length, p.height.length}.clamped();
  const Column c = column(p.width.resolved(kUnbounded));
  double height = 0;
  switch (p.height.kind) {
    case ProposedLengthKind::Unspecified: {
      const ProposedFrameWidth width = p.width.is_finite()
                                           ? ProposedFrameWidth{ProposedFrameWidthBounded{p.width.length}}
                                           : ProposedFrameWidth{ProposedFrameWidthUnbounded{}};
      height = placements_.centered_column_fitting_height(width, c.header, c.content, c.footer, numbers_);
      break;
    }
    case ProposedLengthKind::Finite: height = p.height.length; break;
    case ProposedLengthKind::Infinite: height = kUnbounded; break;
  }
  return LayoutSize{p.width.resolved(c.width), height}.clamped();
}

void CenteredColumnBox::place_part(LayoutBox* box, const std::optional<LayoutFrame>& place, const LayoutFrame& frame,
                                   const ProposedSize& offer, LayoutRecord& record) {
  if (!box || !place) return;
  const LayoutSize size = box->measure(offer);
  const LayoutPoint at{place->x + frame.x + (place->width - size.width) * 0.5, place->y + frame.y};
  box->place_in(framed_at(at, size), offer, {}, record);
}

void CenteredColumnBox::place_in(const LayoutFrame& frame, const ProposedSize&, const SafeMargins&, LayoutRecord& r) {
  const Column c = column(frame.size().width);
  const ColumnPlaces places = placements_.centered_column(frame.size(), c.header, c.content, c.footer, numbers_);
  const ProposedSize offer{ProposedLength::of(c.width), ProposedLength::unspecified()};
  place_part(header_.get(), places.header, frame, offer, r);
  const LayoutFrame content = places.content.from(frame.origin());
  const ScrollArrangement arranged = ScrollArrangement::in(LayoutAxis::Vertical, content.size(), offer,
                                                           members_.children());
  const LayoutPoint origin = content.origin().from(arranged.content_origin);
  const bool moves = scroll_moves_on(content.size().height, arranged.content_size.height, grid_);
  r.scrolls[node_] = {content, framed_at(origin, arranged.content_size), moves ? content : frame};
  members_.place(arranged.slots, origin, arranged.content_size, arranged.alignment, {}, r);
  place_part(footer_.get(), places.footer, frame, offer, r);
}

}  // namespace tavrin::desktop::render_tree
