#pragma once

// The faces of the neighbouring components that the app core calls, each as
// the app core relies on it, with the smallest honest stand-in where the
// component is not built yet. A stand-in does only what it says and says what
// it cannot do.
// TODO: the interpreter kernel, the client runtime, the screen-data sources
// and the root scope machine replace these stand-ins with their own
// components; the app core keeps calling the same operations.

#include "core/base/log_words.h"
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "core/runtime/async.h"
#include "core/runtime/watch.h"

namespace tavrin::app_core {

// The core's log lines: one call per line, under the target "core". Never
// fails towards the caller.
class CoreLogPort {
 public:
  virtual ~CoreLogPort() = default;
  virtual void write_line(std::string_view line) = 0;
};

// The port that writes to the process's diagnostic log.
std::shared_ptr<CoreLogPort> diagnostic_core_log();

using log_words::safe_word;

// The end of a thread that a component started.
class ThreadEnding {
 public:
  explicit ThreadEnding(std::string name);
  [[nodiscard]] const std::string& name() const { return name_; }
  void mark_ended();
  // None when the thread ended by `deadline`, else the thread's name.
  [[nodiscard]] std::optional<std::string> wait_timeout(std::chrono::steady_clock::time_point deadline) const;

 private:
  std::string name_;
  mutable std::mutex mutex_;
  mutable std::condition_variable ended_cv_;
  bool ended_ = false;
};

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

// The kernel as this build has it: windows are kept, their metrics and pane
// widths recorded, and the timer thread "interpreter-timers" runs until it is
// stopped. No interpreter program runs in it, so it takes no root, no
// command and no flow, and lists no window as the program's.
// TODO: the interpreter kernel takes these calls over.
class StandInKernel final : public Kernel {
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
  [[nodiscard]] std::vector<std::pair<std::uint64_t, ActionOutcome>> finished_actions() const;

 private:
  StandInKernel() = default;
  struct Window {
    KernelWindowMetrics metrics;
    std::shared_ptr<WindowOutput> output;
    std::optional<double> pane_width;
  };
  mutable std::mutex mutex_;
  std::map<std::uint64_t, Window> windows_;
  std::vector<std::pair<std::uint64_t, ActionOutcome>> finished_;
  std::mutex timer_mutex_;
  std::condition_variable timer_cv_;
  bool timer_stop_ = false;
  std::thread timer_thread_;
  std::shared_ptr<ThreadEnding> timer_ending_;
};

// --- The client runtime, as the root owner and the shutdown read it. ---

enum class LoginState : std::uint8_t { not_known, signed_out, signed_in };

// The account state's entry: none, the session, or a step text.
struct AccountEntryNone {
  friend bool operator==(const AccountEntryNone&, const AccountEntryNone&) = default;
};
struct AccountEntrySession {
  friend bool operator==(const AccountEntrySession&, const AccountEntrySession&) = default;
};
using AccountEntry = std::variant<AccountEntryNone, AccountEntrySession, std::string>;

struct AccountStateRecord {
  // 0 read, 1 the last reading failed, other: unreadable.
  std::uint8_t entry_kind = 0;
  AccountEntry entry;
  std::vector<std::string> listed_entries;
  std::optional<std::string> market;
  bool desktop_not_allowed = false;
};

struct AgentTurnRecord {
  bool first = false;
  bool second = false;
  std::uint64_t counter = 0;
};

// One open account runtime (an account scope).
class AccountRuntime {
 public:
  AccountRuntime(std::uint64_t scope_number, AccountStateRecord state)
      : scope_number_(scope_number), account_state_(std::move(state)), agent_turn_(std::nullopt) {}
  [[nodiscard]] std::uint64_t scope_number() const { return scope_number_; }
  runtime::WatchSender<AccountStateRecord>& account_state() { return account_state_; }
  runtime::WatchSender<std::optional<AgentTurnRecord>>& agent_turn() { return agent_turn_; }

 private:
  std::uint64_t scope_number_;
  runtime::WatchSender<AccountStateRecord> account_state_;
  runtime::WatchSender<std::optional<AgentTurnRecord>> agent_turn_;
};

// The started client runtime's handle.
class ClientRuntime {
 public:
  ClientRuntime();
  runtime::WatchSender<LoginState>& login() { return login_; }
  runtime::WatchSender<std::shared_ptr<AccountRuntime>>& root_state() { return root_state_; }
  runtime::WatchSender<std::uint8_t>& session() { return session_; }
  runtime::WatchSender<std::uint8_t>& one_flag() { return one_flag_; }

  // The device value `window.pane_width`.
  [[nodiscard]] std::optional<double> pane_width() const;
  void set_pane_width(double width);
  void set_app_locked(bool locked);
  [[nodiscard]] bool app_locked() const;
  // The orderly stop: the number of chat withdrawals still unsettled.
  runtime::Async<std::uint64_t> stop();

 private:
  runtime::WatchSender<LoginState> login_;
  runtime::WatchSender<std::shared_ptr<AccountRuntime>> root_state_;
  runtime::WatchSender<std::uint8_t> session_;
  runtime::WatchSender<std::uint8_t> one_flag_;
  mutable std::mutex mutex_;
  std::optional<double> pane_width_;
  bool app_locked_ = false;
};

}  // namespace tavrin::app_core
