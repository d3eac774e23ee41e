#pragma once

// A task set: one table of the tasks that a component started, shared by every
// copy of the set. Finished tasks are collected as a side effect of later
// spawns (and of `reap_finished`), never by a timer or a sweep, and collecting
// never waits. When the last copy goes, every task still in the table is
// aborted (not awaited).
//
// The table's lock is a plain lock held only for short, non-waiting steps; a
// task may spawn into its own set. Tasks produce no value and the set never
// looks at how they ended (a fault inside a task ends the process anyway).

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "core/runtime/async.h"
#include "core/runtime/runtime.h"

namespace tavrin::runtime {

namespace detail {
struct TaskTable;
}  // namespace detail

class WeakTaskSet;

class TaskSet {
 public:
  TaskSet();

  // Collects finished tasks, then starts `work` on `runtime` and enters it in
  // the table. Never waits.
  AbortHandle spawn(const RuntimeHandle& runtime, Async<void> work) const;
  // Collects every finished task without waiting.
  void reap_finished() const;
  // Asks every task in the table to abort; does not wait. The aborted tasks
  // stay in the table until collected.
  void abort_all() const;
  // Moves every task out and leaves an empty table in its place: tasks spawned
  // afterwards are not among those taken.
  [[nodiscard]] std::vector<TaskHandle> take_all() const;
  // `take_all`, abort each taken task and wait until every one has ended. The
  // lock is held only for the take, so the set stays usable meanwhile; tasks
  // spawned during the wait survive it. Must be awaited from a task.
  [[nodiscard]] Async<void> shutdown() const;

  // Entries in the table, ended but uncollected ones included.
  [[nodiscard]] std::size_t size() const;

  [[nodiscard]] WeakTaskSet downgrade() const;

 private:
  friend class WeakTaskSet;
  explicit TaskSet(std::shared_ptr<detail::TaskTable> table) : table_(std::move(table)) {}
  std::shared_ptr<detail::TaskTable> table_;
};

// Can add work to a set without keeping it alive. May be empty.
class WeakTaskSet {
 public:
  WeakTaskSet() = default;

  // As `TaskSet::spawn` while a strong holder of the set is left; otherwise
  // drops `work` unrun at once and returns nothing.
  std::optional<AbortHandle> spawn(const RuntimeHandle& runtime, Async<void> work) const;
  [[nodiscard]] std::optional<TaskSet> upgrade() const;

 private:
  friend class TaskSet;
  explicit WeakTaskSet(std::weak_ptr<detail::TaskTable> table) : table_(std::move(table)) {}
  std::weak_ptr<detail::TaskTable> table_;
};

}  // namespace tavrin::runtime
