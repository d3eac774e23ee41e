#include "core/app-binding/app_core/core_shutdown.h"

#include <gtest/gtest.h>

#include "core/app-binding/app_core/test_support.h"
#include "core/runtime/runtime.h"

namespace tavrin::app_core {
namespace {

using namespace std::chrono_literals;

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

TEST(CoreShutdown, AStageThatNeverEndsIsLeftAndTheNextStagesRun) {
  auto rt = runtime::Runtime::start({"app-binding-runtime", 2, 4, nullptr});
  ASSERT_TRUE(rt);
  const auto clock = ShutdownClock::at(std::chrono::steady_clock::now(), 3500ms);  // protocol window 0
  StageJobs jobs{[] { return never(); }, [] { return done(); }, [] { return done(); }};
  ShutdownParts parts{rt->get(), [] { return std::uint64_t{0}; }, {}};
  const auto report = run_core_shutdown(clock, std::move(jobs), std::move(parts));
  EXPECT_EQ(report.protocol, StageOutcome::left);
  EXPECT_EQ(report.room, StageOutcome::ended);
  EXPECT_EQ(report.tasks, StageOutcome::ended);
  EXPECT_EQ(report.tasks_left, 0u);
  testing::CapturedLog log;
  log_shutdown_report(log, report);
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_TRUE(lines[0].starts_with("core ends protocol=left room=ended tasks=ended elapsed_ms="));
  EXPECT_TRUE(lines[1].starts_with("secure write=ended joint=dropped elapsed_ms="));
  EXPECT_TRUE(lines[2].starts_with("core stopped tasks_left=0 elapsed_ms="));
  EXPECT_EQ(lines[3], "chat withdrawal unanswered");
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
    testing::CapturedLog log;
    log_shutdown_report(log, report);
    const auto lines = log.lines();
    if (c.line) {
      EXPECT_EQ(lines.back(), *c.line);
    } else {
      EXPECT_EQ(lines.size(), 3u);
    }
  }
}

TEST(CoreShutdown, UnsettledWithdrawalsArriveWithTheProtocolEnd) {
  auto rt = runtime::Runtime::start({"app-binding-runtime", 2, 4, nullptr});
  ASSERT_TRUE(rt);
  const auto clock = ShutdownClock::at(std::chrono::steady_clock::now(), 250ms);
  StageJobs jobs{[] { return unsettled(2); }, [] { return done(); }, [] { return done(); }};
  const auto report = run_core_shutdown(clock, std::move(jobs), ShutdownParts{rt->get(), {}, {}});
  EXPECT_EQ(report.protocol, StageOutcome::ended);
  EXPECT_EQ(report.unsettled, 2u);
}

TEST(CoreShutdown, ThreadsLeftAreNamed) {
  auto ended = std::make_shared<ThreadEnding>("interpreter-timers");
  ended->mark_ended();
  auto stuck = std::make_shared<ThreadEnding>("definition-worker");
  testing::CapturedLog log;
  const auto clock = ShutdownClock::at(std::chrono::steady_clock::now(), 5s);
  log_thread_endings(log, clock, {ended, stuck, nullptr});
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].starts_with("core thread left name=definition-worker elapsed_ms="));
  EXPECT_TRUE(lines[1].starts_with("kernel stopped threads_left=1 elapsed_ms="));
}

}  // namespace
}  // namespace tavrin::app_core
