#pragma once

// The end of a thread that a component started: the thread marks it when it
// is about to return, and a stopping thread waits for the mark until a
// deadline of the core's clock.
//
// Any thread.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

namespace tavrin::runtime {
class Clock;
}  // namespace tavrin::runtime

namespace tavrin::app_core {

class ThreadEnding {
 public:
  using TimePoint = std::chrono::time_point<std::chrono::steady_clock, std::chrono::nanoseconds>;

  explicit ThreadEnding(std::string name);
  [[nodiscard]] const std::string& name() const { return name_; }
  void mark_ended();
  [[nodiscard]] bool ended() const;
  // None when the thread ended by `deadline` of `clock`, else the thread's
  // name. The wait looks at the clock again at least every 10 ms of real
  // time, so a clock that a test moves by hand ends it too.
  [[nodiscard]] std::optional<std::string> wait_until(const runtime::Clock& clock, TimePoint deadline) const;

 private:
  std::string name_;
  mutable std::mutex mutex_;
  mutable std::condition_variable ended_cv_;
  bool ended_ = false;
};

}  // namespace tavrin::app_core
