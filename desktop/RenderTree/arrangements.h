#pragma once

// The arrangement algorithms of the layout engine. Given a proposal and a
// list of children, each answers the container's size and, for placing, one
// slot per child: a frame relative to the container's origin and the
// proposal under which the child is laid. A linear stack shares its length
// among its children by flexibility or by spacer weights; a grid lays rows
// of equal columns; a flow wraps into lines; a layer stack lays children
// over one another; a scroll arrangement is a stack without spacing that is
// unbounded along its axis.
//
// Children are asked several times per settling; the boxes answer repeats
// from their per-proposal memory, so the proposals made here must compare
// exactly. UI thread.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "desktop/RenderTree/layout_geometry.h"

namespace tavrin::desktop::render_tree {

// What a spacer tells the stack it stands in.
struct SpacerDescription {
  std::optional<double> weight;
  double min_length = 0;
};

// Anything that answers its size under a proposal.
class ILayoutChild {
 public:
  virtual ~ILayoutChild() = default;
  [[nodiscard]] virtual LayoutSize measure(const ProposedSize& proposal) = 0;
  // Present only for a spacer (and the boxes that wrap one as a node).
  [[nodiscard]] virtual std::optional<SpacerDescription> spacer() const { return std::nullopt; }
};

using LayoutChildren = std::span<ILayoutChild* const>;

struct ChildSlot {
  LayoutFrame frame;     // relative to the container's origin, size not below 0
  ProposedSize offer;    // the proposal the child is laid under
  friend bool operator==(const ChildSlot&, const ChildSlot&) = default;
};
std::string to_string(const ChildSlot& slot);

struct LinearStackArrangement {
  std::vector<LayoutSize> sizes;
  std::vector<ProposedSize> offers;
  LayoutSize size;
};

namespace linear_stack {
[[nodiscard]] LinearStackArrangement arrange(LayoutAxis axis, double spacing, const ProposedSize& proposal,
                                             LayoutChildren children);
[[nodiscard]] std::vector<ChildSlot> slots(LayoutAxis axis, double spacing, CrossPlace cross, double across_length,
                                           const LinearStackArrangement& arrangement);
[[nodiscard]] Alignment alignment(LayoutAxis axis, CrossPlace cross);
}  // namespace linear_stack

enum class GridItemEdge : std::uint8_t { Leading = 0, Trailing = 1 };

struct GridArrangement {
  std::vector<ChildSlot> slots;
  LayoutSize size;

  // Throws LayoutFault ("columns") for a column count below 1.
  [[nodiscard]] static GridArrangement of(double width, std::int32_t columns, double column_spacing,
                                          double row_spacing, GridItemEdge edge, LayoutChildren children);
  // A column count from props: truncated, 1 unless it lies in 1..2^31−1.
  [[nodiscard]] static std::int32_t columns(double number);
};

struct FlowArrangement {
  std::vector<ChildSlot> slots;
  LayoutSize size;

  [[nodiscard]] static FlowArrangement under(const ProposedSize& proposal, double spacing, LayoutChildren children);
};

namespace layer_stack {
[[nodiscard]] LayoutSize size(const ProposedSize& proposal, LayoutChildren children);
[[nodiscard]] ProposedLength placing(ProposedLength proposed, double length);
[[nodiscard]] std::vector<ChildSlot> slots(LayoutSize size, const ProposedSize& proposal, LayoutChildren children,
                                           Alignment alignment);
}  // namespace layer_stack

struct ScrollArrangement {
  LayoutSize content_size;
  LayoutPoint content_origin;  // relative to the viewport's origin
  std::vector<ChildSlot> slots;
  Alignment alignment;

  [[nodiscard]] static LinearStackArrangement arranged(LayoutAxis axis, ProposedLength across,
                                                       LayoutChildren children);
  [[nodiscard]] static LayoutSize size(LayoutAxis axis, const ProposedSize& proposal, LayoutChildren children);
  [[nodiscard]] static ScrollArrangement in(LayoutAxis axis, LayoutSize viewport, const ProposedSize& proposal,
                                            LayoutChildren children);
};

}  // namespace tavrin::desktop::render_tree
