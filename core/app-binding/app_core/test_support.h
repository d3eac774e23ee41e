#pragma once

// Test helpers: a log port that keeps its lines, and a scripted kernel.

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/app-binding/app_core/core_log_port.h"
#include "core/app-binding/app_core/kernel.h"

namespace tavrin::app_core::testing {

class CapturedLog final : public CoreLogPort {
 public:
  void write_line(std::string_view line) override {
    std::lock_guard lock(mutex_);
    lines_.emplace_back(line);
  }
  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

// A kernel with a running program whose answers a test sets.
class ScriptedKernel final : public Kernel {
 public:
  bool is_closed() const override { return false; }
  std::uint8_t window_state_byte() const override { return 0; }
  std::vector<std::uint64_t> window_ids() const override { return windows; }
  std::vector<std::uint64_t> flagged_window_ids() const override { return windows; }
  std::vector<std::uint64_t> shell_window_ids() const override { return {}; }
  bool open_window(std::uint64_t window, const KernelWindowMetrics&, std::shared_ptr<WindowOutput>) override {
    windows.push_back(window);
    return true;
  }
  void close_window(std::uint64_t) override {}
  void set_window_metrics(std::uint64_t, const KernelWindowMetrics&) override {}
  void set_pane_width(std::uint64_t, bool, double) override {}
  void set_window_visible(std::uint64_t, bool) override {}
  void set_app_activity(std::uint8_t) override {}
  void set_text_scale(double scale) override { text_scales.push_back(scale); }
  void set_reduced_motion(bool on) override { reduced_motion = on; }
  void set_window_shown(std::uint64_t, bool) override {}
  void set_app_away(bool) override {}
  void calendar_changed() override {}
  void memory_pressure() override {}
  std::optional<std::vector<std::uint8_t>> window_shell(std::uint64_t) const override { return std::nullopt; }
  std::optional<double> pane_width(std::uint64_t) const override { return std::nullopt; }
  bool window_command(std::uint64_t, std::uint8_t, std::uint32_t) override { return false; }
  bool window_command_available(std::uint64_t, std::uint8_t, std::uint32_t) const override { return false; }
  std::optional<std::pair<std::uint64_t, std::uint64_t>> default_action(std::uint64_t,
                                                                        std::optional<std::uint64_t>) const override {
    return std::nullopt;
  }
  std::vector<std::string> window_tab_titles(std::uint64_t) const override { return {}; }
  std::optional<std::vector<std::string>> flow_steps(std::string_view flow) const override {
    auto it = flows.find(std::string(flow));
    if (it == flows.end()) return std::nullopt;
    return it->second;
  }
  bool start_flow(std::uint64_t window, std::string_view market, std::string_view step, bool fresh) override {
    presented.push_back("flow " + std::to_string(window) + " " + std::string(market) + " " + std::string(step) +
                        (fresh ? " fresh" : ""));
    return stands;
  }
  bool start_shell(std::uint64_t window, const ShellStart& start) override {
    const char* names[] = {"held", "landing", "character_room"};
    presented.push_back("shell " + std::to_string(window) + " " + names[static_cast<int>(start.kind)]);
    return stands;
  }
  bool show_root_screen(std::uint64_t window, std::string_view name) override {
    presented.push_back("screen " + std::to_string(window) + " " + std::string(name));
    return stands;
  }
  void finish_action(std::uint64_t action, const ActionOutcome& outcome) override {
    finished.emplace_back(action, outcome);
  }
  std::shared_ptr<ThreadEnding> stop_delivery() override { return nullptr; }
  std::shared_ptr<ThreadEnding> stop_timers() override { return nullptr; }

  std::vector<std::uint64_t> windows;
  std::map<std::string, std::vector<std::string>> flows;
  std::vector<std::string> presented;
  std::vector<std::pair<std::uint64_t, ActionOutcome>> finished;
  bool stands = true;
  std::vector<double> text_scales;
  bool reduced_motion = false;
};

}  // namespace tavrin::app_core::testing
