#include "core/app-binding/app_core/core_shutdown.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/app-binding/app_core/internal/core_stop.h"
#include "core/app-binding/app_core/test_support.h"
#include "core/runtime/testing/runtime_fixture.h"

namespace tavrin::app_core {
namespace {

using namespace std::chrono_literals;
using runtime::testing::spin_until;
using runtime::testing::TestRuntime;

TEST(ShutdownClock, DeadlinesOfTheBudget) {
  const SteadyTime t0{};
  const auto c = ShutdownClock::at(t0, 250ms);
  EXPECT_EQ(c.protocol_deadline() - t0, 3250ms);
  EXPECT_EQ(c.room_deadline() - t0, 3750ms);
  EXPECT_EQ(c.tasks_deadline() - t0, 4000ms);
  EXPECT_EQ(c.secure_write_deadline() - t0, 4250ms);
  EXPECT_EQ(c.joint_deadline() - t0, 4500ms);
  EXPECT_EQ(c.core_deadline - t0, 4750ms);
  EXPECT_EQ(c.end - t0, 5000ms);
  const auto four = ShutdownClock::at(t0, 4s);
  EXPECT_EQ(four.protocol_deadline(), t0);
  EXPECT_EQ(four.room_deadline(), t0);
  EXPECT_EQ(four.tasks_deadline() - t0, 250ms);
  const auto all = ShutdownClock::at(t0, 6s);
  EXPECT_EQ(all.core_deadline, t0);
  EXPECT_EQ(all.joint_deadline(), t0);
  EXPECT_EQ(all.end - t0, 5s);
}

runtime::Async<std::uint64_t> unsettled(std::uint64_t n) { co_return n; }
runtime::Async<std::uint64_t> never() {
  co_await runtime::pending();
  co_return 0;
}
runtime::Async<void> done() { co_return; }
runtime::Async<void> sleep_then_end(runtime::Clock::duration d) { co_await runtime::sleep_for(d); }
runtime::Async<void> mark_then_hang(std::shared_ptr<std::atomic<bool>> started) {
  started->store(true);
  co_await runtime::pending();
}

// Runs the stop on its own thread, as the core's thread would, while the test
// thread moves the clock.
struct StopRun {
  StopRun(const ShutdownClock& clock, StageJobs jobs, ShutdownParts parts)
      : thread([this, clock, jobs = std::move(jobs), parts = std::move(parts)]() mutable {
          report = run_core_shutdown(clock, std::move(jobs), std::move(parts));
        }) {}
  CoreShutdownReport finish() {
    thread.join();
    return report;
  }
  CoreShutdownReport report;
  std::thread thread;
};

std::vector<std::string> report_lines(const CoreShutdownReport& report) {
  testing::CapturedLog log;
  log_shutdown_report(log, report);
  return log.lines();
}

TEST(CoreShutdown, AHungStageIsLeftAtItsDeadlineAndTheNextStagesRun) {
  TestRuntime rt;
  const auto clock = ShutdownClock::at(rt.clock->now(), 250ms);
  StageJobs jobs{[] { return never(); }, [] { return done(); }};
  StopRun run(clock, std::move(jobs), ShutdownParts{rt.runtime.get(), std::nullopt, {}, nullptr, {}});
  ASSERT_TRUE(rt.clock->wait_for_sleepers(1));  // the protocol stage's deadline
  rt.clock->advance(3250ms);
  const auto report = run.finish();
  EXPECT_EQ(report.runtime_tasks_left, 0u);
  EXPECT_EQ(report_lines(report), (std::vector<std::string>{
                                      "core ends protocol=left room=ended tasks=ended elapsed_ms=3250",
                                      "secure write=ended joint=dropped elapsed_ms=3250",
                                      "core stopped tasks_left=0 elapsed_ms=3250",
                                      "chat withdrawal unanswered",
                                  }));
}

TEST(CoreShutdown, UnsettledWithdrawalsArriveWithTheProtocolEnd) {
  TestRuntime rt;
  const auto clock = ShutdownClock::at(rt.clock->now(), 250ms);
  StageJobs jobs{[] { return unsettled(2); }, {}};
  const auto report = run_core_shutdown(clock, std::move(jobs), ShutdownParts{rt.runtime.get(), {}, {}, {}, {}});
  EXPECT_EQ(report.protocol, StageOutcome::ended);
  EXPECT_EQ(report.unsettled, 2u);
  EXPECT_EQ(report_lines(report).back(), "chat withdrawal unsettled count=2");
}

TEST(CoreShutdown, TheLiveTaskWaitWaitsForTasksSpawnedAfterTheStages) {
  TestRuntime rt;
  app_binding::Tasks tasks(rt.handle());
  const auto clock = ShutdownClock::at(rt.clock->now(), 250ms);
  ShutdownParts parts{rt.runtime.get(), tasks, {}, nullptr, {}};
  // A part that says goodbye with a task of its own while it is dropped.
  parts.drop_rest = [tasks] { tasks.spawn(sleep_then_end(100ms)); };
  StopRun run(clock, StageJobs{}, std::move(parts));
  spin_until([&] { return tasks.live() == 1; });
  ASSERT_TRUE(rt.clock->wait_for_sleepers(1));
  rt.clock->advance(100ms);
  const auto report = run.finish();
  EXPECT_EQ(report.tasks_left, 0u);
  EXPECT_EQ(report_lines(report)[2], "core stopped tasks_left=0 elapsed_ms=100");
}

// A secure program joint whose drop blocks until the test lets it go.
struct StuckJoint {
  struct Gate {
    std::mutex mutex;
    std::condition_variable cv;
    bool open = false;
    std::atomic<bool> dropping{false};
  };
  explicit StuckJoint(std::shared_ptr<Gate> gate) : gate_(std::move(gate)) {}
  ~StuckJoint() {
    gate_->dropping.store(true);
    std::unique_lock lock(gate_->mutex);
    gate_->cv.wait(lock, [&] { return gate_->open; });
  }
  std::shared_ptr<Gate> gate_;
};

TEST(CoreShutdown, WhatIsLeftBehindIsMeasuredAndReported) {
  TestRuntime rt;
  app_binding::Tasks tasks(rt.handle());
  const auto clock = ShutdownClock::at(rt.clock->now(), 250ms);
  auto write_started = std::make_shared<std::atomic<bool>>(false);
  auto gate = std::make_shared<StuckJoint::Gate>();
  ShutdownParts parts{rt.runtime.get(), tasks, {}, std::make_shared<StuckJoint>(gate), {}};
  parts.secure_write = [write_started]() -> std::optional<runtime::Async<void>> {
    return mark_then_hang(write_started);
  };
  parts.drop_rest = [tasks] { tasks.spawn(sleep_then_end(1h)); };
  StopRun run(clock, StageJobs{[] { return unsettled(0); }, {}}, std::move(parts));
  spin_until([&] { return write_started->load(); });
  rt.clock->advance(4250ms);  // the secure write deadline
  spin_until([&] { return gate->dropping.load(); });
  rt.clock->advance(250ms);  // the joint deadline
  rt.clock->advance(250ms);  // the core deadline
  const auto report = run.finish();
  {
    std::lock_guard lock(gate->mutex);
    gate->open = true;
  }
  gate->cv.notify_all();
  EXPECT_EQ(report.secure_write, SecureWriteOutcome::left);
  EXPECT_TRUE(report.joint_left);
  EXPECT_EQ(report.tasks_left, 1u);
  // The blocking thread still drops the joint when the runtime's budget ends.
  EXPECT_GE(report.runtime_threads_left, 1u);
  const auto lines = report_lines(report);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "core ends protocol=ended room=ended tasks=ended elapsed_ms=0");
  EXPECT_TRUE(lines[1].starts_with("secure write=left joint=left elapsed_ms=")) << lines[1];
  EXPECT_EQ(lines[2], "core stopped tasks_left=1 elapsed_ms=4750");
  EXPECT_TRUE(lines[3].starts_with("core runtime left threads=")) << lines[3];
}

TEST(CoreShutdown, ABusySecureRunnerLeavesItsWriteUnanswered) {
  TestRuntime rt;
  const auto clock = ShutdownClock::at(rt.clock->now(), 250ms);
  ShutdownParts parts{rt.runtime.get(), {}, {}, nullptr, {}};
  parts.secure_write = []() -> std::optional<runtime::Async<void>> { return std::nullopt; };
  const auto report = run_core_shutdown(clock, StageJobs{}, std::move(parts));
  EXPECT_EQ(report.secure_write, SecureWriteOutcome::unanswered);
  EXPECT_EQ(report_lines(report)[1], "secure write=unanswered joint=dropped elapsed_ms=0");
}

TEST(CoreShutdown, WithdrawalLines) {
  struct Case {
    StageOutcome protocol;
    std::uint64_t unsettled;
    std::optional<std::string> line;
  };
  for (const Case& c : {Case{StageOutcome::ended, 0, std::nullopt},
                        Case{StageOutcome::ended, 3, "chat withdrawal unsettled count=3"},
                        Case{StageOutcome::unasked, 0, "chat withdrawal unanswered"}}) {
    CoreShutdownReport report;
    report.protocol = c.protocol;
    report.unsettled = c.unsettled;
    const auto lines = report_lines(report);
    if (c.line) {
      EXPECT_EQ(lines.back(), *c.line);
    } else {
      EXPECT_EQ(lines.size(), 3u);
    }
  }
}

TEST(CoreShutdown, ThreadsLeftAreNamedAndCounted) {
  auto clock = runtime::ManualClock::create();
  auto ended = std::make_shared<ThreadEnding>("interpreter-timers");
  ended->mark_ended();
  auto stuck = std::make_shared<ThreadEnding>("definition-worker");
  const auto shutdown_clock = ShutdownClock::at(clock->now(), 4s);  // a core window of 1 s
  testing::CapturedLog log;
  std::thread waiter([&] { log_thread_endings(log, shutdown_clock, *clock, {ended, stuck, nullptr}); });
  clock->advance(1s);
  waiter.join();
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"core thread left name=definition-worker elapsed_ms=1000",
                                                   "kernel stopped threads_left=1 elapsed_ms=1000"}));
}

}  // namespace
}  // namespace tavrin::app_core
