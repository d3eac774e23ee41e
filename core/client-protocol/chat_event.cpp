#include "core/client-protocol/chat_event.h"

#include <string_view>

#include "core/client-protocol/record_fields.h"

namespace tavrin::client_protocol::chat {

namespace {

using record_fields::non_empty_text;

bool message_matches(std::string_view kind, const MessageFacts& message) {
  if (message.role != kind) return false;
  if (kind == "user" || kind == "call" || kind == "assistant") return true;
  if (kind == "subagent") return message.has_path && message.has_title;
  if (kind == "agent_request") return message.has_request;
  // "system"
  if (message.has_system_card) return true;
  if (!message.event) return false;
  const std::string_view event = *message.event;
  if (event == "member_added" || event == "room_renamed" || event == "member_removed") return message.has_actor;
  return event == "social_departure" || event == "chat_response_interrupted";
}

bool is_message_kind(std::string_view kind) {
  return kind == "user" || kind == "call" || kind == "system" || kind == "subagent" || kind == "assistant" ||
         kind == "agent_request";
}

ChatEventBody reaction(const json::JsonValue& object) {
  auto target = record_fields::text(object, "target_id");
  auto actor = record_fields::text(object, "actor");
  auto emoji = record_fields::text(object, "emoji");
  const auto time = record_fields::time(object.get("at"));
  if (!target || !actor || !emoji || !time) return OtherEvent{};
  return Reaction{std::move(*target), sequence_number(object.get("part")).value_or(0), std::move(*actor),
                  std::move(*emoji), *time};
}

ChatEventBody agent_request_state(const json::JsonValue& object, std::uint32_t seq) {
  auto id = record_fields::text(object, "id");
  auto state = record_fields::text(object, "state");
  if (!id || !state) return OtherEvent{};
  auto record = std::make_shared<AgentRequestState>();
  record->id = std::move(*id);
  record->state = std::move(*state);
  record->option_id = non_empty_text(object, "option_id");
  record->screenshot = non_empty_text(object, "screenshot");
  if (const json::JsonValue* ids = object.get("option_ids"); ids != nullptr && ids->as_array() != nullptr) {
    record->option_ids = *ids->as_array();
  }
  if (const json::JsonValue* answer = object.get("answer_message"); answer != nullptr && answer->is_object()) {
    record->answer_message = *answer;
  }
  record->seq = seq;
  return std::shared_ptr<const AgentRequestState>(std::move(record));
}

}  // namespace

std::optional<std::uint32_t> sequence_number(const json::JsonValue* value) { return record_fields::count(value); }

std::optional<ChatEvent> ChatEvent::from_json(const json::JsonValue& object,
                                              const std::optional<MessageFacts>& message) {
  const json::JsonValue* kind_value = object.get("kind");
  const auto kind_text = kind_value == nullptr ? std::nullopt : kind_value->as_str();
  if (!kind_text) return std::nullopt;
  ChatEvent event;
  event.kind = std::string(*kind_text);
  const auto seq = sequence_number(object.get("seq"));
  if (!seq) {
    event.body = Unsequenced{};
  } else {
    event.seq = *seq;
    const std::string_view kind = event.kind;
    if (is_message_kind(kind)) {
      if (message && message_matches(kind, *message)) {
        event.body = std::make_shared<const EventMessage>(EventMessage{object});
      } else {
        event.body = OtherEvent{};
      }
    } else if (kind == "reaction") {
      event.body = reaction(object);
    } else if (kind == "agent_request_state") {
      event.body = agent_request_state(object, *seq);
    } else {
      event.body = OtherEvent{};
    }
  }
  event.channel = non_empty_text(object, "channel");
  event.prev_seq = sequence_number(object.get("prev_seq"));
  return event;
}

std::optional<json::JsonValue> accept_element_v1(json::JsonValue element) {
  const json::JsonValue* version = element.get("v");
  const auto number = version == nullptr ? std::nullopt : version->as_number();
  if (!number || *number != 1.0) return std::nullopt;
  return element;
}

}  // namespace tavrin::client_protocol::chat
