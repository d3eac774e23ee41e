#pragma once

// Stop races. `race_stop` runs a piece of work against a stop condition and
// yields the work's result, or nothing when the stop came first. The stop is
// always looked at first: work is never started once the stop holds, and work
// that completes while the stop holds (also when both became ready on the same
// wake-up) is dropped, not completed. Work that loses is aborted: it ends at
// its next wait and its clean-up runs before `race_stop` returns.

#include <exception>
#include <memory>
#include <optional>
#include <utility>

#include "core/runtime/async.h"

namespace tavrin::runtime {

// A condition that, once it holds, holds for good.
class StopCondition {
 public:
  virtual ~StopCondition() = default;
  // A non-waiting look: does the stop hold now?
  [[nodiscard]] virtual bool is_stopped() = 0;
  // Completes once the stop holds. Honours cancellation.
  virtual Async<void> wait_stopped() = 0;
};

// How a losing branch of a race is told from a failure: an aborted branch
// ends with `TaskAborted` (or with operation_aborted from a wait of Asio
// itself), which is no failure and returns here. Any other failure is thrown
// again, so that it ends the process at the task's end. Nothing is no failure.
void rethrow_unless_aborted(const std::exception_ptr& failure);

namespace detail {
// True when the work won.
Async<bool> race_stop_erased(std::shared_ptr<StopCondition> stop, Async<void> work);

template <class T>
Async<void> run_into(std::optional<T>* out, Async<T> work) {
  out->emplace(co_await std::move(work));
}
}  // namespace detail

template <class T>
Async<std::optional<T>> race_stop(std::shared_ptr<StopCondition> stop, Async<T> work) {
  std::optional<T> result;
  Async<void> into = detail::run_into(&result, std::move(work));
  const bool work_won = co_await detail::race_stop_erased(std::move(stop), std::move(into));
  if (!work_won) co_return std::nullopt;
  co_return std::move(result);
}

// For work without a result: true when the work ran to its end.
inline Async<bool> race_stop(std::shared_ptr<StopCondition> stop, Async<void> work) {
  return detail::race_stop_erased(std::move(stop), std::move(work));
}

}  // namespace tavrin::runtime
