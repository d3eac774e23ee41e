#include "core/app-binding/binding_shutdown.h"

#include <gtest/gtest.h>

#include "core/runtime/testing/runtime_fixture.h"

namespace tavrin::app_binding {
namespace {

using namespace std::chrono_literals;
using runtime::testing::TestRuntime;

Async<std::uint64_t> hung_word() {
  co_await runtime::pending();
  co_return 0;
}
Async<std::uint64_t> word_at_once(std::uint64_t word) { co_return word; }
Async<void> hung() { co_await runtime::pending(); }
Async<void> at_once() { co_return; }

std::vector<StopStep> steps_of(runtime::UnboundedReceiver<StopProgress>& receiver) {
  std::vector<StopStep> steps;
  while (auto message = receiver.try_recv()) steps.push_back(message->step);
  return steps;
}

struct Stop {
  // The stop operations are set here once: assigning over an unstarted
  // coroutine would leak its frame.
  Stop(TestRuntime& rt, Async<std::uint64_t> protocol, std::function<Async<void>()> call)
      : tasks(rt.handle()) {
    auto [sender, receiver] = runtime::unbounded_channel<StopProgress>();
    progress.emplace(std::move(receiver));
    const auto start = rt.clock->now();
    stages.emplace(StopStages{std::move(sender), start + 3500ms, start + 4000ms, start + 4250ms,
                              std::move(protocol), std::move(call), tasks});
  }
  Tasks tasks;
  std::optional<runtime::UnboundedReceiver<StopProgress>> progress;
  std::optional<StopStages> stages;
};

TEST(BindingShutdown, HungStagesEndAtTheirDeadlines) {
  TestRuntime rt;
  Stop stop(rt, hung_word(), [] { return hung(); });
  stop.tasks.spawn(hung());
  auto task = rt.handle().spawn(run_stages(std::move(*stop.stages)));

  ASSERT_TRUE(rt.clock->wait_for_sleepers(1));
  rt.clock->advance(3500ms);  // stage 1's deadline
  ASSERT_TRUE(rt.clock->wait_for_sleepers(1));
  rt.clock->advance(500ms);  // stage 2's deadline
  auto end = task.join_blocking(20s);
  ASSERT_TRUE(end);
  EXPECT_EQ(*end, runtime::TaskEnd::completed);
  // Stage 3 aborted the hung task at once and ended before its deadline.
  EXPECT_EQ(steps_of(*stop.progress),
            (std::vector<StopStep>{StopStep::ProtocolBegun, StopStep::CallBegun, StopStep::TasksBegun,
                                   StopStep::TasksEnded}));
  EXPECT_TRUE(stop.progress->is_closed());
  EXPECT_EQ(stop.tasks.size(), 0u);
}

TEST(BindingShutdown, StagesThatFinishSendTheirOddStepsAndTheWord) {
  TestRuntime rt;
  Stop stop(rt, word_at_once(42), [] { return at_once(); });
  auto task = rt.handle().spawn(run_stages(std::move(*stop.stages)));
  ASSERT_TRUE(task.join_blocking(20s));
  const auto states = fold_stop_progress(*stop.progress);
  EXPECT_EQ(states.protocol, 2);
  EXPECT_EQ(states.call, 2);
  EXPECT_EQ(states.tasks, 2);
  EXPECT_EQ(states.protocol_word, std::optional<std::uint64_t>(42));
}

TEST(BindingShutdown, PassedDeadlinesDropEveryStageThatDoesNotFinishAtOnce) {
  TestRuntime rt;
  Stop stop(rt, hung_word(), [] { return hung(); });
  const auto passed = rt.clock->now();
  stop.stages->deadline_protocol = passed;
  stop.stages->deadline_call = passed;
  stop.stages->deadline_tasks = passed;
  auto task = rt.handle().spawn(run_stages(std::move(*stop.stages)));
  ASSERT_TRUE(task.join_blocking(20s));
  const auto steps = steps_of(*stop.progress);
  ASSERT_GE(steps.size(), 3u);
  EXPECT_EQ(steps[0], StopStep::ProtocolBegun);
  EXPECT_EQ(steps[1], StopStep::CallBegun);
  EXPECT_EQ(steps[2], StopStep::TasksBegun);
}

TEST(BindingShutdown, ATaskSpawnedAfterTheTakeIsNotAborted) {
  TestRuntime rt;
  Tasks tasks(rt.handle());
  auto [sender, receiver] = runtime::oneshot<int>();
  rt.run(task_stop_stage(tasks));
  auto later = [](runtime::OneshotSender<int> s) -> Async<void> {
    co_await runtime::sleep_for(1s);
    (void)std::move(s).send(7);
  };
  tasks.spawn(later(std::move(sender)));
  ASSERT_TRUE(rt.clock->wait_for_sleepers(1));
  rt.clock->advance(1s);
  EXPECT_EQ(receiver.blocking_recv(), std::optional<int>(7));
}

}  // namespace
}  // namespace tavrin::app_binding
