#include "core/client-protocol/tasks.h"

namespace tavrin::client_protocol {

AbortHandle Tasks::spawn(Async<void> work) const {
  // Ends the process when this thread belongs to no runtime.
  return set_.spawn(runtime::RuntimeHandle::current(), std::move(work));
}

void Tasks::reap_finished() const { set_.reap_finished(); }

void Tasks::abort_all() const { set_.abort_all(); }

Async<void> Tasks::shutdown() const { return set_.shutdown(); }

WeakTasks Tasks::downgrade() const { return WeakTasks(set_.downgrade()); }

std::optional<AbortHandle> WeakTasks::spawn(Async<void> work) const {
  auto set = set_.upgrade();
  if (!set) return std::nullopt;  // `work` is released unrun on return
  return set->spawn(runtime::RuntimeHandle::current(), std::move(work));
}

}  // namespace tavrin::client_protocol
