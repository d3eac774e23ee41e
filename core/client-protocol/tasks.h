#pragma once

// The backend client's task set and its blocking runs.
//
// Every long-lived component of the client keeps its background work in one
// `Tasks`: each spawn starts the work as a task on the runtime of the calling
// thread and first collects the set's finished tasks; `reap_finished` does the
// same without spawning. Copies share one set; when the last strong holder
// goes, every task still in it is aborted (not awaited) and every `WeakTasks`
// of it drops the work it is given.
//
// `shutdown` takes the whole set out under the lock, aborts those tasks and
// waits until each has ended; the set stays usable, and tasks spawned during
// or after the wait are neither aborted nor awaited by it.
//
// Thread rules: `spawn` and `run_blocking` need a thread of the core's
// runtime (a worker, a blocking-pool thread, or a thread inside
// `Runtime::enter`); elsewhere the process ends. The other calls may be made
// from any thread. A fault escaping a task or a blocking job ends the process
// (it is never re-raised in a waiter).

#include <cstddef>
#include <optional>

#include "core/runtime/async.h"
#include "core/runtime/runtime.h"
#include "core/runtime/task_set.h"

namespace tavrin::client_protocol {

using runtime::AbortHandle;
using runtime::Async;

class WeakTasks;

class Tasks {
 public:
  Tasks() = default;

  AbortHandle spawn(Async<void> work) const;
  // As `spawn`, on the given runtime, from any thread.
  AbortHandle spawn_on(const runtime::RuntimeHandle& runtime, Async<void> work) const {
    return set_.spawn(runtime, std::move(work));
  }
  void reap_finished() const;
  void abort_all() const;
  [[nodiscard]] Async<void> shutdown() const;
  [[nodiscard]] WeakTasks downgrade() const;
  // Entries in the set, finished but uncollected ones included.
  [[nodiscard]] std::size_t size() const { return set_.size(); }

 private:
  friend class WeakTasks;
  explicit Tasks(runtime::TaskSet set) : set_(std::move(set)) {}
  runtime::TaskSet set_;
};

// Adds work to a set without keeping it alive. May be empty.
class WeakTasks {
 public:
  WeakTasks() = default;
  // As `Tasks::spawn` while a strong holder is left; otherwise the work is
  // dropped unrun at once (releasing what it captured) and nothing returns.
  std::optional<AbortHandle> spawn(Async<void> work) const;
  // The set while a strong holder is left.
  [[nodiscard]] std::optional<Tasks> upgrade() const {
    auto set = set_.upgrade();
    if (!set) return std::nullopt;
    return Tasks(std::move(*set));
  }

 private:
  friend class Tasks;
  explicit WeakTasks(runtime::WeakTaskSet set) : set_(std::move(set)) {}
  runtime::WeakTaskSet set_;
};

// Runs blocking file or computing work on the runtime's blocking pool: the
// job's value, or nothing when the runtime dropped the job unstarted (it was
// shutting down). A blocking job belongs to no task set; guard file steps that
// must not happen after their owner stopped with a `StopFlag`.
using runtime::run_blocking;

}  // namespace tavrin::client_protocol
