#include "core/client-protocol/seat.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/runtime/testing/runtime_fixture.h"

namespace tavrin::client_protocol {
namespace {

using runtime::TryRecvError;
using runtime::UnboundedReceiver;
using runtime::testing::DropProbe;

// Everything queued for a receiver, and whether its stream has ended.
struct Drained {
  std::vector<int> values;
  bool ended = false;
};

Drained drain(UnboundedReceiver<int>& rx) {
  Drained out;
  for (;;) {
    auto next = rx.try_recv();
    if (next) {
      out.values.push_back(*next);
      continue;
    }
    out.ended = next.error() == TryRecvError::closed;
    return out;
  }
}

TEST(Seat, ValuesBeforeTheFirstTakeAreLostAndASecondTakerGetsNothing) {
  Seat<int> seat;
  seat.deliver(1);
  auto rx = seat.take();
  ASSERT_TRUE(rx);
  seat.deliver(2);
  EXPECT_FALSE(seat.take());  // the occupant keeps the seat, undisturbed
  seat.deliver(3);
  auto got = drain(*rx);
  EXPECT_EQ(got.values, (std::vector<int>{2, 3}));
  EXPECT_FALSE(got.ended);
}

TEST(Seat, DeliverNewerPassesOnlyNewerStamps) {
  Seat<int> seat(SeatOrder::ordered);
  auto rx = seat.take();
  ASSERT_TRUE(rx);
  for (std::uint64_t stamp : {5, 3, 5, 7}) seat.deliver_newer(stamp, static_cast<int>(stamp));
  EXPECT_EQ(drain(*rx).values, (std::vector<int>{5, 7}));
}

TEST(Seat, TheFirstValueRuleSetsTheMark) {
  std::optional<Seat<int>::FirstValue> source = Seat<int>::FirstValue{4, 40};
  Seat<int> seat(SeatOrder::ordered, [&] { return source; });
  auto rx = seat.take();
  ASSERT_TRUE(rx);
  seat.deliver_newer(4, 41);  // the same connection again: not passed twice
  seat.deliver_newer(5, 50);
  seat.deliver(60);
  EXPECT_EQ(drain(*rx).values, (std::vector<int>{40, 50, 60}));
}

TEST(Seat, TakeOverEndsThePreviousStreamAfterItsQueuedValues) {
  int connection = 1;
  Seat<int> seat(SeatOrder::ordered,
                 [&] { return std::optional<Seat<int>::FirstValue>({static_cast<std::uint64_t>(connection), connection * 100}); });
  auto old_rx = seat.take_over();
  seat.deliver(1);
  connection = 2;
  auto new_rx = seat.take_over();
  seat.deliver(2);
  auto old_got = drain(old_rx);
  EXPECT_EQ(old_got.values, (std::vector<int>{100, 1}));
  EXPECT_TRUE(old_got.ended);
  auto new_got = drain(new_rx);
  EXPECT_EQ(new_got.values, (std::vector<int>{200, 2}));
  EXPECT_FALSE(new_got.ended);
}

TEST(Seat, ADroppedReceiverLeavesTheSeatOccupiedButNotOccupiedInUse) {
  Seat<DropProbe> seat(SeatOrder::ordered);
  EXPECT_FALSE(seat.is_occupied());
  { auto rx = seat.take(); ASSERT_TRUE(rx); EXPECT_TRUE(seat.is_occupied()); }
  EXPECT_FALSE(seat.is_occupied());
  EXPECT_FALSE(seat.take());  // still taken
  DropProbe refused;
  auto dropped = refused.watcher();
  seat.deliver_newer(9, std::move(refused));
  EXPECT_TRUE(*dropped);
  // The stamp advanced although nothing was passed: a take_over starts fresh.
  auto rx = seat.take_over();
  EXPECT_TRUE(seat.is_occupied());
}

TEST(Seat, LeaveEndsTheOccupantsStreamAfterItsValues) {
  Seat<int> seat;
  auto rx = seat.take();
  ASSERT_TRUE(rx);
  seat.deliver(1);
  seat.leave();
  seat.deliver(2);  // left: dropped
  seat.leave();     // changes nothing
  auto got = drain(*rx);
  EXPECT_EQ(got.values, (std::vector<int>{1}));
  EXPECT_TRUE(got.ended);
  EXPECT_FALSE(seat.take());
  auto over = seat.take_over();
  EXPECT_TRUE(drain(over).ended);
}

TEST(Seat, ASeatLeftEmptyGivesOneEndedStreamThenNothing) {
  Seat<int> seat;
  seat.leave();
  auto first = seat.take();
  ASSERT_TRUE(first);
  EXPECT_TRUE(drain(*first).ended);
  EXPECT_FALSE(seat.take());
  auto over = seat.take_over();  // take_over always gets an ended stream
  EXPECT_TRUE(drain(over).ended);
}

TEST(Seat, ValuesFromManyThreadsKeepEachProducersOrder) {
  Seat<int> seat;
  auto rx = seat.take();
  ASSERT_TRUE(rx);
  std::vector<std::thread> producers;
  for (int p = 0; p < 4; ++p) {
    producers.emplace_back([&seat, p] {
      for (int i = 0; i < 500; ++i) seat.deliver(p * 1000 + i);
    });
  }
  for (auto& t : producers) t.join();
  auto got = drain(*rx);
  ASSERT_EQ(got.values.size(), 2000u);
  std::vector<int> last(4, -1);
  for (int v : got.values) {
    EXPECT_GT(v % 1000, last[v / 1000]);
    last[v / 1000] = v % 1000;
  }
}

}  // namespace
}  // namespace tavrin::client_protocol
