#include "core/interpreter/src/definitions/action_arguments.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>

#include "core/interpreter/src/expression/evaluate.h"

namespace tavrin::interpreter::definitions {

namespace {

using compile::ActionParamValue;
using json::JsonValue;

JsonValue evaluate_box(const compile::ExpressionBox& box, const expression::EvaluationScope& scope) {
  return box ? expression::evaluate(*box, scope) : JsonValue();
}

// The pairs of a params map, each value evaluated.
std::vector<std::pair<std::string, JsonValue>> map_pairs(const ActionParamValue::Map& map,
                                                         const expression::EvaluationScope& scope) {
  std::vector<std::pair<std::string, JsonValue>> pairs;
  if (const auto* params = std::get_if<compile::ParamsMap>(&map.map)) {
    for (const auto& [name, held] : *params) {
      const bool* flag = std::get_if<bool>(&held.value);
      pairs.emplace_back(name, flag ? JsonValue::from_bool(*flag)
                                    : evaluate_box(std::get<compile::ExpressionBox>(held.value), scope));
    }
  } else {
    for (const auto& [name, box] : std::get<compile::PayloadMap>(map.map)) {
      pairs.emplace_back(name, evaluate_box(box, scope));
    }
  }
  return pairs;
}

// The value of the named param; none when it is absent or yields nothing.
std::optional<JsonValue> evaluate_param(const ActionParams& params, std::string_view name,
                                        const expression::EvaluationScope& scope) {
  const ActionParamValue* param = params.find(name);
  if (param == nullptr) return std::nullopt;
  return std::visit(
      [&](const auto& value) -> std::optional<JsonValue> {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, ActionParamValue::Template> || std::is_same_v<T, ActionParamValue::Expression>) {
          if (!value.expression) return std::nullopt;
          return expression::evaluate(*value.expression, scope);
        } else if constexpr (std::is_same_v<T, double>) {
          return JsonValue::from_number(value);
        } else if constexpr (std::is_same_v<T, std::string>) {
          return JsonValue::from_str(value);
        } else if constexpr (std::is_same_v<T, ActionParamValue::Map>) {
          json::JsonObject object;
          for (auto& [key, item] : map_pairs(value, scope)) object.insert(std::move(key), std::move(item));
          return JsonValue::from_object(std::move(object));
        } else {
          return std::nullopt;  // an action list has no value
        }
      },
      param->value);
}

std::optional<std::string> text_param(const ActionParams& params, std::string_view name,
                                      const expression::EvaluationScope& scope) {
  std::optional<JsonValue> value = evaluate_param(params, name, scope);
  if (!value) return std::nullopt;
  return expression::to_display_text(*value);
}

bool is_blank(std::string_view text) {
  std::int32_t at = 0;
  const auto length = static_cast<std::int32_t>(text.size());
  while (at < length) {
    UChar32 point = 0;
    U8_NEXT(text.data(), at, length, point);
    if (point < 0 || !u_isUWhiteSpace(point)) return false;
  }
  return true;
}

}  // namespace

SendTextArgs read_send_text_args(const ActionParams& params, const expression::EvaluationScope& scope, bool use_room,
                                 RoomReference room) {
  SendTextArgs args;
  args.text = text_param(params, "text", scope).value_or(std::string());
  if (use_room) {
    args.room = std::move(room);
  } else if (std::optional<std::string> id = text_param(params, "room_id", scope); id && !id->empty()) {
    args.room = std::move(*id);
  }
  if (const ActionParamValue* context = params.find("context")) {
    if (const auto* map = std::get_if<ActionParamValue::Map>(&context->value)) args.context = map_pairs(*map, scope);
  }
  const std::optional<JsonValue> detached = evaluate_param(params, "detached", scope);
  args.detached = detached && detached->as_bool() == std::optional<bool>(true);
  return args;
}

AnswerCardArgs read_answer_card_args(const ActionParams& params, const expression::EvaluationScope& scope,
                                     std::uint64_t card_word) {
  AnswerCardArgs args;
  args.result = text_param(params, "result", scope).value_or(std::string());
  args.option_id = text_param(params, "option_id", scope);
  if (std::optional<JsonValue> ids = evaluate_param(params, "option_ids", scope)) {
    std::vector<std::string> names;
    if (const json::JsonObject* object = ids->as_object()) {
      for (const json::JsonMember& member : *object) {
        if (member.value.as_bool() == std::optional<bool>(true)) names.push_back(member.key);
      }
      std::sort(names.begin(), names.end());
    } else if (const json::JsonArray* items = ids->as_array()) {
      for (const JsonValue& item : *items) {
        if (const auto text = item.as_str()) names.emplace_back(*text);
      }
    }
    args.option_ids = std::move(names);
  }
  args.value = text_param(params, "value", scope);
  args.item_dataset = text_param(params, "item_dataset", scope);
  args.item_name = text_param(params, "item_name", scope);
  args.card_word = card_word;
  return args;
}

std::optional<TapPromptArgs> read_tap_prompt_args(const ActionParams& params,
                                                  const expression::EvaluationScope& scope) {
  TapPromptArgs args;
  for (auto [name, out] : {std::pair{"text", &args.text}, std::pair{"label", &args.label},
                           std::pair{"origin", &args.origin}}) {
    std::optional<std::string> text = text_param(params, name, scope);
    if (!text || is_blank(*text)) return std::nullopt;
    *out = std::move(*text);
  }
  return args;
}

}  // namespace tavrin::interpreter::definitions
