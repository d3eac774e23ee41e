#pragma once

// The value that the account scope executor publishes through its state
// watch: the scope's phase and the account's character room id. The phase is
// 2 while the account scope is live; any other phase, or the watch's
// publisher going away, means the scope has ended.
//
// TODO: the account scope executor owns and publishes this value; until it is
// built, only its phase and room id are known here.

#include <cstdint>
#include <string>

namespace tavrin::client_protocol {

struct AccountScopeState {
  static constexpr std::uint8_t live_phase = 2;

  std::uint8_t phase = 0;
  std::string character_room_id;

  [[nodiscard]] bool is_live() const { return phase == live_phase; }
};

}  // namespace tavrin::client_protocol
