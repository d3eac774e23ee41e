#include "desktop/RenderTree/style_frames.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "desktop/RenderTree/atom_prop_classes.h"
#include "desktop/WireBytes/overloaded.h"

namespace tavrin::desktop::render_tree {

namespace {

constexpr double kEndless = std::numeric_limits<double>::infinity();

ProposedSize content_offer(const FixedSizeFrame& f, const ProposedSize& p) {
  return f.axes == StyleFixedSize::Both ? ProposedSize{} : ProposedSize{p.width, ProposedLength::unspecified()};
}

ProposedSize content_offer(const FixedFrame& f, const ProposedSize& p) {
  return {f.width ? ProposedLength::of(*f.width) : p.width, f.height ? ProposedLength::of(*f.height) : p.height};
}

double fractional_width(const FractionalWidthFrame& f, const ProposedSize& p) {
  const double resolved = p.width.resolved(0);
  if (resolved == kEndless) return f.fraction > 0 ? kEndless : f.minimum_width;
  return std::min(std::max(resolved * f.fraction, f.minimum_width), resolved);
}

ProposedLength offered_width(const MinimumWidthFrame& f, const ProposedSize& p) {
  return p.width.is_finite() ? ProposedLength::of(std::max(p.width.length, f.minimum_width)) : p.width;
}

ProposedSize fitted(const AspectRatioFrame& f, const ProposedSize& p, ILayoutChild& content) {
  const double r = f.ratio;
  if (!(r > 0) || r == kEndless) return p;
  double width = 0;
  if (p.width.is_finite()) {
    width = p.height.is_finite() ? std::min(p.width.length, p.height.length * r) : p.width.length;
  } else if (p.height.is_finite()) {
    return {ProposedLength::of(p.height.length * r), ProposedLength::of(p.height.length)};
  } else {
    const LayoutSize ideal = content.measure(ProposedSize{});
    width = std::min(ideal.width, r * ideal.height);
  }
  return {ProposedLength::of(width), ProposedLength::of(width / r)};
}

ProposedSize content_offer(const PaddingFrame& f, const ProposedSize& p) {
  return {p.width.less(f.leading + f.trailing), p.height.less(f.top + f.bottom)};
}

ProposedSize content_offer(const CappedSizeFrame& f, const ProposedSize& p) {
  return {f.max_width ? p.width.at_most(*f.max_width) : p.width,
          f.max_height ? p.height.at_most(*f.max_height) : p.height};
}

double max_fractional_width(const MaximumFractionalWidthFrame& f, const ProposedSize& p) {
  const double resolved = p.width.resolved(0);
  if (resolved == kEndless && !(f.fraction > 0)) return 0;
  return resolved * f.fraction;
}

double filled(ProposedLength proposed, double measured) { return std::max(proposed.resolved(measured), measured); }

FramePlacement aligned(Alignment alignment, LayoutSize size, const ProposedSize& offer, ILayoutChild& content) {
  return {box_alignment::origin(alignment, content.measure(offer), size), offer};
}

}  // namespace

LayoutSize measure(const StyleFrame& frame, const ProposedSize& p, ILayoutChild& content) {
  return std::visit(
      Overloaded{
          [&](const FixedSizeFrame& f) { return content.measure(content_offer(f, p)); },
          [&](const FixedFrame& f) {
            if (f.width && f.height) return LayoutSize{*f.width, *f.height}.clamped();
            LayoutSize s = content.measure(content_offer(f, p));
            if (f.width) s.width = *f.width;
            if (f.height) s.height = *f.height;
            return s.clamped();
          },
          [&](const FractionalWidthFrame& f) {
            const double width = fractional_width(f, p);
            const LayoutSize s = content.measure({ProposedLength::of(width), p.height});
            return LayoutSize{width, s.height}.clamped();
          },
          [&](const MinimumWidthFrame& f) {
            const ProposedLength offered = offered_width(f, p);
            const LayoutSize s = content.measure({offered, p.height});
            double width = std::max(s.width, f.minimum_width);
            if (offered.is_finite()) width = std::min(width, offered.length);
            return LayoutSize{width, s.height}.clamped();
          },
          [&](const AspectRatioFrame& f) { return content.measure(fitted(f, p, content)); },
          [&](const PaddingFrame& f) {
            const LayoutSize s = content.measure(content_offer(f, p));
            return LayoutSize{s.width + f.leading + f.trailing, s.height + f.top + f.bottom}.clamped();
          },
          [&](const CappedSizeFrame& f) { return content.measure(content_offer(f, p)); },
          [&](const MaximumFractionalWidthFrame& f) {
            const double width = max_fractional_width(f, p);
            const LayoutSize s = content.measure({ProposedLength::of(width), p.height});
            return LayoutSize{width, s.height}.clamped();
          },
          [&](const FillFrame& f) {
            const LayoutSize s = content.measure(p);
            const bool wide = f.axes != FillAxes::Height, tall = f.axes != FillAxes::Width;
            return LayoutSize{wide ? filled(p.width, s.width) : s.width, tall ? filled(p.height, s.height) : s.height}
                .clamped();
          },
      },
      frame);
}

FramePlacement place(const StyleFrame& frame, LayoutSize size, const ProposedSize& p, ILayoutChild& content) {
  return std::visit(
      Overloaded{
          [&](const FixedSizeFrame& f) { return FramePlacement{{}, content_offer(f, p)}; },
          [&](const FixedFrame& f) { return aligned(f.alignment, size, content_offer(f, p), content); },
          [&](const FractionalWidthFrame&) {
            return FramePlacement{{}, {ProposedLength::of(size.width), p.height}};
          },
          [&](const MinimumWidthFrame& f) { return aligned(f.alignment, size, {offered_width(f, p), p.height}, content); },
          [&](const AspectRatioFrame& f) { return aligned(kCentered, size, fitted(f, p, content), content); },
          [&](const PaddingFrame& f) { return FramePlacement{{f.leading, f.top}, content_offer(f, p)}; },
          [&](const CappedSizeFrame& f) { return aligned(f.alignment, size, content_offer(f, p), content); },
          [&](const MaximumFractionalWidthFrame& f) {
            return aligned(f.alignment, size, {ProposedLength::of(size.width), p.height}, content);
          },
          [&](const FillFrame& f) { return aligned(f.alignment, size, p, content); },
      },
      frame);
}

Alignment alignment_of(std::optional<render_wire::RenderAlignment> align) {
  using render_wire::RenderAlignment;
  if (!align) return kCentered;
  switch (*align) {
    case RenderAlignment::TopLeading: return {HorizontalPlace::Leading, VerticalPlace::Top};
    case RenderAlignment::Top: return {HorizontalPlace::Center, VerticalPlace::Top};
    case RenderAlignment::TopTrailing: return {HorizontalPlace::Trailing, VerticalPlace::Top};
    case RenderAlignment::Leading: return {HorizontalPlace::Leading, VerticalPlace::Center};
    case RenderAlignment::Center: return kCentered;
    case RenderAlignment::Trailing: return {HorizontalPlace::Trailing, VerticalPlace::Center};
    case RenderAlignment::BottomLeading: return {HorizontalPlace::Leading, VerticalPlace::Bottom};
    case RenderAlignment::Bottom: return {HorizontalPlace::Center, VerticalPlace::Bottom};
    case RenderAlignment::BottomTrailing: return {HorizontalPlace::Trailing, VerticalPlace::Bottom};
  }
  program_fault("alignment_of", "an alignment outside its members: " + std::to_string(static_cast<int>(*align)));
}

namespace text_line {

double font_size(const render_wire::RenderStyle& style) {
  if (style.font_size) return *style.font_size;
  return style.text_scale ? 16 * *style.text_scale : 16.0;
}

std::int32_t limit(const TextProps& props) {
  if (!props.line_limit || !(*props.line_limit > 0)) return 0;
  return static_cast<std::int32_t>(std::nearbyint(std::min(*props.line_limit, 2147483647.0)));
}

double height(std::optional<double> stated, double font_size) {
  if (stated && *stated > 0) return *stated;
  return std::round(1.2 * font_size);
}

}  // namespace text_line

}  // namespace tavrin::desktop::render_tree
