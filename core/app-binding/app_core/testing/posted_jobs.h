#pragma once

// Test helper: a drawing-thread port whose posted jobs wait until the test
// thread runs them, so the test thread plays the UI thread.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "core/app-binding/ui_thread_jobs.h"

namespace tavrin::app_core::testing {

class PostedJobs final : public app_binding::DrawingThreadPort {
 public:
  // `wait` bounds (in real time) how long a run waits for the next job.
  explicit PostedJobs(std::chrono::seconds wait) : wait_(wait) {}

  void post(std::shared_ptr<app_binding::UiThreadJobSlot> slot) override {
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(slot));
    }
    posted_.notify_all();
  }
  // Waits for a posted job and runs it; false when none came in time.
  bool run_one() {
    std::unique_lock lock(mutex_);
    if (!posted_.wait_for(lock, wait_, [&] { return !jobs_.empty(); })) return false;
    auto slot = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    slot->run();
    return true;
  }
  // Runs jobs until `done` holds; false when a job did not come in time.
  bool run_until(const std::function<bool()>& done) {
    while (!done()) {
      if (!run_one()) return false;
    }
    return true;
  }

 private:
  const std::chrono::seconds wait_;
  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<std::shared_ptr<app_binding::UiThreadJobSlot>> jobs_;
};

}  // namespace tavrin::app_core::testing
