#pragma once

// Style frames: each way a node's style sizes it (fixed lengths, a fraction
// of the offered width, a minimum width, caps, an aspect ratio, padding,
// taking the content's ideal size, filling the offer) is one small frame
// between a parent's proposal and the box it wraps. A frame answers how
// large the framed content is under a proposal, and where the content goes
// inside a given frame size and under which proposal it is then laid.
//
// `text_line` holds the rules that turn a text style and text props into
// the font size, the line limit and the line height.

#include <cstdint>
#include <optional>
#include <variant>

#include "desktop/RenderTree/arrangements.h"
#include "desktop/RenderWire/render_records.h"

namespace tavrin::desktop::render_tree {

struct TextProps;

using render_wire::StyleFixedSize;  // Both, Vertical
enum class FillAxes : std::uint8_t { Width = 0, Height = 1, Both = 2 };

struct FixedSizeFrame {
  StyleFixedSize axes = StyleFixedSize::Both;
};
struct FixedFrame {
  std::optional<double> width, height;
  Alignment alignment;
};
struct FractionalWidthFrame {
  double fraction = 0, minimum_width = 0;
};
struct MinimumWidthFrame {
  double minimum_width = 0;
  Alignment alignment;
};
struct AspectRatioFrame {
  double ratio = 0;  // width ÷ height
};
struct PaddingFrame {
  double top = 0, leading = 0, bottom = 0, trailing = 0;
};
struct CappedSizeFrame {
  std::optional<double> max_width, max_height;
  Alignment alignment;
};
struct MaximumFractionalWidthFrame {
  double fraction = 0;
  Alignment alignment;
};
struct FillFrame {
  FillAxes axes = FillAxes::Both;
  Alignment alignment;
};

using StyleFrame = std::variant<FixedSizeFrame, FixedFrame, FractionalWidthFrame, MinimumWidthFrame, AspectRatioFrame,
                                PaddingFrame, CappedSizeFrame, MaximumFractionalWidthFrame, FillFrame>;

struct FramePlacement {
  LayoutPoint origin;    // of the content, relative to the frame's origin
  ProposedSize offer;    // the proposal the content is measured and laid under
};

// The frame's size under a proposal.
[[nodiscard]] LayoutSize measure(const StyleFrame& frame, const ProposedSize& proposal, ILayoutChild& content);
// Where the content goes in a frame of `size`.
[[nodiscard]] FramePlacement place(const StyleFrame& frame, LayoutSize size, const ProposedSize& proposal,
                                   ILayoutChild& content);

// The alignment pair of a style's frame alignment; none gives the centre.
[[nodiscard]] Alignment alignment_of(std::optional<render_wire::RenderAlignment> align);

namespace text_line {
// The style's font size, else 16 × its text scale, else 16.
[[nodiscard]] double font_size(const render_wire::RenderStyle& style);
// 0 for no limit; otherwise the limit rounded half to even (a limit below
// 0.5 thus means none), capped at 2^31 − 1.
[[nodiscard]] std::int32_t limit(const TextProps& props);
// The stated height when above 0, else 1.2 × the font size rounded half
// away from zero.
[[nodiscard]] double height(std::optional<double> stated, double font_size);
}  // namespace text_line

}  // namespace tavrin::desktop::render_tree
