#include "desktop/RenderTree/layout_measuring.h"

#include <limits>

#include "desktop/WireBytes/overloaded.h"

namespace tavrin::desktop::render_tree {

std::shared_ptr<LayoutRecord> PassMeasurer::begin() {
  record_ = std::make_shared<LayoutRecord>();
  return record_;
}

LayoutSize PassMeasurer::measure_host_content(const MirrorNode& node, std::optional<double> width) {
  note_sized_by_its_host(node);
  return inner_.innermost().measure_host_content(node, width);
}

void PassMeasurer::note_sized_by_its_host(const MirrorNode& node) {
  if (record_) record_->note_sized_by_its_host(node);
  inner_.note_sized_by_its_host(node);
}

ProposedSize proposed(const SeatOffer& offer) {
  return std::visit(Overloaded{[](const SeatWidest& w) { return ProposedSize{ProposedLength::of(w.width), {}}; },
                               [](const SeatFrame& f) { return ProposedSize::of(f.size); }},
                    offer);
}

TextMeasure& TextMeasure::asked_by(ILayoutMeasurer& measurer, MirrorNode& node,
                                   const std::shared_ptr<const TextProps>& props, const PixelGrid& grid) {
  TextMeasure& m = node.drawing_states.get<TextMeasure>([] { return std::make_shared<TextMeasure>(); });
  const std::int32_t clock_line = measurer.clock_line_number(node, *props);
  const double scale = grid.pixels_per_unit();
  bool forget = !m.style_ || !m.props_ || !same_length(scale, m.scale_) || clock_line != m.clock_line_;
  if (!forget && (m.style_ != node.style || m.props_ != props)) {
    static const render_wire::RenderStyle kNoStyle{};
    forget = !measurer.measures_alike(*m.style_, *m.props_, node.style ? *node.style : kNoStyle, *props);
  }
  if (forget) {
    m.unlimited_.reset();
    m.limits_.clear();
  }
  m.style_ = node.style;
  if (!m.style_) m.style_ = std::make_shared<const render_wire::RenderStyle>();
  m.props_ = props;
  m.scale_ = scale;
  m.clock_line_ = clock_line;
  if (m.asks_ == std::numeric_limits<std::int32_t>::max()) throw LayoutFault("a text's pass count overflowed");
  ++m.asks_;
  m.let_go_what_no_pass_asked();
  return m;
}

void TextMeasure::let_go_what_no_pass_asked() {
  std::erase_if(limits_, [&](const auto& entry) { return entry.second.asked_in < asks_ - 2; });
}

std::optional<TextMeasurement> TextMeasure::kept(std::optional<double> limit) {
  if (!limit) return unlimited_;
  if (unlimited_ && *limit >= unlimited_->width) return unlimited_;
  auto it = limits_.find(*limit);
  if (it == limits_.end()) return std::nullopt;
  it->second.asked_in = asks_;
  return it->second.measured;
}

TextMeasurement TextMeasure::under(std::optional<double> limit, const std::shared_ptr<MirrorNode>& node,
                                   const std::shared_ptr<const TextProps>& props, double font_size,
                                   ILayoutMeasurer& measurer) {
  // A NaN limit would never find itself in the map; it measures unbounded.
  if (limit && std::isnan(*limit)) limit.reset();
  if (auto k = kept(limit)) return *k;
  const TextMeasurement measured = measurer.measure_text({node, props, font_size, limit});
  if (limit) {
    limits_[*limit] = {measured, asks_};
  } else {
    unlimited_ = measured;
  }
  return measured;
}

LayoutTurns::LayoutTurns(Pass pass) : pass_(std::move(pass)) {
  if (!pass_) throw LayoutFault("pass: layout turns need a pass to run");
}

std::optional<LayoutResult> LayoutTurns::run() {
  if (depth_ > 0) {
    asked_again_ = true;
    return std::nullopt;
  }
  for (int turn = 1;; ++turn) {
    asked_again_ = false;
    ++depth_;
    std::optional<LayoutResult> result;
    try {
      result = pass_();
    } catch (...) {
      --depth_;
      asked_again_ = false;
      throw;
    }
    --depth_;
    if (!asked_again_) return result;
    if (turn == kMostPassesInARow) {
      asked_again_ = false;
      throw LayoutFault("A host asked for a layout pass in each of " + std::to_string(kMostPassesInARow) +
                        " passes in a row: its answer never comes to rest.");
    }
  }
}

std::optional<LayoutResult> LayoutTurns::run_after(const std::function<void()>& change) {
  if (!change) throw LayoutFault("change: a change to run before the layout turns");
  if (depth_ == std::numeric_limits<std::int32_t>::max()) throw LayoutFault("the layout turns' depth overflowed");
  ++depth_;
  try {
    change();
  } catch (...) {
    --depth_;
    throw;
  }
  --depth_;
  return run();
}

}  // namespace tavrin::desktop::render_tree
