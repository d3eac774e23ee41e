#include "desktop/DrawingWire/screen_reports.h"

namespace tavrin::desktop::drawing_wire {

void ScreenReports::begin(std::uint64_t kind, std::uint64_t fields, const ScreenTarget& target) {
  // A case beyond the two is a fault of this program, never written in part.
  if (target.which != ScreenTarget::Case::Standing && target.which != ScreenTarget::Case::Protected) {
    program_fault("ScreenReports", "a target of an unknown case");
  }
  writer_.begin(kind, fields);
  out().head(0x80, 2);
  out().head(0x00, static_cast<std::uint64_t>(target.which));
  out().head(0x00, target.number);
}

void ScreenReports::begin_for_prop(std::uint64_t kind, const ScreenTarget& target, RenderNodeNumber node,
                                   std::string_view prop, PictureHold hold) {
  begin(kind, 4, target);
  out().head(0x00, node.raw_value);
  out().text(prop);
  out().head(0x00, hold.raw_value);
}

ToldMessage ScreenReports::dispatch(const ScreenTarget& target, const RenderEvent& event) {
  begin(16, 2, target);
  out().head(0xA0, 2 + (event.value ? 1 : 0) + (event.action ? 1 : 0));
  out().head(0x00, 0);
  out().head(0x00, event.node.raw_value);
  out().head(0x00, 1);
  out().text(event.name);
  if (event.value) {
    out().head(0x00, 2);
    event.value->write_to(out());
  }
  if (event.action) {
    out().head(0x00, 3);
    out().head(0x00, *event.action);
  }
  return {written()};
}

ToldMessage ScreenReports::write_local(const ScreenTarget& target, RenderNodeNumber node, std::string_view prop,
                                       const WrittenJson& value) {
  begin(17, 4, target);
  out().head(0x00, node.raw_value);
  out().text(prop);
  value.write_to(out());
  return {written()};
}

AskedMessage<std::optional<std::uint32_t>> ScreenReports::text_edited(const ScreenTarget& target,
                                                                      RenderNodeNumber node, std::string_view text,
                                                                      std::uint64_t caret) {
  begin(18, 4, target);
  out().head(0x00, node.raw_value);
  out().text(text);
  out().head(0x00, caret);
  return {answer_forms::text_edited, written()};
}

AskedMessage<RegionReport> ScreenReports::set_region(const ScreenTarget& target, double width, double height) {
  begin(19, 3, target);
  out().float64(width);
  out().float64(height);
  return {answer_forms::set_region, written()};
}

AskedMessage<bool> ScreenReports::open_link(const ScreenTarget& target, RenderNodeNumber node,
                                            std::string_view address, std::string_view shown_text) {
  begin(28, 4, target);
  out().head(0x00, node.raw_value);
  out().text(address);
  out().text(shown_text);
  return {answer_forms::flag(28), written()};
}

KernelQuestion<std::optional<std::uint32_t>> ScreenReports::image_pixel_side(std::uint32_t side) {
  writer_.begin(112, 1);
  out().head(0x00, side);
  return {answer_forms::image_pixel_side, written()};
}

KernelQuestion<std::uint32_t> ScreenReports::picture_side_bound() {
  writer_.begin(113, 0);
  return {answer_forms::picture_side_bound, written()};
}

ToldMessage ScreenReports::images_shown(const ScreenTarget& target, std::span<const ShownImage> images) {
  begin(114, 2, target);
  out().head(0x80, images.size());
  for (const auto& image : images) {
    out().head(0x80, 3);
    out().head(0x00, image.node.raw_value);
    out().text(image.prop);
    out().head(0x00, image.pixels);
  }
  return {written()};
}

AskedMessage<std::optional<ImagePicture>> ScreenReports::picture(const ScreenTarget& target, RenderNodeNumber node,
                                                                 std::string_view prop, PictureHold hold) {
  begin_for_prop(115, target, node, prop, hold);
  return {answer_forms::picture, written()};
}

ToldMessage ScreenReports::picture_released(PictureHold hold) {
  writer_.begin(116, 1);
  out().head(0x00, hold.raw_value);
  return {written()};
}

ToldMessage ScreenReports::image_unreadable(const ScreenTarget& target, RenderNodeNumber node, std::string_view prop,
                                            PictureHold hold) {
  begin_for_prop(117, target, node, prop, hold);
  return {written()};
}

AskedMessage<ClockText> ScreenReports::clock_text(const ScreenTarget& target, const ClockFormat& format) {
  begin(118, 2, target);
  out().head(0xA0, 1 + (format.style ? 1 : 0) + (format.bare_seconds ? 1 : 0) + (format.anchor ? 1 : 0) +
                       (format.prefix ? 1 : 0) + (format.suffix ? 1 : 0));
  out().head(0x00, 0);
  out().head(0x00, static_cast<std::uint64_t>(format.kind));
  if (format.style) {
    out().head(0x00, 1);
    out().head(0x00, static_cast<std::uint64_t>(*format.style));
  }
  if (format.bare_seconds) {
    out().head(0x00, 2);
    out().boolean(true);
  }
  if (format.anchor) {
    out().head(0x00, 3);
    out().float64(*format.anchor);
  }
  if (format.prefix) {
    out().head(0x00, 4);
    out().text(*format.prefix);
  }
  if (format.suffix) {
    out().head(0x00, 5);
    out().text(*format.suffix);
  }
  return {answer_forms::clock_text, written()};
}

ToldMessage ScreenReports::nodes_visible(const ScreenTarget& target, std::span<const WrittenVisibleNode> nodes) {
  begin(128, 2, target);
  out().head(0x80, nodes.size());
  for (const auto& n : nodes) {
    out().head(0x80, 2);
    out().head(0x00, n.node.raw_value);
    out().float64(n.ratio);
  }
  return {written()};
}

AskedMessage<GestureOutcome> ScreenReports::report_gesture(const ScreenTarget& target, RenderNodeNumber node,
                                                           const GestureSample& sample) {
  begin(174, 3, target);
  out().head(0x00, node.raw_value);
  const bool rows = !sample.rows.empty();
  out().head(0xA0, rows ? 11 : 10);
  out().head(0x00, 0);
  out().head(0x00, static_cast<std::uint64_t>(sample.phase));
  const double floats[] = {sample.start_x,    sample.start_y,         sample.translation_x,
                           sample.translation_y, sample.velocity_x,   sample.velocity_y,
                           sample.pressed_seconds, sample.extent_width, sample.extent_height};
  std::uint64_t key = 1;
  for (double f : floats) {
    out().head(0x00, key++);
    out().float64(f);
  }
  if (rows) {
    out().head(0x00, 10);
    out().head(0x80, sample.rows.size());
    for (const auto& row : sample.rows) {
      out().head(0x80, 3);
      out().head(0x00, row.node.raw_value);
      out().float64(row.top);
      out().float64(row.height);
    }
  }
  return {answer_forms::report_gesture, written()};
}

ToldMessage ScreenReports::report_step(const ScreenTarget& target, RenderNodeNumber node, StepDirection direction) {
  begin(175, 3, target);
  out().head(0x00, node.raw_value);
  out().head(0x00, static_cast<std::uint64_t>(direction));
  return {written()};
}

ToldMessage ScreenReports::scroll_measured(const ScreenTarget& target, RenderNodeNumber node, double remaining,
                                           double length, bool at_rest) {
  begin(197, 5, target);
  out().head(0x00, node.raw_value);
  out().float64(remaining);
  out().float64(length);
  out().boolean(at_rest);
  return {written()};
}

}  // namespace tavrin::desktop::drawing_wire
