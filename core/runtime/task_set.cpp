#include "core/runtime/task_set.h"

#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace tavrin::runtime {
namespace detail {

struct TaskTable {
  std::mutex mutex;
  std::unordered_map<TaskId, TaskHandle> tasks;
  // Ids of table tasks that told the table they ended, awaiting collection.
  std::unordered_set<TaskId> ended;

  ~TaskTable() {
    for (auto& [id, task] : tasks) task.abort();
  }

  void collect_locked() {
    for (TaskId id : ended) tasks.erase(id);
    ended.clear();
  }
};

}  // namespace detail

namespace {

AbortHandle spawn_into(const std::shared_ptr<detail::TaskTable>& table,
                       const RuntimeHandle& runtime, Async<void> work) {
  std::weak_ptr<detail::TaskTable> weak = table;
  std::lock_guard lock(table->mutex);
  table->collect_locked();
  // The end notice takes the table's lock, so it cannot overtake the entry:
  // the entry is in place before this lock is released.
  TaskHandle task = runtime.spawn(std::move(work), [weak](TaskId id) {
    if (auto t = weak.lock()) {
      std::lock_guard end_lock(t->mutex);
      if (t->tasks.count(id) != 0) t->ended.insert(id);
    }
  });
  // Work refused by a runtime that is shutting down has already ended.
  if (task.is_finished()) table->ended.insert(task.id());
  AbortHandle handle = task.abort_handle();
  table->tasks.emplace(task.id(), std::move(task));
  return handle;
}

}  // namespace

TaskSet::TaskSet() : table_(std::make_shared<detail::TaskTable>()) {}

AbortHandle TaskSet::spawn(const RuntimeHandle& runtime, Async<void> work) const {
  return spawn_into(table_, runtime, std::move(work));
}

void TaskSet::reap_finished() const {
  std::lock_guard lock(table_->mutex);
  table_->collect_locked();
}

void TaskSet::abort_all() const {
  std::lock_guard lock(table_->mutex);
  for (auto& [id, task] : table_->tasks) task.abort();
}

std::vector<TaskHandle> TaskSet::take_all() const {
  std::unordered_map<TaskId, TaskHandle> taken;
  {
    std::lock_guard lock(table_->mutex);
    taken.swap(table_->tasks);
    table_->ended.clear();
  }
  std::vector<TaskHandle> handles;
  handles.reserve(taken.size());
  for (auto& [id, task] : taken) handles.push_back(std::move(task));
  return handles;
}

Async<void> TaskSet::shutdown() const {
  auto tasks = take_all();
  for (auto& task : tasks) task.abort();
  for (auto& task : tasks) co_await task.join();
}

std::size_t TaskSet::size() const {
  std::lock_guard lock(table_->mutex);
  return table_->tasks.size();
}

WeakTaskSet TaskSet::downgrade() const { return WeakTaskSet(table_); }

std::optional<AbortHandle> WeakTaskSet::spawn(const RuntimeHandle& runtime,
                                              Async<void> work) const {
  auto table = table_.lock();
  if (!table) return std::nullopt;  // `work` is dropped unrun on return
  return spawn_into(table, runtime, std::move(work));
}

std::optional<TaskSet> WeakTaskSet::upgrade() const {
  if (auto table = table_.lock()) return TaskSet(std::move(table));
  return std::nullopt;
}

}  // namespace tavrin::runtime
