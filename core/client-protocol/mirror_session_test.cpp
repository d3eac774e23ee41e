#include "core/client-protocol/mirror_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "core/base/json_text.h"
#include "core/base/thread_name.h"
#include "core/runtime/testing/runtime_fixture.h"

namespace tavrin::client_protocol::client_runtime {
namespace {

json::JsonValue parsed(std::string_view text) { return *json::parse(text); }

struct ControllerFixture {
  runtime::testing::TestRuntime rt;
  // What the controller handed the chat sync port, with the thread's name.
  runtime::UnboundedReceiver<std::pair<std::string, MirrorSessionInput>> synced;
  runtime::UnboundedSender<MirrorSessionInput> inputs;
  std::shared_ptr<MirrorSessionController> controller;

  ControllerFixture() : ControllerFixture(runtime::unbounded_channel<std::pair<std::string, MirrorSessionInput>>(),
                                          runtime::unbounded_channel<MirrorSessionInput>()) {}
  ControllerFixture(std::pair<runtime::UnboundedSender<std::pair<std::string, MirrorSessionInput>>,
                              runtime::UnboundedReceiver<std::pair<std::string, MirrorSessionInput>>>
                        sync,
                    std::pair<runtime::UnboundedSender<MirrorSessionInput>, runtime::UnboundedReceiver<MirrorSessionInput>>
                        channel)
      : synced(std::move(sync.second)), inputs(channel.first) {
    controller = MirrorSessionController::start(
        std::move(channel.first), std::move(channel.second), rt.handle(),
        [sender = std::move(sync.first)](MirrorSessionInput input) {
          (void)sender.send({base::current_thread_name(), std::move(input)});
        });
  }

  std::pair<std::string, MirrorSessionInput> next_synced() {
    return rt.run([](auto& receiver) -> runtime::Async<std::pair<std::string, MirrorSessionInput>> {
      auto next = co_await receiver.recv();
      co_return std::move(*next);
    }(synced));
  }
  std::uint8_t command(const std::string& key, std::vector<SocialTableRow> rows) {
    auto [answer, reply] = runtime::oneshot<std::uint8_t>();
    EXPECT_TRUE(inputs.send(MirrorSocialTableCommand{key, std::move(rows), std::move(answer)}));
    return rt.run([](runtime::OneshotReceiver<std::uint8_t> receiver) -> runtime::Async<std::uint8_t> {
      co_return (co_await receiver.recv()).value_or(99);
    }(std::move(reply)));
  }
  // Waits for the watch's next publication and reads it.
  SharedSocialTable next_table(runtime::WatchReceiver<SharedSocialTable>& watch) {
    return rt.run([](runtime::WatchReceiver<SharedSocialTable>& receiver) -> runtime::Async<SharedSocialTable> {
      EXPECT_TRUE(co_await receiver.changed());
      co_return *receiver.borrow_and_update();
    }(watch));
  }
};

TEST(MirrorSessionController, KeepsSocialTablesAndPublishesThemToTheirWatches) {
  ControllerFixture f;
  auto [sender, watch] = runtime::watch<SharedSocialTable>(nullptr);
  ASSERT_TRUE(f.inputs.send(MirrorWatchSocialTable{"k1", std::move(sender)}));
  // A key without a table publishes none at once.
  EXPECT_EQ(f.next_table(watch), nullptr);

  EXPECT_EQ(f.command("k1", {{"a", parsed(R"({"n":1})")}, {"b", parsed(R"({"n":2})")}}), 0);
  auto table = f.next_table(watch);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->size(), 2u);
  // A row without a value removes its id; another key's table is apart.
  EXPECT_EQ(f.command("k1", {{"a", std::nullopt}, {"c", parsed("3")}}), 0);
  EXPECT_EQ(f.command("k2", {{"z", parsed("0")}}), 0);
  table = f.next_table(watch);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ((std::vector<std::string>{table->begin()->first, std::next(table->begin())->first}),
            (std::vector<std::string>{"b", "c"}));
  EXPECT_FALSE(watch.has_changed());

  // A later watch of the key starts with its table.
  auto [late_sender, late] = runtime::watch<SharedSocialTable>(nullptr);
  ASSERT_TRUE(f.inputs.send(MirrorWatchSocialTable{"k2", std::move(late_sender)}));
  auto other = f.next_table(late);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->count("z"), 1u);

  // The watches close with the thread.
  f.rt.run(MirrorSessionController::stop(f.controller));
  EXPECT_TRUE(watch.is_closed());
  EXPECT_TRUE(late.is_closed());
}

TEST(MirrorSessionController, HandsTheChatSyncItsInputsInOrderOnItsOwnThread) {
  ControllerFixture f;
  ASSERT_TRUE(f.inputs.send(MirrorAccountOpened{"alice", true}));
  ASSERT_TRUE(f.inputs.send(MirrorCharacterRoom{"room-7", {}}));
  ASSERT_TRUE(f.inputs.send(MirrorSyncRevision{9, {}}));
  auto first = f.next_synced();
  EXPECT_EQ(first.first, "chat-mirror-session");
  EXPECT_TRUE(std::holds_alternative<MirrorAccountOpened>(first.second));
  EXPECT_TRUE(std::holds_alternative<MirrorCharacterRoom>(f.next_synced().second));
  auto third = f.next_synced();
  ASSERT_TRUE(std::holds_alternative<MirrorSyncRevision>(third.second));
  EXPECT_EQ(std::get<MirrorSyncRevision>(third.second).rev, 9u);
  EXPECT_EQ(f.controller->character_room(), std::optional<std::string>("room-7"));

  // The stop joins the thread; inputs after it reach nobody, and a second
  // stop finds no thread to stop.
  f.rt.run(MirrorSessionController::stop(f.controller));
  (void)f.inputs.send(MirrorRefreshed{});
  f.rt.run(MirrorSessionController::stop(f.controller));
  EXPECT_FALSE(f.synced.try_recv().has_value());
}

// How many of `count` withdrawals the drain aborts when `ending` of them end
// on their own.
struct DrainCase {
  std::size_t count;
  std::size_t ending;
  std::uint64_t unsettled;
};

class WithdrawalDrain : public ::testing::TestWithParam<DrainCase> {};

TEST_P(WithdrawalDrain, AbortsAndCountsWhatOutlivesItsDeadline) {
  const DrainCase c = GetParam();
  runtime::testing::TestRuntime rt;
  Withdrawals withdrawals;
  auto [release_sender, release] = runtime::watch<bool>(false);
  for (std::size_t i = 0; i < c.count; ++i) {
    if (i < c.ending) {
      withdrawals.spawn(rt.handle(), [](runtime::WatchReceiver<bool> go) -> runtime::Async<void> {
        while (!*go.borrow_and_update()) {
          if (!co_await go.changed()) co_return;
        }
      }(release));
    } else {
      withdrawals.spawn(rt.handle(), []() -> runtime::Async<void> { co_await runtime::pending(); }());
    }
  }
  auto taken = withdrawals.take();
  EXPECT_EQ(taken.size(), c.count);
  // New withdrawals go to the new set.
  EXPECT_EQ(withdrawals.size(), 0u);
  release_sender.send(true);
  // The released withdrawals end on the runtime's workers; wait for them, so
  // that the deadline below finds only the ones that never end.
  const auto finished = [&taken] {
    return static_cast<std::size_t>(
        std::count_if(taken.begin(), taken.end(), [](const runtime::TaskHandle& task) { return task.is_finished(); }));
  };
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (finished() < c.ending && std::chrono::steady_clock::now() < give_up) std::this_thread::yield();
  ASSERT_EQ(finished(), c.ending);
  const auto deadline = rt.clock->deadline_after(std::chrono::milliseconds(1500));
  auto counted = std::make_shared<std::uint64_t>(99);
  auto drain = rt.handle().spawn([](std::vector<runtime::TaskHandle> tasks, std::shared_ptr<runtime::Clock> clock,
                                    runtime::Clock::time_point until,
                                    std::shared_ptr<std::uint64_t> out) -> runtime::Async<void> {
    *out = co_await Withdrawals::drain(std::move(tasks), std::move(clock), until);
  }(taken, rt.clock, deadline, counted));
  if (c.unsettled > 0) {
    ASSERT_TRUE(rt.clock->wait_for_sleepers(1));
    rt.clock->advance(std::chrono::milliseconds(1499));
    EXPECT_FALSE(drain.is_finished());
    rt.clock->advance(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(drain.join_blocking(std::chrono::seconds(20)).has_value());
  EXPECT_EQ(*counted, c.unsettled);
  std::uint64_t aborted = 0;
  for (const auto& task : taken) {
    ASSERT_TRUE(task.join_blocking(std::chrono::seconds(20)).has_value());
    if (task.end() == runtime::TaskEnd::aborted) ++aborted;
  }
  EXPECT_EQ(aborted, c.unsettled);
}

INSTANTIATE_TEST_SUITE_P(Cases, WithdrawalDrain,
                         ::testing::Values(DrainCase{0, 0, 0}, DrainCase{2, 2, 0}, DrainCase{3, 0, 3},
                                           DrainCase{4, 1, 3}));

}  // namespace
}  // namespace tavrin::client_protocol::client_runtime
