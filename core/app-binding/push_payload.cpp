#include "core/app-binding/push_payload.h"

#include <cmath>

namespace tavrin::app_binding::push_payload {
namespace {

std::optional<std::string> text_member(const json::JsonValue& payload, std::string_view key) {
  const json::JsonValue* member = payload.get(key);
  if (member == nullptr) return std::nullopt;
  const auto text = member->as_str();
  if (!text || text->empty()) return std::nullopt;
  return std::string(*text);
}

std::optional<std::uint32_t> number_member(const json::JsonValue& payload, std::string_view key) {
  const json::JsonValue* member = payload.get(key);
  if (member == nullptr) return std::nullopt;
  const auto number = member->as_number();
  if (!number || !std::isfinite(*number)) return std::nullopt;
  const double whole = std::trunc(*number);
  if (whole < 0 || whole > 2147483647.0) return std::nullopt;
  return static_cast<std::uint32_t>(whole);
}

}  // namespace

PushPayload read(const json::JsonValue& payload) {
  PushPayload out;
  out.account = text_member(payload, "account");
  auto room_id = text_member(payload, "room_id");
  const auto seq = number_member(payload, "seq");
  if (room_id && seq) {
    PushRoom room;
    room.room_id = *std::move(room_id);
    room.seq = *seq;
    const json::JsonValue* trigger = payload.get("trigger");
    room.read = trigger != nullptr && trigger->as_str() == std::optional<std::string_view>("read");
    room.count = number_member(payload, room.read ? "unread" : "bubbles");
    out.room = std::move(room);
  }
  return out;
}

}  // namespace tavrin::app_binding::push_payload
