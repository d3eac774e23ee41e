#include "core/client-protocol/chat_push.h"

#include <string_view>

#include "core/base/json_text.h"
#include "core/client-protocol/json_fields.h"
#include "core/client-protocol/record_fields.h"

namespace tavrin::client_protocol::chat {

namespace {

using record_fields::non_empty_text;

std::optional<double> time_member(const json::JsonValue& object, std::string_view key) {
  return record_fields::time(object.get(key));
}

std::vector<json::JsonValue> array_member(const json::JsonValue& object, std::string_view key) {
  const json::JsonValue* value = object.get(key);
  const json::JsonArray* items = value == nullptr ? nullptr : value->as_array();
  return items == nullptr ? std::vector<json::JsonValue>() : *items;
}

// An optional text member: absent when missing, null or empty; `false` when
// it has another type.
bool optional_text(const json::JsonValue& object, std::string_view key, std::optional<std::string>& out) {
  auto field = json_fields::optional_string(object.get(key));
  if (std::holds_alternative<json_fields::WrongType>(field)) return false;
  out = std::move(std::get<std::optional<std::string>>(field));
  return true;
}

std::optional<ChatPartRef> reply_to(const json::JsonValue& object) { return ChatPartRef::from_json(object.get("reply_to")); }

std::optional<LiveUpdate> user_message(const json::JsonValue& object) {
  auto id = record_fields::text(object, "id");
  auto text = record_fields::text(object, "text");
  const auto at = time_member(object, "at");
  if (!id || !text || !at) return std::nullopt;
  return live::UserMessage{std::move(*id),
                           std::move(*text),
                           *at,
                           array_member(object, "attachments"),
                           array_member(object, "files"),
                           non_empty_text(object, "channel"),
                           reply_to(object)};
}

std::optional<LiveUpdate> assistant_message(const json::JsonValue& object) {
  auto message = std::make_shared<live::AssistantMessage>();
  message->seg = sequence_number(object.get("seg"));
  auto id = record_fields::text(object, "id");
  auto text = record_fields::text(object, "text");
  const auto at = time_member(object, "at");
  if (!id || !text || !at) return std::nullopt;
  message->id = std::move(*id);
  message->text = std::move(*text);
  message->at = *at;
  message->channel = non_empty_text(object, "channel");
  message->attachments = array_member(object, "attachments");
  message->files = array_member(object, "files");
  for (const json::JsonValue& page : array_member(object, "pages")) {
    if (auto ref = PageRef::from_json(page)) message->pages.push_back(std::move(*ref));
  }
  if (const json::JsonValue* parts = object.get("parts"); parts != nullptr && parts->as_array() != nullptr) {
    std::vector<std::uint32_t> numbers;
    for (const json::JsonValue& part : *parts->as_array()) {
      const auto number = sequence_number(&part);
      if (!number) return std::nullopt;
      numbers.push_back(*number);
    }
    message->parts = std::move(numbers);
  }
  message->reply_to = reply_to(object);
  return std::shared_ptr<const live::AssistantMessage>(std::move(message));
}

std::optional<LiveUpdate> live_update(const json::JsonValue& object, const std::optional<MessageFacts>& message) {
  const auto kind = record_fields::text(object, "kind");
  if (!kind) return std::nullopt;
  if (*kind == "user") return user_message(object);
  if (*kind == "delta") {
    const auto seg = sequence_number(object.get("seg"));
    auto text = record_fields::text(object, "text");
    if (!seg || !text) return std::nullopt;
    return live::Delta{std::move(*text), *seg};
  }
  if (*kind == "pending") {
    const json::JsonValue* on = object.get("on");
    const auto flag = on == nullptr ? std::nullopt : on->as_bool();
    if (!flag) return std::nullopt;
    return live::Pending{*flag};
  }
  if (*kind == "activity") {
    const json::JsonValue* typing = object.get("typing");
    return live::Activity{non_empty_text(object, "state"), non_empty_text(object, "label"),
                          typing != nullptr && typing->as_bool() == std::optional<bool>(true)};
  }
  if (*kind == "assistant") return assistant_message(object);
  if (*kind == "assistant_partial") {
    const json::JsonValue* retracted = object.get("retracted");
    if (retracted != nullptr && retracted->as_bool() == std::optional<bool>(true)) {
      auto id = record_fields::text(object, "id");
      if (!id) return std::nullopt;
      return live::Retracted{std::move(*id)};
    }
    if (!message || message->role != "assistant" || message->has_seq) return std::nullopt;
    return std::make_shared<const live::AssistantPartial>(live::AssistantPartial{object});
  }
  return std::nullopt;
}

}  // namespace

std::optional<PageRef> PageRef::from_json(const json::JsonValue& value) {
  if (!value.is_object()) return std::nullopt;
  auto path = record_fields::text(value, "path");
  if (!path) return std::nullopt;
  PageRef page{std::move(*path), std::nullopt};
  if (!optional_text(value, "title", page.title)) return std::nullopt;
  return page;
}

std::optional<ChatPushUpdate> ChatPushUpdate::from_text(std::span<const std::uint8_t> text,
                                                        const MessageFactsReader& read_message) {
  auto parsed = json::parse(text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const json::JsonValue* version = parsed->get("v");
  const auto number = version == nullptr ? std::nullopt : version->as_number();
  if (!number || *number != 1.0) return std::nullopt;
  const std::optional<MessageFacts> message = read_message ? read_message(*parsed) : std::nullopt;
  auto event = ChatEvent::from_json(*parsed, message);
  if (!event) return std::nullopt;
  return ChatPushUpdate{std::move(*event), live_update(*parsed, message)};
}

std::optional<ReactionEntry> ReactionEntry::from_json(const json::JsonValue& value) {
  if (!value.is_object()) return std::nullopt;
  const auto seq = sequence_number(value.get("seq"));
  auto target = record_fields::text(value, "target_id");
  const auto part = sequence_number(value.get("part"));
  auto actor = record_fields::text(value, "actor");
  auto emoji = record_fields::text(value, "emoji");
  const auto at = time_member(value, "at");
  if (!seq || !target || !part || !actor || !emoji || !at) return std::nullopt;
  return ReactionEntry{std::move(*target), std::move(*actor), std::move(*emoji), *at, *seq, *part};
}

std::optional<CardStateEntry> CardStateEntry::from_json(const json::JsonValue& value,
                                                        const MessageFactsReader& read_message) {
  if (!value.is_object()) return std::nullopt;
  const auto seq = sequence_number(value.get("seq"));
  auto id = record_fields::text(value, "id");
  auto state = record_fields::text(value, "state");
  if (!seq || !id || !state) return std::nullopt;
  CardStateEntry entry;
  entry.seq = *seq;
  entry.id = std::move(*id);
  entry.state = std::move(*state);
  if (!optional_text(value, "option_id", entry.option_id) || !optional_text(value, "screenshot", entry.screenshot)) {
    return std::nullopt;
  }
  if (const json::JsonValue* ids = value.get("option_ids"); ids != nullptr && !ids->is_null()) {
    const json::JsonArray* items = ids->as_array();
    if (items == nullptr) return std::nullopt;
    std::vector<std::string> texts;
    for (const json::JsonValue& item : *items) {
      const auto text = item.as_str();
      if (!text) return std::nullopt;
      texts.emplace_back(*text);
    }
    entry.option_ids = std::move(texts);
  }
  if (const json::JsonValue* answer = value.get("answer_message"); answer != nullptr && !answer->is_null()) {
    if (!read_message || !read_message(*answer)) return std::nullopt;
    entry.answer_message = *answer;
  }
  return entry;
}

}  // namespace tavrin::client_protocol::chat
