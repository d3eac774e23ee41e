#include "core/runtime/race.h"

#include <array>
#include <exception>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>

namespace tavrin::runtime {

namespace asio = boost::asio;

void rethrow_unless_aborted(const std::exception_ptr& failure) {
  if (!failure) return;
  try {
    std::rethrow_exception(failure);
  } catch (const TaskAborted&) {
    return;
  } catch (const boost::system::system_error& e) {
    if (e.code() == asio::error::operation_aborted) return;
    throw;
  }
}

namespace detail {

Async<bool> race_stop_erased(std::shared_ptr<StopCondition> stop, Async<void> work) {
  if (stop->is_stopped()) co_return false;  // the work is dropped unstarted

  auto executor = co_await asio::this_coro::executor;
  // Both branches run on this task's executor (its strand), so they never
  // overlap each other or the task. The group waits for the loser to unwind.
  // The group is built outside the co_await expression (see async.h).
  auto group = asio::experimental::make_parallel_group(
      asio::co_spawn(executor, std::move(work), asio::deferred),
      asio::co_spawn(executor, stop->wait_stopped(), asio::deferred));
  auto [order, work_failure, stop_failure] = co_await std::move(group).async_wait(
      asio::experimental::wait_for_one(), asio::as_tuple(asio::use_awaitable));
  rethrow_unless_aborted(work_failure);
  rethrow_unless_aborted(stop_failure);

  // This task itself was aborted while racing: end it here.
  auto cancelled = (co_await asio::this_coro::cancellation_state).cancelled();
  if (cancelled != asio::cancellation_type::none) throw TaskAborted{};

  const bool work_finished = order[0] == 0 && !work_failure;
  // Stop first: work that finished while the stop holds is dropped.
  co_return work_finished && !stop->is_stopped();
}

}  // namespace detail
}  // namespace tavrin::runtime
