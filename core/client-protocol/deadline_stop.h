#pragma once

// A stop condition that holds once a clock reaches a deadline, and `within`,
// which runs one wait until a deadline. Both use the clock they are given
// (the runtime's: a manual clock in tests).

#include <memory>
#include <optional>

#include "core/runtime/async.h"
#include "core/runtime/clock.h"
#include "core/runtime/race.h"

namespace tavrin::client_protocol {

class DeadlineStop final : public runtime::StopCondition {
 public:
  DeadlineStop(std::shared_ptr<runtime::Clock> clock, runtime::Clock::time_point deadline)
      : clock_(std::move(clock)), deadline_(deadline) {}
  bool is_stopped() override { return clock_->now() >= deadline_; }
  runtime::Async<void> wait_stopped() override { co_await clock_->sleep_until(deadline_); }

 private:
  std::shared_ptr<runtime::Clock> clock_;
  runtime::Clock::time_point deadline_;
};

// Runs `wait` until `deadline` on `clock`: true when the wait ended first,
// false when the deadline came first (the wait is then aborted). Without a
// deadline only the wait ends it.
inline runtime::Async<bool> within(std::shared_ptr<runtime::Clock> clock,
                                   std::optional<runtime::Clock::time_point> deadline, runtime::Async<void> wait) {
  if (!deadline) {
    co_await std::move(wait);
    co_return true;
  }
  co_return co_await runtime::race_stop(std::make_shared<DeadlineStop>(std::move(clock), *deadline),
                                        std::move(wait));
}

}  // namespace tavrin::client_protocol
