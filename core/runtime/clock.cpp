#include "core/runtime/clock.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/runtime/runtime.h"

namespace tavrin::runtime {

namespace asio = boost::asio;

namespace {

class SystemClock final : public Clock {
 public:
  time_point now() const override {
    return std::chrono::time_point_cast<duration>(std::chrono::steady_clock::now());
  }
  std::int64_t now_millis() const override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  }
  Async<void> sleep_until(time_point deadline) override {
    asio::steady_timer timer(co_await asio::this_coro::executor);
    timer.expires_at(deadline);
    auto [ec] = co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
    // The timer belongs to this frame alone, so only an abort cancels it.
    if (ec) throw TaskAborted{};
  }
};

// Sleepers are tagged with their deadline's tick count; negative deadlines are
// already due and never park.
std::uint64_t tag_of(Clock::time_point deadline) {
  return static_cast<std::uint64_t>(deadline.time_since_epoch().count());
}

}  // namespace

Clock::time_point Clock::deadline_after(duration d) const {
  const time_point start = now();
  if (d <= duration::zero()) return start;
  if (d > time_point::max() - start) return time_point::max();
  return start + d;
}

std::shared_ptr<Clock> system_clock() {
  static const std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
  return clock;
}

ManualClock::ManualClock(std::int64_t start_millis) : start_millis_(start_millis) {
  sleepers_.set_park_observer(&parked_);
}

std::shared_ptr<ManualClock> ManualClock::create(std::int64_t start_millis) {
  return std::make_shared<ManualClock>(start_millis);
}

Clock::time_point ManualClock::now() const {
  std::lock_guard lock(mutex_);
  return now_;
}

std::int64_t ManualClock::now_millis() const {
  std::lock_guard lock(mutex_);
  return start_millis_ +
         std::chrono::duration_cast<std::chrono::milliseconds>(now_.time_since_epoch()).count();
}

Async<void> ManualClock::sleep_until(time_point deadline) {
  auto self = shared_from_this();
  auto due = [&] { return self->now_ >= deadline; };
  co_await detail::park(self, self->mutex_, self->sleepers_, tag_of(deadline), due);
}

void ManualClock::advance(duration d) {
  std::lock_guard lock(mutex_);
  if (d > time_point::max() - now_) {
    now_ = time_point::max();
  } else {
    now_ += d;
  }
  const std::uint64_t now_tag = tag_of(now_);
  auto due = [&](std::uint64_t tag) { return tag <= now_tag; };
  sleepers_.wake_if(due);
}

std::size_t ManualClock::sleepers() const {
  std::lock_guard lock(mutex_);
  return sleepers_.size();
}

bool ManualClock::wait_for_sleepers(std::size_t count, std::chrono::milliseconds real_bound) const {
  std::unique_lock lock(mutex_);
  return parked_.wait_for(lock, real_bound, [&] { return sleepers_.size() >= count; });
}

Async<void> sleep_for(Clock::duration d) {
  auto clock = RuntimeHandle::current().clock();
  co_await clock->sleep_until(clock->deadline_after(d));
}

Async<void> sleep_until(Clock::time_point deadline) {
  auto clock = RuntimeHandle::current().clock();
  co_await clock->sleep_until(deadline);
}

}  // namespace tavrin::runtime
