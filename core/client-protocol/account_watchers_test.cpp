#include "core/client-protocol/account_watchers.h"

#include <gtest/gtest.h>

#include "core/base/json_text.h"
#include "core/runtime/testing/runtime_fixture.h"

namespace tavrin::client_protocol::client_runtime {
namespace {

AccountScopeState state_of(std::string room, std::optional<std::uint64_t> rev, std::vector<std::string> kinds) {
  AccountScopeState state(AccountScopeState::live_phase, std::move(room));
  state.account_rev = rev;
  state.reconsent_required_kinds = std::move(kinds);
  return state;
}

struct FollowFixture {
  runtime::testing::TestRuntime rt;
  runtime::WatchSender<AccountScopeState> scope{state_of("", std::nullopt, {})};
  runtime::UnboundedReceiver<MirrorSessionInput> mirror;
  // The legal documents the reconsent marks land on.
  std::shared_ptr<AccountValuesHolder> values = holder_with_documents();
  runtime::TaskHandle task;

  FollowFixture() : FollowFixture(runtime::unbounded_channel<MirrorSessionInput>()) {}
  explicit FollowFixture(
      std::pair<runtime::UnboundedSender<MirrorSessionInput>, runtime::UnboundedReceiver<MirrorSessionInput>> m)
      : mirror(std::move(m.second)),
        task(rt.handle().spawn(follow_scope_for_account(scope.subscribe(), std::move(m.first), values))) {}
  static std::shared_ptr<AccountValuesHolder> holder_with_documents() {
    auto holder = make_account_values_holder();
    holder->apply(SessionValuesChange{kValuesLegalDocuments, *json::parse(R"([{"kind":"terms"},{"kind":"privacy"}])")});
    return holder;
  }
  ~FollowFixture() { task.abort(); }

  // The rooms told so far, once the follower took the last state.
  std::vector<std::optional<std::string>> rooms() {
    std::vector<std::optional<std::string>> out;
    while (auto input = mirror.try_recv()) out.push_back(std::get<MirrorCharacterRoom>(*input).room_id);
    return out;
  }
  std::string marks() {
    std::string out;
    const AccountValuesHolder::Shared held = values->current();
    for (const auto& document : *held->legal_documents->as_array()) {
      const json::JsonValue* mark = document.get("reconsent_required");
      out += mark == nullptr ? '-' : (*mark == json::JsonValue::from_bool(true) ? 'y' : 'n');
    }
    return out;
  }
};

TEST(AccountWatchers, TellTheRoomAndTheReconsentMarksOnlyWhenTheyChange) {
  FollowFixture f;
  // The first state applies the marks even with no kinds; its empty room is
  // no room, the same as the none told before, so nothing is told.
  runtime::testing::spin_until([&] { return f.marks() == "nn"; });
  EXPECT_EQ(f.mirror.len(), 0u);

  f.scope.send(state_of("room-1", 4, {"terms"}));
  runtime::testing::spin_until([&] { return f.marks() == "yn" && f.mirror.len() == 1; });
  EXPECT_EQ(f.rooms(), (std::vector<std::optional<std::string>>{"room-1"}));

  // A state that differs only in its phase tells nothing; a new revision
  // with the same kinds applies them again (the values stay as they were);
  // the empty room is told as none.
  AccountScopeState ended = state_of("room-1", 4, {"terms"});
  ended.phase = 3;
  f.scope.send(ended);
  f.scope.send(state_of("", 5, {"terms"}));
  runtime::testing::spin_until([&] { return f.mirror.len() == 1; });
  EXPECT_EQ(f.rooms(), (std::vector<std::optional<std::string>>{std::nullopt}));
  EXPECT_EQ(f.marks(), "yn");
  f.scope.send(state_of("", 5, {"privacy"}));
  runtime::testing::spin_until([&] { return f.marks() == "ny"; });
  EXPECT_EQ(f.mirror.len(), 0u);
}

}  // namespace
}  // namespace tavrin::client_protocol::client_runtime
