#include "core/app-binding/app_core/root_state.h"

#include <gtest/gtest.h>

namespace tavrin::app_core {
namespace {

using K = RootScreen::Kind;
using S = OnboardingStep;

AccountState account(std::uint8_t entry, OnboardingPosition position, std::uint8_t phase = 2) {
  AccountState a;
  a.facts.entry = entry;
  a.position = position;
  a.phase = phase;
  return a;
}

TEST(RootState, DecisionTable) {
  struct Case {
    FlowState state;
    UpdateRequirement requirement;
    bool boot_failure;
    RootScreen expected;
  };
  AccountState refused = account(20, {0, 12});
  refused.facts.desktop_not_allowed = 1;
  AccountState unsettled = account(3, {0, 3});
  unsettled.facts.desktop_not_allowed = 1;
  AccountState read_failed_refused = account(17, {0, 12});
  read_failed_refused.facts.desktop_not_allowed = 1;
  SignedOutState phone;
  phone.phone_request = PhoneRequest{};
  const std::vector<Case> cases = {
      {SignedOutState{}, 0, false, RootScreen::onboarding_at("us", S::login)},
      {phone, 0, false, RootScreen::onboarding_at("us", S::phone)},
      {account(20, {0, 12}, 4), 0, false, RootScreen::onboarding_at("us", S::loading)},
      {account(20, {0, 12}, 5), 0, false, RootScreen::shell_at(false)},
      {account(20, {1, 13}), 0, false, RootScreen::shell_at(false)},
      {account(20, {0, 7}), 0, false, RootScreen::shell_at(true)},
      {RegisteringState{}, 2, false, RootScreen::of(K::update_required)},
      {SignedOutState{}, 2, false, RootScreen::onboarding_at("us", S::login)},
      {refused, 0, true, RootScreen::of(K::desktop_not_allowed)},
      {unsettled, 0, true, RootScreen::onboarding_at("us", S::name)},
      {account(19, {0, 3}), 0, false, RootScreen::of(K::undecided)},
      {account(17, {0, 3}), 0, false, RootScreen::of(K::account_read_failure)},
      {read_failed_refused, 0, false, RootScreen::of(K::desktop_not_allowed)},
      {account(20, {0, 12}, 5), 1, false, RootScreen::of(K::update_required)},
      {account(20, {0, 7}), 0, true, RootScreen::of(K::boot_failure)},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const RootScreen got = decide_root_screen(cases[i].state, cases[i].requirement, cases[i].boot_failure, "us");
    EXPECT_TRUE(got.same_as(cases[i].expected)) << "case " << i << ": " << got.log_line(false);
  }
}

TEST(RootState, SkipToListedStep) {
  const std::vector<S> steps = {S::name, S::consent, S::model_training_consent};
  auto at = [&](std::uint8_t step) {
    return std::get<AccountState>(skip_to_listed_step(account(16, {0, step}), steps)).position;
  };
  EXPECT_EQ(at(4), (OnboardingPosition{0, 5}));
  EXPECT_EQ(at(9), (OnboardingPosition{0, 9}));
  EXPECT_EQ(at(5), (OnboardingPosition{0, 5}));
}

TEST(RootState, FreshAccountPositions) {
  FlowFacts facts;
  facts.login_state = 2;
  facts.entry = 2;
  facts.listed_steps = std::vector<S>{S::phone, S::guide};
  EXPECT_EQ(std::get<AccountState>(fresh_account(facts)).position, (OnboardingPosition{0, 6}));
  facts.listed_steps = std::vector<S>{};
  facts.entry = 7;
  EXPECT_EQ(std::get<AccountState>(fresh_account(facts)).position, (OnboardingPosition{0, 7}));
  facts.entry = 0;
  EXPECT_EQ(std::get<AccountState>(fresh_account(facts)).position, (OnboardingPosition{0, 1}));
  facts.entry = 20;
  EXPECT_EQ(std::get<AccountState>(fresh_account(facts)).position, (OnboardingPosition{4, 1}));
  EXPECT_EQ(std::get<AccountState>(fresh_account(facts)).phase, 5);  // no agent turn record
}

TEST(RootState, LogLines) {
  EXPECT_EQ(RootScreen::onboarding_at("kr", S::phone).log_line(true), "root onboarding market=kr step=phone scene=new");
  EXPECT_EQ(RootScreen::shell_at(false).log_line(false), "root shell start=character_room");
  EXPECT_EQ(RootScreen::of(K::desktop_not_allowed).log_line(false), "root desktop_not_allowed");
}

}  // namespace
}  // namespace tavrin::app_core
