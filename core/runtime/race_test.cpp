#include "core/runtime/race.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include <boost/asio/error.hpp>
#include <boost/system/system_error.hpp>

#include "core/runtime/notify.h"
#include "core/runtime/oneshot.h"
#include "core/runtime/testing/runtime_fixture.h"
#include "core/runtime/watch.h"

namespace tavrin::runtime {
namespace {

using namespace std::chrono_literals;
using testing::DropProbe;
using testing::TestRuntime;

// How a losing branch ended is no failure; anything else is thrown again.
TEST(RethrowUnlessAborted, OnlyAbortsAreNoFailure) {
  EXPECT_NO_THROW(rethrow_unless_aborted(nullptr));
  EXPECT_NO_THROW(rethrow_unless_aborted(std::make_exception_ptr(TaskAborted{})));
  EXPECT_NO_THROW(rethrow_unless_aborted(std::make_exception_ptr(
      boost::system::system_error(boost::asio::error::operation_aborted))));
  EXPECT_THROW(rethrow_unless_aborted(std::make_exception_ptr(std::runtime_error("broken"))), std::runtime_error);
  EXPECT_THROW(rethrow_unless_aborted(std::make_exception_ptr(
                   boost::system::system_error(boost::asio::error::connection_reset))),
               boost::system::system_error);
}

// A stop that holds once its watch says true (or its sender is gone).
class FlagStop final : public StopCondition {
 public:
  explicit FlagStop(WatchReceiver<bool> rx) : rx_(std::move(rx)) {}
  bool is_stopped() override { return *rx_.borrow_and_update() || rx_.is_closed(); }
  Async<void> wait_stopped() override {
    for (;;) {
      if (is_stopped()) break;
      const bool more = co_await rx_.changed();
      if (!more) break;
    }
  }

 private:
  WatchReceiver<bool> rx_;
};

std::shared_ptr<StopCondition> stop_of(const WatchSender<bool>& tx) {
  return std::make_shared<FlagStop>(tx.subscribe());
}

Async<int> answer(int value) { co_return value; }

TEST(RaceStop, TheWorkWinsWhenTheStopNeverComes) {
  TestRuntime rt;
  WatchSender<bool> stop(false);
  EXPECT_EQ(rt.run(race_stop(stop_of(stop), answer(42))), std::optional<int>(42));
}

TEST(RaceStop, AStopThatHoldsAlreadyMeansTheWorkNeverStarts) {
  TestRuntime rt;
  WatchSender<bool> stop(true);
  std::atomic<bool> started{false};
  auto result = rt.run(race_stop(stop_of(stop), [](std::atomic<bool>* s) -> Async<int> {
    *s = true;
    co_return 1;
  }(&started)));
  EXPECT_EQ(result, std::nullopt);
  EXPECT_FALSE(started);
}

TEST(RaceStop, TheStopAbortsTheWorkAndItsCleanUpRunsFirst) {
  TestRuntime rt;
  WatchSender<bool> stop(false);
  Notify never;
  DropProbe probe;
  auto cleaned = probe.watcher();
  auto [result_tx, result_rx] = oneshot<std::optional<int>>();
  rt.handle().spawn([](std::shared_ptr<StopCondition> s, Notify n, DropProbe p,
                       OneshotSender<std::optional<int>> out) -> Async<void> {
    auto work = [](Notify wait, DropProbe held) -> Async<int> {
      co_await wait.notified();
      co_return 1;
    }(n, std::move(p));
    auto r = co_await race_stop(std::move(s), std::move(work));
    (void)std::move(out).send(r);
  }(stop_of(stop), never, std::move(probe), std::move(result_tx)));
  stop.send(true);
  auto result = result_rx.blocking_recv();
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, std::nullopt);
  EXPECT_TRUE(*cleaned);
}

TEST(RaceStop, WorkCompletingWhileTheStopHoldsIsDropped) {
  // The work itself raises the stop and completes in the same step: both are
  // ready on the same wake-up, and the stop wins.
  TestRuntime rt;
  auto stop = std::make_shared<WatchSender<bool>>(false);
  auto result = rt.run(race_stop(stop_of(*stop), [](std::shared_ptr<WatchSender<bool>> s) -> Async<int> {
    s->send(true);
    co_return 7;
  }(stop)));
  EXPECT_EQ(result, std::nullopt);
}

TEST(RaceStop, TheStopsSenderGoingCountsAsTheStop) {
  TestRuntime rt;
  auto stop = std::make_unique<WatchSender<bool>>(false);
  auto condition = stop_of(*stop);
  auto [result_tx, result_rx] = oneshot<std::optional<int>>();
  rt.handle().spawn([](std::shared_ptr<StopCondition> s, OneshotSender<std::optional<int>> out) -> Async<void> {
    auto work = []() -> Async<int> {
      co_await pending();
      co_return 1;
    }();
    (void)std::move(out).send(co_await race_stop(std::move(s), std::move(work)));
  }(condition, std::move(result_tx)));
  stop.reset();
  auto result = result_rx.blocking_recv();
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, std::nullopt);
}

TEST(RaceStop, AbortingTheRacingTaskEndsBothBranches) {
  TestRuntime rt;
  WatchSender<bool> stop(false);
  DropProbe probe;
  auto cleaned = probe.watcher();
  std::atomic<bool> after{false};
  auto task = rt.handle().spawn([](std::shared_ptr<StopCondition> s, DropProbe p,
                                   std::atomic<bool>* a) -> Async<void> {
    auto work = [](DropProbe held) -> Async<int> {
      co_await pending();
      co_return 1;
    }(std::move(p));
    (void)co_await race_stop(std::move(s), std::move(work));
    *a = true;
  }(stop_of(stop), std::move(probe), &after));
  task.abort();
  EXPECT_EQ(task.join_blocking(20s), TaskEnd::aborted);
  EXPECT_TRUE(*cleaned);
  EXPECT_FALSE(after);
}

}  // namespace
}  // namespace tavrin::runtime
