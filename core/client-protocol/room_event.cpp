#include "core/client-protocol/room_event.h"

#include <cmath>

#include "core/base/json_text.h"

namespace tavrin::client_protocol {
namespace {

// A non-negative integer that a double holds exactly.
std::optional<std::uint64_t> non_negative_integer(const json::JsonValue* value) {
  if (value == nullptr) return std::nullopt;
  const auto number = value->as_number();
  if (!number || !(*number >= 0) || *number >= 18446744073709551616.0 || std::trunc(*number) != *number) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(*number);
}

std::optional<json::JsonValue> object_member(const json::JsonValue& object, std::string_view key) {
  const json::JsonValue* value = object.get(key);
  if (value == nullptr || !value->is_object()) return std::nullopt;
  return *value;
}

}  // namespace

std::optional<RoomEvent> RoomEvent::from_json(std::span<const std::uint8_t> payload) {
  auto parsed = json::parse(payload);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const json::JsonValue* version = parsed->get("v");
  if (version == nullptr || version->as_number() != std::optional<double>(1.0)) return std::nullopt;
  const json::JsonValue* room_id = parsed->get("room_id");
  const json::JsonValue* kind = parsed->get("kind");
  if (room_id == nullptr || !room_id->is_string() || kind == nullptr || !kind->is_string()) return std::nullopt;

  RoomEvent event;
  event.room_id = std::string(*room_id->as_str());
  const std::string_view word = *kind->as_str();
  if (word == "pending") {
    const json::JsonValue* on = parsed->get("on");
    if (on == nullptr || !on->is_bool()) return std::nullopt;
    const json::JsonValue* mine = parsed->get("mine");
    event.change = Pending{*on->as_bool(), mine != nullptr ? mine->as_bool() : std::nullopt};
  } else if (word == "removed") {
    event.change = Removed{};
  } else if (word == "advanced") {
    event.change = Advanced{object_member(*parsed, "element"), non_negative_integer(parsed->get("last_seq")).value_or(0),
                            object_member(*parsed, "room")};
  } else {
    return std::nullopt;
  }
  return event;
}

bool route_room_item(std::string_view payload, const std::function<void(RoomEvent)>& deliver) {
  auto event = RoomEvent::from_json(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size()));
  if (!event) return false;
  if (deliver) deliver(std::move(*event));
  return true;
}

}  // namespace tavrin::client_protocol
