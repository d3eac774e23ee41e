#pragma once

// A layout pass lays one screen instance's mirrored tree in the surroundings
// where the instance stands: every node with readable props gets a fresh box
// (chosen by its atom and wrapped in its style frames), the roots are
// measured and placed by where the instance stands (a region frame, an
// overlay, a modal card or a seat), and everything placed is recorded. Each
// root visit answers a `LayoutResult`.
//
// Nothing of a visit survives it but the drawing state kept on mirror nodes
// (standing slots, text measures, nested path screens). UI thread.

#include <memory>
#include <optional>
#include <vector>

#include "desktop/RenderTree/layout_boxes.h"
#include "desktop/RenderTree/layout_measuring.h"
#include "desktop/RenderTree/layout_placements.h"
#include "desktop/RenderTree/render_mirror.h"

namespace tavrin::desktop::render_tree {

// The screens of a nested navigation still being played out of its path,
// kept as drawing state of the nested navigation's node.
class NestedPathScreens {
 public:
  static NestedPathScreens& of(MirrorNode& nested);
  void cover(MirrorMember member) { covered_.push_back(std::move(member)); }
  void leave(std::shared_ptr<MirrorNode> root) { leaving_.push_back(std::move(root)); }
  void let_go(const MirrorMember& member);
  [[nodiscard]] const std::vector<MirrorMember>& covered() const { return covered_; }
  [[nodiscard]] const std::vector<std::shared_ptr<MirrorNode>>& leaving() const { return leaving_; }
  // Whether a nested navigation hides the node beneath its top screen.
  [[nodiscard]] static bool covers(const MirrorNode& node);

 private:
  std::vector<MirrorMember> covered_;
  std::vector<std::shared_ptr<MirrorNode>> leaving_;
};

class LayoutPass {
 public:
  LayoutPass(ILayoutMeasurer& measurer, IKernelPlacements& placements, PixelGrid grid)
      : measurer_(measurer), placements_(placements), grid_(grid) {}

  // One node alone under a proposal, placed at (0, 0).
  [[nodiscard]] LayoutResult subtree(const std::shared_ptr<MirrorNode>& root, const ProposedSize& proposal);
  // Every region root in a frame of a window region below `top_inset`.
  [[nodiscard]] LayoutResult region(const RenderMirror& mirror, LayoutSize size, double top_inset);
  // The one root of an overlay instance.
  [[nodiscard]] LayoutResult overlay(const std::shared_ptr<MirrorNode>& root, LayoutSize size, double top_inset);
  // The region roots of an instance standing in a modal card.
  [[nodiscard]] LayoutResult modal(const RenderMirror& mirror, const ModalCardBounds& bounds);
  // The region roots of an instance standing in a seat of another screen.
  [[nodiscard]] LayoutResult seated(const RenderMirror& mirror, const SeatOffer& offer);

  // The nodes a node lays beside its prop roots (a nested navigation's
  // leaving roots).
  [[nodiscard]] std::vector<std::shared_ptr<MirrorNode>> placed_beside_its_props(MirrorNode& node) const;
  // The node a node shows by itself, outside its own box.
  [[nodiscard]] std::shared_ptr<MirrorNode> shown_by_itself(const MirrorNode& node) const;

  // Nodes deeper than this are not laid (and so never hit or read): box
  // building recurses once per level, and transactions can nest a mirror
  // deeper than any whole tree the core sends.
  static constexpr int kDeepestLaidNode = 512;

  // The box of a node: none for unreadable props.
  [[nodiscard]] BoxPtr box_of(const std::shared_ptr<MirrorNode>& node, std::optional<LayoutAxis> parent_axis);
  [[nodiscard]] PassMeasurer& measurer() { return measurer_; }

 private:
  enum class Wrapping : std::uint8_t { Styled, Framed, Bare };

  LayoutResult begin_result(LayoutSize size);
  void place_root(const std::shared_ptr<MirrorNode>& node, LayoutSize size, double top_inset, LayoutRecord& record);
  double place_modal_screen(const std::shared_ptr<MirrorNode>& node, const ScreenProps& props,
                            const ModalCardBounds& bounds, LayoutRecord& record);
  double place_modal_nested_nav(const std::shared_ptr<MirrorNode>& node, const NestedNavProps& props,
                                const ModalCardBounds& bounds, LayoutRecord& record);
  double place_modal_member(const MirrorMember& member, const ModalCardBounds& bounds, LayoutRecord& record);

  BoxPtr styled(const std::shared_ptr<MirrorNode>& node, const AtomProps& props, std::optional<LayoutAxis> axis,
                Wrapping& wrapping);
  BoxPtr wrapped(const std::shared_ptr<MirrorNode>& node, BoxPtr box, Wrapping wrapping);
  BoxPtr screen_box(const std::shared_ptr<MirrorNode>& node, const ScreenProps& props, bool seated);
  BoxPtr nested_nav_box(const std::shared_ptr<MirrorNode>& node, const NestedNavProps& props);
  ContainerMembers members(const std::shared_ptr<MirrorNode>& node, std::optional<LayoutAxis> axis);
  void add_place(ContainerMembers& members, const std::shared_ptr<MirrorPlace>& place, std::optional<LayoutAxis> axis);
  std::optional<MirrorMember> carried(const MirrorNode& node, std::optional<RenderNodeId> id) const;
  BoxPtr carried_box(const std::optional<MirrorMember>& member);

  PassMeasurer measurer_;
  IKernelPlacements& placements_;
  PixelGrid grid_;
  int depth_ = 0;
};

// The node a member draws: a node itself; for a place, the node it holds,
// else its leaving node.
[[nodiscard]] std::shared_ptr<MirrorNode> drawn(const MirrorMember& member);

}  // namespace tavrin::desktop::render_tree
