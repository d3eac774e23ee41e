#pragma once

// The onboarding steps, the market of a region, the facts read before every
// flow change, and the pure rules that bring a flow state in line with them:
// reconciling, the step rule of an account and the moves that user actions
// and account events make. Everything here is a pure function of its
// arguments; the root owner runs it under its root lock.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::app_core {

// One byte; the order is meaningful (the step rule takes the largest).
enum class OnboardingStep : std::uint8_t {
  login = 0,
  phone = 1,
  invite_waitlist = 2,
  name = 3,
  birthday = 4,
  consent = 5,
  guide = 6,
  guide_privacy = 7,
  model_training_consent = 8,
  vesk = 9,
  character_name = 10,
  character_voice = 11,
  loading = 12,
  location_access = 13,
  region_closed = 14,
  suspended = 15,
};
inline constexpr std::uint8_t kStepCount = 16;

// The step's name, compared byte for byte.
[[nodiscard]] std::string_view step_name(OnboardingStep step);
// The step a name names, or none.
[[nodiscard]] std::optional<OnboardingStep> step_of_name(std::string_view name);
// The step's name, or "-" for none: the form of log lines.
[[nodiscard]] std::string_view step_word(std::optional<OnboardingStep> step);
// The steps named in order; names that are not one of the sixteen are skipped.
[[nodiscard]] std::vector<OnboardingStep> parse_steps(const std::vector<std::string>& names);

// The market code of a region text: "kr", "jp", "hk", "tr", "sg", else "us".
[[nodiscard]] std::string market_of_region(const std::optional<std::string>& region);

// What the account state says about where the account enters the product.
namespace entry {
inline constexpr std::uint8_t kNoEntry = 16;
inline constexpr std::uint8_t kReadFailed = 17;
inline constexpr std::uint8_t kUnknownStep = 19;
inline constexpr std::uint8_t kSession = 20;
[[nodiscard]] inline bool is_named(std::uint8_t e) { return e < kStepCount; }
}  // namespace entry

// Read afresh before every flow change; never stored.
struct FlowFacts {
  // None: no account facts (the next six fields mean nothing then).
  std::optional<std::vector<OnboardingStep>> listed_steps;
  std::optional<std::string> market;
  std::uint64_t reply_mark = 0;
  std::uint8_t reply_facts = 2;
  std::uint64_t account_key = 0;
  std::uint8_t desktop_not_allowed = 0;
  std::uint8_t entry = entry::kNoEntry;
  // 0 not known yet, 1 signed out, 2 any other login state.
  std::uint8_t login_state = 0;

  [[nodiscard]] bool has_account() const { return listed_steps.has_value(); }
};

}  // namespace tavrin::app_core
