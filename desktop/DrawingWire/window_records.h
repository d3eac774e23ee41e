#pragma once

// The window and placement records of the drawing wire: the core's answers to
// window reports, default actions and window places, and to the layout
// questions of modal cards, centered columns and fitting heights.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "desktop/DrawingWire/drawing_wire_reader.h"
#include "desktop/DrawingWire/wire_records.h"

namespace tavrin::desktop::drawing_wire {

struct RenderNodeNumberTag { static constexpr const char* name = "RenderNodeNumber"; };
using RenderNodeNumber = WireNumber<RenderNodeNumberTag>;

enum class WindowMeasure : std::uint8_t { Width, Height, TitleBand, ButtonsCenterLine, ButtonsTrailingEdge };
struct WindowNotALength {
  WindowMeasure measure{};
  std::string reason;
  bool operator==(const WindowNotALength&) const = default;
};
struct WindowAlreadyOpen {
  bool operator==(const WindowAlreadyOpen&) const = default;
};
using WindowReportError = std::variant<WindowNotALength, WindowAlreadyOpen>;
struct WindowReceived {
  bool operator==(const WindowReceived&) const = default;
};
struct WindowRefused {
  WindowReportError error;
  bool operator==(const WindowRefused&) const = default;
};
using WindowReport = std::variant<WindowReceived, WindowRefused>;

struct WindowPixelBounds {
  std::int32_t left = 0, top = 0, width = 0, height = 0;
  bool operator==(const WindowPixelBounds&) const = default;
};
struct WindowPlace {
  WindowPixelBounds bounds;
  bool maximized = false;
  bool operator==(const WindowPlace&) const = default;
};
struct DefaultAction {
  ScreenInstanceNumber instance;
  RenderNodeNumber node;
  bool operator==(const DefaultAction&) const = default;
};
// Compares by value, with NaN equal to NaN.
struct PlacementFrame {
  double x = 0, y = 0, width = 0, height = 0;
  bool operator==(const PlacementFrame& o) const {
    auto same = [](double a, double b) { return a == b || (a != a && b != b); };
    return same(x, o.x) && same(y, o.y) && same(width, o.width) && same(height, o.height);
  }
};
struct ColumnPlaces {
  std::optional<PlacementFrame> header;
  PlacementFrame content;
  std::optional<PlacementFrame> footer;
  bool operator==(const ColumnPlaces&) const = default;
};
struct ModalPlaces {
  double content_height = 0;
  std::optional<PlacementFrame> head;
  PlacementFrame body;
  std::optional<PlacementFrame> foot;
  bool operator==(const ModalPlaces&) const = default;
};

namespace decode {
WindowReport window_report(DrawingWireReader& reader);
std::optional<DefaultAction> optional_default_action(DrawingWireReader& reader);
std::optional<WindowPlace> optional_window_place(DrawingWireReader& reader);
WindowPixelBounds window_bounds(DrawingWireReader& reader);
PlacementFrame placement_frame(DrawingWireReader& reader);
ColumnPlaces column_parts(DrawingWireReader& reader);
ModalPlaces modal_places(DrawingWireReader& reader);
double fitting_height(DrawingWireReader& reader);
}  // namespace decode

}  // namespace tavrin::desktop::drawing_wire
