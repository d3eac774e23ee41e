#pragma once

// Watching the desktop session for changes the operating system announces:
// the settings of the desktop interface (animations, text scaling, colour
// scheme), the session being locked, the machine going to sleep and waking,
// the network, the time zone and low memory. The sources are the session
// and system buses (logind, the screen saver, the settings portal,
// timedate1, the low-memory monitor), GSettings and GIO's network monitor.
//
// `observe_os` runs on the calling thread: it subscribes on a main context
// of its own, reports once that it stands, then dispatches until quit.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tavrin::platform {

struct OsEvent {
  enum class Kind : std::uint8_t {
    animations_enabled,  // flag
    text_scale,          // number
    session_locked,      // flag
    will_sleep,
    did_wake,
    network_available,   // flag
    time_zone_changed,
    memory_low,          // number: the monitor's level (50 low, 100 medium, 255 critical)
    dark_scheme,         // flag
    shutting_down,       // flag: the system is about to power off or reboot
  };
  Kind kind = Kind::will_sleep;
  bool flag = false;
  double number = 0;
};

// Stops a running `observe_os` from any thread; a stop made before the loop
// runs makes it return as soon as it stood.
class ObservationStop {
 public:
  ObservationStop();
  ~ObservationStop();
  ObservationStop(const ObservationStop&) = delete;
  ObservationStop& operator=(const ObservationStop&) = delete;
  void quit();

  struct State;
  [[nodiscard]] State& state() { return *state_; }

 private:
  std::unique_ptr<State> state_;
};

// What the observation reports once it stands: the buses it reached.
struct ObservationStood {
  bool session_bus = false;
  bool system_bus = false;
  bool interface_settings = false;  // the GSettings schema of the desktop interface
};

// Runs on the calling thread until `stop` quits it. `event` is called on
// this thread for every change; `stood` once, after every subscription was
// made (a missing bus is no failure: its sources are left out).
void observe_os(const std::function<void(const OsEvent&)>& event, const std::function<void(ObservationStood)>& stood,
                ObservationStop& stop);

}  // namespace tavrin::platform
