#pragma once

// The record the client keeps of one pushed chat event (a message of a user,
// the agent or the system, a reaction, the state of an agent request card, or
// a newer kind): its kind, channel, place in the room's sequence and what it
// carries; and the version gate of a room push message's embedded element.
//
// Pure; any thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/base/json_value.h"

namespace tavrin::client_protocol::chat {

// What the event reader looks at of the message record its caller read from
// the same object.
// TODO: the chat models' message record gives these members (its role, path,
// title, request, event and actor, and whether `system_card` finds a card)
// and becomes the `Message` body once it is built; until then the body keeps
// the event's JSON object.
struct MessageFacts {
  std::string role;
  bool has_path = false;
  bool has_title = false;
  bool has_request = false;
  std::optional<std::string> event;
  bool has_actor = false;
  bool has_system_card = false;
  // The message carries a sequence number.
  bool has_seq = false;
};

// Reads what a message record says of an object; none when the object does
// not read as a message.
using MessageFactsReader = std::function<std::optional<MessageFacts>(const json::JsonValue&)>;

struct EventMessage {
  json::JsonValue object;
};
struct AgentRequestState {
  std::string id;
  std::string state;
  std::optional<std::string> option_id;
  std::optional<std::string> screenshot;
  std::optional<std::vector<json::JsonValue>> option_ids;
  // The "answer_message" object, when it is one.
  std::optional<json::JsonValue> answer_message;
  std::uint32_t seq = 0;
};
struct Reaction {
  std::string target_id;
  std::uint32_t part = 0;
  std::string actor;
  std::string emoji;
  double at = 0;

  friend bool operator==(const Reaction&, const Reaction&) = default;
};
struct OtherEvent {};
struct Unsequenced {};

using ChatEventBody = std::variant<std::shared_ptr<const EventMessage>, std::shared_ptr<const AgentRequestState>,
                                   Reaction, OtherEvent, Unsequenced>;

struct ChatEvent {
  std::string kind;
  std::optional<std::string> channel;
  std::uint32_t seq = 0;  // meaningless for `Unsequenced`
  std::optional<std::uint32_t> prev_seq;
  ChatEventBody body;

  // None only when "kind" is missing or not a string; missing or mistyped
  // members make the body `OtherEvent` or `Unsequenced` or leave an optional
  // field absent. `message` is what the caller read of the same object.
  [[nodiscard]] static std::optional<ChatEvent> from_json(const json::JsonValue& object,
                                                          const std::optional<MessageFacts>& message);
};

// A sequence number: a JSON number whose value cut toward zero lies in
// 0..2147483647.
[[nodiscard]] std::optional<std::uint32_t> sequence_number(const json::JsonValue* value);

// The element of a room push message when its "v" is the number 1 (1 or 1.0);
// none for any other version, type or a missing "v".
[[nodiscard]] std::optional<json::JsonValue> accept_element_v1(json::JsonValue element);

}  // namespace tavrin::client_protocol::chat
