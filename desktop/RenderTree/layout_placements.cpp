#include "desktop/RenderTree/layout_placements.h"

#include <algorithm>

#include "desktop/WireBytes/overloaded.h"

namespace tavrin::desktop::render_tree {

ModalPlaces LocalPlacements::modal_card(const ModalCardBounds& bounds, std::optional<double> head,
                                        const ModalCardBody& body, std::optional<double> foot) {
  const double width = not_below_zero(bounds.width);
  const double cap = not_below_zero(bounds.max_height);
  const double head_height = head ? std::clamp(not_below_zero(*head), 0.0, cap) : 0.0;
  const double foot_height = foot ? std::clamp(not_below_zero(*foot), 0.0, cap - head_height) : 0.0;
  const double room = std::max(0.0, cap - head_height - foot_height);
  const double body_height = std::visit(
      Overloaded{[&](const ModalCardBodyNatural& n) { return std::min(not_below_zero(n.height), room); },
                 [&](const ModalCardBodyFills&) { return room; }},
      body);
  ModalPlaces out;
  if (head) out.head = LayoutFrame{0, 0, width, head_height};
  out.body = {0, head_height, width, body_height};
  if (foot) out.foot = LayoutFrame{0, head_height + body_height, width, foot_height};
  out.content_height = head_height + body_height + foot_height;
  return out;
}

ColumnPlaces LocalPlacements::centered_column(LayoutSize frame, const ColumnPart& header, LayoutSize content,
                                              const ColumnPart& footer, const ColumnNumbers& numbers) {
  const double gap = not_below_zero(numbers.gap.value_or(0));
  const double header_height = header.present ? not_below_zero(header.height) : 0.0;
  const double footer_height = footer.present ? not_below_zero(footer.height) : 0.0;
  const double top = header.present ? header_height + gap : 0.0;
  const double bottom = footer.present ? footer_height + gap : 0.0;
  const double room = std::max(0.0, frame.height - top - bottom);
  ColumnPlaces out;
  if (header.present) out.header = LayoutFrame{(frame.width - header.width) * 0.5, 0, header.width, header_height};
  const double height = std::min(content.height, room);
  out.content = {(frame.width - content.width) * 0.5, top + (room - height) * 0.5, content.width, height};
  if (footer.present) {
    out.footer = LayoutFrame{(frame.width - footer.width) * 0.5, frame.height - footer_height, footer.width, footer_height};
  }
  return out;
}

double LocalPlacements::centered_column_fitting_height(const ProposedFrameWidth&, const ColumnPart& header,
                                                       LayoutSize content, const ColumnPart& footer,
                                                       const ColumnNumbers& numbers) {
  if (numbers.column_height) return not_below_zero(*numbers.column_height);
  const double gap = not_below_zero(numbers.gap.value_or(0));
  return (header.present ? not_below_zero(header.height) + gap : 0.0) + not_below_zero(content.height) +
         (footer.present ? not_below_zero(footer.height) + gap : 0.0);
}

}  // namespace tavrin::desktop::render_tree
