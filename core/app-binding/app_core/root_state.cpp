#include "core/app-binding/app_core/root_state.h"

#include <algorithm>

namespace tavrin::app_core {
namespace {
constexpr std::uint8_t kLoading = 12;
constexpr std::uint8_t kLocation = 13;
}  // namespace

std::string_view method_name(std::uint8_t method) {
  switch (method) {
    case 0:
      return "totp";
    case 1:
      return "sms";
    case 2:
      return "recovery_code";
    case 3:
      return "sign_in_request";
    default:
      return "passkey";
  }
}

std::string_view first_factor_name(std::uint8_t first) {
  switch (first) {
    case 0:
      return "apple";
    case 1:
      return "google";
    case 2:
      return "kakao";
    case 3:
      return "line";
    case 4:
      return "phone";
    default:
      return "passkey";
  }
}

bool AccountState::settled() const {
  if (facts.entry == entry::kSession) return true;
  return position.at_step() && (position.value == kLoading || position.value == kLocation);
}

std::optional<OnboardingStep> flow_step(const FlowState& state) {
  if (const auto* out = std::get_if<SignedOutState>(&state)) {
    return out->phone_request ? OnboardingStep::phone : OnboardingStep::login;
  }
  if (const auto* registering = std::get_if<RegisteringState>(&state)) return registering->step;
  if (const auto* account = std::get_if<AccountState>(&state)) {
    if (account->position.at_step()) return static_cast<OnboardingStep>(account->position.value);
  }
  return std::nullopt;
}

bool signed_in(const FlowState& state) {
  return std::holds_alternative<RegisteringState>(state) || std::holds_alternative<AccountState>(state);
}

std::string flow_market(const FlowState& state, const std::string& default_market) {
  if (const auto* registering = std::get_if<RegisteringState>(&state)) {
    return registering->facts.market.value_or(default_market);
  }
  if (const auto* account = std::get_if<AccountState>(&state)) return account->facts.market.value_or(default_market);
  return default_market;
}

std::optional<std::uint64_t> flow_account_key(const FlowState& state) {
  if (const auto* registering = std::get_if<RegisteringState>(&state)) return registering->facts.account_key;
  if (const auto* account = std::get_if<AccountState>(&state)) return account->facts.account_key;
  return std::nullopt;
}

FlowState skip_to_listed_step(FlowState state, const std::vector<OnboardingStep>& flow_steps) {
  auto* account = std::get_if<AccountState>(&state);
  if (account == nullptr || !account->position.at_step()) return state;
  const auto s = static_cast<OnboardingStep>(account->position.value);
  if (std::find(flow_steps.begin(), flow_steps.end(), s) != flow_steps.end()) return state;
  std::optional<OnboardingStep> smallest;
  for (OnboardingStep step : flow_steps) {
    if (step > s && (!smallest || step < *smallest)) smallest = step;
  }
  if (smallest) account->position = {0, static_cast<std::uint8_t>(*smallest)};
  return state;
}

bool RootScreen::same_as(const RootScreen& other) const {
  if (kind != other.kind) return false;
  if (kind == Kind::shell) return landing == other.landing;
  if (kind == Kind::onboarding) return market == other.market && step == other.step;
  return true;
}

std::string_view RootScreen::failure_screen_name() const {
  switch (kind) {
    case Kind::update_required:
      return "update_required";
    case Kind::boot_failure:
      return "boot_failure";
    case Kind::account_read_failure:
      return "account_read_failure";
    case Kind::desktop_not_allowed:
      return "onboarding_desktop_not_allowed";
    default:
      return {};
  }
}

std::string RootScreen::log_line(bool new_scene) const {
  switch (kind) {
    case Kind::undecided:
      return "root undecided";
    case Kind::onboarding:
      return "root onboarding market=" + market + " step=" + std::string(step_name(step)) +
             " scene=" + (new_scene ? "new" : "continued");
    case Kind::shell:
      return std::string("root shell start=") + (landing ? "landing" : "character_room");
    case Kind::update_required:
      return "root update_required";
    case Kind::boot_failure:
      return "root boot_failure";
    case Kind::account_read_failure:
      return "root account_read_failure";
    case Kind::desktop_not_allowed:
      return "root desktop_not_allowed";
  }
  return "root undecided";
}

RootScreen root_screen_from_flow(const FlowState& state, const std::string& default_market) {
  if (std::holds_alternative<UndecidedState>(state)) return RootScreen::of(RootScreen::Kind::undecided);
  if (const auto* out = std::get_if<SignedOutState>(&state)) {
    return RootScreen::onboarding_at(default_market,
                                     out->phone_request ? OnboardingStep::phone : OnboardingStep::login);
  }
  if (const auto* registering = std::get_if<RegisteringState>(&state)) {
    return RootScreen::onboarding_at(registering->facts.market.value_or(default_market), registering->step);
  }
  const auto& account = std::get<AccountState>(state);
  const std::string market = account.facts.market.value_or(default_market);
  const OnboardingPosition position = account.position;
  switch (account.facts.entry) {
    case entry::kReadFailed:
      return RootScreen::of(RootScreen::Kind::account_read_failure);
    case entry::kUnknownStep:
      return RootScreen::of(RootScreen::Kind::undecided);
    case entry::kSession:
      if (position.kind == 2) return RootScreen::shell_at(true);
      if (position.kind >= 4) return RootScreen::shell_at(position.value != 0);
      if (position.value == kLoading) {
        if (account.phase == 5) return RootScreen::shell_at(false);
        return RootScreen::onboarding_at(market, OnboardingStep::loading);
      }
      if (position.value == kLocation) return RootScreen::shell_at(false);
      return RootScreen::shell_at(true);
    default:
      if (position.at_step()) return RootScreen::onboarding_at(market, static_cast<OnboardingStep>(position.value));
      return RootScreen::of(RootScreen::Kind::undecided);
  }
}

RootScreen decide_root_screen(const FlowState& state, UpdateRequirement requirement, bool boot_failure,
                              const std::string& default_market) {
  const auto* account = std::get_if<AccountState>(&state);
  if (requirement == 2 && signed_in(state)) return RootScreen::of(RootScreen::Kind::update_required);
  if (account != nullptr && requirement < 2) {
    if (requirement == 1 && account->settled()) return RootScreen::of(RootScreen::Kind::update_required);
    if (account->facts.desktop_not_allowed != 0 && account->settled()) {
      return RootScreen::of(RootScreen::Kind::desktop_not_allowed);
    }
    if (boot_failure && account->settled()) return RootScreen::of(RootScreen::Kind::boot_failure);
  }
  return root_screen_from_flow(state, default_market);
}

}  // namespace tavrin::app_core
