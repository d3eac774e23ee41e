#pragma once

// The pure side of bounded answer bodies: the byte budget of one body, the
// whole-body accumulation of a bounded send, and the time arithmetic of stall
// limits. The I/O side (the HTTP client's body, timers, the over-bound report)
// drives these decisions one chunk at a time.
//
// Owner: the task that reads the body; not thread-safe.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "core/client-protocol/http_request.h"

namespace tavrin::client_protocol {

// What one step of a body source gives.
struct BodyEnd {
  friend bool operator==(const BodyEnd&, const BodyEnd&) = default;
};
struct OverBound {
  friend bool operator==(const OverBound&, const OverBound&) = default;
};
using ChunkRead = std::variant<std::vector<std::uint8_t>, BodyEnd, OverBound, TransportError>;

// The decision on one chunk read under the budget.
struct BudgetVerdict {
  enum class Outcome : std::uint8_t {
    pass,        // hand on the first `pass_bytes` bytes of the chunk
    over_bound,  // drop the chunk and give over bound
  };
  Outcome outcome = Outcome::pass;
  std::size_t pass_bytes = 0;
  // This step met the overflow first: report it once, naming the limit when
  // `report_names_limit`.
  bool report = false;
  bool report_names_limit = false;

  friend bool operator==(const BudgetVerdict&, const BudgetVerdict&) = default;
};

// The byte budget of one body. A bounded body hands on exactly `limit` bytes at
// most; the first step that meets more gives the cut chunk (or over bound when
// nothing remains) and is marked for the one report; every later step gives
// over bound without reading.
class BodyBudget {
 public:
  enum class State : std::uint8_t { counting_named = 0, counting_unnamed = 1, unbounded = 2, exceeded = 3 };

  // Normally `open_budget` equals the bound's limit.
  BodyBudget(const BodyBound& bound, std::uint64_t open_budget);

  // True once exceeded: the next step gives over bound without reading.
  [[nodiscard]] bool exceeded() const { return state_ == State::exceeded; }
  // The decision on a chunk of `length` bytes just read.
  [[nodiscard]] BudgetVerdict take(std::size_t length);

  [[nodiscard]] std::uint64_t remaining() const { return remaining_; }
  [[nodiscard]] State state() const { return state_; }
  [[nodiscard]] std::string_view label() const { return label_; }
  [[nodiscard]] std::uint64_t limit() const { return limit_; }

 private:
  std::uint64_t remaining_;
  std::string_view label_;
  std::uint64_t limit_;
  State state_;
};

// The whole body of a bounded send: chunks are kept while they fit the budget
// (a chunk that brings the total to exactly the limit still fits); the first
// chunk that does not fit drops everything, and the answer comes back without
// a body and with one over-bound report.
class BodyAccumulator {
 public:
  explicit BodyAccumulator(const BodyBound& bound);

  // False when the chunk did not fit: the buffer is dropped and the send
  // stops reading and reports.
  [[nodiscard]] bool add(std::span<const std::uint8_t> chunk);
  [[nodiscard]] std::vector<std::uint8_t> take() { return std::move(buffer_); }

 private:
  std::uint64_t limit_;
  bool unbounded_;
  std::vector<std::uint8_t> buffer_;
};

// The stall interval of bounded sends.
inline constexpr std::chrono::seconds kBoundedSendStall{60};

// The one conversion of a time limit in seconds (stall intervals, timeouts,
// timer delays) into a duration: `seconds * 1e9` rounded to the nearest
// nanosecond, halves away from zero (so values below half a nanosecond give
// zero); negative, not-a-number or too large values give the largest duration
// (no practical limit).
[[nodiscard]] std::chrono::nanoseconds duration_from_seconds(double seconds);

// The part of a total limit left after `passed`; zero when it has run out (a
// zero limit fails at once as timed out, it never means "no limit").
[[nodiscard]] std::chrono::nanoseconds remaining_limit(std::chrono::nanoseconds total,
                                                       std::chrono::nanoseconds passed);

// The deadline of one chunk wait: now + interval, or nothing (wait without a
// timer) when that cannot be represented.
[[nodiscard]] std::optional<std::chrono::steady_clock::time_point> chunk_deadline(
    std::chrono::steady_clock::time_point now, std::chrono::nanoseconds interval);

// The stall watch beside an attempt: it sleeps the interval less the time since
// the last progress mark, then looks at the mark again. Unchanged means the
// attempt stalled.
class StallWatch {
 public:
  explicit StallWatch(std::chrono::nanoseconds interval) : interval_(interval) {}

  // How long to sleep before the next look, given the time since the mark.
  [[nodiscard]] std::chrono::nanoseconds sleep_for(std::chrono::nanoseconds since_mark) const;
  // After the sleep: true when no progress was marked since the last look.
  [[nodiscard]] bool stalled(std::chrono::steady_clock::time_point mark_now);

  // The mark seen at the previous look; starts at the attempt's first mark.
  void start(std::chrono::steady_clock::time_point first_mark) { last_mark_ = first_mark; }

 private:
  std::chrono::nanoseconds interval_;
  std::chrono::steady_clock::time_point last_mark_{};
};

}  // namespace tavrin::client_protocol
