#pragma once

// The waits before repeated backend calls: a schedule of delays with a final
// delay for all later attempts, the per-step spread factor ("jitter", drawn once
// per machine input and used for every delay of that input), and the rule that
// merges a wait the server asked for with the schedule.
//
// Every server-given wait is clamped to a cap before it is used, so a huge
// Retry-After never overflows a clock; a cap that is not a number stands for
// the general cap of 300 s.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/client-protocol/random_source.h"

namespace tavrin::client_protocol {

// The cap on a server-given wait where no other cap is given.
inline constexpr double kDefaultServerWaitCap = 300.0;

class RetrySchedule {
 public:
  // Delays for attempt 0, 1, 2, ... and the delay of every later attempt.
  RetrySchedule(std::vector<double> delays, double last);

  // The first delay followed by the further ones; the last value is the final
  // further delay, or the first delay without further ones.
  [[nodiscard]] static RetrySchedule with_last(double first, std::vector<double> further);

  // The jittered delay of the current attempt (0 when not above 0); advances
  // the attempt counter. Reaching the largest counter value is a broken
  // invariant, never a wrap to 0.
  [[nodiscard]] double next_delay(double jitter);

  // Starts the schedule over.
  void restart() { attempt_ = 0; }
  void set_attempt(std::uint64_t attempt) { attempt_ = attempt; }
  [[nodiscard]] std::uint64_t attempt() const { return attempt_; }
  [[nodiscard]] const std::vector<double>& delays() const { return delays_; }
  [[nodiscard]] double last() const { return last_; }

 private:
  std::vector<double> delays_;
  double last_;
  std::uint64_t attempt_ = 0;
};

// The first delay followed by the further ones, and the last value.
struct DelaysWithLast {
  std::vector<double> delays;
  double last = 0;
};
[[nodiscard]] DelaysWithLast delays_with_last(double first, std::vector<double> further);

// 0.8 + 0.4 * u / 2^32 for a 32-bit value u: a factor in [0.8, 1.2).
[[nodiscard]] double jitter_from_u32(std::uint32_t u);

// Draws 4 bytes, reads them big-endian as u and gives jitter_from_u32(u).
[[nodiscard]] double jitter_factor(RandomSource& random);

// A Retry-After value as seconds: trimmed, read as a decimal number; the larger
// of it and 0 when finite; 0 (no server wait) when absent, not a number or not
// finite. The value is not capped here: server_wait caps it.
[[nodiscard]] double retry_after_seconds(std::optional<std::string_view> header_value);

// The part of a delay the server asked for: 0 when `requested` is 0; else
// (jitter + 0.2) * min(requested, cap) when above 0, else 0. A cap that is not
// a number is read as kDefaultServerWaitCap.
[[nodiscard]] double server_wait(double requested, double cap, double jitter);

// The delay after a failure that may carry a server wait: the larger of the
// schedule's next delay (always taken, so the counter advances) and the server
// wait.
[[nodiscard]] double delay_after_failure(RetrySchedule& schedule, double requested, double cap,
                                         double jitter);

}  // namespace tavrin::client_protocol
