#pragma once

// A seat: the single-occupant slot through which one producer (the account
// runtime) hands a stream of values to at most one consumer at a time.
// Values delivered while nobody sits are dropped, not stored; a consumer that
// takes the seat receives, in order, every value delivered after its take
// through an unbounded channel. `leave` closes the seat for good: the
// occupant gets what was queued and then the end of its stream.
//
// States: vacant -> occupied (take, take_over) -> occupied by a newer taker
// (take_over) -> left (leave). Left is terminal; the first plain taker after a
// seat was left empty gets one stream that ends at once.
//
// Ordered seats carry a stamp (the stream connection number): `deliver_newer`
// passes a value only when its stamp is newer than every stamp passed to the
// occupant before. A seat kind may have a first-value rule: at the moment a
// consumer takes the seat, it may yield a first value (and its stamp) that is
// queued before anything else; it runs under the seat's lock.
//
// Every operation holds the seat's plain lock for its short step only; any
// thread. Refused values are dropped silently: after the lock is released when
// nobody sits, under it when the occupant's receiving end is gone.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>

#include "core/base/panic.h"
#include "core/runtime/channel.h"

namespace tavrin::client_protocol {

enum class SeatOrder : std::uint8_t { plain, ordered };

template <class T>
class Seat {
 public:
  struct FirstValue {
    std::uint64_t stamp;
    T value;
  };
  using FirstValueRule = std::function<std::optional<FirstValue>()>;

  explicit Seat(SeatOrder order = SeatOrder::plain, FirstValueRule first_value = {})
      : order_(order), first_value_(std::move(first_value)) {}
  Seat(const Seat&) = delete;
  Seat& operator=(const Seat&) = delete;

  // Only the first consumer gets the seat; later takers get nothing.
  std::optional<runtime::UnboundedReceiver<T>> take() {
    std::lock_guard lock(mutex_);
    if (std::holds_alternative<Vacant>(state_)) return sit_locked();
    if (auto* left = std::get_if<Left>(&state_); left != nullptr && !left->handed_out) {
      left->handed_out = true;
      return ended_stream();
    }
    return std::nullopt;
  }

  // The newest consumer wins: a previous occupant's stream ends after what
  // was queued for it.
  runtime::UnboundedReceiver<T> take_over() {
    std::optional<runtime::UnboundedSender<T>> previous;  // dropped after the lock
    std::lock_guard lock(mutex_);
    if (auto* left = std::get_if<Left>(&state_)) {
      left->handed_out = true;
      return ended_stream();
    }
    if (auto* occupied = std::get_if<Occupied>(&state_)) previous = std::move(occupied->sender);
    return sit_locked();
  }

  void deliver(T value) {
    std::lock_guard lock(mutex_);
    if (auto* occupied = std::get_if<Occupied>(&state_)) {
      (void)occupied->sender.send(std::move(value));
    }
  }

  // Ordered seats only.
  void deliver_newer(std::uint64_t stamp, T value) {
    TAVRIN_CHECK(order_ == SeatOrder::ordered);
    std::lock_guard lock(mutex_);
    auto* occupied = std::get_if<Occupied>(&state_);
    if (occupied == nullptr) return;
    if (occupied->last_stamp && *occupied->last_stamp >= stamp) return;
    (void)occupied->sender.send(std::move(value));
    occupied->last_stamp = stamp;  // also when the receiving end was gone
  }

  // True only while occupied by a consumer whose receiving end is open.
  [[nodiscard]] bool is_occupied() const {
    std::lock_guard lock(mutex_);
    const auto* occupied = std::get_if<Occupied>(&state_);
    return occupied != nullptr && !occupied->sender.is_closed();
  }

  void leave() {
    std::optional<runtime::UnboundedSender<T>> previous;
    std::lock_guard lock(mutex_);
    if (std::holds_alternative<Vacant>(state_)) {
      state_ = Left{false};
    } else if (auto* occupied = std::get_if<Occupied>(&state_)) {
      previous = std::move(occupied->sender);
      state_ = Left{true};
    }
  }

 private:
  struct Vacant {};
  struct Occupied {
    runtime::UnboundedSender<T> sender;
    std::optional<std::uint64_t> last_stamp;
  };
  struct Left {
    bool handed_out;
  };

  runtime::UnboundedReceiver<T> sit_locked() {
    auto [sender, receiver] = runtime::unbounded_channel<T>();
    std::optional<std::uint64_t> mark;
    if (first_value_) {
      if (auto first = first_value_()) {
        (void)sender.send(std::move(first->value));
        if (order_ == SeatOrder::ordered) mark = first->stamp;
      }
    }
    state_ = Occupied{std::move(sender), mark};
    return std::move(receiver);
  }

  static runtime::UnboundedReceiver<T> ended_stream() {
    auto [sender, receiver] = runtime::unbounded_channel<T>();
    return std::move(receiver);  // the sender goes here: the stream is over
  }

  const SeatOrder order_;
  const FirstValueRule first_value_;
  mutable std::mutex mutex_;
  std::variant<Vacant, Occupied, Left> state_;
};

}  // namespace tavrin::client_protocol
