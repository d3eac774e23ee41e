#pragma once

// One-shot channel: one value, sent at most once, from a sender to a receiver.
// The receiver learns "nothing" (an empty optional) when the sender was
// dropped unsent, so a dropped request still gets its one answer.
// Both ends may live on any thread; the receive waits honour cancellation.

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "core/base/expected.h"
#include "core/runtime/async.h"
#include "core/runtime/wait_queue.h"

namespace tavrin::runtime {

enum class TryRecvError : std::uint8_t {
  empty,   // nothing yet; the sending side is still there
  closed,  // nothing will come any more
};

namespace detail {
template <class T>
struct OneshotState {
  std::mutex mutex;
  WaitQueue receiver_waiter;
  std::optional<T> value;
  bool sender_alive = true;
  bool receiver_alive = true;
  bool taken = false;
};
}  // namespace detail

template <class T>
class OneshotSender;
template <class T>
class OneshotReceiver;
template <class T>
std::pair<OneshotSender<T>, OneshotReceiver<T>> oneshot();

template <class T>
class OneshotSender {
 public:
  OneshotSender(OneshotSender&&) noexcept = default;
  OneshotSender& operator=(OneshotSender&& other) noexcept {
    if (this != &other) {
      drop();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~OneshotSender() { drop(); }

  // Sends the value and gives the sender up. False (and the value dropped)
  // when the receiver is gone.
  bool send(T value) && {
    auto state = std::move(state_);
    std::unique_lock lock(state->mutex);
    state->sender_alive = false;
    if (!state->receiver_alive) {
      lock.unlock();
      return false;
    }
    state->value.emplace(std::move(value));
    state->receiver_waiter.wake_all();
    return true;
  }

  // True once the receiver is gone.
  [[nodiscard]] bool is_closed() const {
    std::lock_guard lock(state_->mutex);
    return !state_->receiver_alive;
  }

 private:
  template <class U>
  friend std::pair<OneshotSender<U>, OneshotReceiver<U>> oneshot();
  explicit OneshotSender(std::shared_ptr<detail::OneshotState<T>> s) : state_(std::move(s)) {}

  void drop() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    state_->sender_alive = false;
    state_->receiver_waiter.wake_all();
  }

  std::shared_ptr<detail::OneshotState<T>> state_;
};

template <class T>
class OneshotReceiver {
 public:
  OneshotReceiver(OneshotReceiver&&) noexcept = default;
  OneshotReceiver& operator=(OneshotReceiver&& other) noexcept {
    if (this != &other) {
      drop();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~OneshotReceiver() { drop(); }

  // The value, or nothing when the sender went without sending (or the value
  // was already taken).
  Async<std::optional<T>> recv() {
    auto state = state_;
    std::optional<T> out;
    auto ready = [&] { return take_locked(*state, out); };
    co_await detail::park(state, state->mutex, state->receiver_waiter, 0, ready);
    co_return out;
  }

  // As `recv`, for a plain thread (never a runtime worker).
  std::optional<T> blocking_recv() { return blocking_recv_until(std::nullopt).value(); }

  // As `blocking_recv`, with a real-time limit: failure "timed_out".
  Expected<std::optional<T>> blocking_recv_for(std::chrono::milliseconds timeout) {
    return blocking_recv_until(std::chrono::steady_clock::now() + timeout);
  }

  Expected<T, TryRecvError> try_recv() {
    std::lock_guard lock(state_->mutex);
    std::optional<T> out;
    if (take_locked(*state_, out) && out) return std::move(*out);
    if (state_->sender_alive) return tl::unexpected(TryRecvError::empty);
    return tl::unexpected(TryRecvError::closed);
  }

 private:
  template <class U>
  friend std::pair<OneshotSender<U>, OneshotReceiver<U>> oneshot();
  explicit OneshotReceiver(std::shared_ptr<detail::OneshotState<T>> s) : state_(std::move(s)) {}

  static bool take_locked(detail::OneshotState<T>& state, std::optional<T>& out) {
    if (state.value) {
      out = std::move(state.value);
      state.value.reset();
      state.taken = true;
      return true;
    }
    return !state.sender_alive;
  }

  Expected<std::optional<T>> blocking_recv_until(
      std::optional<std::chrono::steady_clock::time_point> deadline) {
    detail::check_not_on_runtime_worker("OneshotReceiver::blocking_recv");
    std::unique_lock lock(state_->mutex);
    std::optional<T> out;
    auto ready = [&] { return take_locked(*state_, out); };
    if (!detail::park_blocking(lock, state_->receiver_waiter, ready, deadline)) {
      return fail("timed_out", "no one-shot value came within the deadline");
    }
    return out;
  }

  void drop() {
    if (!state_) return;
    std::optional<T> unread;
    std::lock_guard lock(state_->mutex);
    state_->receiver_alive = false;
    unread = std::move(state_->value);
  }

  std::shared_ptr<detail::OneshotState<T>> state_;
};

template <class T>
std::pair<OneshotSender<T>, OneshotReceiver<T>> oneshot() {
  auto state = std::make_shared<detail::OneshotState<T>>();
  return {OneshotSender<T>(state), OneshotReceiver<T>(state)};
}

}  // namespace tavrin::runtime
