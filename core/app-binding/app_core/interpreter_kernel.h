#pragma once

// The app core's kernel over the interpreter kernel: the app core's window,
// activity and action calls become kernel inputs, the timer service
// "interpreter-timers" runs the program's timers on the UI thread (its due
// callbacks are posted through the drawing-thread port), and the binding's
// kernel port hands screen-data answers and picture changes to the program.
//
// Owner: the thread that started it (the UI thread), for every input; the
// read calls may come from any thread.

#include <memory>

#include "core/app-binding/app_core/kernel.h"
#include "core/app-binding/kernel_port.h"
#include "core/interpreter/src/runtime/kernel/kernel.h"

namespace tavrin::app_binding {
class DrawingThreadPort;
}  // namespace tavrin::app_binding

namespace tavrin::app_core {

struct InterpreterKernelParts {
  // Where due timer callbacks go; none releases them unrun.
  std::shared_ptr<app_binding::DrawingThreadPort> drawing_thread;
  // Default: the process's steady clock.
  std::shared_ptr<const interpreter::runtime::MonotonicClock> timer_clock;
  // Default: the system clock (Unix-epoch ms) with the steady clock.
  std::shared_ptr<const interpreter::kernel::KernelClock> kernel_clock;
  interpreter::kernel::ProgramPorts ports;
  // The loaded definition at start, if any.
  std::shared_ptr<interpreter::kernel::DefinitionState> definition;
};

class InterpreterKernel final : public Kernel, public app_binding::KernelPort {
 public:
  // None when the timer thread cannot start.
  static std::shared_ptr<InterpreterKernel> start(InterpreterKernelParts parts);
  ~InterpreterKernel() override;

  bool is_closed() const override;
  std::uint8_t window_state_byte() const override;
  std::vector<std::uint64_t> window_ids() const override;
  std::vector<std::uint64_t> flagged_window_ids() const override;
  std::vector<std::uint64_t> shell_window_ids() const override;
  bool open_window(std::uint64_t window, const KernelWindowMetrics& metrics,
                   std::shared_ptr<WindowOutput> output) override;
  void close_window(std::uint64_t window) override;
  void set_window_metrics(std::uint64_t window, const KernelWindowMetrics& metrics) override;
  void set_window_visible(std::uint64_t window, bool visible) override;
  void set_app_activity(std::uint8_t activity) override;
  void set_text_scale(double scale) override;
  void set_reduced_motion(bool on) override;
  void set_window_shown(std::uint64_t window, bool shown) override;
  void set_app_away(bool away) override;
  void calendar_changed() override;
  void memory_pressure() override;
  std::optional<std::vector<std::uint8_t>> window_shell(std::uint64_t window) const override;
  void set_pane_width(std::uint64_t window, bool from_drag, double width) override;
  std::optional<double> pane_width(std::uint64_t window) const override;
  bool window_command(std::uint64_t window, std::uint8_t command, std::uint32_t argument) override;
  bool window_command_available(std::uint64_t window, std::uint8_t command, std::uint32_t argument) const override;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> default_action(
      std::uint64_t window, std::optional<std::uint64_t> node) const override;
  std::vector<std::string> window_tab_titles(std::uint64_t window) const override;
  std::optional<std::vector<std::string>> flow_steps(std::string_view flow) const override;
  bool start_flow(std::uint64_t window, std::string_view market, std::string_view step, bool fresh) override;
  bool start_shell(std::uint64_t window, const ShellStart& start) override;
  bool show_root_screen(std::uint64_t window, std::string_view name) override;
  void finish_action(std::uint64_t action, const ActionOutcome& outcome) override;
  std::shared_ptr<ThreadEnding> stop_delivery() override { return nullptr; }
  // Closes the program (every later input answers 255), then stops the timer
  // thread: its ending. Called on the kernel's thread.
  std::shared_ptr<ThreadEnding> stop_timers() override;

  // Hands the program a compiled definition (the delivery driver's
  // delivery); true when the program took it.
  bool deliver_definition(std::shared_ptr<const interpreter::compile::LoadedDefinition> definition);

  // The binding's kernel port.
  void screen_data_answer(std::uint64_t key, std::unique_ptr<app_binding::ScreenDataAnswer> answer) override;
  void pictures_changed(std::vector<app_binding::PictureReference> changes) override;
  bool screen_sources_changed(std::vector<std::string> kinds) override;
  bool refresh_screen_data() override;

  [[nodiscard]] const std::shared_ptr<interpreter::kernel::Kernel>& program() const { return kernel_; }

 private:
  InterpreterKernel() = default;
  std::shared_ptr<interpreter::kernel::Kernel> kernel_;
  std::shared_ptr<interpreter::runtime::Timers> timers_;
  std::shared_ptr<ThreadEnding> timer_ending_;
};

}  // namespace tavrin::app_core
