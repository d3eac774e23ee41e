#pragma once

// The protected window messages (kinds 72, 80 to 84) and the protected panel
// messages (219 to 226). A protected surface is named by the number the core
// gave it when it asked the desktop to present it.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/app-binding/drawing_wire/shared_records.h"
#include "core/base/cbor_reader.h"

namespace tavrin::drawing_wire {

struct ProtectedWindowFacts {
  bool dark = false;    // appearance: 0 light, 1 dark
  bool hidden = false;  // visibility: 0 visible, 1 hidden
  friend bool operator==(const ProtectedWindowFacts&, const ProtectedWindowFacts&) = default;
};

// Kind 72: presented, or the error 0 to 3 (the wire's codes 0, 1, 3, 4).
struct ProtectedWindowPresented {
  std::optional<std::uint8_t> error;
  friend bool operator==(const ProtectedWindowPresented&, const ProtectedWindowPresented&) = default;
};
// Kinds 80 (a protected window, asked) and 219 (a panel, asked): the surface
// attaches to its OS window.
struct ProtectedAttach {
  bool panel = false;
  std::uint64_t window = 0;     // the hosting app window
  std::uint64_t os_window = 0;  // the protected window or the panel's upper-layer window
  double width = 0;
  double height = 0;
  ProtectedWindowFacts facts;
  friend bool operator==(const ProtectedAttach&, const ProtectedAttach&) = default;
};
struct ProtectedEnvironment {  // 81
  ProtectedWindowFacts facts;
  friend bool operator==(const ProtectedEnvironment&, const ProtectedEnvironment&) = default;
};
// Kinds 82 (back) and 84 (the desktop ended the surface).
struct ProtectedSurfaceSignal {
  bool ended = false;
  friend bool operator==(const ProtectedSurfaceSignal&, const ProtectedSurfaceSignal&) = default;
};
struct ProtectedCopy {  // 83
  std::uint64_t node = 0;
  std::string text;
  friend bool operator==(const ProtectedCopy&, const ProtectedCopy&) = default;
};
struct ProtectedPanelPresented {  // 220: presented, or the error 0 or 1
  std::optional<std::uint8_t> error;
  friend bool operator==(const ProtectedPanelPresented&, const ProtectedPanelPresented&) = default;
};
struct ProtectedPanelRow {
  std::uint64_t window = 0;
  PlacementFrame place;
  PlacementFrame second;
  bool cannot_show = false;
  std::optional<std::vector<std::optional<PlacementFrame>>> anchors;
  std::optional<PlacementFrame> extra;
  friend bool operator==(const ProtectedPanelRow&, const ProtectedPanelRow&) = default;
};
struct ProtectedPanelReading {  // 221
  std::optional<ProtectedPanelRow> row;
  std::optional<std::uint8_t> place_case;
  bool first = false;
  bool second = false;
  bool third = false;
  friend bool operator==(const ProtectedPanelReading&, const ProtectedPanelReading&) = default;
};
struct ProtectedPanelEvent {  // 222
  enum class Case : std::uint8_t { outside_press_ended = 0, field_keys = 1 };
  Case event = Case::outside_press_ended;
  std::uint8_t value = 0;  // the press's end, or the field's keys
  friend bool operator==(const ProtectedPanelEvent&, const ProtectedPanelEvent&) = default;
};
struct ProtectedPanelFieldKeys {  // 225, asked: a flag
  std::uint8_t asked_by = 0;
  friend bool operator==(const ProtectedPanelFieldKeys&, const ProtectedPanelFieldKeys&) = default;
};

// A message about one protected surface.
struct ProtectedToCore {
  std::uint64_t surface = 0;
  std::variant<ProtectedWindowPresented, ProtectedAttach, ProtectedEnvironment, ProtectedSurfaceSignal,
               ProtectedCopy, ProtectedPanelPresented, ProtectedPanelReading, ProtectedPanelEvent,
               ProtectedPanelFieldKeys>
      message;
  friend bool operator==(const ProtectedToCore&, const ProtectedToCore&) = default;
};
struct ProtectedPanelPlacePressed {  // 223
  std::string place;
  std::uint64_t window = 0;
  friend bool operator==(const ProtectedPanelPlacePressed&, const ProtectedPanelPlacePressed&) = default;
};
// Kinds 224 (the person was pressed) and 226 (asked: may a general field
// take the keys).
struct ProtectedPanelBare {
  std::uint8_t kind = 224;
  friend bool operator==(const ProtectedPanelBare&, const ProtectedPanelBare&) = default;
};

using ProtectedMessage = std::variant<ProtectedToCore, ProtectedPanelPlacePressed, ProtectedPanelBare>;

[[nodiscard]] Result<std::optional<ProtectedMessage>> read_protected_message(std::uint64_t kind, cbor::Reader& reader,
                                                                             cbor::Places& places);

}  // namespace tavrin::drawing_wire
