#pragma once

// Linux facilities behind the desktop's OS services. Each is a thin call
// into the facility and knows nothing of the product: starting another
// program from an argument vector, the session bus's screen-reader flag, the
// X server's idle time, and raising an X window.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavrin::platform {

// Starts `argv[0]` (looked up in PATH) with the arguments, without a shell,
// and waits for it to end. Answers its exit status, or the errno of a failed
// start (as a negative number).
[[nodiscard]] int run_program(const std::vector<std::string>& argv);

// Whether the accessibility bus says a screen reader runs
// (`org.a11y.Status.ScreenReaderEnabled`); false without a session bus.
[[nodiscard]] bool screen_reader_enabled();

// Milliseconds since the last input the X server saw (the screen saver
// extension); none without a display or the extension.
[[nodiscard]] std::optional<std::uint64_t> x_idle_milliseconds();

// What raising an X window came to.
enum class RaiseOutcome : std::uint8_t { in_front, refused, no_display };
// Asks the window manager to activate the window (`_NET_ACTIVE_WINDOW`),
// or raises it and gives it the focus when no EWMH window manager runs.
[[nodiscard]] RaiseOutcome raise_x_window(std::uint64_t window);

// Whose an X window is: this process's (its `_NET_WM_PID` is ours, or it
// names no process), another process's, or no window the server knows.
// `unknown` without a display.
enum class WindowOwner : std::uint8_t { this_process, another_process, no_window, unknown };
[[nodiscard]] WindowOwner x_window_owner(std::uint64_t window);

// The top-level X windows from the bottom of the stack to its top:
// `_NET_CLIENT_LIST_STACKING` when a window manager sets it, else the root's
// children. Empty without a display.
[[nodiscard]] std::vector<std::uint64_t> x_stacking_order();
// As `x_stacking_order`, keeping only the windows that are mapped and
// viewable (a minimized or withdrawn window is not).
[[nodiscard]] std::vector<std::uint64_t> x_viewable_stacking_order();

}  // namespace tavrin::platform
