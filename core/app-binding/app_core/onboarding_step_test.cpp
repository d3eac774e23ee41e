#include "core/app-binding/app_core/onboarding_step.h"

#include <gtest/gtest.h>

#include "core/app-binding/app_core/root_state.h"

namespace tavrin::app_core {
namespace {

using S = OnboardingStep;

FlowFacts account_facts(std::uint8_t entry, std::vector<S> listed = {}, std::uint64_t key = 7) {
  FlowFacts facts;
  facts.listed_steps = std::move(listed);
  facts.entry = entry;
  facts.account_key = key;
  facts.login_state = 2;
  return facts;
}

AccountState account_at(OnboardingPosition position, std::uint8_t entry = 16, std::uint64_t key = 7) {
  AccountState account;
  account.position = position;
  account.facts.entry = entry;
  account.facts.account_key = key;
  return account;
}

TEST(OnboardingStep, NamesRoundTripAndUnknownNamesAreSkipped) {
  for (std::uint8_t i = 0; i < kStepCount; ++i) {
    const auto step = static_cast<S>(i);
    EXPECT_EQ(step_of_name(step_name(step)), step);
  }
  EXPECT_EQ(step_word(std::nullopt), "-");
  EXPECT_EQ(parse_steps({"login", "Phone", "vesk", "nope", "name"}), (std::vector<S>{S::login, S::vesk, S::name}));
  EXPECT_TRUE(parse_steps({}).empty());
}

TEST(OnboardingStep, MarketOfRegion) {
  const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
      {" kor ", "kr"}, {"KR", "kr"}, {"jpn", "jp"}, {"HK", "hk"}, {"tur", "tr"},
      {"SGP", "sg"},   {"KO", "us"}, {std::nullopt, "us"},        {"", "us"},
  };
  for (const auto& [region, market] : cases) EXPECT_EQ(market_of_region(region), market) << region.value_or("none");
}

TEST(OnboardingStep, StepRuleTable) {
  struct Case {
    OnboardingPosition from;
    std::uint8_t entry;
    std::vector<S> listed;
    std::uint8_t phase;
    OnboardingPosition to;
  };
  const std::vector<Case> cases = {
      // The session as entry.
      {{0, 11}, 20, {}, 2, {4, 1}},
      {{0, 13}, 20, {}, 2, {4, 0}},
      {{0, 12}, 20, {}, 2, {0, 12}},
      {{0, 12}, 20, {}, 5, {4, 0}},
      {{2, 0}, 20, {}, 2, {4, 1}},
      // Region closed with the entry "guide" goes to location access.
      {{0, 14}, 6, {}, 2, {0, 13}},
      // A held position stays; "suspended" still moves it.
      {{1, 5}, 8, {}, 2, {1, 5}},
      {{1, 5}, 15, {}, 2, {0, 15}},
      {{0, 15}, 4, {S::guide}, 2, {0, 6}},
      {{0, 15}, 16, {}, 2, {0, 15}},
      {{0, 15}, 19, {}, 2, {0, 1}},
      // No step yet: rule 3 never yields "login".
      {{2, 0}, 3, {}, 2, {0, 3}},
      {{2, 0}, 0, {}, 2, {0, 1}},
      {{2, 0}, 19, {}, 2, {2, 0}},
      {{0, 3}, 4, {S::vesk}, 2, {0, 9}},
  };
  for (const Case& c : cases) {
    const auto to = next_position(c.from, account_facts(c.entry, c.listed), c.phase);
    EXPECT_EQ(to, c.to) << int(c.from.kind) << "," << int(c.from.value) << " entry " << int(c.entry);
  }
}

TEST(OnboardingStep, ReconcileWithoutAccountFacts) {
  FlowFacts none;
  none.login_state = 0;
  EXPECT_TRUE(std::holds_alternative<UndecidedState>(reconcile(SignedOutState{}, none)));
  none.login_state = 1;
  SignedOutState with_request;
  with_request.phone_request = PhoneRequest{};
  EXPECT_EQ(std::get<SignedOutState>(reconcile(with_request, none)), with_request);
  EXPECT_EQ(std::get<SignedOutState>(reconcile(UndecidedState{}, none)), SignedOutState{});
  none.login_state = 2;
  EXPECT_TRUE(std::holds_alternative<UndecidedState>(reconcile(account_at({0, 3}), none)));
}

TEST(OnboardingStep, ReconcileCarriesTheSignedOutStepIntoRegistering) {
  SignedOutState out;
  out.phone_request = PhoneRequest{};
  out.challenge = SecondFactorChallenge{"c1", {1}, std::nullopt, std::nullopt, false, 4};
  const FlowState next = reconcile(out, account_facts(16));
  const auto& registering = std::get<RegisteringState>(next);
  EXPECT_EQ(registering.step, S::phone);
  EXPECT_EQ(registering.challenge->challenge_id, "c1");
  // A named entry makes a fresh account instead.
  EXPECT_TRUE(std::holds_alternative<AccountState>(reconcile(out, account_facts(3))));
}

TEST(OnboardingStep, BackAndAdvance) {
  const std::vector<S> list = {S::login, S::phone, S::name, S::consent};
  FlowState consent = account_at({0, 5});
  const auto back = std::get<AccountState>(move_back(consent, list));
  EXPECT_EQ(back.position, (OnboardingPosition{1, 3}));
  SignedOutState phone;
  phone.phone_request = PhoneRequest{};
  phone.challenge = SecondFactorChallenge{"c", {}, {}, {}, false, 4};
  const auto back_out = std::get<SignedOutState>(move_back(phone, list));
  EXPECT_FALSE(back_out.phone_request);
  EXPECT_TRUE(back_out.challenge);
  // An expected name that differs changes nothing, also signed out.
  EXPECT_EQ(std::get<SignedOutState>(move_advance(SignedOutState{}, list, std::string("phone"))), SignedOutState{});
  EXPECT_TRUE(std::get<SignedOutState>(move_advance(SignedOutState{}, list, std::string("login"))).phone_request);
  const std::vector<S> guides = {S::guide, S::guide_privacy, S::vesk};
  EXPECT_EQ(std::get<AccountState>(move_advance(account_at({1, 7}), guides, std::nullopt)).position,
            (OnboardingPosition{0, 9}));
}

TEST(OnboardingStep, RejectionMovesBackOnlyWhenPastTheField) {
  const auto past = std::get<AccountState>(move_rejection(account_at({0, 5}), 7, 1, {"2030-01-01", "too_young"}));
  EXPECT_EQ(past.position, (OnboardingPosition{1, 4}));
  EXPECT_EQ(past.rejections[1], (FieldRejection{"2030-01-01", "too_young"}));
  const auto before = std::get<AccountState>(move_rejection(account_at({0, 3}), 7, 1, {"x", "y"}));
  EXPECT_EQ(before.position, (OnboardingPosition{0, 3}));
  EXPECT_TRUE(before.rejections[1]);
  // Another scope number changes nothing.
  EXPECT_FALSE(std::get<AccountState>(move_rejection(account_at({0, 5}), 8, 1, {"x", "y"})).rejections[1]);
}

TEST(OnboardingStep, AccountEvents) {
  AccountState loading = account_at({0, 12});
  loading.facts.reply_facts = 0;
  loading.facts.reply_mark = 9;
  const auto fired = std::get<AccountState>(move_account_event(loading, 7, AccountEvent::completion_fired));
  EXPECT_EQ(fired.phase, 1);
  EXPECT_EQ(fired.phase_mark, 9u);
  const auto refused = std::get<AccountState>(move_account_event(loading, 7, AccountEvent::completion_refused_by_region));
  EXPECT_EQ(refused.phase, 4);
  AccountState back = account_at({0, 6}, 3);
  EXPECT_EQ(std::get<AccountState>(move_account_event(back, 7, AccountEvent::returned_to_missing_fact)).position,
            (OnboardingPosition{1, 3}));
}

}  // namespace
}  // namespace tavrin::app_core
