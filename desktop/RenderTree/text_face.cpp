#include "desktop/RenderTree/text_face.h"

#include <cmath>

#include "desktop/RenderTree/style_frames.h"
#include "platform/text/word_joiners.h"

namespace tavrin::desktop::render_tree::text_face {

namespace {

using platform::text::TextAlignment;
using platform::text::TextSpan;

platform::composition::Color face_colour(const render_wire::RenderColor& colour, Appearance appearance) {
  const render_wire::ResolvedColor c = render_wire::resolve(colour, appearance);
  return {c.a, c.r, c.g, c.b};
}

// Thousandths of an em: tracking ÷ size × 1000, rounded, 0 for NaN.
int spacing_of(const render_wire::RenderStyle& style, double size) {
  if (!(size > 0)) return 0;
  return platform::composition::saturating<int>(std::nearbyint(style.tracking.value_or(0) / size * 1000));
}

TextAlignment aligned(const std::optional<std::string>& name) {
  const auto align = render_wire::schema::text_align_named(name);
  if (!align) return TextAlignment::Left;
  switch (*align) {
    case render_wire::StyleTextAlign::Center: return TextAlignment::Center;
    case render_wire::StyleTextAlign::Leading: return TextAlignment::Left;
    case render_wire::StyleTextAlign::Trailing: return TextAlignment::Right;
  }
  return TextAlignment::Left;
}

bool tabular(const render_wire::RenderStyle& style) { return style.flags & render_wire::MonospacedDigits; }

}  // namespace

int weight_named(render_wire::FontWeight weight) {
  switch (weight) {
    case render_wire::FontWeight::Regular: return 400;
    case render_wire::FontWeight::Medium: return 500;
    case render_wire::FontWeight::Semibold:
    case render_wire::FontWeight::Bold: return 700;
  }
  program_fault("text_face::weight_named", "a font weight outside its members: " +
                                               std::to_string(static_cast<int>(weight)));
}

int weight_of(const render_wire::RenderStyle& style) {
  if (style.font_variable_weight) {
    const double x = *style.font_variable_weight;
    return x < 450 ? 400 : x < 550 ? 500 : 700;  // NaN draws bold
  }
  return weight_named(style.font_weight);
}

Composition composition(const render_wire::RenderStyle& style, const TextProps& props, double size,
                        std::optional<Appearance> appearance, const std::optional<ClockLine>& clock_line) {
  Composition out;
  platform::text::TextFormat& f = out.format;
  f.family = kTextFamily;
  f.size = size;
  f.weight = weight_of(style);
  f.character_spacing = spacing_of(style, size);
  f.tabular_digits = tabular(style);
  f.alignment = aligned(style.text_align);
  const std::int32_t limit = text_line::limit(props);
  f.max_lines = limit;
  f.trim = limit >= 1;
  f.wrap = limit != 1;
  f.line_height = text_line::height(style.line_height, size);

  platform::text::WordJoiners line;
  if (props.runs) {
    for (const render_wire::RenderTextRun& run : *props.runs) {
      const std::string joined = line.join(platform::text::valid_utf8(run.text));
      TextSpan span;
      span.start = out.text.size();
      out.text += joined;
      span.end = out.text.size();
      if (run.face == render_wire::RenderTextRunFace::Code) {
        span.family = kMonoFamily;
        span.weight = 400;
        span.size = run.font_size.value_or(size) * 0.84375;
      } else {
        span.italic = run.face == render_wire::RenderTextRunFace::Italic ? std::optional<bool>(true) : std::nullopt;
        span.size = run.font_size;
        if (run.font_weight) span.weight = weight_named(*run.font_weight);
      }
      if (appearance && run.colour) span.foreground = face_colour(*run.colour, *appearance);
      span.underline = run.decorations & 1;
      span.strikethrough = run.decorations & 2;
      out.spans.push_back(std::move(span));
    }
    return out;
  }
  if (props.format) {
    if (props.format->kind == render_wire::TextFormatKind::Ellipsis) {
      // The prefix, then three dots the drawing animates. The format's first
      // text is its prefix.
      out.text = line.join(platform::text::valid_utf8(props.format->key2_text.value_or(""))) + "...";
      return out;
    }
    if (!clock_line) return out;
    if (const auto* flowing = std::get_if<FlowingClockLine>(&*clock_line)) {
      out.text = line.join(platform::text::valid_utf8(flowing->text));
      return out;
    }
    // A fixed-width line keeps the width of its first text: its spaces do not
    // break and its digits are tabular; the rest follows as plain text.
    const auto& fixed = std::get<FixedWidthClockLine>(*clock_line);
    std::string first = platform::text::valid_utf8(fixed.first);
    for (std::size_t at = first.find(' '); at != std::string::npos; at = first.find(' ', at)) {
      first.replace(at, 1, "\u00A0");
    }
    TextSpan digits;
    out.text = line.join(first);
    digits.end = out.text.size();
    digits.tabular_digits = true;
    out.spans.push_back(digits);
    if (!fixed.rest.empty()) out.text += line.join(platform::text::valid_utf8(fixed.rest));
    return out;
  }
  out.text = line.join(platform::text::valid_utf8(props.content.value_or("")));
  return out;
}

platform::text::TextLayout compose(const render_wire::RenderStyle& style, const TextProps& props, double size,
                                   std::optional<double> width, std::optional<Appearance> appearance,
                                   const std::optional<ClockLine>& clock_line) {
  const Composition c = composition(style, props, size, appearance, clock_line);
  return platform::text::TextComposer::shared().compose(c.text, c.format, width.value_or(0), c.spans);
}

bool measures_alike(const render_wire::RenderStyle& a, const TextProps& ap, const render_wire::RenderStyle& b,
                    const TextProps& bp) {
  if (text_line::font_size(a) != text_line::font_size(b)) return false;
  if (weight_of(a) != weight_of(b)) return false;
  if (a.tracking != b.tracking || tabular(a) != tabular(b) || a.text_align != b.text_align) return false;
  if (a.line_height != b.line_height || text_line::limit(ap) != text_line::limit(bp)) return false;
  if (ap.content != bp.content) return false;
  if (ap.format.has_value() != bp.format.has_value()) return false;
  if (ap.format && (ap.format->kind != bp.format->kind || ap.format->key2_text != bp.format->key2_text)) return false;
  if (ap.runs.has_value() != bp.runs.has_value()) return false;
  if (ap.runs) {
    if (ap.runs->size() != bp.runs->size()) return false;
    for (std::size_t i = 0; i < ap.runs->size(); ++i) {
      const auto& x = (*ap.runs)[i];
      const auto& y = (*bp.runs)[i];
      if (x.text != y.text || x.face != y.face || x.font_size != y.font_size || x.font_weight != y.font_weight ||
          x.decorations != y.decorations) {
        return false;
      }
    }
  }
  return true;
}

bool has_a_string(const TextProps& props, const std::optional<ClockLine>& clock_line) {
  if (props.runs) return !props.runs->empty();
  if (!props.format) return props.content && !props.content->empty();
  if (props.format->kind == render_wire::TextFormatKind::Ellipsis) return true;
  if (!clock_line) return false;
  if (const auto* flowing = std::get_if<FlowingClockLine>(&*clock_line)) return !flowing->text.empty();
  const auto& fixed = std::get<FixedWidthClockLine>(*clock_line);
  return !fixed.first.empty() || !fixed.rest.empty();
}

}  // namespace tavrin::desktop::render_tree::text_face
