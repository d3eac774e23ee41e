#pragma once

// The payload of a push notification: a small JSON object saying which
// account it is for and, for a chat notification, which room, at which
// sequence number, and whether it tells of new bubbles or of the room read
// elsewhere. Every member outside the list is ignored.

#include <cstdint>
#include <optional>
#include <string>

#include "core/base/json_value.h"

namespace tavrin::app_binding::push_payload {

struct PushRoom {
  std::string room_id;
  std::uint32_t seq = 0;
  bool read = false;                   // the trigger was "read"
  std::optional<std::uint32_t> count;  // "unread" when read, else "bubbles"
  friend bool operator==(const PushRoom&, const PushRoom&) = default;
};

struct PushPayload {
  std::optional<std::string> account;
  std::optional<PushRoom> room;
  friend bool operator==(const PushPayload&, const PushPayload&) = default;
};

// A text member counts when it is a non-empty string; a number member when
// it is a number that, its fraction dropped, lies in 0..2147483647.
[[nodiscard]] PushPayload read(const json::JsonValue& payload);

}  // namespace tavrin::app_binding::push_payload
