#include "desktop/RenderTree/layout_measurer.h"

#include <cmath>

#include "desktop/RenderTree/style_frames.h"
#include "desktop/RenderTree/text_face.h"

namespace tavrin::desktop::render_tree {

namespace {

const render_wire::RenderStyle& style_or_plain(const MirrorNode& node) {
  static const render_wire::RenderStyle kPlain{};
  return node.style ? *node.style : kPlain;
}

template <class T>
const T* measured_props(const MirrorNode& node) {
  return node.props ? dynamic_cast<const T*>(node.props->get()) : nullptr;
}

// The width of a text on one line, rounded up to a whole unit.
double one_line_width(const render_wire::RenderStyle& style, const std::string& text, double size) {
  TextProps props;
  props.content = text;
  platform::text::TextLayout l = text_face::compose(style, props, size, std::nullopt);
  return std::ceil(l.size().x);
}

}  // namespace

TextMeasurement LayoutMeasurer::measure_text(const TextMeasureRequest& request) {
  const render_wire::RenderStyle& style = style_or_plain(*request.node);
  // TODO: clock texts compose the line the core keeps for them once the
  // text clocks exist; until then a clock format measures as empty.
  const platform::text::TextLayout layout =
      text_face::compose(style, *request.props, request.font_size, request.limit);
  const platform::composition::Vector2 size = layout.size();
  const double line = text_line::height(style.line_height, request.font_size);
  std::int32_t lines = 1;
  if (line > 0) lines = std::max(1, platform::composition::saturating<std::int32_t>(std::nearbyint(size.y / line)));
  return {size.x, lines};
}

bool LayoutMeasurer::measures_alike(const render_wire::RenderStyle& style, const TextProps& props,
                                    const render_wire::RenderStyle& other_style, const TextProps& other_props) {
  return text_face::measures_alike(style, props, other_style, other_props);
}

std::int32_t LayoutMeasurer::clock_line_number(const MirrorNode&, const TextProps&) {
  // TODO: the version of the node's kept clock line once the text clocks
  // keep lines; no node keeps one yet.
  return 0;
}

LayoutSize LayoutMeasurer::symbol_square(const MirrorNode& node) {
  const double side = std::max(0.0, style_or_plain(node).font_size.value_or(17));
  return {side, side};
}

std::optional<PictureMeasure> LayoutMeasurer::measure_picture(const MirrorNode& node, const ImageProps& props) {
  if (props.system) return PictureMeasure{symbol_square(node), PictureScaling::Fixed};
  if (props.runtime_path) {
    // TODO: the node's picture place answers the picture's own pixel size
    // once the picture service reads runtime pictures; until then a runtime
    // picture has no size yet, and shows its failure symbol when it names one.
    if (props.failure_system && !props.failure_system->empty()) {
      return PictureMeasure{symbol_square(node), PictureScaling::Fixed};
    }
  }
  if (props.asset && !props.asset->empty()) {
    if (auto it = pictures_.find(*props.asset); it != pictures_.end()) {
      return PictureMeasure{it->second, PictureScaling::Stretches};
    }
  }
  return std::nullopt;
}

LayoutSize LayoutMeasurer::text_input_size(const MirrorNode& node, const TextInputProps& props,
                                           const ProposedSize& proposal) {
  const render_wire::RenderStyle& style = style_or_plain(node);
  const double size = text_line::font_size(style);
  const double line = text_line::height(style.line_height, size);
  double width = 0;
  if (proposal.width.is_finite()) {
    width = proposal.width.length;
  } else if (!props.value_local.text.empty()) {
    width = one_line_width(style, props.value_local.text, size);
  } else {
    width = one_line_width(style, props.placeholder.value_or(""), props.placeholder_font_size.value_or(size));
  }
  // TODO: fields of several lines grow with their wrapped text up to their
  // line limit; until their traits are read every field is one line high.
  return LayoutSize{width, line}.clamped();
}

LayoutSize LayoutMeasurer::measure_control(const MirrorNode& node, const ProposedSize& proposal) {
  if (const auto* input = measured_props<TextInputProps>(node)) return text_input_size(node, *input, proposal);
  if (measured_props<ChatSearchCalendarProps>(node)) {
    // TODO: the size of the search calendar board once its host set exists;
    // until then the calendar takes no room.
    return {};
  }
  if (measured_props<ToggleProps>(node)) return {40, 20};
  if (const auto* spinner = measured_props<ProgressSpinnerProps>(node)) {
    return spinner->size == ProgressSpinnerProps::SizeValue::Large ? LayoutSize{32, 32} : LayoutSize{16, 16};
  }
  if (measured_props<PasteButtonProps>(node)) return symbol_square(node);
  return {};
}

LayoutSize LayoutMeasurer::measure_host_content(const MirrorNode&, std::optional<double>) {
  // TODO: protected panels, chat rooms and agent pages answer what their
  // hosts show once those hosts stand in the window; nothing shows yet.
  return {};
}

}  // namespace tavrin::desktop::render_tree
