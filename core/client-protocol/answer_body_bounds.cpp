#include "core/client-protocol/answer_body_bounds.h"

#include <cmath>
#include <limits>

namespace tavrin::client_protocol {

BodyBudget::BodyBudget(const BodyBound& bound, std::uint64_t open_budget)
    : remaining_(open_budget),
      label_(bound.label),
      limit_(bound.limit),
      state_(static_cast<State>(bound.kind)) {}

BudgetVerdict BodyBudget::take(std::size_t length) {
  BudgetVerdict verdict;
  if (state_ == State::exceeded) {
    verdict.outcome = BudgetVerdict::Outcome::over_bound;
    return verdict;
  }
  if (state_ == State::unbounded || length <= remaining_) {
    if (state_ != State::unbounded) remaining_ -= length;
    verdict.pass_bytes = length;
    return verdict;
  }
  const State old = state_;
  state_ = State::exceeded;
  verdict.report = true;
  verdict.report_names_limit = old == State::counting_named;
  if (remaining_ > 0) {
    verdict.pass_bytes = static_cast<std::size_t>(remaining_);
    remaining_ = 0;
  } else {
    verdict.outcome = BudgetVerdict::Outcome::over_bound;
  }
  return verdict;
}

BodyAccumulator::BodyAccumulator(const BodyBound& bound)
    : limit_(bound.limit), unbounded_(bound.kind == BoundKind::unbounded) {}

bool BodyAccumulator::add(std::span<const std::uint8_t> chunk) {
  if (!unbounded_ && chunk.size() > limit_ - buffer_.size()) {
    buffer_ = {};
    return false;
  }
  buffer_.insert(buffer_.end(), chunk.begin(), chunk.end());
  return true;
}

std::chrono::nanoseconds duration_from_seconds(double seconds) {
  constexpr auto kLargest = std::chrono::nanoseconds::max();
  if (std::isnan(seconds) || seconds < 0) return kLargest;
  const double nanos = std::round(seconds * 1e9);
  // The largest count as a double rounds up to 2^63, so >= is the overflow test.
  if (nanos >= static_cast<double>(std::numeric_limits<std::int64_t>::max())) return kLargest;
  return std::chrono::nanoseconds(static_cast<std::int64_t>(nanos));
}

std::chrono::nanoseconds remaining_limit(std::chrono::nanoseconds total,
                                         std::chrono::nanoseconds passed) {
  if (passed >= total) return std::chrono::nanoseconds::zero();
  return total - passed;
}

std::optional<std::chrono::steady_clock::time_point> chunk_deadline(
    std::chrono::steady_clock::time_point now, std::chrono::nanoseconds interval) {
  using Clock = std::chrono::steady_clock;
  const auto headroom = Clock::time_point::max() - now;
  if (interval > std::chrono::duration_cast<std::chrono::nanoseconds>(headroom)) return std::nullopt;
  return now + std::chrono::duration_cast<Clock::duration>(interval);
}

std::chrono::nanoseconds StallWatch::sleep_for(std::chrono::nanoseconds since_mark) const {
  if (since_mark >= interval_) return std::chrono::nanoseconds::zero();
  if (since_mark < std::chrono::nanoseconds::zero()) return interval_;
  return interval_ - since_mark;
}

bool StallWatch::stalled(std::chrono::steady_clock::time_point mark_now) {
  if (mark_now == last_mark_) return true;
  last_mark_ = mark_now;
  return false;
}

}  // namespace tavrin::client_protocol
