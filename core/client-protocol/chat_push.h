#pragma once

// Readers of the chat traffic the backend pushes: the chat push message (a
// chat event and, by its "kind", a live update of the room), and the entries
// of a sync answer's "reactions" and "card_states" lists. Message records in
// these forms are read by the caller's message reader (`MessageFactsReader`);
// a message-carrying update keeps the message's JSON object.
//
// Pure; any thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "core/base/json_value.h"
#include "core/client-protocol/chat_event.h"
#include "core/client-protocol/chat_part_ref.h"

namespace tavrin::client_protocol::chat {

struct PageRef {
  std::string path;  // may be empty
  std::optional<std::string> title;

  // None unless an object with a string "path"; "title" absent when missing,
  // null or empty, and any type but a string refuses.
  [[nodiscard]] static std::optional<PageRef> from_json(const json::JsonValue& value);
  friend bool operator==(const PageRef&, const PageRef&) = default;
};

namespace live {
struct UserMessage {
  std::string id;
  std::string text;
  double at = 0;
  std::vector<json::JsonValue> attachments;
  std::vector<json::JsonValue> files;
  std::optional<std::string> channel;
  std::optional<ChatPartRef> reply_to;
};
struct Delta {
  std::string text;
  std::uint32_t seg = 0;
};
struct Pending {
  bool on = false;
};
struct Activity {
  std::optional<std::string> state;
  std::optional<std::string> label;
  bool typing = false;
};
struct AssistantMessage {
  std::string id;
  std::string text;
  double at = 0;
  std::optional<std::uint32_t> seg;
  std::optional<std::string> channel;
  std::vector<json::JsonValue> attachments;
  std::vector<json::JsonValue> files;
  std::vector<PageRef> pages;
  std::optional<std::vector<std::uint32_t>> parts;
  std::optional<ChatPartRef> reply_to;
};
// An unsequenced assistant message as it streams: the push's object.
struct AssistantPartial {
  json::JsonValue message;
};
struct Retracted {
  std::string id;
};
}  // namespace live

using LiveUpdate = std::variant<live::UserMessage, live::Delta, live::Pending, live::Activity,
                                std::shared_ptr<const live::AssistantMessage>,
                                std::shared_ptr<const live::AssistantPartial>, live::Retracted>;

struct ChatPushUpdate {
  ChatEvent event;
  std::optional<LiveUpdate> live;

  // None when the text is not JSON, its "v" is not the number 1, or its chat
  // event does not read; a live update whose fields do not read is absent.
  [[nodiscard]] static std::optional<ChatPushUpdate> from_text(std::span<const std::uint8_t> text,
                                                               const MessageFactsReader& read_message);
};

struct ReactionEntry {
  std::string target_id;
  std::string actor;
  std::string emoji;
  double at = 0;
  std::uint32_t seq = 0;
  std::uint32_t part = 0;

  // Every key required: "seq", "target_id", "part", "actor", "emoji", "at".
  [[nodiscard]] static std::optional<ReactionEntry> from_json(const json::JsonValue& value);
  friend bool operator==(const ReactionEntry&, const ReactionEntry&) = default;
};

struct CardStateEntry {
  std::string id;
  std::string state;
  std::optional<std::string> option_id;
  std::optional<std::string> screenshot;
  std::optional<std::vector<std::string>> option_ids;
  // The answer message's object, which the message reader accepted.
  std::optional<json::JsonValue> answer_message;
  std::uint32_t seq = 0;

  // "seq", "id" and "state" required; optional members absent when missing
  // or null (texts also when empty) and refusing when mistyped; an answer
  // message the reader refuses refuses the entry.
  [[nodiscard]] static std::optional<CardStateEntry> from_json(const json::JsonValue& value,
                                                               const MessageFactsReader& read_message);
};

}  // namespace tavrin::client_protocol::chat
