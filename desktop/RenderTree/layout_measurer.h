#pragma once

// The window's measurer: the sizes a layout pass can only learn from the
// drawing side. Texts are composed through the one text composer (the same
// composition the text drawing paints), pictures come from the shipped
// picture catalog or a symbol square, native controls have their fixed
// sizes, and text fields measure their shown text on one line.
//
// Drawing thread only (the composer's).

#include <map>
#include <string>

#include "desktop/RenderTree/layout_measuring.h"

namespace tavrin::desktop::render_tree {

// The pictures shipped with the program: name to size in view units.
using PictureCatalog = std::map<std::string, LayoutSize, std::less<>>;

class LayoutMeasurer final : public ILayoutMeasurer {
 public:
  explicit LayoutMeasurer(PictureCatalog pictures = {}) : pictures_(std::move(pictures)) {}

  TextMeasurement measure_text(const TextMeasureRequest& request) override;
  bool measures_alike(const render_wire::RenderStyle& style, const TextProps& props,
                      const render_wire::RenderStyle& other_style, const TextProps& other_props) override;
  std::int32_t clock_line_number(const MirrorNode& node, const TextProps& props) override;
  std::optional<PictureMeasure> measure_picture(const MirrorNode& node, const ImageProps& props) override;
  LayoutSize measure_control(const MirrorNode& node, const ProposedSize& proposal) override;
  LayoutSize measure_host_content(const MirrorNode& node, std::optional<double> width) override;

  // The square of a system symbol: the style's font size, 17 without one.
  [[nodiscard]] static LayoutSize symbol_square(const MirrorNode& node);
  // A text field: its proposed width (else its shown text or placeholder on
  // one line) and one line's height.
  [[nodiscard]] static LayoutSize text_input_size(const MirrorNode& node, const TextInputProps& props,
                                                  const ProposedSize& proposal);

 private:
  PictureCatalog pictures_;
};

}  // namespace tavrin::desktop::render_tree
