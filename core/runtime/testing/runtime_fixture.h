#pragma once

// Test support for code running on the runtime kit: a started runtime with a
// manual clock, a way to run a coroutine to its end from the test thread, and
// small probes. Only tests include this.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

#include "core/runtime/block_on.h"
#include "core/runtime/clock.h"
#include "core/runtime/runtime.h"

namespace tavrin::runtime::testing {

struct TestRuntime {
  explicit TestRuntime(std::size_t workers = 2, std::size_t blocking = 8,
                       std::string name = "app-binding-runtime")
      : clock(ManualClock::create(1'700'000'000'000)) {
    auto started = Runtime::start(RuntimeOptions{std::move(name), workers, blocking, clock});
    if (!started) ADD_FAILURE() << started.error().message;
    runtime = std::move(started).value();
  }

  RuntimeHandle handle() const { return runtime->handle(); }

  // Runs `work` as a task and waits (on this plain thread) for its value.
  template <class T>
  T run(Async<T> work) {
    auto value = block_on(handle(), std::move(work));
    if (!value) ADD_FAILURE() << "the task was aborted";
    return std::move(value).value();
  }
  void run(Async<void> work) { EXPECT_TRUE(block_on(handle(), std::move(work))); }

  std::shared_ptr<ManualClock> clock;
  std::unique_ptr<Runtime> runtime;
};

// Sets its flag when destroyed: shows that a frame or a job was dropped.
class DropProbe {
 public:
  DropProbe() : flag_(std::make_shared<std::atomic<bool>>(false)) {}
  DropProbe(DropProbe&& other) noexcept : flag_(std::move(other.flag_)) {}
  DropProbe(const DropProbe&) = delete;
  ~DropProbe() {
    if (flag_) *flag_ = true;
  }
  // A watcher that outlives the probe.
  std::shared_ptr<std::atomic<bool>> watcher() const { return flag_; }

 private:
  std::shared_ptr<std::atomic<bool>> flag_;
};

// Yields the test thread until `condition` holds: used only where the thing
// waited for has no event to block on (a task reaching a queue), never to
// wait for time to pass.
template <class F>
void spin_until(F condition) {
  while (!condition()) std::this_thread::yield();
}

}  // namespace tavrin::runtime::testing
