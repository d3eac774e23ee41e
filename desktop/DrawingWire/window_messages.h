#pragma once

// The desktop-to-core messages of windows and placement: window reports,
// visibility, closing, blockers, commands, default actions, places, key
// windows, capture exclusion, pane drags, and the pure placement questions of
// modal cards and centered columns. Written through a `ToCoreWriter`.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include <tl/expected.hpp>

#include "desktop/DrawingWire/to_core_writer.h"

namespace tavrin::desktop::drawing_wire {

struct WindowMetricsReport {
  double width = 0, height = 0;
  std::optional<double> title_band;  // absent while full screen
};

enum class WindowCommandCase : std::uint8_t { DismissTop, Back, Refresh, Find, Settings, Tab, Help, Forward };
struct WindowCommand {
  WindowCommandCase which{};
  std::uint32_t tab = 0;  // for Tab
};

// Flags: VisibleScreenNotRoot 1, DrawerNotAtRest 2, ScreenOverlayStanding 4,
// RegistryOverlayStanding 8, TextInputFocused 16, NativeSurfaceStanding 32.
using WindowBlockers = std::uint32_t;

struct PlacementSize {
  double width = 0, height = 0;
};
struct ModalBody {
  std::optional<double> natural_height;  // none: the body fills
};
struct ColumnFrameWidth {
  std::optional<double> bounded;  // none: unbounded
};
// gap, minimum gap, bottom inset, top limit, narrow top limit, side
// clearance, centre offset.
using CenteredColumnNumbers = std::array<std::optional<double>, 7>;

class WindowMessages {
 public:
  explicit WindowMessages(ToCoreWriter& writer) : writer_(writer) {}

  AskedMessage<WindowReport> window_opened(WindowId window, std::uint64_t os_window, const WindowMetricsReport& metrics);
  AskedMessage<WindowReport> window_metrics(WindowId window, const WindowMetricsReport& metrics);
  ToldMessage window_visible(WindowId window, bool visible);
  ToldMessage window_closed(WindowId window);
  tl::expected<ToldMessage, ArgumentFault> window_blockers(WindowId window, WindowBlockers blockers);
  AskedMessage<bool> window_command(WindowId window, const WindowCommand& command);
  AskedMessage<std::optional<DefaultAction>> default_action(WindowId window,
                                                            std::optional<ScreenInstanceNumber> instance);
  tl::expected<KernelQuestion<ModalPlaces>, ArgumentFault> modal_card_placement(double width, double max_height,
                                                                                 std::optional<double> head,
                                                                                 ModalBody body,
                                                                                 std::optional<double> foot);
  tl::expected<AskedMessage<std::optional<WindowPlace>>, ArgumentFault> window_place(
      std::span<const std::uint8_t> arrangement);
  tl::expected<ToldMessage, ArgumentFault> window_place_settled(std::span<const std::uint8_t> arrangement,
                                                                const WindowPixelBounds& bounds, bool maximized);
  ToldMessage window_key(WindowId window, bool key);
  AskedMessage<bool> window_capture_exclusion(WindowId window, bool exclude);
  tl::expected<KernelQuestion<ColumnPlaces>, ArgumentFault> centered_column_part_frames(
      PlacementSize frame, std::optional<PlacementSize> header, PlacementSize content,
      std::optional<PlacementSize> footer, const CenteredColumnNumbers& numbers, std::optional<double> column_height);
  tl::expected<KernelQuestion<double>, ArgumentFault> centered_column_part_fitting_height(
      ColumnFrameWidth frame_width, std::optional<PlacementSize> header, PlacementSize content,
      std::optional<PlacementSize> footer, const CenteredColumnNumbers& numbers, std::optional<double> column_height);
  ToldMessage pane_width_drag(WindowId window, double width, bool ended);

 private:
  void metrics(const WindowMetricsReport& m);
  void optional_size(const std::optional<PlacementSize>& size);
  void size(const PlacementSize& s);
  void numbers(const CenteredColumnNumbers& n);
  DrawingWireBuffer& out() { return writer_.buffer(); }
  std::span<const std::uint8_t> written() { return writer_.buffer().written(); }

  ToCoreWriter& writer_;
};

}  // namespace tavrin::desktop::drawing_wire
