#pragma once

// The pure placement questions a layout pass asks the core while it lays
// out: where a modal card's head, body and foot go, where a centered
// column's header, content and footer go, and how tall such a column needs
// to be. They are synchronous questions asked on the UI thread.

#include <optional>
#include <variant>

#include "desktop/RenderTree/layout_geometry.h"

namespace tavrin::desktop::render_tree {

struct ProposedFrameWidthBounded {
  double width = 0;
};
struct ProposedFrameWidthUnbounded {};
using ProposedFrameWidth = std::variant<ProposedFrameWidthBounded, ProposedFrameWidthUnbounded>;

struct ModalCardBounds {
  double width = 0, max_height = 0;
};
struct ModalCardBodyNatural {
  double height = 0;
};
struct ModalCardBodyFills {};
using ModalCardBody = std::variant<ModalCardBodyNatural, ModalCardBodyFills>;

struct ModalPlaces {
  double content_height = 0;
  std::optional<LayoutFrame> head;
  LayoutFrame body;
  std::optional<LayoutFrame> foot;
};

// What the column tells the core of its header or footer.
struct ColumnPart {
  bool present = false;
  double width = 0, height = 0;
};

// The column's numbers from its props, in the order the core takes them.
struct ColumnNumbers {
  std::optional<double> gap, min_gap, bottom_inset, top_limit, narrow_top_limit, side_clearance, center_offset;
  std::optional<double> column_height;
};

// Places relative to the column's frame.
struct ColumnPlaces {
  std::optional<LayoutFrame> header;
  LayoutFrame content;
  std::optional<LayoutFrame> footer;
};

class IKernelPlacements {
 public:
  virtual ~IKernelPlacements() = default;
  [[nodiscard]] virtual ModalPlaces modal_card(const ModalCardBounds& bounds, std::optional<double> head,
                                               const ModalCardBody& body, std::optional<double> foot) = 0;
  [[nodiscard]] virtual ColumnPlaces centered_column(LayoutSize frame, const ColumnPart& header, LayoutSize content,
                                                     const ColumnPart& footer, const ColumnNumbers& numbers) = 0;
  [[nodiscard]] virtual double centered_column_fitting_height(const ProposedFrameWidth& width,
                                                              const ColumnPart& header, LayoutSize content,
                                                              const ColumnPart& footer,
                                                              const ColumnNumbers& numbers) = 0;
};

// The places the desktop gives itself when the core's answer cannot be had:
// a modal card's head on top and its body below it, natural bodies capped at
// the card's maximum height; a column's header at the top, its content
// centred in what is left and its footer at the bottom.
//
// TODO: the core link asks the core's own placements (pure questions 23,
// 194 and 195 over the drawing wire); until the window's surroundings carry
// that service, passes use these local places.
class LocalPlacements final : public IKernelPlacements {
 public:
  ModalPlaces modal_card(const ModalCardBounds& bounds, std::optional<double> head, const ModalCardBody& body,
                         std::optional<double> foot) override;
  ColumnPlaces centered_column(LayoutSize frame, const ColumnPart& header, LayoutSize content, const ColumnPart& footer,
                               const ColumnNumbers& numbers) override;
  double centered_column_fitting_height(const ProposedFrameWidth& width, const ColumnPart& header, LayoutSize content,
                                        const ColumnPart& footer, const ColumnNumbers& numbers) override;
};

}  // namespace tavrin::desktop::render_tree
