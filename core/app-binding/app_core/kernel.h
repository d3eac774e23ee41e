#pragma once

// The interpreter kernel as the app core calls it, and the values they pass.
// Called on the core's thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/app-binding/app_core/thread_ending.h"

namespace tavrin::app_core {

// The kernel's window metrics: width, height, optional third length and
// optional buttons (centre line, trailing edge).
struct KernelWindowMetrics {
  double width = 0;
  double height = 0;
  std::optional<double> third;
  std::optional<std::pair<double, double>> buttons;
  friend bool operator==(const KernelWindowMetrics&, const KernelWindowMetrics&) = default;
};

// What a window gets when its root is the shell.
enum class ShellStartKind : std::uint8_t { held_shell, landing, character_room };
struct ShellStart {
  ShellStartKind kind = ShellStartKind::landing;
  std::vector<std::uint8_t> held_shell;
};

// An action's end: success, or refused with a code.
struct ActionOutcome {
  std::optional<std::string> refused;
  [[nodiscard]] static ActionOutcome success() { return {}; }
  [[nodiscard]] static ActionOutcome refusal(std::string code) { return ActionOutcome{std::move(code)}; }
  friend bool operator==(const ActionOutcome&, const ActionOutcome&) = default;
};

// The shared object through which a window's render output leaves the core.
class WindowOutput {
 public:
  virtual ~WindowOutput() = default;
  [[nodiscard]] virtual std::uint64_t window() const = 0;
  // One render-wire message for the window (a window change, a transaction
  // or a whole tree).
  // TODO: the drawing wire's batch takes the message; until the boundary's
  // output does, it is dropped.
  virtual void send_render(const std::vector<std::uint8_t>& bytes) { (void)bytes; }
};

// The interpreter kernel, as the app core calls it. Called on the core's
// thread.
class Kernel {
 public:
  virtual ~Kernel() = default;
  [[nodiscard]] virtual bool is_closed() const = 0;
  // 0 active, 1 inactive, 2 no program runs.
  [[nodiscard]] virtual std::uint8_t window_state_byte() const = 0;
  [[nodiscard]] virtual std::vector<std::uint64_t> window_ids() const = 0;
  [[nodiscard]] virtual std::vector<std::uint64_t> flagged_window_ids() const = 0;
  [[nodiscard]] virtual std::vector<std::uint64_t> shell_window_ids() const = 0;
  virtual bool open_window(std::uint64_t window, const KernelWindowMetrics& metrics,
                           std::shared_ptr<WindowOutput> output) = 0;
  virtual void close_window(std::uint64_t window) = 0;
  virtual void set_window_metrics(std::uint64_t window, const KernelWindowMetrics& metrics) = 0;
  virtual void set_window_visible(std::uint64_t window, bool visible) = 0;
  // 0 the app is the active one, 1 it is not.
  virtual void set_app_activity(std::uint8_t activity) = 0;
  // The scale of the app's drawn texts.
  virtual void set_text_scale(double scale) = 0;
  virtual void set_reduced_motion(bool on) = 0;
  // Whether the window counts as shown (the host's presence effects).
  virtual void set_window_shown(std::uint64_t window, bool shown) = 0;
  // Whether the app is away from the user.
  virtual void set_app_away(bool away) = 0;
  virtual void calendar_changed() = 0;
  virtual void memory_pressure() = 0;
  // The window's current shell in its byte form, or none.
  [[nodiscard]] virtual std::optional<std::vector<std::uint8_t>> window_shell(std::uint64_t window) const = 0;
  virtual void set_pane_width(std::uint64_t window, bool from_drag, double width) = 0;
  [[nodiscard]] virtual std::optional<double> pane_width(std::uint64_t window) const = 0;
  virtual bool window_command(std::uint64_t window, std::uint8_t command, std::uint32_t argument) = 0;
  [[nodiscard]] virtual bool window_command_available(std::uint64_t window, std::uint8_t command,
                                                      std::uint32_t argument) const = 0;
  [[nodiscard]] virtual std::optional<std::pair<std::uint64_t, std::uint64_t>> default_action(
      std::uint64_t window, std::optional<std::uint64_t> node) const = 0;
  [[nodiscard]] virtual std::vector<std::string> window_tab_titles(std::uint64_t window) const = 0;
  // The step names of the named flow of the loaded definition, or none.
  [[nodiscard]] virtual std::optional<std::vector<std::string>> flow_steps(std::string_view flow) const = 0;
  virtual bool start_flow(std::uint64_t window, std::string_view market, std::string_view step, bool fresh) = 0;
  virtual bool start_shell(std::uint64_t window, const ShellStart& start) = 0;
  virtual bool show_root_screen(std::uint64_t window, std::string_view name) = 0;
  virtual void finish_action(std::uint64_t action, const ActionOutcome& outcome) = 0;
  // Stops the definition delivery driver: its worker's ending, or none.
  virtual std::shared_ptr<ThreadEnding> stop_delivery() = 0;
  // Stops the timer thread: its ending.
  virtual std::shared_ptr<ThreadEnding> stop_timers() = 0;
};

}  // namespace tavrin::app_core
