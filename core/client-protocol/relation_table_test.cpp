#include "core/client-protocol/relation_table.h"

#include <gtest/gtest.h>

#include "core/base/json_text.h"
#include "core/runtime/testing/runtime_fixture.h"

namespace tavrin::client_protocol::client_runtime {
namespace {

TEST(RelationsOfSocialChange, NameTheKindsToRefresh) {
  struct Case {
    std::vector<std::string> screens;
    std::optional<std::vector<std::string>> scopes;
    std::uint8_t mask;
  };
  const std::vector<Case> cases = {
      {{"activity"}, std::vector<std::string>{"friends"}, kRelationActivity},
      {{"activity", "friends"}, std::nullopt, kEveryRelation},
      {{}, std::vector<std::string>{"friends", "requests"}, kRelationFriends | kRelationRequests},
      {{}, std::vector<std::string>{"friends", "colleagues"}, kEveryRelation},
      {{}, std::vector<std::string>{}, kEveryRelation},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(relations_of_social_change(EventSocial{c.screens, c.scopes}), c.mask);
  }
}

// Submits one row and hands the answer byte on.
runtime::Async<void> submit_row(RelationTableHandle handle, std::string id, runtime::OneshotSender<std::uint8_t> out) {
  std::vector<SocialTableRow> rows;
  rows.push_back(SocialTableRow{std::move(id), json::JsonValue::from_bool(true)});
  const std::uint8_t byte = co_await handle.submit(std::move(rows));
  (void)std::move(out).send(byte);
}

// The relation table between a real relations holder and the test playing
// the mirror session's side of the channel.
struct TableFixture {
  runtime::testing::TestRuntime rt;
  std::shared_ptr<RelationsHolder> holder = std::make_shared<RelationsHolder>();
  runtime::UnboundedReceiver<MirrorSessionInput> mirror;
  runtime::UnboundedSender<RelationTableInput> inputs;
  RelationTableHandle table;
  runtime::TaskHandle task;
  runtime::WatchReceiver<SocialSnapshot> snapshots = holder->watch_snapshot();

  TableFixture()
      : TableFixture(runtime::unbounded_channel<MirrorSessionInput>(), runtime::unbounded_channel<RelationTableInput>()) {}
  TableFixture(
      std::pair<runtime::UnboundedSender<MirrorSessionInput>, runtime::UnboundedReceiver<MirrorSessionInput>> m,
      std::pair<runtime::UnboundedSender<RelationTableInput>, runtime::UnboundedReceiver<RelationTableInput>> i)
      : mirror(std::move(m.second)),
        inputs(i.first),
        table(i.first),
        task(rt.handle().spawn(run_relation_table(std::move(m.first), holder, std::move(i.second)))) {}
  ~TableFixture() { task.abort(); }

  MirrorSessionInput next_mirror_input() {
    return rt.run([](runtime::UnboundedReceiver<MirrorSessionInput>& receiver) -> runtime::Async<MirrorSessionInput> {
      auto next = co_await receiver.recv();
      co_return std::move(*next);
    }(mirror));
  }
  // Starts a request; its byte arrives in the returned slot.
  runtime::OneshotReceiver<std::uint8_t> request(std::string id) {
    auto [answer, reply] = runtime::oneshot<std::uint8_t>();
    rt.handle().spawn(submit_row(table, std::move(id), std::move(answer)));
    return std::move(reply);
  }
  std::uint8_t byte_of(runtime::OneshotReceiver<std::uint8_t>& reply) {
    return reply.blocking_recv().value_or(200);
  }
  SocialSnapshot next_snapshot() {
    return rt.run([](runtime::WatchReceiver<SocialSnapshot>& watch) -> runtime::Async<SocialSnapshot> {
      EXPECT_TRUE(co_await watch.changed());
      co_return *watch.borrow_and_update();
    }(snapshots));
  }
};

TEST(RelationTable, FollowsTheKeyAndAnswersRequestsOnceTheTableIsReadAgain) {
  TableFixture f;
  // Before any key a request is answered 1 at once.
  auto early = f.request("x");
  EXPECT_EQ(f.byte_of(early), 1);

  ASSERT_TRUE(f.inputs.send(RelationSetKey{"key-1"}));
  auto watch_input = f.next_mirror_input();
  ASSERT_TRUE(std::holds_alternative<MirrorWatchSocialTable>(watch_input));
  auto& first_watch = std::get<MirrorWatchSocialTable>(watch_input);
  EXPECT_EQ(first_watch.key, "key-1");
  EXPECT_FALSE(f.next_snapshot().present);
  runtime::testing::spin_until([&] { return f.holder->watch_refreshes().borrow_and_update().operator*() != 0; });
  EXPECT_EQ(f.holder->take_refreshes(), kRelationsOfResync);

  // Two requests that succeed before the table changes are both answered by
  // its next state, in order.
  auto one = f.request("a");
  auto command = f.next_mirror_input();
  ASSERT_TRUE(std::holds_alternative<MirrorSocialTableCommand>(command));
  EXPECT_EQ(std::get<MirrorSocialTableCommand>(command).rows.front().id, "a");
  (void)std::move(std::get<MirrorSocialTableCommand>(command).answer).send(0);
  auto renewed = f.next_mirror_input();
  ASSERT_TRUE(std::holds_alternative<MirrorWatchSocialTable>(renewed));
  auto two = f.request("b");
  auto second_command = f.next_mirror_input();
  (void)std::move(std::get<MirrorSocialTableCommand>(second_command).answer).send(0);
  auto renewed_again = f.next_mirror_input();
  ASSERT_TRUE(std::holds_alternative<MirrorWatchSocialTable>(renewed_again));
  // A publication into a replaced watch is not read.
  std::get<MirrorWatchSocialTable>(renewed).table.send(std::make_shared<const SocialTable>());
  SocialTable rows;
  rows.emplace("a", json::JsonValue::from_bool(true));
  rows.emplace("b", json::JsonValue::from_bool(true));
  std::get<MirrorWatchSocialTable>(renewed_again).table.send(std::make_shared<const SocialTable>(rows));
  EXPECT_EQ(f.byte_of(one), 0);
  EXPECT_EQ(f.byte_of(two), 0);
  const SocialSnapshot snapshot = f.next_snapshot();
  EXPECT_TRUE(snapshot.present);
  EXPECT_EQ(snapshot.rows.size(), 2u);

  // The mirror session's own failure passes through; a dropped answer reads 1.
  auto failed = f.request("c");
  auto third = f.next_mirror_input();
  (void)std::move(std::get<MirrorSocialTableCommand>(third).answer).send(3);
  EXPECT_EQ(f.byte_of(failed), 3);
  auto dropped = f.request("d");
  { auto gone = f.next_mirror_input(); }
  EXPECT_EQ(f.byte_of(dropped), 1);
}

TEST(RelationTable, AnAbsentKeyAnswersTheWaitersWithoutRefreshing) {
  TableFixture f;
  ASSERT_TRUE(f.inputs.send(RelationSetKey{"key-1"}));
  // The watches stay open while the test holds them.
  auto watch = f.next_mirror_input();
  (void)f.next_snapshot();
  runtime::testing::spin_until([&] { return f.holder->take_refreshes() != 0; });

  auto waiting = f.request("a");
  auto command = f.next_mirror_input();
  (void)std::move(std::get<MirrorSocialTableCommand>(command).answer).send(0);
  auto renewed = f.next_mirror_input();
  ASSERT_TRUE(std::holds_alternative<MirrorWatchSocialTable>(renewed));
  ASSERT_TRUE(f.inputs.send(RelationSetKey{std::nullopt}));
  EXPECT_EQ(f.byte_of(waiting), 1);
  // The holder hears the table is absent, and no refresh is asked.
  runtime::testing::spin_until([&] { return f.snapshots.has_changed(); });
  EXPECT_FALSE(f.snapshots.borrow_and_update()->present);
  EXPECT_EQ(f.holder->take_refreshes(), 0);
  auto after = f.request("b");
  EXPECT_EQ(f.byte_of(after), 1);
}

TEST(RelationTable, AWatchClosedByTheMirrorSessionDropsTheKey) {
  TableFixture f;
  ASSERT_TRUE(f.inputs.send(RelationSetKey{"key-1"}));
  auto watch = f.next_mirror_input();
  (void)f.next_snapshot();
  auto waiting = f.request("a");
  auto command = f.next_mirror_input();
  (void)std::move(std::get<MirrorSocialTableCommand>(command).answer).send(0);
  auto renewed = f.next_mirror_input();
  // The mirror session ends the renewed watch: the waiter reads 1, the
  // holder hears the table is absent, and later requests find no key.
  { auto closed = std::move(renewed); }
  EXPECT_EQ(f.byte_of(waiting), 1);
  runtime::testing::spin_until([&] { return f.snapshots.has_changed(); });
  EXPECT_FALSE(f.snapshots.borrow_and_update()->present);
  auto after = f.request("b");
  EXPECT_EQ(f.byte_of(after), 1);
}

}  // namespace
}  // namespace tavrin::client_protocol::client_runtime
