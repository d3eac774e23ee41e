#include "core/runtime/notify.h"

#include <map>
#include <mutex>
#include <optional>
#include <set>

#include "core/runtime/wait_queue.h"

namespace tavrin::runtime {

// A task that waits draws a number and enters `waiting` in the same step,
// under the lock, before it parks. A notice picks its waiters from `waiting`
// and records their wake in `woken` before it wakes them, so it also reaches
// a waiter that has entered but not parked yet: that one finds its wake when
// it parks and does not wait.
struct Notify::State {
  enum class Wake : std::uint8_t { one, waiters };

  std::mutex mutex;
  detail::WaitQueue parked;  // tagged with the waiter's number
  std::uint64_t next_waiter = 0;
  std::set<std::uint64_t> waiting;      // not woken yet, oldest first
  std::map<std::uint64_t, Wake> woken;    // woken, not resumed yet
  bool permit = false;

  // Wakes the oldest waiter, or leaves the permit when nobody waits.
  void notify_one_locked() {
    if (waiting.empty()) {
      permit = true;
      return;
    }
    const std::uint64_t number = *waiting.begin();
    waiting.erase(waiting.begin());
    woken.emplace(number, Wake::one);
    parked.wake_tagged(number);
  }
};

Notify::Notify() : state_(std::make_shared<State>()) {}

void Notify::notify_one() const {
  std::lock_guard lock(state_->mutex);
  state_->notify_one_locked();
}

void Notify::notify_waiters() const {
  std::lock_guard lock(state_->mutex);
  for (std::uint64_t number : state_->waiting) state_->woken.emplace(number, State::Wake::waiters);
  state_->waiting.clear();
  state_->parked.wake_all();
}

std::size_t Notify::waiting() const {
  std::lock_guard lock(state_->mutex);
  return state_->waiting.size();
}

Async<void> Notify::notified() const {
  auto state = state_;
  std::optional<std::uint64_t> number;
  std::uint64_t tag = 0;  // the waiter's number, once it has one
  auto ready = [&] {
    if (number) return state->woken.erase(*number) > 0;
    if (state->permit) {
      state->permit = false;
      return true;
    }
    number = state->next_waiter++;
    tag = *number;
    state->waiting.insert(*number);
    return false;
  };
  try {
    co_await detail::park(state, state->mutex, state->parked, tag, ready);
  } catch (const TaskAborted&) {
    // A waiter that leaves takes no wake with it: one meant for it alone
    // passes to the next waiter (or becomes the permit).
    std::lock_guard lock(state->mutex);
    if (number) {
      state->waiting.erase(*number);
      auto wake = state->woken.find(*number);
      if (wake != state->woken.end()) {
        const bool single = wake->second == State::Wake::one;
        state->woken.erase(wake);
        if (single) state->notify_one_locked();
      }
    }
    throw;
  }
}

}  // namespace tavrin::runtime
