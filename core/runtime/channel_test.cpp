#include "core/runtime/channel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/runtime/notify.h"
#include "core/runtime/oneshot.h"
#include "core/runtime/testing/runtime_fixture.h"

namespace tavrin::runtime {
namespace {

using namespace std::chrono_literals;
using testing::DropProbe;
using testing::TestRuntime;

// --- one-shot ----------------------------------------------------------------

TEST(Oneshot, AsyncAndBlockingReceiveAcrossThreads) {
  TestRuntime rt;
  auto [tx, rx] = oneshot<std::string>();
  auto [back_tx, back_rx] = oneshot<std::string>();
  // Ping from the test thread to a task, pong back to a blocked plain thread.
  rt.handle().spawn([](OneshotReceiver<std::string> in, OneshotSender<std::string> out) -> Async<void> {
    auto value = co_await in.recv();
    (void)std::move(out).send(value.value_or("none") + "-pong");
  }(std::move(rx), std::move(back_tx)));
  EXPECT_TRUE(std::move(tx).send("ping"));
  EXPECT_EQ(back_rx.blocking_recv(), "ping-pong");
}

TEST(Oneshot, EndsOfTheChannel) {
  {  // the sender dropped unsent: the receiver gets nothing
    auto [tx, rx] = oneshot<int>();
    { auto gone = std::move(tx); }
    EXPECT_EQ(rx.try_recv().error(), TryRecvError::closed);
    EXPECT_EQ(rx.blocking_recv(), std::nullopt);
  }
  {  // the receiver dropped: the send fails and the sender sees it
    auto [tx, rx] = oneshot<int>();
    EXPECT_FALSE(tx.is_closed());
    { auto gone = std::move(rx); }
    EXPECT_TRUE(tx.is_closed());
    EXPECT_FALSE(std::move(tx).send(1));
  }
  {  // try_recv before and after the send; a value is taken once
    auto [tx, rx] = oneshot<int>();
    EXPECT_EQ(rx.try_recv().error(), TryRecvError::empty);
    EXPECT_TRUE(std::move(tx).send(3));
    EXPECT_EQ(rx.try_recv(), 3);
    EXPECT_EQ(rx.try_recv().error(), TryRecvError::closed);
  }
  {  // a blocking receive with a deadline
    auto [tx, rx] = oneshot<int>();
    auto waited = rx.blocking_recv_for(1ms);
    ASSERT_FALSE(waited);
    EXPECT_EQ(waited.error().code, "timed_out");
  }
}

TEST(Oneshot, AnAbortedReceiverEndsAtItsWait) {
  TestRuntime rt;
  auto [tx, rx] = oneshot<int>();
  auto task = rt.handle().spawn([](OneshotReceiver<int> r) -> Async<void> {
    (void)co_await r.recv();
  }(std::move(rx)));
  task.abort();
  EXPECT_EQ(task.join_blocking(20s), TaskEnd::aborted);
  EXPECT_TRUE(tx.is_closed());  // the aborted frame dropped the receiver
}

// --- multi-producer channels -------------------------------------------------

Async<std::vector<int>> drain(UnboundedReceiver<int> rx) {
  std::vector<int> got;
  while (auto value = co_await rx.recv()) got.push_back(*value);
  co_return got;
}

TEST(UnboundedChannel, DeliversInOrderAndEndsWhenTheLastSenderGoes) {
  TestRuntime rt;
  auto [tx, rx] = unbounded_channel<int>();
  auto second_sender = tx;
  for (int i = 0; i < 100; ++i) EXPECT_TRUE((i % 2 == 0 ? tx : second_sender).send(i));
  { auto gone = std::move(tx); }
  EXPECT_FALSE(rx.is_closed());  // a sender is left
  { auto gone = std::move(second_sender); }
  auto got = rt.run(drain(std::move(rx)));
  ASSERT_EQ(got.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(got[i], i);
}

TEST(UnboundedChannel, ReceiverDropAndCloseRefuseSends) {
  {
    auto [tx, rx] = unbounded_channel<DropProbe>();
    DropProbe queued;
    auto queued_dropped = queued.watcher();
    EXPECT_TRUE(tx.send(std::move(queued)));
    { auto gone = std::move(rx); }
    EXPECT_TRUE(*queued_dropped);  // queued values go with the receiver
    EXPECT_TRUE(tx.is_closed());
    DropProbe refused;
    auto refused_dropped = refused.watcher();
    EXPECT_FALSE(tx.send(std::move(refused)));
    EXPECT_TRUE(*refused_dropped);
  }
  {
    auto [tx, rx] = unbounded_channel<int>();
    EXPECT_EQ(rx.try_recv().error(), TryRecvError::empty);
    EXPECT_TRUE(tx.send(1));
    rx.close();
    EXPECT_FALSE(tx.send(2));
    EXPECT_EQ(rx.try_recv(), 1);  // what was queued still comes
    EXPECT_EQ(rx.try_recv().error(), TryRecvError::closed);
  }
}

TEST(UnboundedChannel, AWaitingReceiverWakesAcrossThreads) {
  TestRuntime rt;
  auto [tx, rx] = unbounded_channel<int>();
  auto [done_tx, done_rx] = oneshot<std::vector<int>>();
  rt.handle().spawn([](UnboundedReceiver<int> r, OneshotSender<std::vector<int>> done) -> Async<void> {
    (void)std::move(done).send(co_await drain(std::move(r)));
  }(std::move(rx), std::move(done_tx)));
  std::thread producer([sender = std::move(tx)] {
    for (int i = 0; i < 1000; ++i) (void)sender.send(i);
  });
  producer.join();
  auto got = done_rx.blocking_recv();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->size(), 1000u);
  EXPECT_EQ(got->back(), 999);
}

TEST(BoundedChannel, ASendWaitsForRoom) {
  TestRuntime rt;
  auto [tx, rx] = channel<int>(1);
  EXPECT_TRUE(tx.try_send(1));
  auto full = tx.try_send(2);
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error().failure, TrySendFailure::full);
  EXPECT_EQ(full.error().value, 2);  // handed back

  auto sender = rt.handle().spawn([](Sender<int> s) -> Async<void> {
    EXPECT_TRUE(co_await s.send(2));  // waits until the receiver makes room
    EXPECT_TRUE(co_await s.send(3));
  }(tx));
  auto got = rt.run([](Receiver<int> r) -> Async<std::vector<int>> {
    std::vector<int> values;
    for (int i = 0; i < 3; ++i) values.push_back((co_await r.recv()).value_or(-1));
    co_return values;
  }(std::move(rx)));
  EXPECT_EQ(got, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(sender.join_blocking(20s), TaskEnd::completed);
  auto closed = tx.try_send(4);
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error().failure, TrySendFailure::closed);
}

TEST(BoundedChannel, AnAbortedWaitingSenderDropsItsValue) {
  TestRuntime rt;
  auto [tx, rx] = channel<DropProbe>(1);
  EXPECT_TRUE(tx.try_send(DropProbe()));
  DropProbe waiting;
  auto waiting_dropped = waiting.watcher();
  auto task = rt.handle().spawn([](Sender<DropProbe> s, DropProbe p) -> Async<void> {
    (void)co_await s.send(std::move(p));
  }(tx, std::move(waiting)));
  task.abort();
  EXPECT_EQ(task.join_blocking(20s), TaskEnd::aborted);
  EXPECT_TRUE(*waiting_dropped);
  EXPECT_EQ(rx.len(), 1u);
}

// --- notify ------------------------------------------------------------------

TEST(Notify, APermitIsKeptOnceAndNotifyWaitersKeepsNone) {
  TestRuntime rt;
  Notify notify;
  notify.notify_one();
  notify.notify_one();  // permits do not add up
  rt.run([](Notify n) -> Async<void> { co_await n.notified(); }(notify));
  auto waiter = rt.handle().spawn([](Notify n) -> Async<void> { co_await n.notified(); }(notify));
  // It waits: a permit left over would have let it through without waiting.
  testing::spin_until([&] { return notify.waiting() == 1; });
  EXPECT_FALSE(waiter.is_finished());
  notify.notify_one();
  EXPECT_EQ(waiter.join_blocking(20s), TaskEnd::completed);

  notify.notify_waiters();  // nobody waits: nothing is kept
  auto later = rt.handle().spawn([](Notify n) -> Async<void> { co_await n.notified(); }(notify));
  testing::spin_until([&] { return notify.waiting() == 1; });
  EXPECT_FALSE(later.is_finished());
  notify.notify_waiters();  // one notice reaches everybody already waiting
  EXPECT_EQ(later.join_blocking(20s), TaskEnd::completed);
  EXPECT_EQ(notify.waiting(), 0u);
}

TEST(Notify, AnAbortedWaiterLeavesAndTheNextNoticeReachesTheOneLeft) {
  TestRuntime rt;
  Notify notify;
  auto first = rt.handle().spawn([](Notify n) -> Async<void> { co_await n.notified(); }(notify));
  testing::spin_until([&] { return notify.waiting() == 1; });
  auto second = rt.handle().spawn([](Notify n) -> Async<void> { co_await n.notified(); }(notify));
  testing::spin_until([&] { return notify.waiting() == 2; });
  first.abort();
  EXPECT_EQ(first.join_blocking(20s), TaskEnd::aborted);
  EXPECT_EQ(notify.waiting(), 1u);
  notify.notify_one();  // reaches the one left, not the aborted one
  EXPECT_EQ(second.join_blocking(20s), TaskEnd::completed);
}

}  // namespace
}  // namespace tavrin::runtime
