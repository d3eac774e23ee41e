#pragma once

// Layout boxes: the unit a layout pass builds for every node and every style
// frame around it. A box answers its size under a proposal (from its
// per-proposal memory after the first ask) and, once its parent chose its
// frame, places itself and its children there, writing what it placed into
// the visit's record. A parent always places a child at a size the child
// answered under the proposal handed down with the frame.
//
// Boxes live for one root visit. UI thread.

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "desktop/RenderTree/arrangements.h"
#include "desktop/RenderTree/layout_measuring.h"
#include "desktop/RenderTree/layout_placements.h"
#include "desktop/RenderTree/layout_record.h"
#include "desktop/RenderTree/style_frames.h"

namespace tavrin::desktop::render_tree {

class LayoutBox : public ILayoutChild {
 public:
  LayoutSize measure(const ProposedSize& proposal) final;
  virtual void place_in(const LayoutFrame& frame, const ProposedSize& proposal, const SafeMargins& margins,
                        LayoutRecord& record) = 0;
  [[nodiscard]] std::size_t measured_proposals() const { return memory_.size(); }

 protected:
  [[nodiscard]] virtual LayoutSize measure_under(const ProposedSize& proposal) = 0;

 private:
  std::unordered_map<ProposedSize, LayoutSize, ProposedSizeHash> memory_;
};

using BoxPtr = std::unique_ptr<LayoutBox>;

// The children of one container box, with the members that left but still
// stand while they play out.
struct ContainerMembers {
  struct Leaving {
    BoxPtr box;
    RenderNodeId place;
  };
  std::shared_ptr<MirrorNode> node;
  std::vector<BoxPtr> boxes;
  std::vector<std::optional<RenderNodeId>> holds;  // the place id of a held member
  std::vector<Leaving> leaving;

  void add(BoxPtr box);
  void add_held(RenderNodeId place, BoxPtr box);
  [[nodiscard]] std::vector<ILayoutChild*> children() const;

  // Places every member in its slot (relative to `origin`) and every leaving
  // member where it last stood.
  void place(const std::vector<ChildSlot>& slots, LayoutPoint origin, LayoutSize space, Alignment alignment,
             const SafeMargins& margins, LayoutRecord& record);
  void place_overlapping(Alignment alignment, const LayoutFrame& frame, const ProposedSize& proposal,
                         const SafeMargins& margins, LayoutRecord& record);
};

class NodeBox final : public LayoutBox {
 public:
  NodeBox(std::shared_ptr<MirrorNode> node, BoxPtr inner) : node_(std::move(node)), inner_(std::move(inner)) {}
  std::optional<SpacerDescription> spacer() const override { return inner_->spacer(); }
  void place_in(const LayoutFrame& frame, const ProposedSize& p, const SafeMargins& m, LayoutRecord& r) override;
  [[nodiscard]] const std::shared_ptr<MirrorNode>& node() const { return node_; }

 protected:
  LayoutSize measure_under(const ProposedSize& p) override { return inner_->measure(p); }

 private:
  std::shared_ptr<MirrorNode> node_;
  BoxPtr inner_;
};

class NotedBox final : public LayoutBox {
 public:
  NotedBox(RenderNodeId node, BoxPtr inner, NodeBoxKind kind) : node_(node), inner_(std::move(inner)), kind_(kind) {}
  void place_in(const LayoutFrame& frame, const ProposedSize& p, const SafeMargins& m, LayoutRecord& r) override;

 protected:
  LayoutSize measure_under(const ProposedSize& p) override { return inner_->measure(p); }

 private:
  RenderNodeId node_;
  BoxPtr inner_;
  NodeBoxKind kind_;
};

class FramedBox final : public LayoutBox {
 public:
  FramedBox(StyleFrame frame, BoxPtr inner) : frame_(frame), inner_(std::move(inner)) {}
  void place_in(const LayoutFrame& frame, const ProposedSize& p, const SafeMargins& m, LayoutRecord& r) override;

 protected:
  LayoutSize measure_under(const ProposedSize& p) override { return render_tree::measure(frame_, p, *inner_); }

 private:
  StyleFrame frame_;
  BoxPtr inner_;
};

class EdgeToEdgeBox final : public LayoutBox {
 public:
  EdgeToEdgeBox(BoxPtr inner, SafeEdges edges) : inner_(std::move(inner)), edges_(edges) {}
  void place_in(const LayoutFrame& frame, const ProposedSize& p, const SafeMargins& m, LayoutRecord& r) override;

 protected:
  LayoutSize measure_under(const ProposedSize& p) override { return inner_->measure(p); }

 private:
  BoxPtr inner_;
  SafeEdges edges_;
};

class FixedBox final : public LayoutBox {
 public:
  explicit FixedBox(LayoutSize size) : size_(size) {}
  void place_in(const LayoutFrame&, const ProposedSize&, const SafeMargins&, LayoutRecord&) override {}

 protected:
  LayoutSize measure_under(const ProposedSize&) override { return size_; }

 private:
  LayoutSize size_;
};

class GreedyBox final : public LayoutBox {
 public:
  GreedyBox(std::optional<double> width, std::optional<double> height) : width_(width), height_(height) {}
  void place_in(const LayoutFrame&, const ProposedSize&, const SafeMargins&, LayoutRecord&) override {}

 protected:
  LayoutSize measure_under(const ProposedSize& p) override;

 private:
  std::optional<double> width_, height_;
};

class SpacerBox final : public LayoutBox {
 public:
  SpacerBox(std::optional<LayoutAxis> axis, std::optional<double> weight, double min_length)
      : axis_(axis), weight_(weight), min_length_(min_length) {}
  std::optional<SpacerDescription> spacer() const override { return SpacerDescription{weight_, min_length_}; }
  void place_in(const LayoutFrame&, const ProposedSize&, const SafeMargins&, LayoutRecord&) override {}

 protected:
  LayoutSize measure_under(const ProposedSize& p) override;

 private:
  std::optional<LayoutAxis> axis_;
  std::optional<double> weight_;
  double min_length_;
};

class LinearStackBox final : public LayoutBox {
 public:
  LinearStackBox(ContainerMembers members, double spacing, LayoutAxis axis, CrossPlace cross)
      : members_(std::move(members)), spacing_(spacing), axis_(axis), cross_(cross) {}
  void place_in(const LayoutFrame& frame, const ProposedSize& p, const SafeMargins& m, LayoutRecord& r) override;

 protected:
  LayoutSize measure_under(const ProposedSize& p) override;

 private:
  ContainerMembers members_;
  double spacing_;
  LayoutAxis axis_;
  CrossPlace cross_;
};

class LayerBox final : public LayoutBox {
 public:
  LayerBox(ContainerMembers members, Alignment alignment) : members_(std::move(members)), alignment_(alignment) {}
  void place_in(const LayoutFrame& frame, const ProposedSize& p, const SafeMargins& m, LayoutRecord& r) override;

 protected:
  LayoutSize measure_under(const ProposedSize& p) override;

 private:
  ContainerMembers members_;
  Alignment alignment_;
};

class FlowBox final : public LayoutBox {
 public:
  FlowBox(ContainerMembers members, double spacing) : members_(std::move(members)), spacing_(spacing) {}
  void place_in(const LayoutFrame& frame, const ProposedSize& p, const SafeMargins& m, LayoutRecord& r) override;

 protected:
  LayoutSize measure_under(const ProposedSize& p) override;

 private:
  ContainerMembers members_;
  double spacing_;
};

class GridBox final : public LayoutBox {
 public:
  GridBox(ContainerMembers members, std::int32_t columns, GridItemEdge edge, double column_spacing, double row_spacing)
      : members_(std::move(members)), columns_(columns), edge_(edge), column_spacing_(column_spacing),
        row_spacing_(row_spacing) {}
  void place_in(const LayoutFrame& frame, const ProposedSize& p, const SafeMargins& m, LayoutRecord& r) override;

 protected:
  LayoutSize measure_under(const ProposedSize& p) override;

 private:
  ContainerMembers members_;
  std::int32_t columns_;
  GridItemEdge edge_;
  double column_spacing_, row_spacing_;
};

class ScrollBox final : public LayoutBox {
 public:
  ScrollBox(RenderNodeId node, ContainerMembers members, LayoutAxis axis)
      : node_(node), members_(std::move(members)), axis_(axis) {}
  void place_in(const LayoutFrame& frame, const ProposedSize& p, const SafeMargins& m, LayoutRecord& r) override;

 protected:
  LayoutSize measure_under(const ProposedSize& p) override;

 private:
  RenderNodeId node_;
  ContainerMembers members_;
  LayoutAxis axis_;
};

class ControlBox final : public LayoutBox {
 public:
  ControlBox(std::shared_ptr<MirrorNode> node, ILayoutMeasurer& measurer)
      : node_(std::move(node)), measurer_(measurer) {}
  void place_in(const LayoutFrame& frame, const ProposedSize& p, const SafeMargins& m, LayoutRecord& r) override;

 protected:
  LayoutSize measure_under(const ProposedSize& p) override { return measurer_.measure_control(*node_, p); }

 private:
  std::shared_ptr<MirrorNode> node_;
  ILayoutMeasurer& measurer_;
};

struct ProposedLengthHash {
  std::size_t operator()(const ProposedLength& l) const { return ProposedSizeHash{}({l, {}}); }
};

class TextBox final : public LayoutBox {
 public:
  TextBox(std::shared_ptr<MirrorNode> node, std::shared_ptr<const TextProps> props, ILayoutMeasurer& measurer,
          PixelGrid grid)
      : node_(std::move(node)), props_(std::move(props)), measurer_(measurer), grid_(grid) {}
  void place_in(const LayoutFrame&, const ProposedSize&, const SafeMargins&, LayoutRecord&) override {}

 protected:
  LayoutSize measure_under(const ProposedSize& p) override;

 private:
  LayoutSize box(std::optional<double> width);

  std::shared_ptr<MirrorNode> node_;
  std::shared_ptr<const TextProps> props_;
  ILayoutMeasurer& measurer_;
  PixelGrid grid_;
  std::unordered_map<ProposedLength, LayoutSize, ProposedLengthHash> by_width_;
  TextMeasure* measure_ = nullptr;
};

class PictureBox final : public LayoutBox {
 public:
  // `measurer` is the pass's: a picture sized by its host is noted in the
  // visit's record through it.
  PictureBox(std::shared_ptr<MirrorNode> node, std::shared_ptr<const ImageProps> props, ILayoutMeasurer& measurer)
      : node_(std::move(node)), props_(std::move(props)), measurer_(measurer) {}
  void place_in(const LayoutFrame&, const ProposedSize&, const SafeMargins&, LayoutRecord&) override {}

 protected:
  LayoutSize measure_under(const ProposedSize& p) override;

 private:
  void note_sized_by_its_host();

  std::shared_ptr<MirrorNode> node_;
  std::shared_ptr<const ImageProps> props_;
  ILayoutMeasurer& measurer_;
};

class AgentPageBox final : public LayoutBox {
 public:
  AgentPageBox(std::shared_ptr<MirrorNode> node, ILayoutMeasurer& measurer, PixelGrid grid)
      : node_(std::move(node)), measurer_(measurer), grid_(grid) {}
  void place_in(const LayoutFrame&, const ProposedSize&, const SafeMargins&, LayoutRecord&) override {}

 protected:
  LayoutSize measure_under(const ProposedSize& p) override;

 private:
  std::shared_ptr<MirrorNode> node_;
  ILayoutMeasurer& measurer_;
  PixelGrid grid_;
  std::unordered_map<ProposedLength, LayoutSize, ProposedLengthHash> by_width_;
};

// A text field with the input panel that hangs 6 below it while active.
class TextInputBox final : public LayoutBox {
 public:
  TextInputBox(std::shared_ptr<MirrorNode> node, BoxPtr field, BoxPtr panel, std::shared_ptr<MirrorNode> panel_node)
      : node_(std::move(node)), field_(std::move(field)), panel_(std::move(panel)), panel_node_(std::move(panel_node)) {}
  void place_in(const LayoutFrame& frame, const ProposedSize& p, const SafeMargins& m, LayoutRecord& r) override;

 protected:
  LayoutSize measure_under(const ProposedSize& p) override { return field_->measure(p); }

 private:
  std::shared_ptr<MirrorNode> node_;
  BoxPtr field_, panel_;
  std::shared_ptr<MirrorNode> panel_node_;
};

// A header above a body of layers, a footer scrim over all, and the screen's
// reach into the window's safe margins.
class ScreenBox final : public LayoutBox {
 public:
  ScreenBox(RenderNodeId node, BoxPtr header, ContainerMembers members, BoxPtr footer_scrim, SafeEdges edges,
            ScreenBackground background)
      : node_(node), header_(std::move(header)), members_(std::move(members)), footer_scrim_(std::move(footer_scrim)),
        edges_(edges), background_(background) {}
  void place_in(const LayoutFrame& frame, const ProposedSize& p, const SafeMargins& m, LayoutRecord& r) override;

 protected:
  LayoutSize measure_under(const ProposedSize& p) override;

 private:
  LayoutSize header_size(ProposedLength width);

  RenderNodeId node_;
  BoxPtr header_;
  ContainerMembers members_;
  BoxPtr footer_scrim_;
  SafeEdges edges_;
  ScreenBackground background_;
};

// A header, a scrolling column of content and a footer whose places the
// core computes.
class CenteredColumnBox final : public LayoutBox {
 public:
  CenteredColumnBox(RenderNodeId node, BoxPtr header, ContainerMembers members, BoxPtr footer,
                    IKernelPlacements& placements, PixelGrid grid, ColumnNumbers numbers)
      : node_(node), header_(std::move(header)), members_(std::move(members)), footer_(std::move(footer)),
        placements_(placements), grid_(grid), numbers_(numbers) {}
  void place_in(const LayoutFrame& frame, const ProposedSize& p, const SafeMargins& m, LayoutRecord& r) override;

 protected:
  LayoutSize measure_under(const ProposedSize& p) override;

 private:
  struct Column {
    double width = 0;
    ColumnPart header, footer;
    LayoutSize content;
  };
  Column column(double width);
  void place_part(LayoutBox* box, const std::optional<LayoutFrame>& place, const LayoutFrame& frame,
                  const ProposedSize& offer, LayoutRecord& record);

  RenderNodeId node_;
  BoxPtr header_;
  ContainerMembers members_;
  BoxPtr footer_;
  IKernelPlacements& placements_;
  PixelGrid grid_;
  ColumnNumbers numbers_;
};

// A content box with a list hung 6 below it while the list stands: kind 0 an
// attached list (hung from the leading edge), kind 1 a popover (centred).
class AttachedListBox final : public LayoutBox {
 public:
  AttachedListBox(RenderNodeId node, std::unique_ptr<LayerBox> content, std::int32_t kind, BoxPtr attached,
                  std::shared_ptr<MirrorNode> attached_node, LocalWrite lowering)
      : node_(node), content_(std::move(content)), kind_(kind), attached_(std::move(attached)),
        attached_node_(std::move(attached_node)), lowering_(std::move(lowering)) {}
  void place_in(const LayoutFrame& frame, const ProposedSize& p, const SafeMargins& m, LayoutRecord& r) override;
  // An attached list stands while its presented key is not empty and equals
  // the text of its local value; a popover while its local value is true.
  [[nodiscard]] static bool stands(const AttachedListProps& props);
  [[nodiscard]] static bool stands(const PopoverProps& props);

 protected:
  LayoutSize measure_under(const ProposedSize& p) override { return content_->measure(p); }

 private:
  RenderNodeId node_;
  std::unique_ptr<LayerBox> content_;
  std::int32_t kind_;
  BoxPtr attached_;
  std::shared_ptr<MirrorNode> attached_node_;
  LocalWrite lowering_;
};

// A list area above a dock of composer parts, a centred reading column and
// a tail; the room takes all it is offered.
class ChatRoomBox final : public LayoutBox {
 public:
  ChatRoomBox(std::shared_ptr<MirrorNode> node, ContainerMembers dock, ILayoutMeasurer& measurer, double content_inset_top,
              BoxPtr tail, std::shared_ptr<MirrorNode> tail_node)
      : node_(std::move(node)), dock_(std::move(dock)), measurer_(measurer), content_inset_top_(content_inset_top),
        tail_(std::move(tail)), tail_node_(std::move(tail_node)) {}
  void place_in(const LayoutFrame& frame, const ProposedSize& p, const SafeMargins& m, LayoutRecord& r) override;
  // max(0, min(700, width − 40)).
  [[nodiscard]] static double column_width(double width);

 protected:
  LayoutSize measure_under(const ProposedSize& p) override {
    return LayoutSize{p.width.resolved(10), p.height.resolved(10)}.clamped();
  }

 private:
  std::shared_ptr<MirrorNode> node_;
  ContainerMembers dock_;
  ILayoutMeasurer& measurer_;
  double content_inset_top_;
  BoxPtr tail_;
  std::shared_ptr<MirrorNode> tail_node_;
};

// A panel drawn by its own host when the host shows something, else laid
// from its own members.
class ProtectedPanelBox final : public LayoutBox {
 public:
  ProtectedPanelBox(std::shared_ptr<MirrorNode> node, std::unique_ptr<LayerBox> content, ILayoutMeasurer& measurer)
      : node_(std::move(node)), content_(std::move(content)), measurer_(measurer) {}
  void place_in(const LayoutFrame& frame, const ProposedSize& p, const SafeMargins& m, LayoutRecord& r) override;
  // The size the panel's host shows under a width proposal, or none.
  [[nodiscard]] std::optional<LayoutSize> display(ProposedLength width);

 protected:
  LayoutSize measure_under(const ProposedSize& p) override;

 private:
  std::shared_ptr<MirrorNode> node_;
  std::unique_ptr<LayerBox> content_;
  ILayoutMeasurer& measurer_;
};

// Whether a scroller's content reaches past its viewport by at least one
// whole pixel along the axis.
[[nodiscard]] bool scroll_moves_on(double viewport, double content, const PixelGrid& grid);

}  // namespace tavrin::desktop::render_tree
