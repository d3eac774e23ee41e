#pragma once

// The hang watch: notices when the drawing thread stops running the jobs of
// its queue. Each pass posts a probe (a job that does nothing) and waits up
// to the probe limit for the drawing thread to run it. A hang begins when a
// probe is not run in time; from then on the hang record on disk is
// rewritten each pass with the seconds so far, so that a process ended
// during the hang still leaves it. When a probe runs again the record is
// deleted and the hang is reported at once. At the start of a hang the stack
// walker takes the drawing thread's stack.
//
// Threads: "tavrin hang watch" (probes, walks and records), and the drawing
// thread, which runs probes and is interrupted for its stack, never
// suspended.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <string>
#include <vector>

#include "core/app-binding/app_core/thread_ending.h"
#include "core/base/expected.h"

namespace tavrin::native_host {

// Takes another thread's stack: a real-time signal to the thread runs a
// handler there that walks its own stack from the interrupted frame into a
// buffer of 64 program counters, then posts a semaphore. One walk at a time,
// in the process.
class StackWalker {
 public:
  // Installs the signal handler once per process; the failure's text when
  // it cannot.
  [[nodiscard]] static Expected<std::shared_ptr<StackWalker>> start();

  // The program counters of `thread`, the interrupted function's first, or
  // the failure: "walker_still_walks", "walker_not_woken code={}",
  // "walk_not_ended" (no answer within `limit`).
  [[nodiscard]] Expected<std::vector<std::uintptr_t>> walk(pthread_t thread,
                                                           std::chrono::milliseconds limit = std::chrono::milliseconds(500));
};

// The stack lines of program counters ("<module>+0x<offset>", "no image").
[[nodiscard]] std::vector<std::string> stack_lines(const std::vector<std::uintptr_t>& counters);

// What the hang watch decides after one probe; the seconds of a hang count
// from its declaration and add the probe limit the drawing thread had
// already let pass.
class HangJudge {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  struct Decision {
    enum class Kind : std::uint8_t { none, began, still, over };
    Kind kind = Kind::none;
    double seconds = 0;
  };
  explicit HangJudge(std::chrono::milliseconds probe_limit) : probe_limit_(probe_limit) {}
  // `answered`: whether the probe ran within the limit.
  Decision pass(TimePoint now, bool answered);
  // No window open: the time does not count towards a hang.
  void idle(TimePoint now) { last_answered_ = now; }
  [[nodiscard]] bool hung() const { return hang_start_.has_value(); }

 private:
  std::chrono::milliseconds probe_limit_;
  std::optional<TimePoint> last_answered_;
  std::optional<TimePoint> hang_start_;
};

class HangWatch {
 public:
  struct Options {
    // Posts a job to the drawing thread's queue.
    std::function<void(std::function<void()>)> post_job;
    // Whether any window is open (probes run only then).
    std::function<bool()> windows_open;
    // The drawing thread, whose stack a hang takes.
    pthread_t drawing_thread{};
    // A hang that ended: its seconds and its stack lines (none when not
    // taken). Called on the hang watch's thread.
    std::function<void(double seconds, std::optional<std::vector<std::string>> stack)> over;
    std::chrono::milliseconds probe_limit{5000};
    std::chrono::milliseconds pass_pause{1000};
  };

  // Starts the walker and the thread "tavrin hang watch"; the refusal text
  // of the host start when either cannot be made.
  [[nodiscard]] static Expected<std::shared_ptr<HangWatch>> start(Options options);
  // Sets the stop flag and wakes the thread; a hang going on keeps its file.
  void stop();
  [[nodiscard]] std::shared_ptr<app_core::ThreadEnding> ending() const { return ending_; }

 public:
  struct State;

 private:
  explicit HangWatch(std::shared_ptr<State> state, std::shared_ptr<app_core::ThreadEnding> ending)
      : state_(std::move(state)), ending_(std::move(ending)) {}
  std::shared_ptr<State> state_;
  std::shared_ptr<app_core::ThreadEnding> ending_;
};

}  // namespace tavrin::native_host
