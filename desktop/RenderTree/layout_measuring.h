#pragma once

// Measuring within a layout pass and the turns around it.
// - `ILayoutMeasurer`: how a pass asks the sizes only the drawing side can
//   give (texts, pictures, native controls, host-shown content).
// - `PassMeasurer`: the measurer a pass hands its boxes; it forwards to the
//   window's measurer and notes in the visit's record what a host sized.
// - `TextMeasure`: per-text-node memory of measured widths across passes,
//   kept as drawing state of the node.
// - `LayoutTurns`: runs a pass again while a host asks for another during
//   the pass, at most eight times in a row.
// - `SeatOffer`: what a seat offers an instance standing in it.
//
// UI thread only; re-entrance through `LayoutTurns::run` is expected.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <variant>

#include "desktop/RenderTree/atom_prop_classes.h"
#include "desktop/RenderTree/layout_record.h"

namespace tavrin::desktop::render_tree {

struct TextMeasureRequest {
  std::shared_ptr<MirrorNode> node;
  std::shared_ptr<const TextProps> props;
  double font_size = 0;
  std::optional<double> limit;  // the width limit, none for unbounded
};

enum class PictureScaling : std::uint8_t { Fixed = 0, Stretches = 1 };
struct PictureMeasure {
  LayoutSize size;
  PictureScaling scaling = PictureScaling::Stretches;
};

class ILayoutMeasurer {
 public:
  virtual ~ILayoutMeasurer() = default;
  [[nodiscard]] virtual TextMeasurement measure_text(const TextMeasureRequest& request) = 0;
  // Whether two texts measure alike, so a remembered measurement still holds.
  [[nodiscard]] virtual bool measures_alike(const render_wire::RenderStyle& style, const TextProps& props,
                                            const render_wire::RenderStyle& other_style,
                                            const TextProps& other_props) = 0;
  // The version of the node's kept clock line, 0 when it has none.
  [[nodiscard]] virtual std::int32_t clock_line_number(const MirrorNode& node, const TextProps& props) = 0;
  [[nodiscard]] virtual std::optional<PictureMeasure> measure_picture(const MirrorNode& node,
                                                                      const ImageProps& props) = 0;
  [[nodiscard]] virtual LayoutSize measure_control(const MirrorNode& node, const ProposedSize& proposal) = 0;
  // What the node's host shows, (0, 0) when nothing.
  [[nodiscard]] virtual LayoutSize measure_host_content(const MirrorNode& node, std::optional<double> width) = 0;
  // The measurer at the end of a chain of pass measurers.
  [[nodiscard]] virtual ILayoutMeasurer& innermost() { return *this; }
  // The record every pass measurer of a chain notes host-sized nodes in.
  virtual void note_sized_by_its_host(const MirrorNode&) {}
};

class PassMeasurer final : public ILayoutMeasurer {
 public:
  explicit PassMeasurer(ILayoutMeasurer& inner) : inner_(inner) {}

  // Starts a root visit: a new empty record, which becomes the current one.
  std::shared_ptr<LayoutRecord> begin();
  [[nodiscard]] const std::shared_ptr<LayoutRecord>& record() const { return record_; }

  TextMeasurement measure_text(const TextMeasureRequest& request) override { return inner_.measure_text(request); }
  bool measures_alike(const render_wire::RenderStyle& a, const TextProps& ap, const render_wire::RenderStyle& b,
                      const TextProps& bp) override {
    return inner_.measures_alike(a, ap, b, bp);
  }
  std::int32_t clock_line_number(const MirrorNode& node, const TextProps& props) override {
    return inner_.clock_line_number(node, props);
  }
  std::optional<PictureMeasure> measure_picture(const MirrorNode& node, const ImageProps& props) override {
    return inner_.innermost().measure_picture(node, props);
  }
  LayoutSize measure_control(const MirrorNode& node, const ProposedSize& proposal) override {
    return inner_.innermost().measure_control(node, proposal);
  }
  LayoutSize measure_host_content(const MirrorNode& node, std::optional<double> width) override;
  ILayoutMeasurer& innermost() override { return inner_.innermost(); }
  void note_sized_by_its_host(const MirrorNode& node) override;

 private:
  ILayoutMeasurer& inner_;
  std::shared_ptr<LayoutRecord> record_;
};

struct SeatWidest {
  double width = 0;
};
struct SeatFrame {
  LayoutSize size;
};
using SeatOffer = std::variant<SeatWidest, SeatFrame>;
[[nodiscard]] ProposedSize proposed(const SeatOffer& offer);

// The memory of one text node's measurements, renewed by every pass that
// lays the node; limits no pass asked for in the last three passes go.
class TextMeasure {
 public:
  struct UnderLimit {
    TextMeasurement measured;
    std::int32_t asked_in = 0;
  };

  // The node's memory, renewed for this pass.
  static TextMeasure& asked_by(ILayoutMeasurer& measurer, MirrorNode& node,
                               const std::shared_ptr<const TextProps>& props, const PixelGrid& grid);
  [[nodiscard]] TextMeasurement under(std::optional<double> limit, const std::shared_ptr<MirrorNode>& node,
                                      const std::shared_ptr<const TextProps>& props, double font_size,
                                      ILayoutMeasurer& measurer);
  [[nodiscard]] std::optional<TextMeasurement> kept(std::optional<double> limit);
  void let_go_what_no_pass_asked();
  [[nodiscard]] std::int32_t asks() const { return asks_; }
  [[nodiscard]] std::size_t limits_kept() const { return limits_.size(); }

 private:
  std::map<double, UnderLimit> limits_;
  std::optional<TextMeasurement> unlimited_;
  std::int32_t asks_ = 0;
  std::shared_ptr<const render_wire::RenderStyle> style_;
  std::shared_ptr<const TextProps> props_;
  double scale_ = 0;
  std::int32_t clock_line_ = 0;
};

// Repeats a pass while a host asks for another during it.
class LayoutTurns {
 public:
  using Pass = std::function<std::optional<LayoutResult>()>;
  static constexpr int kMostPassesInARow = 8;

  explicit LayoutTurns(Pass pass);
  // The last pass's result, or none when the call only noted a request
  // made from inside a running pass or change. Throws LayoutFault when the
  // eighth pass in a row asks again.
  std::optional<LayoutResult> run();
  // Runs the change, then `run`: requests made during the change merge
  // into that one run.
  std::optional<LayoutResult> run_after(const std::function<void()>& change);

 private:
  Pass pass_;
  std::int32_t depth_ = 0;
  bool asked_again_ = false;
};

}  // namespace tavrin::desktop::render_tree
