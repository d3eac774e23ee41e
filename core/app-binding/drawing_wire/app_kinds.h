#pragma once

// The window, app, alert, lock and capture kinds of the app group that carry
// fields of their own beyond the window model's first kinds: visibility,
// blockers, received links, window places, the keyboard, capture exclusion,
// alert answers, the app-lock cover's buttons and the two capture questions.
// Their readers live in app_kinds.cpp; `ToCore` holds each as one case.

#include <cstdint>
#include <string>
#include <vector>

namespace tavrin::drawing_wire {

struct WindowVisible {  // kind 4
  std::uint64_t window = 0;
  bool visible = false;
  friend bool operator==(const WindowVisible&, const WindowVisible&) = default;
};

// The reasons that defer the apply of a definition in a window, as the set of
// their case numbers (bit n for case n, n below 6).
enum class WindowBlocker : std::uint8_t {
  screen_not_root = 0,
  drawer_not_at_rest = 1,
  screen_overlay_standing = 2,
  registry_overlay_standing = 3,
  text_input_focused = 4,
  native_surface_standing = 5,
};
struct WindowBlockerSet {
  std::uint8_t bits = 0;
  [[nodiscard]] bool has(WindowBlocker blocker) const {
    return (bits >> static_cast<unsigned>(blocker) & 1U) != 0;
  }
  friend bool operator==(const WindowBlockerSet&, const WindowBlockerSet&) = default;
};
struct WindowBlockers {  // kind 7
  std::uint64_t window = 0;
  WindowBlockerSet blockers;
  friend bool operator==(const WindowBlockers&, const WindowBlockers&) = default;
};

struct LinkReceived {  // kind 13
  std::string link;
  friend bool operator==(const LinkReceived&, const LinkReceived&) = default;
};

// A window's bounds on the displays, in physical pixels.
struct WindowPixelBounds {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t width = 1;
  std::int32_t height = 1;
  friend bool operator==(const WindowPixelBounds&, const WindowPixelBounds&) = default;
};
// The desktop's key of the current display arrangement: 1 to 1024 bytes,
// compared only for equality.
using DisplayArrangement = std::vector<std::uint8_t>;

struct WindowPlaceAsked {  // kind 25
  DisplayArrangement arrangement;
  friend bool operator==(const WindowPlaceAsked&, const WindowPlaceAsked&) = default;
};
struct WindowPlaceSettled {  // kind 26
  DisplayArrangement arrangement;
  WindowPixelBounds bounds;
  bool maximized = false;
  friend bool operator==(const WindowPlaceSettled&, const WindowPlaceSettled&) = default;
};
struct WindowKey {  // kind 27
  std::uint64_t window = 0;
  bool key = false;
  friend bool operator==(const WindowKey&, const WindowKey&) = default;
};
struct WindowCaptureExclusion {  // kind 29
  std::uint64_t window = 0;
  bool excluded = false;
  friend bool operator==(const WindowCaptureExclusion&, const WindowCaptureExclusion&) = default;
};
struct AlertAnswered {  // kind 78
  std::uint64_t request = 0;
  bool confirmed = false;
  friend bool operator==(const AlertAnswered&, const AlertAnswered&) = default;
};
struct CaptureDefinitionFaults {  // kind 110
  friend bool operator==(const CaptureDefinitionFaults&, const CaptureDefinitionFaults&) = default;
};
struct CaptureReadiness {  // kind 111
  friend bool operator==(const CaptureReadiness&, const CaptureReadiness&) = default;
};
struct AppLockUnlock {  // kind 126
  std::uint64_t window = 0;
  friend bool operator==(const AppLockUnlock&, const AppLockUnlock&) = default;
};
struct AppLockSignOut {  // kind 127
  friend bool operator==(const AppLockSignOut&, const AppLockSignOut&) = default;
};

}  // namespace tavrin::drawing_wire
