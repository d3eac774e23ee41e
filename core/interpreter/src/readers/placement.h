#pragma once

// Placement answers for the desktop's layout questions: the parts of a modal
// card (head, body, foot) and of a centred column (header, content, footer).
// Pure functions of their inputs, callable from any thread.
//
// All lengths are doubles in the desktop's layout units. Minimum and maximum
// follow one rule: when one operand is NaN, the other is the result.

#include <optional>

namespace tavrin::interpreter::placement {

struct Frame {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  friend bool operator==(const Frame&, const Frame&) = default;
};

struct Size {
  double width = 0;
  double height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct ModalCardBounds {
  double width = 0;
  double max_height = 0;
  friend bool operator==(const ModalCardBounds&, const ModalCardBounds&) = default;
};

// A body of a natural height, or one that fills the card (none).
using ModalCardBody = std::optional<double>;

struct ModalPlaces {
  double content_height = 0;
  std::optional<Frame> head;
  Frame body;
  std::optional<Frame> foot;
  friend bool operator==(const ModalPlaces&, const ModalPlaces&) = default;
};

// The centred column's numbers; an absent or non-finite number counts as 0.
struct ColumnNumbers {
  std::optional<double> gap;
  std::optional<double> min_gap;
  std::optional<double> bottom_inset;
  std::optional<double> top_limit;
  std::optional<double> narrow_top_limit;
  std::optional<double> side_clearance;
  std::optional<double> center_offset;
  friend bool operator==(const ColumnNumbers&, const ColumnNumbers&) = default;
};

struct ColumnPlaces {
  std::optional<Frame> header;
  Frame content;
  std::optional<Frame> footer;
  friend bool operator==(const ColumnPlaces&, const ColumnPlaces&) = default;
};

[[nodiscard]] ModalPlaces modal_card_places(const ModalCardBounds& bounds, std::optional<double> head,
                                            const ModalCardBody& body, std::optional<double> foot);

[[nodiscard]] ColumnPlaces centered_column_frames(const Size& frame, const std::optional<Size>& header,
                                                  const Size& content, const std::optional<Size>& footer,
                                                  const ColumnNumbers& numbers, std::optional<double> column_height);

// The least frame height at which the column fits; an unbounded proposed
// width (none) always counts as wide.
[[nodiscard]] double centered_column_fitting_height(std::optional<double> proposed_width,
                                                    const std::optional<Size>& header, const Size& content,
                                                    const std::optional<Size>& footer, const ColumnNumbers& numbers,
                                                    std::optional<double> column_height);

}  // namespace tavrin::interpreter::placement
