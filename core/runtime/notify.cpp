#include "core/runtime/notify.h"

#include <mutex>

#include "core/runtime/wait_queue.h"

namespace tavrin::runtime {

struct Notify::State {
  std::mutex mutex;
  detail::WaitQueue waiters;
  bool permit = false;
  // Waiters woken by `notify_one` that have not taken their wake yet.
  std::uint64_t handed = 0;
};

Notify::Notify() : state_(std::make_shared<State>()) {}

void Notify::notify_one() const {
  std::lock_guard lock(state_->mutex);
  if (!state_->waiters.empty()) {
    ++state_->handed;
    state_->waiters.wake_one();
  } else {
    state_->permit = true;
  }
}

void Notify::notify_waiters() const {
  std::lock_guard lock(state_->mutex);
  state_->handed += state_->waiters.size();
  state_->waiters.wake_all();
}

Async<void> Notify::notified() const {
  auto state = state_;
  bool parked = false;
  auto ready = [&] {
    if (parked && state->handed > 0) {
      --state->handed;
      return true;
    }
    if (state->permit) {
      state->permit = false;
      return true;
    }
    parked = true;
    return false;
  };
  co_await detail::park(state, state->mutex, state->waiters, 0, ready);
}

}  // namespace tavrin::runtime
