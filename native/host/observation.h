#pragma once

// The OS observation: the thread "os-observation" watches the desktop
// session (platform/os-services) and turns what it announces into host
// reports, kept in a list that the next take hands to the app core. Each
// report wakes the desktop through a job on the drawing queue.
//
// Any thread: push, drain, end. The observation's own thread: the watching.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "core/app-binding/app_core/thread_ending.h"
#include "core/base/expected.h"
#include "native/host/host_reports.h"

namespace tavrin::platform {
struct OsEvent;
class ObservationStop;
}  // namespace tavrin::platform

namespace tavrin::native_host {

// The host reports waiting for the next take, in the order they came.
class HostReports {
 public:
  void push(HostReport report);
  [[nodiscard]] std::vector<HostReport> drain();

 private:
  std::mutex mutex_;
  std::vector<HostReport> pending_;  // guarded by mutex_
};

// The host report an OS event stands for; none for an event that reports
// nothing (memory that is low but not pressing).
[[nodiscard]] std::optional<HostReport> host_report_of(const platform::OsEvent& event);

class Observation {
 public:
  // Starts the thread and waits until it stands. Refusals: "the OS gave no
  // thread for the observation: {}" and "the observation thread ended
  // before its window stood". `wake` runs after every report pushed.
  [[nodiscard]] static Expected<std::shared_ptr<Observation>> start(std::shared_ptr<HostReports> reports,
                                                                   std::function<void()> wake);
  ~Observation();
  // Ends the watching; the thread then releases its subscriptions and ends.
  void end();
  [[nodiscard]] const std::shared_ptr<app_core::ThreadEnding>& ending() const { return ending_; }
  // Whether the system announced that it powers off or reboots.
  [[nodiscard]] bool shutting_down() const { return shutting_down_->load(); }

 private:
  Observation() = default;
  std::shared_ptr<platform::ObservationStop> stop_;
  std::shared_ptr<std::atomic<bool>> shutting_down_ = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<app_core::ThreadEnding> ending_;
};

}  // namespace tavrin::native_host
