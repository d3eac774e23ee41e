#pragma once

// The core's asynchronous runtime: N named worker threads running tasks, a
// blocking pool whose threads start on demand, and one clock.
//
// Tasks. `RuntimeHandle::spawn` starts a coroutine as a task and returns its
// `TaskHandle`; dropping the handle detaches the task (it runs on). A task
// produces no value: what it has to report it sends through a channel.
//   - abort: the task ends at its next wait (see async.h). Aborting before the
//     task started means its work never runs a single step.
//   - join: `TaskHandle::join` from another task, `join_blocking` with a
//     deadline from a plain thread.
//   - an exception that escapes a task is a broken invariant: the process ends
//     through `tavrin::base::panic`. Nothing is swallowed.
//   - each task runs on its own strand: its steps never overlap, although they
//     may run on any worker.
//
// Shutdown is bounded: `Runtime::shutdown_background` refuses new work, aborts
// every task, drops blocking jobs that have not started, waits at most its
// budget for the threads and reports what is left. Tasks spawned after the
// shutdown began never run; their handles report them as aborted.
//
// Thread rules: `spawn` may be called from any thread. `RuntimeHandle::current`,
// `run_blocking`, `sleep_for` and the free `spawn` need a thread of a runtime
// (a worker, a blocking-pool thread, or a thread inside `Runtime::enter`);
// elsewhere they end the process. Blocking calls (`join_blocking`,
// `blocking_recv`, `shutdown_background`) must not run on a worker.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "core/base/expected.h"
#include "core/runtime/async.h"
#include "core/runtime/clock.h"

namespace tavrin::runtime {

namespace detail {
struct TaskState;
class RuntimeCore;
}  // namespace detail

using TaskId = std::uint64_t;

// How a task ended.
enum class TaskEnd : std::uint8_t { completed, aborted };

// Can abort one task and tell whether it ended; cannot wait for it.
class AbortHandle {
 public:
  void abort() const;
  [[nodiscard]] bool is_finished() const;
  [[nodiscard]] TaskId id() const;

 private:
  friend class TaskHandle;
  explicit AbortHandle(std::shared_ptr<detail::TaskState> state) : state_(std::move(state)) {}
  std::shared_ptr<detail::TaskState> state_;
};

// The handle of one task. Copies refer to the same task; dropping every copy
// detaches the task.
class TaskHandle {
 public:
  void abort() const;
  [[nodiscard]] bool is_finished() const;
  [[nodiscard]] TaskId id() const;
  // How the task ended; nothing while it runs.
  [[nodiscard]] std::optional<TaskEnd> end() const;
  [[nodiscard]] AbortHandle abort_handle() const { return AbortHandle(state_); }

  // Waits until the task ended. Honours the waiting task's own cancellation.
  [[nodiscard]] Async<TaskEnd> join() const;
  // Blocks a plain thread until the task ended or `timeout` of real time
  // passed (failure "timed_out").
  [[nodiscard]] Expected<TaskEnd> join_blocking(std::chrono::milliseconds timeout) const;

 private:
  friend class detail::RuntimeCore;
  friend class AbortHandle;
  explicit TaskHandle(std::shared_ptr<detail::TaskState> state) : state_(std::move(state)) {}
  std::shared_ptr<detail::TaskState> state_;
};

// Owns a task and aborts it when dropped.
class AbortOnDrop {
 public:
  AbortOnDrop() = default;
  explicit AbortOnDrop(TaskHandle task) : task_(std::move(task)) {}
  // The moved-from owner holds nothing, so dropping it aborts nothing.
  AbortOnDrop(AbortOnDrop&& other) noexcept : task_(std::exchange(other.task_, std::nullopt)) {}
  AbortOnDrop& operator=(AbortOnDrop&& other) noexcept;
  AbortOnDrop(const AbortOnDrop&) = delete;
  AbortOnDrop& operator=(const AbortOnDrop&) = delete;
  ~AbortOnDrop();

  [[nodiscard]] const std::optional<TaskHandle>& task() const { return task_; }
  // Gives the task up without aborting it.
  std::optional<TaskHandle> release() { return std::exchange(task_, std::nullopt); }

 private:
  std::optional<TaskHandle> task_;
};

struct RuntimeOptions {
  // The full thread name of every thread of the runtime, e.g.
  // "app-binding-runtime" (the kernel keeps its first 15 bytes).
  std::string name;
  std::size_t worker_threads = 2;
  std::size_t max_blocking_threads = 64;
  // The runtime's clock; the system clock when empty.
  std::shared_ptr<Clock> clock;
};

// What a shutdown measured when its budget ended (or everything had ended).
// The runtime logs it ("shutdown runtime=… threads_left=… tasks_left=…");
// callers log it in their own stop report.
struct ShutdownReport {
  // Threads that had not ended when the budget ran out (they run on,
  // detached; a blocking job cannot be interrupted).
  std::size_t threads_left = 0;
  // Tasks that had not ended (a step that blocks its worker, say).
  std::size_t tasks_left = 0;
};

// A copyable handle of a runtime; spawns from any thread.
class RuntimeHandle {
 public:
  // The runtime of the calling thread; ends the process when there is none
  // (or when its runtime was destroyed).
  static RuntimeHandle current();
  static std::optional<RuntimeHandle> try_current();

  // Starts `work` as a task. `on_finished` (optional) runs once on a runtime
  // thread when the task ended, just before its handle reports the end; it is
  // not called for work refused by a runtime that is shutting down.
  TaskHandle spawn(Async<void> work, std::function<void(TaskId)> on_finished = {}) const;

  [[nodiscard]] const std::string& name() const;
  [[nodiscard]] std::shared_ptr<Clock> clock() const;
  [[nodiscard]] bool is_shutting_down() const;

  // Tasks started and not ended yet.
  [[nodiscard]] std::size_t live_tasks() const;
  // Blocks the calling plain thread (never a worker) until no task of the
  // runtime is live or `bound` of real time passed; returns the tasks still
  // live. Aborts nothing.
  std::size_t wait_tasks_ended_blocking(std::chrono::milliseconds bound) const;

  friend bool operator==(const RuntimeHandle& a, const RuntimeHandle& b) {
    return a.core_ == b.core_;
  }

 private:
  friend class Runtime;
  explicit RuntimeHandle(std::shared_ptr<detail::RuntimeCore> core) : core_(std::move(core)) {}
  std::shared_ptr<detail::RuntimeCore> core_;
};

// The owner of a runtime. Dropping it shuts the runtime down (5 s budget).
class Runtime {
 public:
  // Starts the worker threads. Fails with "invalid_argument" for an empty name
  // or no workers, with "thread_start_failed" when a thread cannot start.
  [[nodiscard]] static Expected<std::unique_ptr<Runtime>> start(RuntimeOptions options);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  [[nodiscard]] RuntimeHandle handle() const { return RuntimeHandle(core_); }

  // See the header comment. A later call, also one made while the first is
  // still under way, returns the first call's report once it is measured.
  // Must not be called from a thread of this runtime.
  ShutdownReport shutdown_background(std::chrono::milliseconds budget);

  // While the guard lives, the calling thread counts as inside this runtime.
  class EnterGuard {
   public:
    EnterGuard(EnterGuard&&) = delete;
    ~EnterGuard();

   private:
    friend class Runtime;
    explicit EnterGuard(const std::shared_ptr<detail::RuntimeCore>& core);
    std::weak_ptr<detail::RuntimeCore> previous_;
  };
  [[nodiscard]] EnterGuard enter() const { return EnterGuard(core_); }

 private:
  explicit Runtime(std::shared_ptr<detail::RuntimeCore> core) : core_(std::move(core)) {}
  std::shared_ptr<detail::RuntimeCore> core_;
};

// Spawns on the calling thread's runtime.
TaskHandle spawn(Async<void> work);

// A wait that only an abort ends.
Async<void> pending();

namespace detail {
// Runs `job` on the blocking pool of the calling task's runtime; true when it
// ran, false when the runtime dropped it unstarted (shutdown).
Async<bool> run_blocking_erased(UniqueFunction<void()> job);

template <class R>
using BlockingResult = std::conditional_t<std::is_void_v<R>, bool, std::optional<R>>;
}  // namespace detail

// Runs a blocking job (file work, hashing, parsing of stored documents) on the
// runtime's blocking pool and waits for it. Yields the job's value, or nothing
// when the runtime dropped the job before it started (it was shutting down);
// a job returning void yields whether it ran.
//
// Aborting the waiting task ends the wait at once; a job that already started
// is not interrupted and its value is dropped when it ends (guard file steps
// that must not happen after their owner stopped with a stop flag). An
// exception leaving the job ends the process.
namespace detail {
template <class R, class F>
Async<std::optional<R>> run_blocking_for_value(F job) {
  auto slot = std::make_shared<std::optional<R>>();
  UniqueFunction<void()> erased([slot, job = std::move(job)]() mutable { slot->emplace(job()); });
  const bool ran = co_await run_blocking_erased(std::move(erased));
  std::optional<R> result;
  if (ran) result = std::move(*slot);
  co_return result;
}
}  // namespace detail

template <class F>
Async<detail::BlockingResult<std::invoke_result_t<F&>>> run_blocking(F job) {
  using R = std::invoke_result_t<F&>;
  if constexpr (std::is_void_v<R>) {
    return detail::run_blocking_erased(std::move(job));
  } else {
    return detail::run_blocking_for_value<R>(std::move(job));
  }
}

}  // namespace tavrin::runtime
