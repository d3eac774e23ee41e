#pragma once

// The binding's task set: one table for all of the app binding, on the
// binding runtime ("app-binding-runtime"). Copies share the table; the core's
// staged stop holds one copy and takes the table whole.
//
//   spawn             starts work on the binding runtime, whichever thread
//                     calls (the UI thread has no runtime of its own); never
//                     waits; collects the table's ended tasks first.
//   spawn_until_stop  as spawn, with the work raced against the end of the
//                     signed-in account's scope.
//   until_stop        bounds one step of a task by the end of the scope.
//   take_all          the staged stop's take: moves every task out and leaves
//                     an empty table; later spawns land in the new table.
//   live              the tasks spawned through any copy that have not ended
//                     yet (taken ones included), counted until each task's
//                     frame is gone, so the stop can wait for them.
//
// The scope has ended once the published `AccountScopeState` phase is not 2,
// or once the watch's publisher is gone. Stop races look at the stop first:
// work is never started once the scope ended, and work that completes while
// the scope has ended is dropped, not completed.
//
// Tasks produce no value and report their own failures; a fault inside a task
// ends the process. Any thread may call every operation.

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "core/client-protocol/account_scope_state.h"
#include "core/runtime/async.h"
#include "core/runtime/race.h"
#include "core/runtime/runtime.h"
#include "core/runtime/task_set.h"
#include "core/runtime/watch.h"

namespace tavrin::app_binding {

using runtime::Async;
using ScopeReceiver = runtime::WatchReceiver<client_protocol::AccountScopeState>;

// The end of one account scope, as a stop condition.
class ScopeStop final : public runtime::StopCondition {
 public:
  explicit ScopeStop(ScopeReceiver receiver) : receiver_(std::move(receiver)) {}
  // Reads the current value and marks it seen.
  bool is_stopped() override;
  Async<void> wait_stopped() override;

 private:
  ScopeReceiver receiver_;
};

// Completes once the account scope has ended.
Async<void> wait_for_stop(ScopeReceiver receiver);

// Races `stop` and `work`, stop first: the work's result, or nothing.
using runtime::race_stop;

class Tasks {
 public:
  explicit Tasks(runtime::RuntimeHandle binding_runtime);

  runtime::AbortHandle spawn(Async<void> work) const;
  runtime::AbortHandle spawn_until_stop(const ScopeReceiver& scope, Async<void> work) const;

  // `race_stop` of a fresh stop on a copy of `scope` and `work`. Pass `work`
  // as a named value (see async.h on temporaries inside co_await).
  template <class T>
  Async<std::optional<T>> until_stop(const ScopeReceiver& scope, Async<T> work) const {
    return runtime::race_stop(std::make_shared<ScopeStop>(scope), std::move(work));
  }

  [[nodiscard]] std::vector<runtime::TaskHandle> take_all() const { return set_.take_all(); }
  [[nodiscard]] const runtime::RuntimeHandle& binding_runtime() const { return runtime_; }
  // Entries in the table, ended but uncollected ones included.
  [[nodiscard]] std::size_t size() const { return set_.size(); }
  [[nodiscard]] std::size_t live() const { return live_->load(); }

 private:
  runtime::RuntimeHandle runtime_;
  runtime::TaskSet set_;
  std::shared_ptr<std::atomic<std::size_t>> live_ = std::make_shared<std::atomic<std::size_t>>(0);
};

}  // namespace tavrin::app_binding
