#pragma once

// Where the core wakes the drawing thread: an eventfd the core writes to from
// its own threads, watched by a GLib source on the drawing thread's context.
// The descriptor travels to the core in the launch as the wake window; the
// wake message is 0x8001. In semaphore mode every write is one dispatch.
//
// Once the core was handed the descriptor it may write to it until its stop
// returns, so `detach` only stops watching; the descriptor is closed by
// `close` alone, which the boundary calls after the core stopped (a closed
// number would be reused by the next file this process opens).
//
// Owner: the drawing thread (`post` may be called from any thread).

#include <glib.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace tavrin::desktop::boundary {

inline constexpr std::uint64_t kWakeMessage = 0x8001;

struct WakeAddress {
  std::uint64_t window = 0;
  std::uint64_t message = kWakeMessage;
  bool operator==(const WakeAddress&) const = default;
};

class WakeWindow {
 public:
  // Throws `BoundaryException` with `OsFailure` naming "eventfd".
  WakeWindow(GMainContext* context, std::function<void()> woken);
  WakeWindow(const WakeWindow&) = delete;
  WakeWindow& operator=(const WakeWindow&) = delete;
  // Detaches; closes the descriptor only when `close` was allowed.
  ~WakeWindow();

  WakeAddress address() const { return {static_cast<std::uint64_t>(fd_), kWakeMessage}; }
  // Posts one wake (the same as the core's). Throws `OsFailure` naming "write".
  void post();
  // Stops watching: no later wake runs `woken`.
  void detach();
  // Detaches and closes the descriptor.
  void close();

 private:
  static gboolean readable(gint fd, GIOCondition condition, gpointer self);

  int fd_ = -1;
  GSource* source_ = nullptr;
  std::function<void()> woken_;
};

}  // namespace tavrin::desktop::boundary
