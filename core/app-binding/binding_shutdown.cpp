#include "core/app-binding/binding_shutdown.h"

#include <algorithm>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/runtime/race.h"

namespace tavrin::app_binding {

namespace {

namespace asio = boost::asio;

Async<void> mark_finished(Async<void> work, std::shared_ptr<bool> finished) {
  co_await std::move(work);
  *finished = true;
}

// The deadline guard: the stage is looked at first, so a stage that completes
// when its deadline passes counts as finished. True when it finished.
Async<bool> within_deadline(Async<void> stage, runtime::Clock::time_point deadline) {
  auto finished = std::make_shared<bool>(false);
  auto executor = co_await asio::this_coro::executor;
  auto group = asio::experimental::make_parallel_group(
      asio::co_spawn(executor, mark_finished(std::move(stage), finished), asio::deferred),
      asio::co_spawn(executor, runtime::sleep_until(deadline), asio::deferred));
  auto [order, stage_failure, timer_failure] = co_await std::move(group).async_wait(
      asio::experimental::wait_for_one(), asio::as_tuple(asio::use_awaitable));
  (void)order;
  runtime::rethrow_unless_aborted(stage_failure);
  runtime::rethrow_unless_aborted(timer_failure);
  auto cancelled = (co_await asio::this_coro::cancellation_state).cancelled();
  if (cancelled != asio::cancellation_type::none) throw runtime::TaskAborted{};
  co_return *finished;
}

Async<void> protocol_stage(Async<std::uint64_t> stop, std::shared_ptr<std::uint64_t> word) {
  *word = co_await std::move(stop);
}

Async<void> call_stop_stage(std::function<Async<void>()> call_stop) {
  if (!call_stop) co_return;
  auto operation = call_stop();
  co_await std::move(operation);
}

}  // namespace

Async<void> task_stop_stage(Tasks tasks) {
  auto taken = tasks.take_all();
  for (const auto& task : taken) task.abort();
  for (const auto& task : taken) (void)co_await task.join();
}

Async<void> run_stages(StopStages stages) {
  auto& progress = stages.progress;
  progress.send(StopProgress{StopStep::ProtocolBegun, 0});
  auto word = std::make_shared<std::uint64_t>(0);
  auto protocol = protocol_stage(std::move(stages.protocol_stop), word);
  const bool protocol_ended = co_await within_deadline(std::move(protocol), stages.deadline_protocol);
  if (protocol_ended) progress.send(StopProgress{StopStep::ProtocolEnded, *word});

  progress.send(StopProgress{StopStep::CallBegun, 0});
  auto call = call_stop_stage(std::move(stages.call_stop));
  const bool call_ended = co_await within_deadline(std::move(call), stages.deadline_call);
  if (call_ended) progress.send(StopProgress{StopStep::CallEnded, 0});

  progress.send(StopProgress{StopStep::TasksBegun, 0});
  auto task_stop = task_stop_stage(std::move(stages.tasks));
  const bool tasks_ended = co_await within_deadline(std::move(task_stop), stages.deadline_tasks);
  if (tasks_ended) progress.send(StopProgress{StopStep::TasksEnded, 0});
  // The sending end goes with the stages: the reader sees the channel close.
}

StopStageStates fold_stop_progress(runtime::UnboundedReceiver<StopProgress>& progress) {
  StopStageStates states;
  for (;;) {
    auto message = progress.try_recv();
    if (!message) break;
    switch (message->step) {
      case StopStep::ProtocolBegun: states.protocol = std::max<std::uint8_t>(states.protocol, 1); break;
      case StopStep::ProtocolEnded:
        states.protocol = 2;
        states.protocol_word = message->value;
        break;
      case StopStep::CallBegun: states.call = std::max<std::uint8_t>(states.call, 1); break;
      case StopStep::CallEnded: states.call = 2; break;
      case StopStep::TasksBegun: states.tasks = std::max<std::uint8_t>(states.tasks, 1); break;
      case StopStep::TasksEnded: states.tasks = 2; break;
    }
  }
  return states;
}

}  // namespace tavrin::app_binding
