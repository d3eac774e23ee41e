#include "core/interpreter/src/definitions/action_arguments.h"

#include <gtest/gtest.h>

#include "core/base/json_text.h"
#include "core/interpreter/src/expression/evaluate.h"

namespace tavrin::interpreter::definitions {
namespace {

using compile::ActionParamValue;
using json::JsonValue;

// Paths read fields of one JSON document; reading "forbidden" fails the test.
class DocumentScope final : public expression::EvaluationScope {
 public:
  explicit DocumentScope(std::string_view text) : root_(*json::parse(text)) {}
  JsonValue resolve_path(const std::vector<expression::PathSegment>& steps) const override {
    JsonValue at = root_;
    for (const auto& segment : steps) {
      const auto* field = std::get_if<expression::PathSegment::Field>(&segment.step);
      if (field && field->name == "forbidden") ADD_FAILURE() << "a param that is not read was evaluated";
      const JsonValue* next = field ? at.get(field->name) : nullptr;
      at = next ? *next : JsonValue();
    }
    return at;
  }

 private:
  JsonValue root_;
};

ActionParamValue expression_param(std::string_view text) {
  return ActionParamValue{ActionParamValue::Expression{*expression::parse(text)}};
}

TEST(ActionArguments, SendTextRoomsContextAndDetached) {
  const DocumentScope scope(R"({"d":{"text":"hi","empty":"","room":"r-9","yes":true,"word":"true"}})");
  ActionParams params;
  params.insert("text", expression_param("d.text"));
  params.insert("room_id", expression_param("d.empty"));
  compile::ParamsMap context;
  context.insert("source", compile::ParamValue{*expression::parse("d.room")});
  context.insert("flag", compile::ParamValue{true});
  params.insert("context", ActionParamValue{ActionParamValue::Map{std::move(context)}});
  params.insert("detached", expression_param("d.word"));

  auto args = read_send_text_args(params, scope, false, nullptr);
  EXPECT_EQ(args.text, "hi");
  EXPECT_TRUE(std::holds_alternative<std::monostate>(args.room));  // an empty id is no room
  ASSERT_EQ(args.context.size(), 2u);
  EXPECT_EQ(args.context[0], std::make_pair(std::string("source"), JsonValue::from_str("r-9")));
  EXPECT_EQ(args.context[1].second, JsonValue::from_bool(true));
  EXPECT_FALSE(args.detached);  // the text "true" is not the boolean

  params.insert("room_id", expression_param("d.room"));
  params.insert("detached", expression_param("d.yes"));
  args = read_send_text_args(params, scope, false, nullptr);
  EXPECT_EQ(std::get<std::string>(args.room), "r-9");
  EXPECT_TRUE(args.detached);

  // The executor's room: "room_id" is never evaluated.
  params.insert("room_id", expression_param("forbidden"));
  const auto room = std::make_shared<const int>(7);
  args = read_send_text_args(params, scope, true, room);
  EXPECT_EQ(std::get<RoomReference>(args.room), room);
  EXPECT_EQ(read_send_text_args(ActionParams{}, scope, false, nullptr).text, "");
}

TEST(ActionArguments, AnswerCardOptionIds) {
  const DocumentScope scope(R"({"obj":{"c":true,"a":true,"b":false},"arr":["c","a",1],"txt":"x"})");
  struct Case {
    std::optional<std::string_view> expression;
    std::optional<std::vector<std::string>> ids;
  };
  const std::vector<Case> cases{
      {"obj", std::vector<std::string>{"a", "c"}},
      {"arr", std::vector<std::string>{"c", "a"}},
      {"txt", std::vector<std::string>{}},
      {std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    ActionParams params;
    params.insert("result", ActionParamValue{std::string("ok")});
    if (c.expression) params.insert("option_ids", expression_param(*c.expression));
    const auto args = read_answer_card_args(params, scope, 42);
    EXPECT_EQ(args.option_ids, c.ids);
    EXPECT_EQ(args.result, "ok");
    EXPECT_FALSE(args.option_id);
    EXPECT_EQ(args.card_word, 42u);
  }
  ActionParams params;
  params.insert("value", ActionParamValue{3.0});
  params.insert("item_name", expression_param("txt"));
  const auto args = read_answer_card_args(params, scope, 0);
  EXPECT_EQ(args.result, "");
  EXPECT_EQ(args.value, std::optional<std::string>("3"));
  EXPECT_EQ(args.item_name, std::optional<std::string>("x"));
  EXPECT_FALSE(args.item_dataset);
}

TEST(ActionArguments, TapPromptNeedsThreeNonBlankTexts) {
  const DocumentScope scope("{}");
  const auto with = [](std::optional<std::string> origin, std::string label) {
    ActionParams params;
    params.insert("text", ActionParamValue{std::string("Ask")});
    params.insert("label", ActionParamValue{std::move(label)});
    if (origin) params.insert("origin", ActionParamValue{*origin});
    return params;
  };
  const auto args = read_tap_prompt_args(with("chip", "  word"), scope);
  ASSERT_TRUE(args);
  EXPECT_EQ(args->label, "  word");  // kept untrimmed
  EXPECT_EQ(args->origin, "chip");
  EXPECT_FALSE(read_tap_prompt_args(with(std::nullopt, "word"), scope));
  // Blanks of Unicode white space, an ideographic space among them.
  EXPECT_FALSE(read_tap_prompt_args(with("chip", " \t\xE3\x80\x80"), scope));
}

}  // namespace
}  // namespace tavrin::interpreter::definitions
