#include "core/app-binding/app_core/onboarding_step.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "core/app-binding/app_core/root_state.h"

namespace tavrin::app_core {
namespace {

constexpr std::array<std::string_view, kStepCount> kStepNames = {
    "login",   "phone",         "invite_waitlist",        "name",
    "birthday", "consent",      "guide",                  "guide_privacy",
    "model_training_consent", "vesk", "character_name",   "character_voice",
    "loading", "location_access", "region_closed",        "suspended",
};

std::uint8_t byte(OnboardingStep step) { return static_cast<std::uint8_t>(step); }
OnboardingStep step_of(std::uint8_t value) { return static_cast<OnboardingStep>(value); }

std::optional<std::uint8_t> largest_listed(const std::vector<OnboardingStep>& steps) {
  if (steps.empty()) return std::nullopt;
  return byte(*std::max_element(steps.begin(), steps.end()));
}

// The neighbour of `step` in `list` (-1 before, +1 after), or none.
std::optional<OnboardingStep> neighbour(const std::vector<OnboardingStep>& list, OnboardingStep step, int by) {
  const auto at = std::find(list.begin(), list.end(), step);
  if (at == list.end()) return std::nullopt;
  if (by < 0) {
    if (at == list.begin()) return std::nullopt;
    return *(at - 1);
  }
  if (at + 1 == list.end()) return std::nullopt;
  return *(at + 1);
}

AccountFacts facts_of(const FlowFacts& facts) {
  return AccountFacts{facts.listed_steps.value_or(std::vector<OnboardingStep>{}),
                      facts.market,
                      facts.reply_mark,
                      facts.reply_facts,
                      facts.account_key,
                      facts.desktop_not_allowed,
                      facts.entry};
}

FlowFacts flow_facts_of(const AccountFacts& facts) {
  FlowFacts out;
  out.listed_steps = facts.steps;
  out.market = facts.market;
  out.reply_mark = facts.reply_mark;
  out.reply_facts = facts.reply_facts;
  out.account_key = facts.account_key;
  out.desktop_not_allowed = facts.desktop_not_allowed;
  out.entry = facts.entry;
  out.login_state = 2;
  return out;
}

AccountState* keyed_account(FlowState& state, std::uint64_t scope) {
  auto* account = std::get_if<AccountState>(&state);
  if (account == nullptr || account->facts.account_key != scope) return nullptr;
  return account;
}

bool keyed_matches(const FlowState& state, std::uint64_t scope) {
  const auto key = flow_account_key(state);
  return key && *key == scope;
}

constexpr std::array<OnboardingStep, 3> kFieldSteps = {OnboardingStep::name, OnboardingStep::birthday,
                                                       OnboardingStep::character_name};

}  // namespace

std::string_view step_name(OnboardingStep step) { return kStepNames[byte(step)]; }

std::optional<OnboardingStep> step_of_name(std::string_view name) {
  for (std::uint8_t i = 0; i < kStepCount; ++i) {
    if (kStepNames[i] == name) return step_of(i);
  }
  return std::nullopt;
}

std::string_view step_word(std::optional<OnboardingStep> step) { return step ? step_name(*step) : "-"; }

std::vector<OnboardingStep> parse_steps(const std::vector<std::string>& names) {
  std::vector<OnboardingStep> steps;
  for (const std::string& name : names) {
    if (auto step = step_of_name(name)) steps.push_back(*step);
  }
  return steps;
}

std::string market_of_region(const std::optional<std::string>& region) {
  if (!region) return "us";
  std::string_view text = *region;
  auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (upper == "KR" || upper == "KOR") return "kr";
  if (upper == "JP" || upper == "JPN") return "jp";
  if (upper == "HK" || upper == "HKG") return "hk";
  if (upper == "TR" || upper == "TUR") return "tr";
  if (upper == "SG" || upper == "SGP") return "sg";
  return "us";
}

OnboardingPosition next_position(OnboardingPosition position, const FlowFacts& facts, std::uint8_t phase) {
  const std::uint8_t p = position.kind;
  const std::uint8_t s = position.value;
  const std::uint8_t e = facts.entry;
  const auto m = largest_listed(facts.listed_steps.value_or(std::vector<OnboardingStep>{}));
  auto largest = [&](std::initializer_list<std::optional<std::uint8_t>> candidates) {
    std::uint8_t best = 0;
    for (const auto& c : candidates) {
      if (c) best = std::max(best, *c);
    }
    return best;
  };
  constexpr std::uint8_t kLoading = 12, kLocation = 13, kRegionClosed = 14, kSuspended = 15, kGuide = 6;
  // Rule 1: the onboarding is over.
  if (e == entry::kSession) {
    if (p == 2) return {4, 1};
    if (p == 0 || p == 1 || p == 3) {
      if (s == kLoading) return phase == 5 ? OnboardingPosition{4, 0} : position;
      return {4, static_cast<std::uint8_t>(s == kLocation ? 0 : 1)};
    }
    return position;
  }
  // Rule 2: at a step.
  if (p == 0 || p == 1) {
    std::uint8_t step = s;
    if (e == kSuspended) {
      step = kSuspended;
    } else if (s == kSuspended) {
      if (entry::is_named(e)) {
        step = largest({e, 1, m});
      } else if (e == entry::kUnknownStep) {
        step = largest({1, m});
      }
    } else if (p == 1) {
      return position;
    } else if (s == kRegionClosed && e == kGuide) {
      step = kLocation;
    } else {
      step = largest({s, m, entry::is_named(e) ? std::optional<std::uint8_t>(e) : std::nullopt});
    }
    return {static_cast<std::uint8_t>(p == 1 && step == s ? 1 : 0), step};
  }
  // Rule 3: no step yet.
  if (!entry::is_named(e)) return {2, s};
  if (e == kSuspended) return {0, kSuspended};
  return {0, largest({e, 1, m})};
}

FlowState fresh_account(const FlowFacts& facts) {
  AccountState account;
  account.phase = facts.reply_facts == 2 ? 5 : 2;
  account.facts = facts_of(facts);
  const std::uint8_t e = facts.entry;
  if (e == entry::kSession) {
    account.position = {4, 1};
  } else if (e == 15) {
    account.position = {0, 15};
  } else if (entry::is_named(e)) {
    const auto m = largest_listed(account.facts.steps);
    account.position = {0, std::max<std::uint8_t>({e, m.value_or(0), 1})};
  } else {
    account.position = {2, 0};
  }
  return account;
}

FlowState registering_from(const FlowFacts& facts, OnboardingStep step,
                           const std::optional<SecondFactorChallenge>& challenge) {
  if (facts.entry != entry::kNoEntry && facts.entry != entry::kReadFailed) return fresh_account(facts);
  return RegisteringState{facts_of(facts), challenge, step};
}

FlowState reconcile(const FlowState& state, const FlowFacts& facts) {
  if (!facts.has_account()) {
    if (facts.login_state == 0) return UndecidedState{};
    if (std::holds_alternative<SignedOutState>(state)) return state;
    if (facts.login_state == 1) return SignedOutState{};
    return UndecidedState{};
  }
  if (std::holds_alternative<UndecidedState>(state)) return fresh_account(facts);
  if (const auto* out = std::get_if<SignedOutState>(&state)) {
    return registering_from(facts, out->phone_request ? OnboardingStep::phone : OnboardingStep::login,
                            out->challenge);
  }
  if (const auto* registering = std::get_if<RegisteringState>(&state)) {
    if (registering->facts.account_key == facts.account_key) {
      return registering_from(facts, registering->step, registering->challenge);
    }
    return fresh_account(facts);
  }
  const auto& account = std::get<AccountState>(state);
  if (account.facts.account_key != facts.account_key) return fresh_account(facts);
  AccountState next = account;
  if (facts.reply_facts == 2) next.phase = 5;
  next.facts = facts_of(facts);
  next.facts.account_key = account.facts.account_key;
  next.position = next_position(account.position, facts, next.phase);
  return next;
}

std::string_view account_event_name(AccountEvent event) {
  switch (event) {
    case AccountEvent::judgement_succeeded:
      return "judgement_succeeded";
    case AccountEvent::completion_refused_by_region:
      return "completion_refused_by_region";
    case AccountEvent::returned_to_missing_fact:
      return "returned_to_missing_fact";
    case AccountEvent::completion_fired:
      return "completion_fired";
  }
  return "unknown";
}

FlowState move_back(FlowState state, const std::vector<OnboardingStep>& list) {
  if (auto* out = std::get_if<SignedOutState>(&state)) {
    out->phone_request.reset();
    return state;
  }
  auto* account = std::get_if<AccountState>(&state);
  if (account == nullptr || !account->position.at_step()) return state;
  const auto step = step_of(account->position.value);
  switch (step) {
    case OnboardingStep::consent:
    case OnboardingStep::guide:
    case OnboardingStep::guide_privacy:
    case OnboardingStep::model_training_consent:
    case OnboardingStep::character_name:
    case OnboardingStep::character_voice:
      if (auto before = neighbour(list, step, -1)) account->position = {1, byte(*before)};
      break;
    case OnboardingStep::region_closed:
      account->position = {1, byte(OnboardingStep::location_access)};
      break;
    default:
      break;
  }
  return state;
}

FlowState move_advance(FlowState state, const std::vector<OnboardingStep>& list,
                       const std::optional<std::string>& expected) {
  if (expected) {
    const auto current = flow_step(state);
    if (!current || step_name(*current) != *expected) return state;
  }
  if (auto* out = std::get_if<SignedOutState>(&state)) {
    if (!out->phone_request) {
      out->phone_request = PhoneRequest{std::nullopt, 4};
      out->phone_code = 0;
    }
    return state;
  }
  auto* account = std::get_if<AccountState>(&state);
  if (account == nullptr || !account->position.at_step()) return state;
  const auto step = step_of(account->position.value);
  switch (step) {
    case OnboardingStep::guide:
    case OnboardingStep::guide_privacy:
    case OnboardingStep::model_training_consent:
    case OnboardingStep::vesk:
    case OnboardingStep::character_voice:
      if (auto after = neighbour(list, step, +1)) account->position = {0, byte(*after)};
      break;
    case OnboardingStep::loading:
      if (account->phase == 4) account->position = {0, byte(OnboardingStep::location_access)};
      break;
    case OnboardingStep::location_access:
      account->position = {0, byte(OnboardingStep::loading)};
      break;
    default:
      break;
  }
  return state;
}

FlowState move_rejection(FlowState state, std::uint64_t scope, std::uint8_t field, FieldRejection rejection) {
  if (field >= kFieldSteps.size() || !keyed_matches(state, scope)) return state;
  auto* account = keyed_account(state, scope);
  if (account == nullptr) return state;
  const std::uint8_t field_step = byte(kFieldSteps[field]);
  if (account->position.at_step() && account->position.value != byte(OnboardingStep::suspended) &&
      account->position.value > field_step) {
    account->position = {1, field_step};
  }
  account->rejections[field] = std::move(rejection);
  return state;
}

FlowState move_submit(FlowState state, std::uint64_t scope, std::uint8_t field, OnboardingStep next) {
  if (field >= kFieldSteps.size()) return state;
  auto* account = keyed_account(state, scope);
  if (account == nullptr) return state;
  if (account->position.at_step() && byte(next) > account->position.value) account->position = {0, byte(next)};
  account->rejections[field].reset();
  return state;
}

FlowState move_account_event(FlowState state, std::uint64_t scope, AccountEvent event) {
  auto* account = keyed_account(state, scope);
  if (account == nullptr) return state;
  switch (event) {
    case AccountEvent::judgement_succeeded: {
      OnboardingPosition from = account->position;
      if (from.kind == 1) from.kind = 0;
      account->position = next_position(from, flow_facts_of(account->facts), account->phase);
      break;
    }
    case AccountEvent::returned_to_missing_fact: {
      const std::uint8_t e = account->facts.entry;
      if (account->position.at_step() && entry::is_named(e) && e < account->position.value) {
        account->position = {1, e};
      }
      break;
    }
    case AccountEvent::completion_fired:
      if (account->position.kind != 4) {
        if (account->facts.reply_facts == 2 || account->phase == 5) {
          account->phase = 5;
        } else {
          account->phase = account->facts.reply_facts == 0 ? 1 : 0;
        }
        account->phase_mark = account->facts.reply_mark;
      }
      break;
    case AccountEvent::completion_refused_by_region:
      if (account->position.kind != 4 && account->phase != 5) account->phase = 4;
      break;
  }
  return state;
}

}  // namespace tavrin::app_core
