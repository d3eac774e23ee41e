#pragma once

// Host reports: what the operating system tells the app core about power,
// the session, displays, the network, memory, location, the window
// brightness and a hang of the drawing thread that ended; each report taken
// is logged as "report {text}" under "native". Also the shown-window order
// of the display and the printed form of a window's held capture exclusion.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tavrin::native_host {

struct HostReport {
  struct ReducedMotion { bool on = false; };
  struct TextScale { double scale = 1.0; };
  struct DisplaysAsleep { bool asleep = false; };
  struct SessionLocked { bool locked = false; };
  struct WillSleep {};
  struct DidWake {};
  struct NetworkPath { bool satisfied = false; };
  struct CalendarChanged {};
  struct MemoryPressure { bool critical = false; };  // Warning or Critical
  struct LocationLevel { std::uint8_t level = 3; };   // always, when_in_use, denied, undetermined
  struct HangOver {
    double seconds = 0;
    std::optional<std::vector<std::string>> stack;
  };
  struct WindowBrightness { bool dark = false; };
  std::variant<ReducedMotion, TextScale, DisplaysAsleep, SessionLocked, WillSleep, DidWake, NetworkPath,
               CalendarChanged, MemoryPressure, LocationLevel, HangOver, WindowBrightness>
      report;
};

// The report's text in "report {}".
[[nodiscard]] std::string host_report_text(const HostReport& report);

// The window order source of the open windows: the top-level windows the
// display shows, front to back.
class ShownWindowsSource {
 public:
  virtual ~ShownWindowsSource() = default;
  [[nodiscard]] virtual std::string_view printed() const = 0;
  [[nodiscard]] virtual std::vector<std::uint64_t> shown_windows() const = 0;
};

// The X server's order (`_NET_CLIENT_LIST_STACKING`, else the root's
// children), front first, keeping only mapped windows; empty without a
// display.
class ShownByTheOs final : public ShownWindowsSource {
 public:
  [[nodiscard]] std::string_view printed() const override { return "ShownByTheOs"; }
  [[nodiscard]] std::vector<std::uint64_t> shown_windows() const override;
};


// A window's capture exclusion as read back: nothing, an exclusion of an
// ordinary (0x11) or a protected (1) window, or another value.
struct HeldCaptureExclusion {
  enum class Case : std::uint8_t { nothing, exclusion, another };
  Case kind = Case::nothing;
  bool protected_window = false;  // exclusion
  std::uint32_t value = 0;        // another
  [[nodiscard]] static HeldCaptureExclusion from_affinity(std::uint32_t affinity);
};
// "Nothing", "Exclusion(OfAnOrdinaryWindow)", "Exclusion(OfAProtectedWindow)"
// or "Another(<decimal>)".
[[nodiscard]] std::string printed(const HeldCaptureExclusion& held);

}  // namespace tavrin::native_host
