#pragma once

// Two small chat records that travel as JSON objects between the chat models,
// the chat write requests and the local chat mirror: a reference to one part
// of a chat message (the "reply_to" of messages), and the user's answer to a
// choice of a chat card. Writers insert keys in a fixed order, only for
// present fields.
//
// Plain values and pure functions; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/base/json_value.h"

namespace tavrin::client_protocol::chat {

struct ChatPartRef {
  std::optional<std::string> target_id;
  std::optional<std::string> text;
  std::optional<std::string> role;  // "user" or "assistant"
  std::optional<std::string> name;
  std::optional<std::string> kind;  // "photo", "file", "page" or "card"
  std::optional<std::string> path;
  std::optional<std::uint32_t> part;
  std::optional<std::uint32_t> target_seq;
  std::optional<std::uint32_t> resume_seq;

  // "target_id", "part", "text", "role", "name", "target_seq", "resume_seq",
  // "kind", "path", in that order, the present ones only.
  [[nodiscard]] json::JsonValue to_json() const;
  // None unless an object whose texts are strings (empty reads as absent)
  // and whose numbers, cut toward zero, lie in 0..2147483647; a missing key
  // or null leaves a field empty; unknown keys are ignored.
  [[nodiscard]] static std::optional<ChatPartRef> from_json(const json::JsonValue* value);

  friend bool operator==(const ChatPartRef&, const ChatPartRef&) = default;
};

struct ChoiceAnswer {
  std::string kind;
  std::string id;
  std::optional<std::string> option_id;
  std::optional<std::uint32_t> button_index;
  std::optional<std::uint32_t> item_index;
  std::optional<std::vector<std::uint32_t>> item_path;
  std::optional<std::string> label;
  std::optional<std::string> origin;
  std::optional<std::string> quote;  // kept locally only

  // "kind", "id", then the present ones of "option_id", "button_index",
  // "item_index", "item_path", "label", "origin". Sent to the backend.
  [[nodiscard]] json::JsonValue to_json() const;
  // `to_json`, then "quote" when present. Stored in the chat mirror.
  [[nodiscard]] json::JsonValue to_stored_json() const;

  friend bool operator==(const ChoiceAnswer&, const ChoiceAnswer&) = default;
};

}  // namespace tavrin::client_protocol::chat
