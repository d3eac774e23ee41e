#pragma once

// The arguments of three agent actions, read from a compiled action's params
// in the environment the action executor runs it in: "send_text" (a text
// sent into a chat), "answer_card" (the answer to a chat card) and
// "tap_prompt" (a prompt chip). None of the readers fails: a missing or
// blank value gives the empty text, none, or (for tap_prompt) no arguments;
// the executor decides what that means.
//
// Owner: the kernel's thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/base/json_value.h"
#include "core/interpreter/src/compile/compiler/compiled_node.h"

namespace tavrin::interpreter::expression {
class EvaluationScope;
}  // namespace tavrin::interpreter::expression

namespace tavrin::interpreter::definitions {

using ActionParams = vocabulary::OrderedMap<compile::ActionParamValue>;
// The executor's own reference to the room an action runs in, taken over
// unchanged.
using RoomReference = std::shared_ptr<const void>;

struct SendTextArgs {
  std::string text;
  // The "context" params map, name to value in order.
  std::vector<std::pair<std::string, json::JsonValue>> context;
  // No room, a room id, or the executor's room.
  std::variant<std::monostate, std::string, RoomReference> room;
  bool detached = false;
};

struct AnswerCardArgs {
  std::string result;
  std::optional<std::string> option_id;
  std::optional<std::vector<std::string>> option_ids;
  std::optional<std::string> value;
  std::optional<std::string> item_dataset;
  std::optional<std::string> item_name;
  std::uint64_t card_word = 0;
};

struct TapPromptArgs {
  std::string text;
  std::string label;
  std::string origin;
};

// With `use_room` set the room is `room` and "room_id" is not evaluated.
[[nodiscard]] SendTextArgs read_send_text_args(const ActionParams& params, const expression::EvaluationScope& scope,
                                               bool use_room, RoomReference room);
[[nodiscard]] AnswerCardArgs read_answer_card_args(const ActionParams& params,
                                                   const expression::EvaluationScope& scope, std::uint64_t card_word);
// None when "text", "label" or "origin" is absent or blank (Unicode white
// space only); the texts are kept untrimmed.
[[nodiscard]] std::optional<TapPromptArgs> read_tap_prompt_args(const ActionParams& params,
                                                                const expression::EvaluationScope& scope);

}  // namespace tavrin::interpreter::definitions
