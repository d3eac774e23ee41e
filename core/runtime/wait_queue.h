#pragma once

// The one waiting mechanism under every channel, lock and timer of the kit: a
// FIFO queue of parked waiters guarded by its owner's mutex. A waiter is a
// suspended task (woken by posting its continuation to the task's executor)
// or a blocked plain thread (woken through a condition variable).
//
// A parked task honours cancellation: when its task is aborted, its waiter
// leaves the queue and the wait throws `TaskAborted`. A waiter that was woken
// before the abort reached it resumes normally and finishes its step; the
// abort then takes effect at the task's next wait.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "core/runtime/async.h"

namespace tavrin::runtime::detail {

class WaitQueue {
 public:
  struct Node;

  WaitQueue();
  ~WaitQueue();
  WaitQueue(const WaitQueue&) = delete;
  WaitQueue& operator=(const WaitQueue&) = delete;

  // All members below are called with the owner's mutex held.
  [[nodiscard]] bool empty() const { return waiters_.empty(); }
  [[nodiscard]] std::size_t size() const { return waiters_.size(); }
  // The tag of the longest-waiting waiter.
  [[nodiscard]] std::optional<std::uint64_t> front_tag() const;
  // Wakes the longest-waiting waiter; false when there is none.
  bool wake_one();
  void wake_all();
  // Wakes the longest-waiting waiter tagged `tag`; false when none is parked
  // (a waiter that has not parked yet finds its owner's state changed when it
  // does, see `park`).
  bool wake_tagged(std::uint64_t tag);
  // Wakes every waiter whose tag satisfies `pred`; returns how many.
  std::size_t wake_if(FunctionRef<bool(std::uint64_t)> pred);
  // Notified (with the owner's mutex held) whenever a waiter parks; lets a test
  // thread wait until a task has reached a wait without sleeping.
  void set_park_observer(std::condition_variable* observer) { park_observer_ = observer; }

 private:
  friend Async<void> park(std::shared_ptr<void>, std::mutex&, WaitQueue&, const std::uint64_t&,
                          FunctionRef<bool()>);
  friend bool park_blocking(std::unique_lock<std::mutex>&, WaitQueue&, FunctionRef<bool()>,
                            std::optional<std::chrono::steady_clock::time_point>);
  friend struct CancelParked;

  std::uint64_t push(std::unique_ptr<Node> node);
  std::unique_ptr<Node> extract(std::uint64_t id);

  std::map<std::uint64_t, std::unique_ptr<Node>> waiters_;
  std::uint64_t next_id_ = 0;
  std::condition_variable* park_observer_ = nullptr;
};

// Suspends the calling task until `ready()` returns true. `ready` is called
// with `mutex` held (first at once, then after every wake) and may take what
// it waits for as a side effect. `keep_alive` owns `mutex` and `queue`. The
// waiter is queued with the value `tag` has when `ready()` last said no.
// Throws `TaskAborted` when the task is aborted while parked, or was aborted
// before it parked.
//
// The lock is let go between the first answer of `ready()` and the moment the
// waiter joins `queue`, and `ready()` is asked again when it does. A `ready`
// that keeps no state of its own between calls needs nothing more. One that
// enrols its waiter in its owner's state on a "no" (a ticket in a lock's
// line, say) must let a waker serve an enrolled waiter that has not parked
// yet, by recording the wake in that state: the next `ready()` then finds it.
Async<void> park(std::shared_ptr<void> keep_alive, std::mutex& mutex, WaitQueue& queue,
                 const std::uint64_t& tag, FunctionRef<bool()> ready);

// Blocks the calling plain thread (never a runtime worker) until `ready()`
// returns true or the deadline passes; `lock` holds the owner's mutex.
// Returns the last answer of `ready()`.
bool park_blocking(std::unique_lock<std::mutex>& lock, WaitQueue& queue, FunctionRef<bool()> ready,
                   std::optional<std::chrono::steady_clock::time_point> deadline);

// Panics when the calling thread is a worker of a runtime: blocking there would
// stall every task queued behind it.
void check_not_on_runtime_worker(const char* operation);

}  // namespace tavrin::runtime::detail
