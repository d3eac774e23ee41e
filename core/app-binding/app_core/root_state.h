#pragma once

// The flow state of the device (nobody decided, signed out, registering, an
// account in onboarding), the root screen that every window shows, and the
// pure rules between them: reconciling with the facts, the step rule of an
// account, the moves of the step and the decision of the root screen.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/app-binding/app_core/onboarding_step.h"

namespace tavrin::app_core {

// Second-factor methods: 0 totp, 1 sms, 2 recovery_code, 3 sign_in_request,
// 4 and above passkey. First factors: 0 apple, 1 google, 2 kakao, 3 line,
// 4 phone, 5 passkey.
[[nodiscard]] std::string_view method_name(std::uint8_t method);
[[nodiscard]] std::string_view first_factor_name(std::uint8_t first);

struct SecondFactorChallenge {
  std::string challenge_id;
  std::vector<std::uint8_t> methods;
  std::optional<std::string> phone;
  std::optional<std::string> send_error;
  bool sms_sent = false;
  std::uint8_t first = 4;
  friend bool operator==(const SecondFactorChallenge&, const SecondFactorChallenge&) = default;
};

// kind 0 at a step, 1 held at a step, 2 no step yet, 4 finished (value: the
// landing flag).
struct OnboardingPosition {
  std::uint8_t kind = 2;
  std::uint8_t value = 0;
  [[nodiscard]] bool at_step() const { return kind == 0 || kind == 1; }
  friend bool operator==(const OnboardingPosition&, const OnboardingPosition&) = default;
};

// A rejected field value and its code.
using FieldRejection = std::pair<std::string, std::string>;

struct UndecidedState {
  friend bool operator==(const UndecidedState&, const UndecidedState&) = default;
};
struct PhoneRequest {
  std::optional<std::string> ticket;
  std::uint8_t kind = 4;
  friend bool operator==(const PhoneRequest&, const PhoneRequest&) = default;
};
struct SignedOutState {
  std::optional<SecondFactorChallenge> challenge;
  std::optional<PhoneRequest> phone_request;
  std::uint8_t phone_code = 0;
  friend bool operator==(const SignedOutState&, const SignedOutState&) = default;
};
// The fact fields that `Registering` and `Account` share.
struct AccountFacts {
  std::vector<OnboardingStep> steps;
  std::optional<std::string> market;
  std::uint64_t reply_mark = 0;
  std::uint8_t reply_facts = 2;
  std::uint64_t account_key = 0;
  std::uint8_t desktop_not_allowed = 0;
  std::uint8_t entry = entry::kNoEntry;
  friend bool operator==(const AccountFacts&, const AccountFacts&) = default;
};
struct RegisteringState {
  AccountFacts facts;
  std::optional<SecondFactorChallenge> challenge;
  OnboardingStep step = OnboardingStep::login;
  friend bool operator==(const RegisteringState&, const RegisteringState&) = default;
};
struct AccountState {
  std::uint8_t phase = 2;
  std::uint64_t phase_mark = 0;
  AccountFacts facts;
  // display_name, birthday, character_name.
  std::array<std::optional<FieldRejection>, 3> rejections;
  OnboardingPosition position;
  // Settled: the entry is the session, or the account stands on "loading"
  // or "location_access".
  [[nodiscard]] bool settled() const;
  friend bool operator==(const AccountState&, const AccountState&) = default;
};

using FlowState = std::variant<UndecidedState, SignedOutState, RegisteringState, AccountState>;

[[nodiscard]] std::optional<OnboardingStep> flow_step(const FlowState& state);
[[nodiscard]] bool signed_in(const FlowState& state);
// The market of the state: its own for an account or registration, else the
// default market.
[[nodiscard]] std::string flow_market(const FlowState& state, const std::string& default_market);
[[nodiscard]] std::optional<std::uint64_t> flow_account_key(const FlowState& state);

[[nodiscard]] FlowState fresh_account(const FlowFacts& facts);
[[nodiscard]] FlowState registering_from(const FlowFacts& facts, OnboardingStep step,
                                         const std::optional<SecondFactorChallenge>& challenge);
[[nodiscard]] FlowState skip_to_listed_step(FlowState state, const std::vector<OnboardingStep>& flow_steps);
[[nodiscard]] FlowState reconcile(const FlowState& state, const FlowFacts& facts);
[[nodiscard]] OnboardingPosition next_position(OnboardingPosition position, const FlowFacts& facts,
                                               std::uint8_t phase);

// The moves of the step (keyed moves check the scope number first).
enum class AccountEvent : std::uint8_t {
  judgement_succeeded,
  completion_refused_by_region,
  returned_to_missing_fact,
  completion_fired,
};
[[nodiscard]] std::string_view account_event_name(AccountEvent event);
[[nodiscard]] FlowState move_back(FlowState state, const std::vector<OnboardingStep>& list);
[[nodiscard]] FlowState move_advance(FlowState state, const std::vector<OnboardingStep>& list,
                                     const std::optional<std::string>& expected);
// `field` 0 display_name, 1 birthday, 2 character_name.
[[nodiscard]] FlowState move_rejection(FlowState state, std::uint64_t scope, std::uint8_t field,
                                       FieldRejection rejection);
[[nodiscard]] FlowState move_submit(FlowState state, std::uint64_t scope, std::uint8_t field,
                                    OnboardingStep next);
[[nodiscard]] FlowState move_account_event(FlowState state, std::uint64_t scope, AccountEvent event);

// What the root of every window shows.
struct RootScreen {
  enum class Kind : std::uint8_t {
    undecided = 0,
    onboarding = 1,
    shell = 2,
    update_required = 3,
    boot_failure = 4,
    account_read_failure = 5,
    desktop_not_allowed = 6,
  };
  Kind kind = Kind::undecided;
  std::string market;                           // onboarding
  OnboardingStep step = OnboardingStep::login;  // onboarding
  bool landing = false;                         // shell

  [[nodiscard]] static RootScreen of(Kind kind) { return RootScreen{kind, {}, OnboardingStep::login, false}; }
  [[nodiscard]] static RootScreen onboarding_at(std::string market, OnboardingStep step) {
    return RootScreen{Kind::onboarding, std::move(market), step, false};
  }
  [[nodiscard]] static RootScreen shell_at(bool landing) {
    return RootScreen{Kind::shell, {}, OnboardingStep::login, landing};
  }
  // Same variant, same landing for a shell, same market and step for onboarding.
  [[nodiscard]] bool same_as(const RootScreen& other) const;
  // The interpreter's screen name of a root failure; empty for the others.
  [[nodiscard]] std::string_view failure_screen_name() const;
  // The line "root ..." that a publication writes.
  [[nodiscard]] std::string log_line(bool new_scene) const;
};

// 0 none, 1 once the account is settled, 2 now.
using UpdateRequirement = std::uint8_t;

[[nodiscard]] RootScreen root_screen_from_flow(const FlowState& state, const std::string& default_market);
[[nodiscard]] RootScreen decide_root_screen(const FlowState& state, UpdateRequirement requirement,
                                            bool boot_failure, const std::string& default_market);

}  // namespace tavrin::app_core
