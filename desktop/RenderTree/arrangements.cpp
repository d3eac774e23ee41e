#include "desktop/RenderTree/arrangements.h"

#include <algorithm>
#include <limits>

namespace tavrin::desktop::render_tree {

namespace {

constexpr double kNoEnd = std::numeric_limits<double>::infinity();

struct Settled {
  std::vector<LayoutSize> sizes;
  std::vector<ProposedSize> offers;
};

// Offers each child in `order` its share of `remaining`, least flexible
// first; answers what is left (possibly negative).
double share(LayoutAxis axis, ProposedLength across, LayoutChildren children, const std::vector<std::size_t>& list,
             double remaining, Settled& settled) {
  struct Flex {
    std::size_t index;
    double flexibility;
  };
  std::vector<Flex> order;
  order.reserve(list.size());
  for (std::size_t i : list) {
    ILayoutChild* c = children[i];
    const double wide = c->measure(ProposedSize::of(axis, ProposedLength::infinite(), across)).along(axis);
    const double narrow = c->measure(ProposedSize::of(axis, ProposedLength::of(0), across)).along(axis);
    double flex = wide - narrow;
    if (std::isnan(flex)) flex = 0;
    order.push_back({i, flex});
  }
  // Least flexible first; equal flexibility keeps list order.
  for (std::size_t i = 1; i < order.size(); ++i) {
    for (std::size_t j = i; j > 0 && order[j].flexibility < order[j - 1].flexibility; --j) std::swap(order[j], order[j - 1]);
  }
  const std::size_t n = order.size();
  for (std::size_t k = 0; k < n; ++k) {
    const double portion = remaining / static_cast<double>(n - k);
    const double offered = std::isnan(portion) ? portion : std::max(0.0, portion);
    const ProposedSize offer = ProposedSize::of(axis, ProposedLength::of(offered), across);
    const LayoutSize size = children[order[k].index]->measure(offer);
    settled.sizes[order[k].index] = size;
    settled.offers[order[k].index] = offer;
    remaining -= size.along(axis);
  }
  return remaining;
}

LinearStackArrangement settle(LayoutAxis axis, double spacing, const ProposedSize& proposal, LayoutChildren children) {
  const std::size_t count = children.size();
  const double spacing_total = spacing * static_cast<double>(count > 0 ? count - 1 : 0);
  const std::optional<double> along = proposal.along(axis).finite_length();
  const ProposedLength across = proposal.across(axis);
  Settled settled{std::vector<LayoutSize>(count), std::vector<ProposedSize>(count)};

  std::vector<std::optional<SpacerDescription>> spacers(count);
  bool weighted = false;
  for (std::size_t i = 0; i < count; ++i) {
    spacers[i] = children[i]->spacer();
    weighted = weighted || (spacers[i] && spacers[i]->weight);
  }

  if (weighted) {
    const double available = along ? *along - spacing_total : 0.0;
    double others_sum = 0, others_across = 0, weight_sum = 0, min_sum = 0;
    for (std::size_t i = 0; i < count; ++i) {
      if (spacers[i]) {
        weight_sum += spacers[i]->weight.value_or(1.0);
        min_sum += spacers[i]->min_length;
        continue;
      }
      const ProposedSize offer = ProposedSize::of(axis, ProposedLength::unspecified(), across);
      const LayoutSize size = children[i]->measure(offer);
      settled.sizes[i] = size;
      settled.offers[i] = offer;
      others_sum += size.along(axis);
      others_across = std::max(others_across, size.across(axis));
    }
    const double free = std::max(0.0, available - others_sum - min_sum);
    for (std::size_t i = 0; i < count; ++i) {
      if (!spacers[i]) continue;
      const double length =
          (weight_sum > 0 ? spacers[i]->weight.value_or(1.0) * free / weight_sum : 0.0) + spacers[i]->min_length;
      settled.sizes[i] = LayoutSize::of(axis, length, others_across);
      settled.offers[i] = ProposedSize::of(axis, ProposedLength::of(length), across);
    }
  } else if (along) {
    std::vector<std::size_t> spacer_list, others;
    double min_sum = 0;
    for (std::size_t i = 0; i < count; ++i) {
      if (spacers[i]) {
        spacer_list.push_back(i);
        min_sum += spacers[i]->min_length;
      } else {
        others.push_back(i);
      }
    }
    const double available = *along - spacing_total;
    const double left = share(axis, across, children, others, available - min_sum, settled);
    share(axis, across, children, spacer_list, left + min_sum, settled);
  } else {
    for (std::size_t i = 0; i < count; ++i) {
      const ProposedSize offer = ProposedSize::of(axis, ProposedLength::unspecified(), across);
      settled.sizes[i] = children[i]->measure(offer);
      settled.offers[i] = offer;
    }
  }

  double along_length = spacing_total, across_length = 0;
  for (std::size_t i = 0; i < count; ++i) {
    along_length += settled.sizes[i].along(axis);
    if (!spacers[i]) across_length = std::max(across_length, settled.sizes[i].across(axis));
  }
  if (weighted && along) along_length = std::max(along_length, *along);
  return {std::move(settled.sizes), std::move(settled.offers), LayoutSize::of(axis, along_length, across_length)};
}

}  // namespace

std::string to_string(const ChildSlot& slot) {
  return "ChildSlot { Frame = " + to_string(slot.frame) + ", Offer = " + to_string(slot.offer) + " }";
}

namespace linear_stack {

LinearStackArrangement arrange(LayoutAxis axis, double spacing, const ProposedSize& proposal, LayoutChildren children) {
  LinearStackArrangement first = settle(axis, spacing, proposal, children);
  if (proposal.across(axis).kind != ProposedLengthKind::Unspecified) return first;
  // Settle again knowing the common across length.
  return settle(axis, spacing,
                ProposedSize::of(axis, proposal.along(axis), ProposedLength::of(first.size.across(axis))), children);
}

Alignment alignment(LayoutAxis axis, CrossPlace cross) {
  if (axis == LayoutAxis::Horizontal) {
    return {HorizontalPlace::Leading, static_cast<VerticalPlace>(static_cast<std::uint8_t>(cross))};
  }
  return {static_cast<HorizontalPlace>(static_cast<std::uint8_t>(cross)), VerticalPlace::Top};
}

std::vector<ChildSlot> slots(LayoutAxis axis, double spacing, CrossPlace cross, double across_length,
                             const LinearStackArrangement& arrangement) {
  const LayoutSize space = LayoutSize::of(axis, arrangement.size.along(axis), across_length);
  const Alignment place = alignment(axis, cross);
  std::vector<ChildSlot> out;
  out.reserve(arrangement.sizes.size());
  double running = 0;
  for (std::size_t i = 0; i < arrangement.sizes.size(); ++i) {
    if (i > 0) running += spacing;
    const LayoutSize size = arrangement.sizes[i];
    // The place along the axis is always the start, so only the cross place
    // moves a child.
    const LayoutPoint at = LayoutPoint::of(axis, running, 0).from(box_alignment::origin(place, size, space));
    out.push_back({LayoutFrame::at(at, size.clamped()), arrangement.offers[i]});
    running += size.along(axis);
  }
  return out;
}

}  // namespace linear_stack

std::int32_t GridArrangement::columns(double number) {
  const double whole = std::trunc(number);
  if (!(whole >= 1) || whole > 2147483647.0) return 1;
  return static_cast<std::int32_t>(whole);
}

GridArrangement GridArrangement::of(double width, std::int32_t columns, double column_spacing, double row_spacing,
                                    GridItemEdge edge, LayoutChildren children) {
  if (columns < 1) throw LayoutFault("columns = " + std::to_string(columns) + ": a grid has at least one column.");
  const double raw_cell = (width - column_spacing * (columns - 1)) / columns;
  const double cell = std::isnan(raw_cell) ? raw_cell : std::max(0.0, raw_cell);
  const ProposedSize cell_offer{ProposedLength::of(cell), ProposedLength::unspecified()};
  GridArrangement out;
  out.slots.reserve(children.size());
  double running = 0;
  const auto per_row = static_cast<std::size_t>(columns);
  for (std::size_t start = 0, row = 0; start < children.size(); start += per_row, ++row) {
    const std::size_t n = std::min(per_row, children.size() - start);
    double row_height = 0;
    for (std::size_t j = 0; j < n; ++j) row_height = std::max(row_height, children[start + j]->measure(cell_offer).height);
    const double top = running + (row > 0 ? row_spacing : 0.0);
    for (std::size_t j = 0; j < n; ++j) {
      ILayoutChild* c = children[start + j];
      if (edge == GridItemEdge::Leading) {
        const LayoutSize size = c->measure(cell_offer);
        const double x = (cell + column_spacing) * static_cast<double>(j);
        out.slots.push_back({LayoutFrame{x, top + (row_height - size.height) * 0.5, size.width, size.height}.from({}),
                             cell_offer});
      } else {
        const ProposedSize offer{ProposedLength::of(cell), ProposedLength::of(row_height)};
        const LayoutSize size = c->measure(offer);
        const auto column = static_cast<double>(per_row - n + j);
        const double x = (column + 1) * cell + column * column_spacing - size.width;
        out.slots.push_back({LayoutFrame{x, top, size.width, row_height}.from({}), offer});
      }
    }
    running = top + row_height;
  }
  out.size = {not_below_zero(width), not_below_zero(running)};
  return out;
}

FlowArrangement FlowArrangement::under(const ProposedSize& proposal, double spacing, LayoutChildren children) {
  const double line_width = proposal.width.resolved(kNoEnd);
  FlowArrangement out;
  out.slots.reserve(children.size());
  double x = 0, y = 0, line_height = 0, content_width = 0;
  for (ILayoutChild* c : children) {
    ProposedSize offer{};
    LayoutSize size = c->measure(offer);
    if (std::isfinite(line_width) && size.width > line_width) {
      offer = {ProposedLength::of(line_width), ProposedLength::unspecified()};
      const LayoutSize narrowed = c->measure(offer);
      size = {std::min(narrowed.width, line_width), narrowed.height};
    }
    size = size.clamped();
    if (x > 0 && x + size.width > line_width) {
      x = 0;
      y = y + line_height + spacing;
      line_height = 0;
    }
    out.slots.push_back({LayoutFrame{x, y, size.width, size.height}, offer});
    content_width = std::max(content_width, x + size.width);
    x += size.width + spacing;
    line_height = std::max(line_height, size.height);
  }
  out.size = {not_below_zero(content_width), not_below_zero(y + line_height)};
  return out;
}

namespace layer_stack {

LayoutSize size(const ProposedSize& proposal, LayoutChildren children) {
  LayoutSize out;
  for (ILayoutChild* c : children) {
    const LayoutSize s = c->measure(proposal);
    out.width = std::max(out.width, s.width);
    out.height = std::max(out.height, s.height);
  }
  return out;
}

ProposedLength placing(ProposedLength proposed, double length) {
  return proposed.kind == ProposedLengthKind::Unspecified ? ProposedLength::of(length) : proposed;
}

std::vector<ChildSlot> slots(LayoutSize size, const ProposedSize& proposal, LayoutChildren children,
                             Alignment alignment) {
  const ProposedSize offer{placing(proposal.width, size.width), placing(proposal.height, size.height)};
  std::vector<ChildSlot> out;
  out.reserve(children.size());
  for (ILayoutChild* c : children) {
    const LayoutSize s = c->measure(offer);
    out.push_back({LayoutFrame::at(box_alignment::origin(alignment, s, size), s.clamped()), offer});
  }
  return out;
}

}  // namespace layer_stack

LinearStackArrangement ScrollArrangement::arranged(LayoutAxis axis, ProposedLength across, LayoutChildren children) {
  return linear_stack::arrange(axis, 0, ProposedSize::of(axis, ProposedLength::unspecified(), across), children);
}

LayoutSize ScrollArrangement::size(LayoutAxis axis, const ProposedSize& proposal, LayoutChildren children) {
  const LinearStackArrangement content = arranged(axis, proposal.across(axis), children);
  return LayoutSize::of(axis, proposal.along(axis).resolved(content.size.along(axis)),
                        proposal.across(axis).resolved(content.size.across(axis)));
}

ScrollArrangement ScrollArrangement::in(LayoutAxis axis, LayoutSize viewport, const ProposedSize& proposal,
                                        LayoutChildren children) {
  const LinearStackArrangement content = arranged(axis, proposal.across(axis), children);
  ScrollArrangement out;
  out.content_size = content.size;
  out.alignment = linear_stack::alignment(axis, CrossPlace::Center);
  out.content_origin = box_alignment::origin(out.alignment, content.size, viewport);
  out.slots = linear_stack::slots(axis, 0, CrossPlace::Center, content.size.across(axis), content);
  return out;
}

}  // namespace tavrin::desktop::render_tree
