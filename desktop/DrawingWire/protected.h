#pragma once

// Protected screens (screens for account secrets drawn in a window of their
// own) and protected panels (such a screen laid over a panel place of an app
// window): the core's messages about them, the answers to the desktop's asks
// to attach them, and the panel events the desktop writes back.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "desktop/DrawingWire/drawing_wire_reader.h"
#include "desktop/DrawingWire/wire_records.h"

namespace tavrin::desktop::drawing_wire {

namespace protected_screen {
struct Render {
  std::uint64_t screen = 0;
  std::vector<std::uint8_t> tree;  // one render-wire envelope, copied out of the batch
  bool operator==(const Render&) const = default;
};
struct WindowPresent {
  std::uint64_t screen = 0;
  bool operator==(const WindowPresent&) const = default;
};
struct WindowDismiss {
  std::uint64_t screen = 0;
  bool operator==(const WindowDismiss&) const = default;
};
}  // namespace protected_screen
// Kinds 4, 13 and 14.
using ProtectedToDrawing =
    std::variant<protected_screen::Render, protected_screen::WindowPresent, protected_screen::WindowDismiss>;

namespace protected_panel {
struct Present {
  std::uint64_t panel = 0;
  std::string place;  // the panel place of the host window the panel covers
  std::optional<std::uint64_t> host_window;
  double value = 0;
  std::vector<std::string> anchors;  // anchored nodes whose frames the panel reads
  std::vector<std::string> display_texts;
  bool operator==(const Present&) const = default;
};
struct Show {
  std::uint64_t panel = 0;
  std::uint8_t showing = 0;  // 0..2
  bool operator==(const Show&) const = default;
};
struct EndInput {
  std::uint64_t panel = 0;
  bool operator==(const EndInput&) const = default;
};
struct Dismiss {
  std::uint64_t panel = 0;
  bool operator==(const Dismiss&) const = default;
};
}  // namespace protected_panel
// Kinds 80 to 83.
using ProtectedPanelToDrawing =
    std::variant<protected_panel::Present, protected_panel::Show, protected_panel::EndInput, protected_panel::Dismiss>;

// The answers of the attach asks, in wire case order; `region` holds the
// region error of case 2 (NotARegion).
enum class ProtectedAttachCase : std::uint8_t { Attached, Gone, NotARegion, NotExcluded, NotFrameless };
struct ProtectedAttach {
  ProtectedAttachCase which{};
  std::optional<RegionRefused> region;
  bool operator==(const ProtectedAttach&) const = default;
};

enum class ProtectedPanelPressEnd : std::uint8_t { Released, Dragged };
enum class ProtectedPanelFieldKeys : std::uint8_t { Taken, GivenUp };
// Written as [wire case, the enumeration's number].
struct ProtectedPanelEvent {
  std::variant<ProtectedPanelPressEnd, ProtectedPanelFieldKeys> value;
  void write_to(DrawingWireBuffer& buffer) const;
};

namespace decode {
ProtectedToDrawing protected_message(std::uint64_t kind, DrawingWirePlaces& places, DrawingWireReader& reader);
ProtectedPanelToDrawing protected_panel_message(std::uint64_t kind, DrawingWirePlaces& places,
                                                DrawingWireReader& reader);
// Kind 80's answer admits cases 0..3; kind 219's 0..4.
ProtectedAttach protected_attach(DrawingWireReader& reader);
ProtectedAttach protected_panel_attach(DrawingWireReader& reader);
}  // namespace decode

}  // namespace tavrin::desktop::drawing_wire
