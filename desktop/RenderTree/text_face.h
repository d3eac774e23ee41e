#pragma once

// Turns a text node (its style and text props) into one composed text of
// the platform's text composer. The layout measurer, the text drawing and
// the text bones all compose through here, so what is measured is what is
// drawn. Drawing thread only (the composer's).

#include <optional>
#include <string>
#include <vector>

#include "desktop/RenderTree/atom_prop_classes.h"
#include "desktop/RenderTree/kept_clock_line.h"
#include "platform/text/text_composer.h"

namespace tavrin::desktop::render_tree {

using render_wire::Appearance;

namespace text_face {

inline constexpr const char* kTextFamily = "Noto Sans KR";
inline constexpr const char* kMonoFamily = "Cascadia Mono, Consolas";
inline constexpr const char* kSymbolFamily = "Segoe Fluent Icons, Segoe MDL2 Assets";

// The weight a style draws with: its weight-axis number banded (below 450
// normal, below 550 medium, else bold), else its named weight (semibold
// draws bold).
[[nodiscard]] int weight_of(const render_wire::RenderStyle& style);
[[nodiscard]] int weight_named(render_wire::FontWeight weight);

// What a text node composes into: its text (joined so Korean words stay
// whole), the format and the spans of its runs.
struct Composition {
  std::string text;
  platform::text::TextFormat format;
  std::vector<platform::text::TextSpan> spans;
};

// `appearance` none composes for measuring: no colour is set. A clock
// format composes its kept line; none gives the empty text.
[[nodiscard]] Composition composition(const render_wire::RenderStyle& style, const TextProps& props, double size,
                                      std::optional<Appearance> appearance,
                                      const std::optional<ClockLine>& clock_line);

[[nodiscard]] platform::text::TextLayout compose(const render_wire::RenderStyle& style, const TextProps& props,
                                                 double size, std::optional<double> width,
                                                 std::optional<Appearance> appearance = std::nullopt,
                                                 const std::optional<ClockLine>& clock_line = std::nullopt);

// Whether two text nodes measure alike (colours, taps and clock lines aside).
[[nodiscard]] bool measures_alike(const render_wire::RenderStyle& style, const TextProps& props,
                                  const render_wire::RenderStyle& other_style, const TextProps& other_props);

[[nodiscard]] bool has_a_string(const TextProps& props, const std::optional<ClockLine>& clock_line);

}  // namespace text_face
}  // namespace tavrin::desktop::render_tree
