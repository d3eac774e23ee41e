#include "core/runtime/async_mutex.h"

#include <map>
#include <mutex>
#include <unordered_set>

#include "core/runtime/wait_queue.h"

namespace tavrin::runtime {
namespace detail {

// One state serves all three locks. A mutex is a writer-only lock; a
// semaphore counts permits. A locker that cannot take the lock at once draws
// a ticket and joins `queue` in the same step, under the state's lock, before
// it parks. A release grants from the head of `queue` (and, for readers,
// every reader behind it) by ticket and records the grant before it wakes the
// waiter, so a grant also reaches a locker that has queued but not parked
// yet: it finds the grant when it parks and does not wait. A granted locker
// owns its share even before it resumes.
struct LockState {
  enum class Want : std::uint8_t { write, read, permits };
  struct Request {
    Want want;
    std::size_t count;
  };

  std::mutex mutex;
  WaitQueue waiters;  // parked lockers, each tagged with its ticket
  std::uint64_t next_ticket = 0;
  std::map<std::uint64_t, Request> queue;  // lockers not granted yet, by ticket
  std::unordered_set<std::uint64_t> granted;  // granted lockers not resumed yet

  bool writer = false;
  std::size_t readers = 0;
  std::size_t permits = 0;

  bool can_take(Request r) const {
    switch (r.want) {
      case Want::write: return !writer && readers == 0;
      case Want::read: return !writer;
      case Want::permits: return permits >= r.count;
    }
    return false;
  }

  void take(Request r) {
    switch (r.want) {
      case Want::write: writer = true; break;
      case Want::read: ++readers; break;
      case Want::permits: permits -= r.count; break;
    }
  }

  void give_back(Request r) {
    switch (r.want) {
      case Want::write: writer = false; break;
      case Want::read: --readers; break;
      case Want::permits: permits += r.count; break;
    }
  }

  // Nobody is overtaken: a free lock is taken at once only when nobody queues.
  bool try_take_locked(Request r) {
    if (!queue.empty() || !can_take(r)) return false;
    take(r);
    return true;
  }

  // Grants lockers from the head of the queue while they fit.
  void grant_locked() {
    while (!queue.empty()) {
      auto head = queue.begin();
      if (!can_take(head->second)) return;
      take(head->second);
      const std::uint64_t ticket = head->first;
      queue.erase(head);
      granted.insert(ticket);
      // Wakes nobody when the locker has not parked yet.
      waiters.wake_tagged(ticket);
    }
  }

  void release(LockGuard::Kind kind, std::size_t count);
};

}  // namespace detail

namespace {

using detail::LockState;
using Want = LockState::Want;
using Request = LockState::Request;

Async<void> take_async(std::shared_ptr<LockState> state, Request request) {
  std::optional<std::uint64_t> ticket;
  std::uint64_t tag = 0;  // the locker's ticket, once it has one
  auto ready = [&] {
    if (ticket) return state->granted.erase(*ticket) > 0;
    if (state->try_take_locked(request)) return true;
    // Queued in the same step as the look at the lock: a release from now on
    // finds this locker in the queue.
    ticket = state->next_ticket++;
    tag = *ticket;
    state->queue.emplace(*ticket, request);
    return false;
  };
  try {
    co_await detail::park(state, state->mutex, state->waiters, tag, ready);
  } catch (const TaskAborted&) {
    // The locker leaves ungranted: forget it, and let the ones behind it go if
    // it was the head that held them back. A grant that reached it after the
    // abort is handed back.
    std::lock_guard lock(state->mutex);
    if (ticket) {
      state->queue.erase(*ticket);
      if (state->granted.erase(*ticket) > 0) state->give_back(request);
    }
    state->grant_locked();
    throw;
  }
}

std::size_t waiting_on(const std::shared_ptr<LockState>& state) {
  std::lock_guard lock(state->mutex);
  return state->queue.size();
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
  const Request request{Want::write, 1};
  co_await take_async(state, request);
  co_return LockGuard(state, LockGuard::Kind::exclusive, 1);
}

std::optional<LockGuard> AsyncMutex::try_lock() const {
  std::lock_guard lock(state_->mutex);
  if (!state_->try_take_locked({Want::write, 1})) return std::nullopt;
  return LockGuard(state_, LockGuard::Kind::exclusive, 1);
}

AsyncRwLock::AsyncRwLock() : state_(std::make_shared<LockState>()) {}

Async<LockGuard> AsyncRwLock::read() const {
  auto state = state_;
  const Request request{Want::read, 1};
  co_await take_async(state, request);
  co_return LockGuard(state, LockGuard::Kind::shared, 1);
}

Async<LockGuard> AsyncRwLock::write() const {
  auto state = state_;
  const Request request{Want::write, 1};
  co_await take_async(state, request);
  co_return LockGuard(state, LockGuard::Kind::exclusive, 1);
}

std::optional<LockGuard> AsyncRwLock::try_read() const {
  std::lock_guard lock(state_->mutex);
  if (!state_->try_take_locked({Want::read, 1})) return std::nullopt;
  return LockGuard(state_, LockGuard::Kind::shared, 1);
}

std::optional<LockGuard> AsyncRwLock::try_write() const {
  std::lock_guard lock(state_->mutex);
  if (!state_->try_take_locked({Want::write, 1})) return std::nullopt;
  return LockGuard(state_, LockGuard::Kind::exclusive, 1);
}

Semaphore::Semaphore(std::size_t permits) : state_(std::make_shared<LockState>()) {
  state_->permits = permits;
}

Async<LockGuard> Semaphore::acquire(std::size_t count) const {
  auto state = state_;
  const Request request{Want::permits, count};
  co_await take_async(state, request);
  co_return LockGuard(state, LockGuard::Kind::permits, count);
}

std::optional<LockGuard> Semaphore::try_acquire(std::size_t count) const {
  std::lock_guard lock(state_->mutex);
  if (!state_->try_take_locked({Want::permits, count})) return std::nullopt;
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
