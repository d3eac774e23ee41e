#include "core/app-binding/app_core/root_owner.h"

#include "core/app-binding/client_runtime.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/app-binding/app_core/test_support.h"

namespace tavrin::app_core {

using app_binding::AccountEntry;
using app_binding::AccountEntryNone;
using app_binding::AccountEntrySession;
using app_binding::AccountStateRecord;
using app_binding::AgentTurnRecord;
namespace {

using testing::CapturedLog;
using testing::ScriptedKernel;
using S = OnboardingStep;

class RootOwnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    client->login().send(LoginState::signed_out);
    owner = std::make_shared<RootOwner>(log, client, std::nullopt, 0);
  }
  // Stores a launch record so that publications are shown.
  void launch() { ASSERT_EQ(std::get<std::uint8_t>(owner->put_root_scope(RootScopeRecord{})), 255); }
  std::shared_ptr<AccountRuntime> sign_in(std::uint64_t key, std::string entry, std::vector<std::string> listed = {}) {
    AccountStateRecord state;
    state.entry = std::move(entry);
    state.listed_entries = std::move(listed);
    auto account = std::make_shared<AccountRuntime>(key, state);
    client->login().send(LoginState::signed_in);
    client->root_state().send(account);
    return account;
  }

  std::shared_ptr<CapturedLog> log = std::make_shared<CapturedLog>();
  std::shared_ptr<ClientRuntime> client = std::make_shared<ClientRuntime>();
  std::shared_ptr<RootOwner> owner;
  ScriptedKernel kernel;
};

FlowState keep(FlowState state, const std::vector<S>&) { return state; }

std::vector<std::string> starting(const std::vector<std::string>& lines, std::string_view prefix) {
  std::vector<std::string> out;
  for (const auto& line : lines) {
    if (line.starts_with(prefix)) out.push_back(line);
  }
  return out;
}

TEST_F(RootOwnerTest, FlowLinesNameTheStepBeforeAndAfter) {
  owner->update_flow(kernel, "sign_out", true, keep);
  owner->update_flow(kernel, "advance", false,
                     [](FlowState s, const std::vector<S>& l) { return move_advance(std::move(s), l, std::nullopt); });
  owner->update_flow(kernel, "phone_code sent", false, keep);
  owner->update_flow(kernel, "back", false, [](FlowState s, const std::vector<S>& l) { return move_back(std::move(s), l); });
  EXPECT_EQ(log->lines(), (std::vector<std::string>{"flow sign_out step=login", "flow advance step=login->phone",
                                                    "flow phone_code sent step=phone", "flow back step=phone->login"}));
}

TEST_F(RootOwnerTest, UndecidedFlowLogsADash) {
  client->login().send(LoginState::not_known);
  owner->update_flow(kernel, "sign_out", true, keep);
  EXPECT_EQ(log->lines(), (std::vector<std::string>{"flow sign_out step=-"}));
}

TEST_F(RootOwnerTest, BackOnConsentFollowsTheMarketsList) {
  kernel.flows["us"] = {"login", "phone", "name", "consent"};
  sign_in(7, "consent");
  owner->rederive(kernel);
  log->clear();
  owner->update_flow(kernel, "back", false, [](FlowState s, const std::vector<S>& l) { return move_back(std::move(s), l); });
  EXPECT_EQ(log->lines().front(), "flow back step=consent->name");
  EXPECT_EQ(std::get<AccountState>(owner->flow_state()).position, (OnboardingPosition{1, 3}));
}

TEST_F(RootOwnerTest, NothingIsDecidedBeforeTheColdStartCheck) {
  kernel.windows = {4};
  launch();
  owner->rederive(kernel);
  EXPECT_EQ(owner->current_root_screen().kind, RootScreen::Kind::undecided);
  // The screen did not change: mode 2 writes no root line.
  EXPECT_TRUE(log->lines().empty());
  log->clear();
  owner->cold_start_check_finished();
  owner->rederive(kernel);
  EXPECT_EQ(log->lines(), (std::vector<std::string>{"definitions cold_start_check_finished",
                                                    "root onboarding market=us step=login scene=new",
                                                    "root window=4 stands=true"}));
  EXPECT_EQ(kernel.presented, (std::vector<std::string>{"flow 4 us login fresh"}));
}

TEST_F(RootOwnerTest, AnEmptySlotFoldsModesIntoItsPendingByte) {
  owner->cold_start_check_finished();
  owner->rederive(kernel);  // changed screen, fresh: mode 1
  owner->update_flow(kernel, "advance", false,
                     [](FlowState s, const std::vector<S>& l) { return move_advance(std::move(s), l, std::nullopt); });
  // A pending 1 is not lowered by a later mode 0.
  EXPECT_EQ(std::get<std::uint8_t>(owner->put_root_scope(RootScopeRecord{})), 1);
  EXPECT_TRUE(kernel.presented.empty());
}

TEST_F(RootOwnerTest, SameScreenWithoutANewSceneShowsNothing) {
  owner->cold_start_check_finished();
  launch();
  kernel.windows = {1};
  owner->rederive(kernel);
  log->clear();
  kernel.presented.clear();
  owner->update_flow(kernel, "choose_country", false, keep);
  // Mode 2: no root line; the window is given its root again.
  EXPECT_EQ(log->lines(), (std::vector<std::string>{"flow choose_country step=login", "root window=1 stands=true"}));
  EXPECT_EQ(kernel.presented, (std::vector<std::string>{"flow 1 us login"}));
}

TEST_F(RootOwnerTest, FirstReplyLinesOnlyWhenTheWatchChanges) {
  auto account = sign_in(7, "loading");
  account->agent_turn().send(AgentTurnRecord{true, true, 3});
  owner->rederive(kernel);
  // A fresh account in phase 2: not awaited, which the watch already held.
  EXPECT_TRUE(starting(log->lines(), "flow first_reply").empty());
  owner->update_flow(kernel, "completion_fired", false, [](FlowState s, const std::vector<S>&) {
    return move_account_event(std::move(s), 7, AccountEvent::completion_fired);
  });
  // Phase 0 with a failed record stays awaited until its counter passes the
  // phase mark.
  EXPECT_EQ(log->lines().back(), "flow first_reply awaited step=loading");
  log->clear();
  owner->rederive(kernel);
  EXPECT_TRUE(log->lines().empty());
  account->agent_turn().send(AgentTurnRecord{true, true, 4});
  owner->rederive(kernel);
  EXPECT_EQ(log->lines(), (std::vector<std::string>{"flow first_reply turn_failed step=loading"}));
}

TEST_F(RootOwnerTest, CurrentAccountNeedsTheSameScopeNumber) {
  sign_in(7, "name");
  owner->rederive(kernel);
  EXPECT_NE(owner->current_account(), nullptr);
  sign_in(8, "name");
  EXPECT_EQ(owner->current_account(), nullptr);
}

TEST_F(RootOwnerTest, ReleasedSlotLogsOnceAndRefusesRecords) {
  launch();
  owner->release_root_scope();
  EXPECT_EQ(log->lines(), (std::vector<std::string>{"root scope released"}));
  EXPECT_TRUE(std::holds_alternative<RootScopeRecord>(owner->put_root_scope(RootScopeRecord{})));
}

TEST_F(RootOwnerTest, ShellUsesTheHeldShellOnceThenLanding) {
  sign_in(7, "", {});
  AccountStateRecord state;
  state.entry = AccountEntrySession{};
  owner->account_scope()->account_state().send(state);
  owner->cold_start_check_finished();
  launch();
  kernel.windows = {2, 3};
  owner->hold_shell(2, {0xA1});
  owner->rederive(kernel);
  owner->publish_root(kernel, 2);
  EXPECT_EQ(kernel.presented, (std::vector<std::string>{"shell 2 held", "shell 3 landing", "shell 2 landing",
                                                        "shell 3 landing"}));
}

TEST(MergeMode, Table) {
  const DriveAnswer nothing{DriveAnswer::Kind::nothing, 0};
  auto mode = [](std::uint8_t m) { return DriveAnswer{DriveAnswer::Kind::mode, m}; };
  EXPECT_EQ(merge_mode(1, nothing), 1);
  EXPECT_EQ(merge_mode(2, mode(0)), 0);
  EXPECT_EQ(merge_mode(0, mode(2)), 0);
  EXPECT_EQ(merge_mode(1, mode(0)), 1);
  EXPECT_EQ(merge_mode(0, mode(1)), 1);
}

}  // namespace
}  // namespace tavrin::app_core
