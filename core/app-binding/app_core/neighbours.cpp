#include "core/app-binding/app_core/neighbours.h"

#include "core/base/diagnostic_log.h"
#include "core/base/thread_name.h"

namespace tavrin::app_core {
namespace {

class DiagnosticCoreLog final : public CoreLogPort {
 public:
  void write_line(std::string_view line) override { diagnostic_log::log("core", line); }
};


}  // namespace

std::shared_ptr<CoreLogPort> diagnostic_core_log() { return std::make_shared<DiagnosticCoreLog>(); }


ThreadEnding::ThreadEnding(std::string name) : name_(std::move(name)) {}

void ThreadEnding::mark_ended() {
  {
    std::lock_guard lock(mutex_);
    ended_ = true;
  }
  ended_cv_.notify_all();
}

std::optional<std::string> ThreadEnding::wait_timeout(std::chrono::steady_clock::time_point deadline) const {
  std::unique_lock lock(mutex_);
  if (ended_cv_.wait_until(lock, deadline, [this] { return ended_; })) return std::nullopt;
  return name_;
}

std::shared_ptr<StandInKernel> StandInKernel::start() {
  std::shared_ptr<StandInKernel> kernel(new StandInKernel);
  kernel->timer_ending_ = std::make_shared<ThreadEnding>("interpreter-timers");
  StandInKernel* raw = kernel.get();
  kernel->timer_thread_ = std::thread([raw, ending = kernel->timer_ending_] {
    base::set_current_thread_name("interpreter-timers");
    // No timers are ever set: the thread only waits for its stop.
    std::unique_lock lock(raw->timer_mutex_);
    raw->timer_cv_.wait(lock, [raw] { return raw->timer_stop_; });
    lock.unlock();
    ending->mark_ended();
  });
  return kernel;
}

StandInKernel::~StandInKernel() {
  (void)stop_timers();
  if (timer_thread_.joinable()) timer_thread_.join();
}

std::shared_ptr<ThreadEnding> StandInKernel::stop_timers() {
  {
    std::lock_guard lock(timer_mutex_);
    timer_stop_ = true;
  }
  timer_cv_.notify_all();
  return timer_ending_;
}

bool StandInKernel::open_window(std::uint64_t window, const KernelWindowMetrics& metrics,
                                std::shared_ptr<WindowOutput> output) {
  std::lock_guard lock(mutex_);
  return windows_.try_emplace(window, Window{metrics, std::move(output), std::nullopt}).second;
}

void StandInKernel::close_window(std::uint64_t window) {
  std::lock_guard lock(mutex_);
  windows_.erase(window);
}

void StandInKernel::set_window_metrics(std::uint64_t window, const KernelWindowMetrics& metrics) {
  std::lock_guard lock(mutex_);
  if (auto it = windows_.find(window); it != windows_.end()) it->second.metrics = metrics;
}

void StandInKernel::set_pane_width(std::uint64_t window, bool, double width) {
  std::lock_guard lock(mutex_);
  if (auto it = windows_.find(window); it != windows_.end()) it->second.pane_width = width;
}

std::optional<double> StandInKernel::pane_width(std::uint64_t window) const {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(window);
  return it == windows_.end() ? std::nullopt : it->second.pane_width;
}

void StandInKernel::finish_action(std::uint64_t action, const ActionOutcome& outcome) {
  std::lock_guard lock(mutex_);
  finished_.emplace_back(action, outcome);
}

bool StandInKernel::holds_window(std::uint64_t window) const {
  std::lock_guard lock(mutex_);
  return windows_.contains(window);
}

std::optional<KernelWindowMetrics> StandInKernel::metrics_of(std::uint64_t window) const {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(window);
  if (it == windows_.end()) return std::nullopt;
  return it->second.metrics;
}

std::vector<std::pair<std::uint64_t, ActionOutcome>> StandInKernel::finished_actions() const {
  std::lock_guard lock(mutex_);
  return finished_;
}

ClientRuntime::ClientRuntime()
    : login_(LoginState::not_known), root_state_(nullptr), session_(0), one_flag_(1) {}

std::optional<double> ClientRuntime::pane_width() const {
  std::lock_guard lock(mutex_);
  return pane_width_;
}

void ClientRuntime::set_pane_width(double width) {
  std::lock_guard lock(mutex_);
  pane_width_ = width;
}

void ClientRuntime::set_app_locked(bool locked) {
  std::lock_guard lock(mutex_);
  app_locked_ = locked;
}

bool ClientRuntime::app_locked() const {
  std::lock_guard lock(mutex_);
  return app_locked_;
}

runtime::Async<std::uint64_t> ClientRuntime::stop() {
  // TODO: the client runtime's orderly stop (hang up, account close, session
  // stop, file flush, task end); this runtime holds no account and no chat
  // withdrawal, so nothing is unsettled.
  co_return 0;
}

}  // namespace tavrin::app_core
