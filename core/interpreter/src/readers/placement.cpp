#include "core/interpreter/src/readers/placement.h"

#include <cmath>

namespace tavrin::interpreter::placement {
namespace {

double minimum(double a, double b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return a < b ? a : b;
}

double maximum(double a, double b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return a > b ? a : b;
}

double number(const std::optional<double>& value) {
  return value && std::isfinite(*value) ? *value : 0.0;
}

struct ColumnShape {
  double header_width = 0;
  double header_height = 0;
  double footer_width = 0;
  double footer_height = 0;
  double gap = 0;
  double width = 0;
  double column_height = 0;
  bool explicit_height = false;
};

ColumnShape shape_of(const std::optional<Size>& header, const Size& content, const std::optional<Size>& footer,
                     const ColumnNumbers& numbers, std::optional<double> column_height) {
  ColumnShape shape;
  if (header) {
    shape.header_width = header->width;
    shape.header_height = header->height;
  }
  if (footer) {
    shape.footer_width = footer->width;
    shape.footer_height = footer->height;
    shape.gap = number(numbers.gap);
  }
  shape.width = maximum(maximum(content.width, shape.footer_width), shape.header_width);
  shape.explicit_height = column_height && std::isfinite(*column_height);
  shape.column_height = shape.explicit_height
                            ? *column_height
                            : content.height + shape.header_height + shape.gap + shape.footer_height;
  return shape;
}

// The top limit for a frame width; none stands for an unbounded width.
double top_limit_for(std::optional<double> frame_width, double part_width, const ColumnNumbers& numbers) {
  bool wide = true;
  if (frame_width) {
    if (numbers.side_clearance && std::isfinite(*numbers.side_clearance)) {
      wide = *frame_width >= part_width + 2 * *numbers.side_clearance;
    } else {
      wide = *frame_width >= part_width;
    }
  }
  return wide ? number(numbers.top_limit) : number(numbers.narrow_top_limit);
}

}  // namespace

ModalPlaces modal_card_places(const ModalCardBounds& bounds, std::optional<double> head, const ModalCardBody& body,
                              std::optional<double> foot) {
  const double head_height = head.value_or(0.0);
  const double foot_height = foot.value_or(0.0);
  const double card_height =
      body ? minimum(bounds.max_height, *body + head_height + foot_height) : bounds.max_height;
  const double head_part = minimum(head_height, card_height);
  const double rest = card_height - head_part;
  const double foot_part = minimum(foot_height, rest);
  const double body_height = rest - foot_part;
  ModalPlaces places;
  places.content_height = card_height;
  if (head) places.head = Frame{0, 0, bounds.width, head_part};
  places.body = Frame{0, head_part, bounds.width, body_height};
  if (foot) places.foot = Frame{0, card_height - foot_part, bounds.width, foot_part};
  return places;
}

ColumnPlaces centered_column_frames(const Size& frame, const std::optional<Size>& header, const Size& content,
                                    const std::optional<Size>& footer, const ColumnNumbers& numbers,
                                    std::optional<double> column_height) {
  const ColumnShape shape = shape_of(header, content, footer, numbers, column_height);
  const double x = (frame.width - shape.width) * 0.5;
  const double top_limit = top_limit_for(frame.width, shape.width, numbers);
  const double bottom_inset = number(numbers.bottom_inset);
  const double squeezed_gap = minimum(number(numbers.gap), number(numbers.min_gap));
  const double c = shape.column_height;

  double header_y = 0;
  double content_y = 0;
  double footer_y = 0;
  double available = 0;
  if (frame.height >= top_limit + c + bottom_inset) {
    const double centred_top = (frame.height - c) * 0.5 + number(numbers.center_offset);
    const double top = minimum(maximum(top_limit, centred_top), frame.height - bottom_inset - c);
    header_y = top;
    content_y = top + shape.header_height;
    if (shape.explicit_height) {
      footer_y = top + c - shape.footer_height;
      available = maximum(footer_y - squeezed_gap - content_y, 0.0);
    } else {
      footer_y = content_y + content.height + shape.gap;
      available = content.height;
    }
  } else {
    header_y = top_limit;
    content_y = top_limit + shape.header_height;
    footer_y = frame.height - bottom_inset - shape.footer_height;
    available = maximum(footer_y - squeezed_gap - content_y, 0.0);
  }
  const double content_height = minimum(content.height, available);

  ColumnPlaces places;
  if (header) places.header = Frame{x, header_y, shape.width, shape.header_height};
  places.content = Frame{x, content_y, shape.width, content_height};
  if (footer) places.footer = Frame{x, footer_y, shape.width, shape.footer_height};
  return places;
}

double centered_column_fitting_height(std::optional<double> proposed_width, const std::optional<Size>& header,
                                      const Size& content, const std::optional<Size>& footer,
                                      const ColumnNumbers& numbers, std::optional<double> column_height) {
  const ColumnShape shape = shape_of(header, content, footer, numbers, column_height);
  return top_limit_for(proposed_width, shape.width, numbers) + shape.column_height + number(numbers.bottom_inset);
}

}  // namespace tavrin::interpreter::placement
