#include "desktop/DrawingThread/call_bound.h"

#include "desktop/DrawingThread/process_ending.h"

namespace tavrin::desktop {

CallBound::Watch::Watch(std::chrono::milliseconds bound, std::string record) : record_(std::move(record)) {
  const auto due = std::chrono::steady_clock::now() + bound;
  timer_ = std::thread([this, due] {
    run_thread_body("the bound of a call", [&] {
      {
        std::unique_lock lock(mutex_);
        if (changed_.wait_until(lock, due, [&] { return released_; })) return;
      }
      int armed = kArmed;
      if (state_.compare_exchange_strong(armed, kPassed)) ProcessEnding::on_fault(record_);
    });
  });
}

void CallBound::Watch::dispose() {
  int armed = kArmed;
  if (!state_.compare_exchange_strong(armed, kDisposed)) {
    if (armed == kDisposed) return;
    // The bound passed: the process is ending on the watch's thread. Hold the
    // caller for good.
    std::mutex never;
    std::unique_lock lock(never);
    std::condition_variable never_set;
    never_set.wait(lock, [] { return false; });
  }
  {
    std::lock_guard lock(mutex_);
    released_ = true;
  }
  changed_.notify_all();
  if (timer_.joinable()) timer_.join();
}

}  // namespace tavrin::desktop
