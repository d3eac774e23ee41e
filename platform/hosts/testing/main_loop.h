#pragma once

// Turning the GLib main context in window tests until a condition holds: a
// window manager, an X server and a web process answer in their own time.

#include <glib.h>

#include <chrono>
#include <functional>

namespace tavrin::platform::testing {

// Runs the main context until `done` holds or `bound` of real time passed.
inline bool pump_until(const std::function<bool()>& done, std::chrono::seconds bound = std::chrono::seconds(15)) {
  const auto end = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2000);
  }
  return true;
}

}  // namespace tavrin::platform::testing
