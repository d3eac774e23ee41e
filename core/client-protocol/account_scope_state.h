#pragma once

// The value that the account scope executor publishes through its state
// watch: the scope's phase, and of the account document it holds the
// character room id, the revision and lineage and the onboarding's
// "reconsent_required_kinds" (text elements). The phase is 2 while the
// account scope is live; any other phase, or the watch's publisher going
// away, means the scope has ended.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tavrin::client_protocol {

struct AccountScopeState {
  static constexpr std::uint8_t live_phase = 2;

  AccountScopeState() = default;
  AccountScopeState(std::uint8_t phase_value, std::string room_id)
      : phase(phase_value), character_room_id(std::move(room_id)) {}

  std::uint8_t phase = 0;
  std::string character_room_id;
  // None while the scope holds no account document.
  std::optional<std::uint64_t> account_rev;
  std::optional<std::uint64_t> account_lineage;
  std::vector<std::string> reconsent_required_kinds;

  [[nodiscard]] bool is_live() const { return phase == live_phase; }
  friend bool operator==(const AccountScopeState&, const AccountScopeState&) = default;
};

}  // namespace tavrin::client_protocol
