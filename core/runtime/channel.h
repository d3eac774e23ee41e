#pragma once

// Multi-producer, single-consumer channels: unbounded (a send never waits) and
// bounded (a send waits for room). Senders are counted: when the last sender
// is dropped, the receiver gets every value still queued and then the end of
// the stream (an empty optional). When the receiver is dropped, queued values
// are dropped and every later send fails; `close` refuses new sends while the
// receiver still drains what is queued. Values arrive in the order in which
// the sends took the channel's lock. Waits honour cancellation.

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "core/base/expected.h"
#include "core/base/panic.h"
#include "core/runtime/async.h"
#include "core/runtime/oneshot.h"
#include "core/runtime/wait_queue.h"

namespace tavrin::runtime {

enum class TrySendFailure : std::uint8_t { full, closed };

template <class T>
struct TrySendError {
  TrySendFailure failure;
  T value;  // handed back unsent
};

namespace detail {

template <class T>
struct ChannelState {
  explicit ChannelState(std::size_t cap) : capacity(cap) {}

  const std::size_t capacity;  // 0: unbounded
  std::mutex mutex;
  WaitQueue receiver_waiter;
  WaitQueue sender_waiters;
  std::deque<T> queue;
  std::size_t senders = 1;
  bool receiver_alive = true;
  bool closed = false;  // by the receiver

  bool refuses_sends() const { return !receiver_alive || closed; }
  bool has_room() const { return capacity == 0 || queue.size() < capacity; }

  void push_locked(T value) {
    queue.push_back(std::move(value));
    receiver_waiter.wake_one();
  }
};

// The sending half shared by both channel kinds.
template <class T>
class SenderBase {
 public:
  SenderBase(const SenderBase& other) : state_(other.state_) {
    std::lock_guard lock(state_->mutex);
    ++state_->senders;
  }
  SenderBase(SenderBase&& other) noexcept = default;
  SenderBase& operator=(SenderBase other) noexcept {
    std::swap(state_, other.state_);
    return *this;
  }
  ~SenderBase() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    if (--state_->senders == 0) state_->receiver_waiter.wake_all();
  }

  // True once the receiver is gone or closed the channel.
  [[nodiscard]] bool is_closed() const {
    std::lock_guard lock(state_->mutex);
    return state_->refuses_sends();
  }
  [[nodiscard]] bool same_channel(const SenderBase& other) const { return state_ == other.state_; }

 protected:
  explicit SenderBase(std::shared_ptr<ChannelState<T>> state) : state_(std::move(state)) {}
  std::shared_ptr<ChannelState<T>> state_;
};

template <class T>
class ReceiverBase {
 public:
  ReceiverBase(ReceiverBase&&) noexcept = default;
  ReceiverBase& operator=(ReceiverBase&& other) noexcept {
    if (this != &other) {
      drop();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~ReceiverBase() { drop(); }

  // The next value, or nothing once every sender is gone (or the channel was
  // closed) and the queue is drained.
  Async<std::optional<T>> recv() {
    auto state = state_;
    std::optional<T> out;
    auto ready = [&] { return take_locked(*state, out); };
    co_await park(state, state->mutex, state->receiver_waiter, 0, ready);
    co_return out;
  }

  Expected<T, TryRecvError> try_recv() {
    std::lock_guard lock(state_->mutex);
    std::optional<T> out;
    if (take_locked(*state_, out) && out) return std::move(*out);
    if (state_->senders == 0 || state_->closed) return tl::unexpected(TryRecvError::closed);
    return tl::unexpected(TryRecvError::empty);
  }

  // Refuses further sends; what is queued can still be received.
  void close() {
    std::lock_guard lock(state_->mutex);
    state_->closed = true;
    state_->sender_waiters.wake_all();
  }

  [[nodiscard]] bool is_closed() const {
    std::lock_guard lock(state_->mutex);
    return state_->senders == 0 || state_->closed;
  }
  [[nodiscard]] std::size_t len() const {
    std::lock_guard lock(state_->mutex);
    return state_->queue.size();
  }

 protected:
  explicit ReceiverBase(std::shared_ptr<ChannelState<T>> state) : state_(std::move(state)) {}

  static bool take_locked(ChannelState<T>& state, std::optional<T>& out) {
    if (!state.queue.empty()) {
      out.emplace(std::move(state.queue.front()));
      state.queue.pop_front();
      state.sender_waiters.wake_one();
      return true;
    }
    return state.senders == 0 || state.closed;
  }

  void drop() {
    if (!state_) return;
    std::deque<T> unread;
    std::lock_guard lock(state_->mutex);
    state_->receiver_alive = false;
    unread.swap(state_->queue);
    state_->sender_waiters.wake_all();
  }

  std::shared_ptr<ChannelState<T>> state_;
};

}  // namespace detail

template <class T>
class UnboundedSender;
template <class T>
class UnboundedReceiver;
template <class T>
class Sender;
template <class T>
class Receiver;
template <class T>
std::pair<UnboundedSender<T>, UnboundedReceiver<T>> unbounded_channel();
template <class T>
std::pair<Sender<T>, Receiver<T>> channel(std::size_t capacity);

template <class T>
class UnboundedSender : public detail::SenderBase<T> {
 public:
  // Never waits. False (and the value dropped) when the receiver is gone or
  // closed the channel.
  bool send(T value) const {
    auto& state = *this->state_;
    std::unique_lock lock(state.mutex);
    if (state.refuses_sends()) {
      lock.unlock();
      return false;
    }
    state.push_locked(std::move(value));
    return true;
  }

 private:
  template <class U>
  friend std::pair<UnboundedSender<U>, UnboundedReceiver<U>> unbounded_channel();
  using detail::SenderBase<T>::SenderBase;
};

template <class T>
class UnboundedReceiver : public detail::ReceiverBase<T> {
 private:
  template <class U>
  friend std::pair<UnboundedSender<U>, UnboundedReceiver<U>> unbounded_channel();
  using detail::ReceiverBase<T>::ReceiverBase;
};

template <class T>
std::pair<UnboundedSender<T>, UnboundedReceiver<T>> unbounded_channel() {
  auto state = std::make_shared<detail::ChannelState<T>>(0);
  return {UnboundedSender<T>(state), UnboundedReceiver<T>(state)};
}

template <class T>
class Sender : public detail::SenderBase<T> {
 public:
  // Waits for room. False (and the value dropped) when the receiver is gone
  // or closed the channel. Honours cancellation (the value is dropped).
  Async<bool> send(T value) const {
    auto state = this->state_;
    bool sent = false;
    auto ready = [&] {
      if (state->refuses_sends()) return true;
      if (!state->has_room()) return false;
      state->push_locked(std::move(value));
      sent = true;
      return true;
    };
    co_await detail::park(state, state->mutex, state->sender_waiters, 0, ready);
    co_return sent;
  }

  Expected<void, TrySendError<T>> try_send(T value) const {
    auto& state = *this->state_;
    std::lock_guard lock(state.mutex);
    if (state.refuses_sends()) {
      return tl::unexpected(TrySendError<T>{TrySendFailure::closed, std::move(value)});
    }
    if (!state.has_room()) {
      return tl::unexpected(TrySendError<T>{TrySendFailure::full, std::move(value)});
    }
    state.push_locked(std::move(value));
    return {};
  }

 private:
  template <class U>
  friend std::pair<Sender<U>, Receiver<U>> channel(std::size_t capacity);
  using detail::SenderBase<T>::SenderBase;
};

template <class T>
class Receiver : public detail::ReceiverBase<T> {
 private:
  template <class U>
  friend std::pair<Sender<U>, Receiver<U>> channel(std::size_t capacity);
  using detail::ReceiverBase<T>::ReceiverBase;
};

// A bounded channel of `capacity` (at least 1) queued values.
template <class T>
std::pair<Sender<T>, Receiver<T>> channel(std::size_t capacity) {
  TAVRIN_CHECK(capacity > 0);
  auto state = std::make_shared<detail::ChannelState<T>>(capacity);
  return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace tavrin::runtime
