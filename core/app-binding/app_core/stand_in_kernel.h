#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "core/app-binding/app_core/kernel.h"
#include "core/app-binding/kernel_port.h"

namespace tavrin::app_core {

// The kernel as this build has it: windows are kept, their metrics and pane
// widths recorded, and the timer thread "interpreter-timers" runs until it is
// stopped. No interpreter program runs in it, so it takes no root, no
// command and no flow, lists no window as the program's, gives no shell, and
// as the binding's kernel port it is closed: UI-thread jobs for it do
// nothing.
// TODO: the interpreter kernel replaces this file: it runs the loaded
// program, takes the root, the commands and the flows, and renders into the
// windows' outputs.
class StandInKernel final : public Kernel, public app_binding::KernelPort {
 public:
  // Starts the timer thread; none when the thread cannot start.
  static std::shared_ptr<StandInKernel> start();
  ~StandInKernel() override;

  bool is_closed() const override { return true; }
  std::uint8_t window_state_byte() const override { return 2; }
  std::vector<std::uint64_t> window_ids() const override { return {}; }
  std::vector<std::uint64_t> flagged_window_ids() const override { return {}; }
  std::vector<std::uint64_t> shell_window_ids() const override { return {}; }
  bool open_window(std::uint64_t window, const KernelWindowMetrics& metrics,
                   std::shared_ptr<WindowOutput> output) override;
  void close_window(std::uint64_t window) override;
  void set_window_metrics(std::uint64_t window, const KernelWindowMetrics& metrics) override;
  void set_pane_width(std::uint64_t window, bool from_drag, double width) override;
  void set_window_visible(std::uint64_t window, bool visible) override;
  void set_app_activity(std::uint8_t activity) override;
  std::optional<std::vector<std::uint8_t>> window_shell(std::uint64_t) const override { return std::nullopt; }
  void screen_data_answer(std::uint64_t, std::unique_ptr<app_binding::ScreenDataAnswer>) override {}
  void pictures_changed(std::vector<app_binding::PictureReference>) override {}
  std::optional<double> pane_width(std::uint64_t window) const override;
  bool window_command(std::uint64_t, std::uint8_t, std::uint32_t) override { return false; }
  bool window_command_available(std::uint64_t, std::uint8_t, std::uint32_t) const override { return false; }
  std::optional<std::pair<std::uint64_t, std::uint64_t>> default_action(std::uint64_t,
                                                                        std::optional<std::uint64_t>) const override {
    return std::nullopt;
  }
  std::vector<std::string> window_tab_titles(std::uint64_t) const override { return {}; }
  std::optional<std::vector<std::string>> flow_steps(std::string_view) const override { return std::nullopt; }
  bool start_flow(std::uint64_t, std::string_view, std::string_view, bool) override { return false; }
  bool start_shell(std::uint64_t, const ShellStart&) override { return false; }
  bool show_root_screen(std::uint64_t, std::string_view) override { return false; }
  void finish_action(std::uint64_t action, const ActionOutcome& outcome) override;
  std::shared_ptr<ThreadEnding> stop_delivery() override { return nullptr; }
  std::shared_ptr<ThreadEnding> stop_timers() override;

  // What this kernel holds, for the app core's own checks.
  [[nodiscard]] bool holds_window(std::uint64_t window) const;
  [[nodiscard]] std::optional<KernelWindowMetrics> metrics_of(std::uint64_t window) const;
  [[nodiscard]] std::optional<bool> visible_of(std::uint64_t window) const;
  [[nodiscard]] std::uint8_t app_activity() const;
  [[nodiscard]] std::vector<std::pair<std::uint64_t, ActionOutcome>> finished_actions() const;

 private:
  StandInKernel() = default;
  struct Window {
    KernelWindowMetrics metrics;
    std::shared_ptr<WindowOutput> output;
    std::optional<double> pane_width;
    bool visible = false;
  };
  mutable std::mutex mutex_;
  std::map<std::uint64_t, Window> windows_;
  std::vector<std::pair<std::uint64_t, ActionOutcome>> finished_;
  std::uint8_t app_activity_ = 0;
  std::mutex timer_mutex_;
  std::condition_variable timer_cv_;
  bool timer_stop_ = false;
  std::thread timer_thread_;
  std::shared_ptr<ThreadEnding> timer_ending_;
};

}  // namespace tavrin::app_core
