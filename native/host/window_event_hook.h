#pragma once

// The window event hook of the window cover: it watches one process's
// top-level windows and hands each event whose number lies in a range to
// the handler, on the thread that set the hook and polls it. The event
// numbers are the window cover's: 0x8000 created, 0x8001 destroyed, 0x8002
// shown, 0x8003 hidden, 0x800b moved.
//
// One thread: the one that set the hook.

#include <cstdint>
#include <functional>
#include <memory>

namespace tavrin::platform {
class XWindowEvents;
}  // namespace tavrin::platform

namespace tavrin::native_host {

inline constexpr std::uint32_t kWindowCreated = 0x8000;
inline constexpr std::uint32_t kWindowDestroyed = 0x8001;
inline constexpr std::uint32_t kWindowShown = 0x8002;
inline constexpr std::uint32_t kWindowHidden = 0x8003;
inline constexpr std::uint32_t kWindowMoved = 0x800b;

using WindowEventHandler = std::function<void(std::uint32_t event, std::uint64_t window)>;

class WindowEventHook {
 public:
  ~WindowEventHook();
  // Readable when events wait.
  [[nodiscard]] int descriptor() const;
  // Hands the waiting events in the hook's range to the handler, in order.
  void dispatch();

 private:
  friend std::unique_ptr<WindowEventHook> set_window_event_hook(std::uint32_t, std::uint32_t, std::uint32_t,
                                                                WindowEventHandler);
  WindowEventHook() = default;
  std::unique_ptr<platform::XWindowEvents> events_;
  std::uint32_t first_ = 0;
  std::uint32_t last_ = 0;
  WindowEventHandler handler_;
};

// Sets the hook for the events `first`..`last` of the process's windows.
// Logs "window_cover hook_set first={:#06x} last={:#06x} process={}" under
// "native", or "window_cover hook_not_set ..." and answers none when there
// is no display to watch.
[[nodiscard]] std::unique_ptr<WindowEventHook> set_window_event_hook(std::uint32_t first, std::uint32_t last,
                                                                     std::uint32_t process, WindowEventHandler handler);

}  // namespace tavrin::native_host
