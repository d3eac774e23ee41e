#include "core/runtime/async_mutex.h"

#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "core/base/panic.h"
#include "core/runtime/wait_queue.h"

namespace tavrin::runtime {
namespace detail {

// One state serves all three locks. A mutex is a writer-only lock; a
// semaphore counts permits. Waiters queue in arrival order, each tagged with
// its ticket; a release grants the head of the queue (and, for readers, every
// reader behind it) by ticket, so a granted waiter owns its share even before
// it resumes.
struct LockState {
  enum class Want : std::uint8_t { write, read, permits };

  std::mutex mutex;
  WaitQueue waiters;
  std::uint64_t next_ticket = 0;
  std::unordered_map<std::uint64_t, std::pair<Want, std::size_t>> wants;  // by ticket
  std::unordered_set<std::uint64_t> granted;

  bool writer = false;
  std::size_t readers = 0;
  std::size_t permits = 0;

  bool can_take(Want want, std::size_t count) const {
    switch (want) {
      case Want::write: return !writer && readers == 0;
      case Want::read: return !writer;
      case Want::permits: return permits >= count;
    }
    return false;
  }

  void take(Want want, std::size_t count) {
    switch (want) {
      case Want::write: writer = true; break;
      case Want::read: ++readers; break;
      case Want::permits: permits -= count; break;
    }
  }

  // Grants waiters from the head of the queue while they fit.
  void grant_locked() {
    while (auto ticket = waiters.front_tag()) {
      auto [want, count] = wants.at(*ticket);
      if (!can_take(want, count)) return;
      take(want, count);
      wants.erase(*ticket);
      granted.insert(*ticket);
      waiters.wake_one();
    }
  }

  void release(LockGuard::Kind kind, std::size_t count);
};

}  // namespace detail

namespace {

using detail::LockState;
using Want = LockState::Want;

Async<void> take_async(std::shared_ptr<LockState> state, Want want, std::size_t count) {
  std::optional<std::uint64_t> ticket;
  std::uint64_t tag = 0;  // the waiter's ticket, once it has one
  auto ready = [&] {
    if (ticket) {
      if (state->granted.erase(*ticket) > 0) return true;
      return false;
    }
    // Nobody is overtaken: a free lock is taken only when nobody queues.
    if (state->waiters.empty() && state->can_take(want, count)) {
      state->take(want, count);
      return true;
    }
    ticket = state->next_ticket++;
    tag = *ticket;
    state->wants.emplace(*ticket, std::make_pair(want, count));
    return false;
  };
  try {
    co_await detail::park(state, state->mutex, state->waiters, tag, ready);
  } catch (const TaskAborted&) {
    // The waiter left the queue ungranted: forget its want, and let the ones
    // behind it go if it was the head that held them back.
    std::lock_guard lock(state->mutex);
    if (ticket) {
      state->wants.erase(*ticket);
      if (state->granted.erase(*ticket) > 0) {
        // Cannot happen: a granted waiter is woken, never aborted in the queue.
        base::panic("an aborted lock waiter had been granted");
      }
    }
    state->grant_locked();
    throw;
  }
}

bool try_take_locked(LockState& state, Want want, std::size_t count) {
  if (!state.waiters.empty() || !state.can_take(want, count)) return false;
  state.take(want, count);
  return true;
}

std::size_t waiting_on(const std::shared_ptr<LockState>& state) {
  std::lock_guard lock(state->mutex);
  return state->waiters.size();
}

}  // namespace

std::size_t AsyncMutex::waiting() const { return waiting_on(state_); }
std::size_t AsyncRwLock::waiting() const { return waiting_on(state_); }
std::size_t Semaphore::waiting() const { return waiting_on(state_); }

void detail::LockState::release(LockGuard::Kind kind, std::size_t count) {
  std::lock_guard lock(mutex);
  switch (kind) {
    case LockGuard::Kind::exclusive: writer = false; break;
    case LockGuard::Kind::shared: --readers; break;
    case LockGuard::Kind::permits: permits += count; break;
  }
  grant_locked();
}

LockGuard& LockGuard::operator=(LockGuard&& other) noexcept {
  if (this != &other) {
    release();
    state_ = std::move(other.state_);
    kind_ = other.kind_;
    count_ = other.count_;
  }
  return *this;
}

LockGuard::~LockGuard() { release(); }

void LockGuard::release() {
  if (auto state = std::move(state_)) state->release(kind_, count_);
}

// The async takers are written as two coroutines so that a guard exists from
// the moment the wait ends: an abort at the task's next wait then releases it.

AsyncMutex::AsyncMutex() : state_(std::make_shared<LockState>()) {}

Async<LockGuard> AsyncMutex::lock() const {
  auto state = state_;
  co_await take_async(state, Want::write, 1);
  co_return LockGuard(state, LockGuard::Kind::exclusive, 1);
}

std::optional<LockGuard> AsyncMutex::try_lock() const {
  std::lock_guard lock(state_->mutex);
  if (!try_take_locked(*state_, Want::write, 1)) return std::nullopt;
  return LockGuard(state_, LockGuard::Kind::exclusive, 1);
}

AsyncRwLock::AsyncRwLock() : state_(std::make_shared<LockState>()) {}

Async<LockGuard> AsyncRwLock::read() const {
  auto state = state_;
  co_await take_async(state, Want::read, 1);
  co_return LockGuard(state, LockGuard::Kind::shared, 1);
}

Async<LockGuard> AsyncRwLock::write() const {
  auto state = state_;
  co_await take_async(state, Want::write, 1);
  co_return LockGuard(state, LockGuard::Kind::exclusive, 1);
}

std::optional<LockGuard> AsyncRwLock::try_read() const {
  std::lock_guard lock(state_->mutex);
  if (!try_take_locked(*state_, Want::read, 1)) return std::nullopt;
  return LockGuard(state_, LockGuard::Kind::shared, 1);
}

std::optional<LockGuard> AsyncRwLock::try_write() const {
  std::lock_guard lock(state_->mutex);
  if (!try_take_locked(*state_, Want::write, 1)) return std::nullopt;
  return LockGuard(state_, LockGuard::Kind::exclusive, 1);
}

Semaphore::Semaphore(std::size_t permits) : state_(std::make_shared<LockState>()) {
  state_->permits = permits;
}

Async<LockGuard> Semaphore::acquire(std::size_t count) const {
  auto state = state_;
  co_await take_async(state, Want::permits, count);
  co_return LockGuard(state, LockGuard::Kind::permits, count);
}

std::optional<LockGuard> Semaphore::try_acquire(std::size_t count) const {
  std::lock_guard lock(state_->mutex);
  if (!try_take_locked(*state_, Want::permits, count)) return std::nullopt;
  return LockGuard(state_, LockGuard::Kind::permits, count);
}

void Semaphore::add_permits(std::size_t count) const {
  std::lock_guard lock(state_->mutex);
  state_->permits += count;
  state_->grant_locked();
}

std::size_t Semaphore::available_permits() const {
  std::lock_guard lock(state_->mutex);
  return state_->permits;
}

}  // namespace tavrin::runtime
