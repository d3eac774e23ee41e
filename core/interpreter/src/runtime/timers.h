#pragma once

// The timer service of the interpreter: one detached thread,
// "interpreter-timers", sleeps until the earliest pending callback is due and
// hands it to the sink (the app core's sink posts it to the drawing thread,
// the kernel's own). Callbacks due at the same instant go out in the order
// they were scheduled. After `stop` pending callbacks are released unrun and
// later ones at once; the thread returns within one wake-up and then calls
// its end callback, through which the owner marks the thread's ending.
//
// Any thread may schedule and stop. The state lock is held only for map
// work, never while a callback is handed out.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/base/expected.h"
#include "core/interpreter/src/runtime/breaking_mutex.h"

namespace tavrin::interpreter::runtime {

// The monotonic clock the service reads. Tests give a clock moved by hand and
// call `Timers::wake` after moving it.
class MonotonicClock {
 public:
  using time_point = std::chrono::time_point<std::chrono::steady_clock, std::chrono::nanoseconds>;
  virtual ~MonotonicClock() = default;
  [[nodiscard]] virtual time_point now() const = 0;
};

[[nodiscard]] std::shared_ptr<const MonotonicClock> steady_monotonic_clock();

using TimerCallback = std::function<void()>;

class TimerSink {
 public:
  virtual ~TimerSink() = default;
  // Takes a due callback; called on the timer thread.
  virtual void fire(TimerCallback callback) = 0;
};

struct TimerDelay {
  std::uint64_t seconds = 0;
  std::uint32_t nanoseconds = 0;
};

inline constexpr std::string_view kTimerThreadName = "interpreter-timers";

class Timers {
 public:
  // Starts the thread; `on_end` runs on it as its last step. The thread
  // creation's failure text otherwise.
  [[nodiscard]] static Expected<std::shared_ptr<Timers>, std::string> start(std::shared_ptr<TimerSink> sink,
                                                                            std::shared_ptr<const MonotonicClock> clock,
                                                                            std::function<void()> on_end);
  // Releasing the last reference stops the service without waiting.
  ~Timers();
  Timers(const Timers&) = delete;
  Timers& operator=(const Timers&) = delete;

  // Arms `callback` to be due after `delay`; released unrun when the service
  // is stopped or the due instant cannot be represented.
  void schedule(TimerDelay delay, TimerCallback callback);
  // Releases every pending callback unrun; later calls change nothing.
  void stop();
  // Makes the thread look at the clock again.
  void wake();

  // Callbacks waiting (tests).
  [[nodiscard]] std::size_t pending() const;

  struct Shared;

 private:
  explicit Timers(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
  std::shared_ptr<Shared> shared_;
};

// Starts a detached thread with an 8 MiB stack under `name`; the failure text
// when it cannot start.
[[nodiscard]] Expected<void, std::string> spawn_named_thread(std::string name, std::function<void()> body);

}  // namespace tavrin::interpreter::runtime
