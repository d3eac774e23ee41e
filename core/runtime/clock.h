#pragma once

// The clock that every timer of the core reads. Production code uses
// `system_clock()`; tests inject a `ManualClock` and move time by hand, so that
// no test ever sleeps. A runtime carries one clock (`RuntimeOptions::clock`);
// `sleep_for` and `sleep_until` use the clock of the calling task's runtime.
//
// Deadlines saturate: `sleep_for(Clock::duration::max())` waits forever
// without overflowing.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "core/runtime/async.h"
#include "core/runtime/wait_queue.h"

namespace tavrin::runtime {

class Clock {
 public:
  using duration = std::chrono::nanoseconds;
  using time_point = std::chrono::time_point<std::chrono::steady_clock, duration>;

  virtual ~Clock() = default;

  // Monotonic time, for deadlines and intervals.
  [[nodiscard]] virtual time_point now() const = 0;
  // Wall time in milliseconds since the Unix epoch, for timestamps.
  [[nodiscard]] virtual std::int64_t now_millis() const = 0;
  // Completes once `now() >= deadline`. Honours cancellation.
  virtual Async<void> sleep_until(time_point deadline) = 0;

  // `now() + d`, saturated at `time_point::max()`.
  [[nodiscard]] time_point deadline_after(duration d) const;
};

// The process's real clock (steady_clock and system_clock).
std::shared_ptr<Clock> system_clock();

// A clock that moves only when told to. Any thread may advance it.
class ManualClock final : public Clock, public std::enable_shared_from_this<ManualClock> {
 public:
  static std::shared_ptr<ManualClock> create(std::int64_t start_millis = 0);

  [[nodiscard]] time_point now() const override;
  [[nodiscard]] std::int64_t now_millis() const override;
  Async<void> sleep_until(time_point deadline) override;

  // Moves time forward and wakes every sleeper whose deadline has come.
  void advance(duration d);
  // Sleepers whose deadline has not come yet.
  [[nodiscard]] std::size_t sleepers() const;
  // Blocks the calling plain thread until at least `count` sleepers are parked
  // (so a test knows its task reached its timer), or until `real_bound` of
  // real time passed; returns whether they are.
  bool wait_for_sleepers(std::size_t count,
                         std::chrono::milliseconds real_bound = std::chrono::seconds(20)) const;

  // Use `create`.
  explicit ManualClock(std::int64_t start_millis);

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable parked_;
  detail::WaitQueue sleepers_;
  time_point now_{};
  std::int64_t start_millis_;
};

// Sleeps on the clock of the calling task's runtime. Honours cancellation.
Async<void> sleep_for(Clock::duration d);
Async<void> sleep_until(Clock::time_point deadline);

}  // namespace tavrin::runtime
