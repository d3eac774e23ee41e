#pragma once

// Watch channel: one sender publishes the latest value; any number of
// receivers read it and wait for newer ones. Every publication advances the
// channel's version; each receiver remembers the version it has seen.
//
// Followers copy the value under the channel's read lock (`borrow_and_update`
// marks it seen), act outside the lock, and end when `changed` answers false:
// the sender is gone and nothing newer is left to see.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <utility>

#include "core/runtime/async.h"
#include "core/runtime/wait_queue.h"

namespace tavrin::runtime {

namespace detail {
template <class T>
struct WatchState {
  explicit WatchState(T initial) : value(std::move(initial)) {}

  mutable std::shared_mutex value_mutex;
  T value;                            // guarded by value_mutex
  std::atomic<std::uint64_t> version{0};  // written under value_mutex

  std::mutex mutex;
  WaitQueue waiters;
  bool sender_alive = true;   // guarded by mutex
  std::size_t receivers = 0;  // guarded by mutex
};
}  // namespace detail

// A read of the current value under the channel's read lock. Keep it short:
// the sender waits while a borrow lives.
template <class T>
class WatchRef {
 public:
  const T& operator*() const { return *value_; }
  const T* operator->() const { return value_; }
  // Whether this borrow saw a version its receiver had not seen before.
  [[nodiscard]] bool has_changed() const { return changed_; }

 private:
  template <class U>
  friend class WatchSender;
  template <class U>
  friend class WatchReceiver;
  WatchRef(std::shared_lock<std::shared_mutex> lock, const T* value, bool changed)
      : lock_(std::move(lock)), value_(value), changed_(changed) {}
  std::shared_lock<std::shared_mutex> lock_;
  const T* value_;
  bool changed_;
};

template <class T>
class WatchReceiver {
 public:
  WatchReceiver(const WatchReceiver& other) : state_(other.state_), seen_(other.seen_) {
    std::lock_guard lock(state_->mutex);
    ++state_->receivers;
  }
  WatchReceiver(WatchReceiver&& other) noexcept
      : state_(std::move(other.state_)), seen_(other.seen_) {}
  WatchReceiver& operator=(WatchReceiver other) noexcept {
    std::swap(state_, other.state_);
    std::swap(seen_, other.seen_);
    return *this;
  }
  ~WatchReceiver() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    --state_->receivers;
  }

  // The current value; does not mark it seen.
  [[nodiscard]] WatchRef<T> borrow() const {
    std::shared_lock lock(state_->value_mutex);
    const std::uint64_t version = state_->version.load(std::memory_order_relaxed);
    return WatchRef<T>(std::move(lock), &state_->value, version != seen_);
  }

  // The current value, marked seen.
  [[nodiscard]] WatchRef<T> borrow_and_update() {
    std::shared_lock lock(state_->value_mutex);
    const std::uint64_t version = state_->version.load(std::memory_order_relaxed);
    const bool changed = version != seen_;
    seen_ = version;
    return WatchRef<T>(std::move(lock), &state_->value, changed);
  }

  // A copy of the current value, marked seen.
  [[nodiscard]] T get_and_update() { return *borrow_and_update(); }

  // Whether a version this receiver has not seen is there.
  [[nodiscard]] bool has_changed() const {
    return state_->version.load(std::memory_order_acquire) != seen_;
  }
  // True once the sender is gone.
  [[nodiscard]] bool is_closed() const {
    std::lock_guard lock(state_->mutex);
    return !state_->sender_alive;
  }
  void mark_unchanged() { seen_ = state_->version.load(std::memory_order_acquire); }

  // Waits for a version this receiver has not seen and marks it seen: true.
  // False when the sender is gone and nothing unseen is left. The receiver
  // must stay alive (in the waiting task) until the wait ends.
  Async<bool> changed() {
    auto state = state_;
    bool newer = false;
    auto ready = [&] {
      const std::uint64_t version = state->version.load(std::memory_order_acquire);
      if (version != seen_) {
        seen_ = version;
        newer = true;
        return true;
      }
      return !state->sender_alive;
    };
    co_await detail::park(state, state->mutex, state->waiters, 0, ready);
    co_return newer;
  }

 private:
  template <class U>
  friend class WatchSender;
  WatchReceiver(std::shared_ptr<detail::WatchState<T>> state, std::uint64_t seen)
      : state_(std::move(state)), seen_(seen) {
    ++state_->receivers;  // the caller holds state_->mutex
  }

  std::shared_ptr<detail::WatchState<T>> state_;
  std::uint64_t seen_;
};

template <class T>
class WatchSender {
 public:
  explicit WatchSender(T initial)
      : state_(std::make_shared<detail::WatchState<T>>(std::move(initial))) {}
  WatchSender(WatchSender&&) noexcept = default;
  WatchSender& operator=(WatchSender&& other) noexcept {
    if (this != &other) {
      drop();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~WatchSender() { drop(); }

  // Publishes a value (a new version even when equal to the old one) and
  // wakes every receiver.
  void send(T value) { send_replace(std::move(value)); }

  // As `send`; returns the value it replaced.
  T send_replace(T value) {
    {
      std::unique_lock lock(state_->value_mutex);
      std::swap(state_->value, value);
      state_->version.fetch_add(1, std::memory_order_release);
    }
    wake();
    return value;
  }

  // Lets `modify` change the value in place under the write lock; publishes a
  // new version only when it returns true.
  template <class F>
  bool send_if_modified(F modify) {
    bool modified = false;
    {
      std::unique_lock lock(state_->value_mutex);
      modified = modify(state_->value);
      if (modified) state_->version.fetch_add(1, std::memory_order_release);
    }
    if (modified) wake();
    return modified;
  }

  [[nodiscard]] WatchRef<T> borrow() const {
    std::shared_lock lock(state_->value_mutex);
    return WatchRef<T>(std::move(lock), &state_->value, false);
  }

  // A receiver that has seen the current version.
  [[nodiscard]] WatchReceiver<T> subscribe() const {
    std::lock_guard lock(state_->mutex);
    return WatchReceiver<T>(state_, state_->version.load(std::memory_order_acquire));
  }

  [[nodiscard]] std::size_t receiver_count() const {
    std::lock_guard lock(state_->mutex);
    return state_->receivers;
  }

 private:
  void wake() {
    std::lock_guard lock(state_->mutex);
    state_->waiters.wake_all();
  }
  void drop() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    state_->sender_alive = false;
    state_->waiters.wake_all();
  }

  std::shared_ptr<detail::WatchState<T>> state_;
};

// A watch channel with its first receiver.
template <class T>
std::pair<WatchSender<T>, WatchReceiver<T>> watch(T initial) {
  WatchSender<T> sender(std::move(initial));
  auto receiver = sender.subscribe();
  return {std::move(sender), std::move(receiver)};
}

}  // namespace tavrin::runtime
