#include "core/app-binding/app_core/stand_in_kernel.h"

#include "core/base/thread_name.h"

namespace tavrin::app_core {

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

void StandInKernel::set_window_visible(std::uint64_t window, bool visible) {
  std::lock_guard lock(mutex_);
  if (auto it = windows_.find(window); it != windows_.end()) it->second.visible = visible;
}

void StandInKernel::set_app_activity(std::uint8_t activity) {
  std::lock_guard lock(mutex_);
  app_activity_ = activity;
}

std::optional<bool> StandInKernel::visible_of(std::uint64_t window) const {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(window);
  if (it == windows_.end()) return std::nullopt;
  return it->second.visible;
}

std::uint8_t StandInKernel::app_activity() const {
  std::lock_guard lock(mutex_);
  return app_activity_;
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

}  // namespace tavrin::app_core
