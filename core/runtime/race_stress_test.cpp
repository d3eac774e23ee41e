// Contention test of `race_stop`: many races at once on several workers, the
// work and the stop each raised by a task that may run on another worker.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

#include "core/runtime/oneshot.h"
#include "core/runtime/race.h"
#include "core/runtime/testing/runtime_fixture.h"
#include "core/runtime/testing/stress.h"
#include "core/runtime/watch.h"

namespace tavrin::runtime {
namespace {

using testing::expect_all_complete;
using testing::TestRuntime;

// Holds once its watch says true.
class RaisedStop final : public StopCondition {
 public:
  explicit RaisedStop(WatchReceiver<bool> rx) : rx_(std::move(rx)) {}
  bool is_stopped() override { return *rx_.borrow(); }
  Async<void> wait_stopped() override {
    while (!rx_.get_and_update()) {
      const bool more = co_await rx_.changed();
      if (!more) co_await pending();  // a stop whose sender went never holds
    }
  }

 private:
  WatchReceiver<bool> rx_;
};

Async<int> value_of(OneshotReceiver<int> rx) {
  auto value = co_await rx.recv();
  co_return value.value_or(-1);
}

// Raises the work's value, the stop, or both in one step.
Async<void> raise(OneshotSender<int> work, std::shared_ptr<WatchSender<bool>> stop, int mode) {
  if (mode != 1) (void)std::move(work).send(7);
  if (mode != 0) stop->send(true);
  co_return;
}

struct Outcomes {
  std::atomic<int> won{0};
  std::atomic<int> stopped{0};
  std::atomic<bool> wrong{false};
};

Async<void> race_rounds(int rounds, int id, Outcomes* out) {
  for (int i = 0; i < rounds; ++i) {
    const int mode = (i + id) % 3;  // 0: the work alone, 1: the stop alone, 2: both
    auto stop = std::make_shared<WatchSender<bool>>(false);
    auto [work_tx, work_rx] = oneshot<int>();
    std::shared_ptr<StopCondition> condition = std::make_shared<RaisedStop>(stop->subscribe());
    spawn(raise(std::move(work_tx), stop, mode));
    auto work = value_of(std::move(work_rx));  // a named local: see async.h
    auto result = co_await race_stop(std::move(condition), std::move(work));
    if (result) {
      out->won.fetch_add(1);
      if (mode == 1 || *result != 7) out->wrong = true;
    } else {
      out->stopped.fetch_add(1);
      if (mode == 0) out->wrong = true;
    }
  }
}

TEST(KitStress, RaceStopManyRacesAtOnce) {
  constexpr int kTasks = 8;
  constexpr int kRounds = 100;
  TestRuntime rt(4);
  Outcomes out;
  std::vector<TaskHandle> tasks;
  for (int t = 0; t < kTasks; ++t) tasks.push_back(rt.handle().spawn(race_rounds(kRounds, t, &out)));
  expect_all_complete(tasks, "race_stop");
  EXPECT_FALSE(out.wrong);
  EXPECT_EQ(out.won.load() + out.stopped.load(), kTasks * kRounds);
}

}  // namespace
}  // namespace tavrin::runtime
