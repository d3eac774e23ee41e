#pragma once

// The native host's named threads: a worker runs one-shot jobs posted to it
// in order on its own named thread, until it is ended or its last sender
// goes. Ending is one-way: a job received after ending began is dropped
// unrun, and a job posted to an ended worker is handed back to the poster's
// fallback. The stop waits for every native thread until one deadline.
//
// Any thread: post, end. The worker's own thread: the jobs.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/app-binding/app_core/thread_ending.h"
#include "core/base/expected.h"

namespace tavrin::runtime {
class Clock;
}  // namespace tavrin::runtime

namespace tavrin::native_host {

// Starts a detached thread of the name running `body`; the thread marks the
// returned end when `body` returns. Answers the OS error text on failure.
[[nodiscard]] Expected<std::shared_ptr<app_core::ThreadEnding>> start_named_thread(std::string name,
                                                                                   std::function<void()> body);

// The worker's thread ends when the worker is ended or when its last handle
// goes (the sender closes).
class Worker {
 public:
  using Job = std::function<void()>;

  // Starts the worker's thread; the OS error's text when it cannot.
  [[nodiscard]] static Expected<std::shared_ptr<Worker>> start(std::string name);
  ~Worker();

  // Queues the job; false (the job not taken) once the worker has ended.
  bool post(Job job);
  // Ends the worker: answers true when a running worker was ended, false
  // when it had ended already. Jobs still queued are dropped unrun.
  bool end();
  [[nodiscard]] const std::shared_ptr<app_core::ThreadEnding>& ending() const { return state_->ending; }

 private:
  struct State {
    std::shared_ptr<app_core::ThreadEnding> ending;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> jobs;  // guarded by mutex
    bool open = true;      // guarded by mutex: the sender slot
    std::atomic<bool> ending_flag{false};
  };
  explicit Worker(std::shared_ptr<State> state) : state_(std::move(state)) {}
  static void run(State& state);

  std::shared_ptr<State> state_;
};

// Waits for each thread's end until `deadline` of `clock`; names every
// thread still running in "thread left name={}" and logs
// "stopped threads_left={}" under "native". Answers the count left.
std::size_t wait_for_native_threads(const std::vector<std::shared_ptr<app_core::ThreadEnding>>& threads,
                                    const runtime::Clock& clock, app_core::ThreadEnding::TimePoint deadline);

}  // namespace tavrin::native_host
