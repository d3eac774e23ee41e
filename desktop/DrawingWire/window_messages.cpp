#include "desktop/DrawingWire/window_messages.h"

#include <cmath>

namespace tavrin::desktop::drawing_wire {
namespace {

constexpr const char* kLength = "A length is finite and not negative.";

bool is_length(double v) { return std::isfinite(v) && v >= 0; }

tl::unexpected<ArgumentFault> refuse(const char* argument, const char* text) {
  return tl::unexpected(ArgumentFault{argument, text});
}

std::optional<ArgumentFault> check_arrangement(std::span<const std::uint8_t> arrangement) {
  if (arrangement.empty() || arrangement.size() > 1024) {
    return ArgumentFault{"arrangement", "An arrangement of displays is a key of 1 to 1024 bytes."};
  }
  return std::nullopt;
}

std::optional<ArgumentFault> check_columns(const std::optional<PlacementSize>& header, const PlacementSize& content,
                                           const std::optional<PlacementSize>& footer,
                                           const CenteredColumnNumbers& numbers) {
  auto size_ok = [](const PlacementSize& s) { return is_length(s.width) && is_length(s.height); };
  if (header && !size_ok(*header)) return ArgumentFault{"header", kLength};
  if (!size_ok(content)) return ArgumentFault{"content", kLength};
  if (footer && !size_ok(*footer)) return ArgumentFault{"footer", kLength};
  for (const auto& n : numbers) {
    if (n && !std::isfinite(*n)) return ArgumentFault{"number", "A number of a centered column is finite."};
  }
  return std::nullopt;
}

}  // namespace

void WindowMessages::metrics(const WindowMetricsReport& m) {
  out().head(0xA0, m.title_band ? 3 : 2);
  out().head(0x00, 0);
  out().float64(m.width);
  out().head(0x00, 1);
  out().float64(m.height);
  if (m.title_band) {
    out().head(0x00, 2);
    out().float64(*m.title_band);
  }
}

void WindowMessages::size(const PlacementSize& s) {
  out().head(0x80, 2);
  out().float64(s.width);
  out().float64(s.height);
}

void WindowMessages::optional_size(const std::optional<PlacementSize>& s) {
  if (s) {
    size(*s);
  } else {
    out().null();
  }
}

void WindowMessages::numbers(const CenteredColumnNumbers& n) {
  std::uint64_t count = 0;
  for (const auto& v : n) count += v ? 1 : 0;
  out().head(0xA0, count);
  for (std::uint64_t k = 0; k < n.size(); ++k) {
    if (!n[k]) continue;
    out().head(0x00, k);
    out().float64(*n[k]);
  }
}

AskedMessage<WindowReport> WindowMessages::window_opened(WindowId window, std::uint64_t os_window,
                                                         const WindowMetricsReport& m) {
  writer_.begin(2, 3);
  out().head(0x00, window.raw_value);
  out().head(0x00, os_window);
  metrics(m);
  return {answer_forms::window_opened, written()};
}

AskedMessage<WindowReport> WindowMessages::window_metrics(WindowId window, const WindowMetricsReport& m) {
  writer_.begin(3, 2);
  out().head(0x00, window.raw_value);
  metrics(m);
  return {answer_forms::window_metrics, written()};
}

ToldMessage WindowMessages::window_visible(WindowId window, bool visible) {
  writer_.begin(4, 2);
  out().head(0x00, window.raw_value);
  out().boolean(visible);
  return {written()};
}

ToldMessage WindowMessages::window_closed(WindowId window) {
  writer_.begin(5, 1);
  out().head(0x00, window.raw_value);
  return {written()};
}

tl::expected<ToldMessage, ArgumentFault> WindowMessages::window_blockers(WindowId window, WindowBlockers blockers) {
  if (blockers >= 64) return refuse("blockers", "the set holds a reason the format has no number for");
  writer_.begin(7, 2);
  out().head(0x00, window.raw_value);
  std::uint64_t count = 0;
  for (int bit = 0; bit < 6; ++bit) count += (blockers >> bit) & 1;
  out().head(0x80, count);
  for (std::uint64_t bit = 0; bit < 6; ++bit) {
    if ((blockers >> bit) & 1) out().head(0x00, bit);
  }
  return ToldMessage{written()};
}

AskedMessage<bool> WindowMessages::window_command(WindowId window, const WindowCommand& command) {
  writer_.begin(9, 2);
  out().head(0x00, window.raw_value);
  const bool tab = command.which == WindowCommandCase::Tab;
  out().head(0x80, tab ? 2 : 1);
  out().head(0x00, static_cast<std::uint64_t>(command.which));
  if (tab) out().head(0x00, command.tab);
  return {answer_forms::flag(9), written()};
}

AskedMessage<std::optional<DefaultAction>> WindowMessages::default_action(
    WindowId window, std::optional<ScreenInstanceNumber> instance) {
  writer_.begin(11, 2);
  out().head(0x00, window.raw_value);
  if (instance) {
    out().head(0x00, instance->raw_value);
  } else {
    out().null();
  }
  return {answer_forms::default_action, written()};
}

tl::expected<KernelQuestion<ModalPlaces>, ArgumentFault> WindowMessages::modal_card_placement(
    double width, double max_height, std::optional<double> head, ModalBody body, std::optional<double> foot) {
  if (!is_length(width)) return refuse("width", kLength);
  if (!is_length(max_height)) return refuse("maxHeight", kLength);
  if (head && !is_length(*head)) return refuse("head", kLength);
  if (body.natural_height && !is_length(*body.natural_height)) return refuse("body", kLength);
  if (foot && !is_length(*foot)) return refuse("foot", kLength);
  writer_.begin(23, 4);
  size({width, max_height});
  if (head) {
    out().float64(*head);
  } else {
    out().null();
  }
  if (body.natural_height) {
    out().head(0x80, 2);
    out().head(0x00, 0);
    out().float64(*body.natural_height);
  } else {
    out().head(0x80, 1);
    out().head(0x00, 1);
  }
  if (foot) {
    out().float64(*foot);
  } else {
    out().null();
  }
  return KernelQuestion<ModalPlaces>{answer_forms::modal_card_placement, written()};
}

tl::expected<AskedMessage<std::optional<WindowPlace>>, ArgumentFault> WindowMessages::window_place(
    std::span<const std::uint8_t> arrangement) {
  if (auto fault = check_arrangement(arrangement)) return tl::unexpected(*fault);
  writer_.begin(25, 1);
  out().bytes(arrangement);
  return AskedMessage<std::optional<WindowPlace>>{answer_forms::window_place, written()};
}

tl::expected<ToldMessage, ArgumentFault> WindowMessages::window_place_settled(std::span<const std::uint8_t> arrangement,
                                                                              const WindowPixelBounds& bounds,
                                                                              bool maximized) {
  if (auto fault = check_arrangement(arrangement)) return tl::unexpected(*fault);
  if (bounds.width < 1 || bounds.height < 1) {
    return refuse("place", "The bounds of a window are at least one pixel each way.");
  }
  writer_.begin(26, 3);
  out().bytes(arrangement);
  out().head(0x80, 4);
  for (std::int32_t v : {bounds.left, bounds.top, bounds.width, bounds.height}) out().float64(v);
  out().boolean(maximized);
  return ToldMessage{written()};
}

ToldMessage WindowMessages::window_key(WindowId window, bool key) {
  writer_.begin(27, 2);
  out().head(0x00, window.raw_value);
  out().boolean(key);
  return {written()};
}

AskedMessage<bool> WindowMessages::window_capture_exclusion(WindowId window, bool exclude) {
  writer_.begin(29, 2);
  out().head(0x00, window.raw_value);
  out().boolean(exclude);
  return {answer_forms::flag(29), written()};
}

tl::expected<KernelQuestion<ColumnPlaces>, ArgumentFault> WindowMessages::centered_column_part_frames(
    PlacementSize frame, std::optional<PlacementSize> header, PlacementSize content, std::optional<PlacementSize> footer,
    const CenteredColumnNumbers& n, std::optional<double> column_height) {
  if (!is_length(frame.width) || !is_length(frame.height)) return refuse("frame", kLength);
  if (auto fault = check_columns(header, content, footer, n)) return tl::unexpected(*fault);
  writer_.begin(194, 6);
  size(frame);
  optional_size(header);
  size(content);
  optional_size(footer);
  numbers(n);
  if (column_height) {
    out().float64(*column_height);
  } else {
    out().null();
  }
  return KernelQuestion<ColumnPlaces>{answer_forms::centered_column_part_frames, written()};
}

tl::expected<KernelQuestion<double>, ArgumentFault> WindowMessages::centered_column_part_fitting_height(
    ColumnFrameWidth frame_width, std::optional<PlacementSize> header, PlacementSize content,
    std::optional<PlacementSize> footer, const CenteredColumnNumbers& n, std::optional<double> column_height) {
  if (frame_width.bounded && !is_length(*frame_width.bounded)) return refuse("frameWidth", kLength);
  if (auto fault = check_columns(header, content, footer, n)) return tl::unexpected(*fault);
  writer_.begin(195, 6);
  if (frame_width.bounded) {
    out().head(0x80, 2);
    out().head(0x00, 0);
    out().float64(*frame_width.bounded);
  } else {
    out().head(0x80, 1);
    out().head(0x00, 1);
  }
  optional_size(header);
  size(content);
  optional_size(footer);
  numbers(n);
  if (column_height) {
    out().float64(*column_height);
  } else {
    out().null();
  }
  return KernelQuestion<double>{answer_forms::centered_column_part_fitting_height, written()};
}

ToldMessage WindowMessages::pane_width_drag(WindowId window, double width, bool ended) {
  writer_.begin(196, 3);
  out().head(0x00, window.raw_value);
  out().float64(width);
  out().boolean(ended);
  return {written()};
}

}  // namespace tavrin::desktop::drawing_wire
