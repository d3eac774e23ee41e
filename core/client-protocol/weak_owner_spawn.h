#pragma once

// Starts a detached task into a task set while giving the task only a weak
// reference to that set, so a running task never keeps its own set alive:
// once the set's owner drops it, the task's reference no longer upgrades (and
// the set's end aborts the task). Starting never waits and never fails on the
// caller's side; any thread may start.

#include <string>
#include <utility>

#include "core/client-protocol/tasks.h"
#include "core/runtime/runtime.h"

namespace tavrin::client_protocol {

// The owner's two shared records: its runtime and its task set.
struct WeakOwnerHandle {
  runtime::RuntimeHandle runtime;
  Tasks tasks;
};

// `make(text, runtime, weak_tasks)` builds the task's work from the job (its
// payload captured by `make`) and its own copies of the text, the runtime
// handle and the weak reference; the work is spawned into the set on the
// owner's runtime and its handle dropped at once.
template <class Make>
void spawn_with_weak_owner(const WeakOwnerHandle& owner, const std::string& text, Make make) {
  runtime::RuntimeHandle runtime = owner.runtime;
  WeakTasks weak = owner.tasks.downgrade();
  std::string copied = text;
  Async<void> work = make(std::move(copied), runtime, std::move(weak));
  (void)owner.tasks.spawn_on(runtime, std::move(work));
}

}  // namespace tavrin::client_protocol
