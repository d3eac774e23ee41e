#pragma once

// "room" events of the account event stream: a room became pending (or not),
// was removed, or advanced to a new last element. The payload is JSON:
// {"v": 1, "room_id", "kind": "pending" | "removed" | "advanced", ...}.
//
// Pure; any thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "core/base/json_value.h"

namespace tavrin::client_protocol {

struct RoomPending {
  bool on = false;
  // Whether the pending state comes from the user's own action.
  std::optional<bool> mine;
};
struct RoomRemoved {};
struct RoomAdvanced {
  // The room's new last element and its list entry, as JSON objects.
  // TODO: the chat models' element reader and room-list entry reader take
  // these (an object either reader refuses then counts as absent).
  std::optional<json::JsonValue> element;
  std::uint64_t last_seq = 0;
  std::optional<json::JsonValue> room;
};

struct RoomEvent {
  using Pending = RoomPending;
  using Removed = RoomRemoved;
  using Advanced = RoomAdvanced;

  std::string room_id;
  std::variant<Pending, Removed, Advanced> change;

  // Nothing when the payload is not a version-1 room event of a known kind
  // (a pending event needs its boolean "on"); the optional parts of an
  // advanced event never make it fail.
  [[nodiscard]] static std::optional<RoomEvent> from_json(std::span<const std::uint8_t> payload);
};

// The account distribution's road for a "room" item: reads its payload and
// hands the event to the chat side (`deliver`, the chat sync and the room
// list). False, with nothing delivered, when the payload is not a room event,
// so that the caller goes on with its handling of the item's other kinds.
bool route_room_item(std::string_view payload, const std::function<void(RoomEvent)>& deliver);

}  // namespace tavrin::client_protocol
