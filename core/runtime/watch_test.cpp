#include "core/runtime/watch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/runtime/oneshot.h"
#include "core/runtime/testing/runtime_fixture.h"

namespace tavrin::runtime {
namespace {

using namespace std::chrono_literals;
using testing::TestRuntime;

TEST(Watch, VersionsAreSeenPerReceiver) {
  auto [tx, rx] = watch<int>(1);
  EXPECT_FALSE(rx.has_changed());  // a new receiver has seen the current value
  tx.send(2);
  auto copy = rx;  // a copy keeps its own seen version
  EXPECT_TRUE(rx.has_changed());
  {
    auto value = rx.borrow();
    EXPECT_EQ(*value, 2);
    EXPECT_TRUE(value.has_changed());
  }
  EXPECT_TRUE(rx.has_changed());  // a plain borrow marks nothing
  EXPECT_EQ(*rx.borrow_and_update(), 2);
  EXPECT_FALSE(rx.has_changed());
  EXPECT_TRUE(copy.has_changed());
  EXPECT_EQ(tx.receiver_count(), 2u);
  EXPECT_FALSE(tx.send_if_modified([](int&) { return false; }));
  EXPECT_FALSE(rx.has_changed());
  EXPECT_TRUE(tx.send_if_modified([](int& v) { return ++v == 3; }));
  EXPECT_EQ(rx.get_and_update(), 3);
  tx.send(3);  // an equal value is still a new version
  EXPECT_TRUE(rx.has_changed());
}

// What a follower sees from `changed` until it answers false.
Async<std::vector<std::string>> follow(WatchReceiver<std::string> rx) {
  std::vector<std::string> seen;
  while (co_await rx.changed()) seen.push_back(rx.get_and_update());
  co_return seen;
}

TEST(Watch, AFollowerEndsWhenTheSenderGoesAfterTheLastUnseenValue) {
  TestRuntime rt;
  struct Case {
    std::vector<std::string> sends;  // before the sender goes
    std::vector<std::string> seen;
  };
  const Case cases[] = {
      {{}, {}},
      {{"b"}, {"b"}},
      {{"b", "c"}, {"c"}},  // versions coalesce: the latest value is seen once
  };
  for (const auto& c : cases) {
    auto [tx, rx] = watch<std::string>("a");
    for (const auto& value : c.sends) tx.send(value);
    { auto gone = std::move(tx); }
    EXPECT_TRUE(rx.is_closed());
    EXPECT_EQ(rt.run(follow(std::move(rx))), c.seen);
  }
}

TEST(Watch, ChangedWakesAWaitingTaskFromAnotherThread) {
  TestRuntime rt;
  auto [tx, rx] = watch<std::string>("a");
  auto [answer_tx, answer_rx] = oneshot<std::string>();
  rt.handle().spawn([](WatchReceiver<std::string> r, OneshotSender<std::string> answer) -> Async<void> {
    if (co_await r.changed()) (void)std::move(answer).send(r.get_and_update());
  }(std::move(rx), std::move(answer_tx)));
  tx.send("b");
  EXPECT_EQ(answer_rx.blocking_recv(), "b");
}

TEST(Watch, AnAbortedFollowerEndsAtItsWait) {
  TestRuntime rt;
  auto [tx, rx] = watch<int>(0);
  auto task = rt.handle().spawn([](WatchReceiver<int> r) -> Async<void> {
    (void)co_await r.changed();
  }(std::move(rx)));
  task.abort();
  EXPECT_EQ(task.join_blocking(20s), TaskEnd::aborted);
  EXPECT_EQ(tx.receiver_count(), 0u);
}

}  // namespace
}  // namespace tavrin::runtime
