#pragma once

// Watching one process's top-level X windows: their creation, showing,
// hiding, moving and destruction, read from the root window's structure
// events on a display connection of the watch's own. A window belongs to
// the process its `_NET_WM_PID` names; a window that names none belongs to
// no process.
//
// One thread: the one that polls `descriptor` and calls `take`.

#include <cstdint>
#include <memory>
#include <vector>

namespace tavrin::platform {

struct XWindowEvent {
  enum class Kind : std::uint8_t { created, shown, hidden, moved, destroyed };
  Kind kind = Kind::created;
  std::uint64_t window = 0;
};

class XWindowEvents {
 public:
  // None without a display.
  [[nodiscard]] static std::unique_ptr<XWindowEvents> watch(std::uint32_t process);
  ~XWindowEvents();
  XWindowEvents(const XWindowEvents&) = delete;
  XWindowEvents& operator=(const XWindowEvents&) = delete;

  // Readable when events wait.
  [[nodiscard]] int descriptor() const;
  // The events of the process's windows that arrived, in order.
  [[nodiscard]] std::vector<XWindowEvent> take();

 private:
  struct State;
  explicit XWindowEvents(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace tavrin::platform
