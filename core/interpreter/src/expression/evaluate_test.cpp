#include "core/interpreter/src/expression/evaluate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/base/json_text.h"
#include "core/interpreter/src/readers/assets.h"
#include "core/interpreter/testing/deep_stack.h"

namespace tavrin::interpreter::expression {
namespace {

// A scope over one JSON object: the root step picks a member, further steps
// walk into objects (fields, values that are texts) and arrays (indexes,
// values that are numbers).
class ObjectScope : public EvaluationScope {
 public:
  explicit ObjectScope(std::string_view json) : root_(*json::parse(json)) {}
  JsonValue resolve_path(const std::vector<PathSegment>& steps) const override {
    JsonValue at = root_;
    for (const PathSegment& segment : steps) {
      if (const auto* field = std::get_if<PathSegment::Field>(&segment.step)) {
        const JsonValue* next = at.get(field->name);
        at = next ? *next : JsonValue();
      } else if (const auto* index = std::get_if<PathSegment::Index>(&segment.step)) {
        const json::JsonArray* items = at.as_array();
        at = items && index->index < items->size() ? (*items)[index->index] : JsonValue();
      } else if (const auto* value = std::get_if<PathSegment::Value>(&segment.step)) {
        if (auto text = value->value.as_str()) {
          const JsonValue* next = at.get(*text);
          at = next ? *next : JsonValue();
        } else if (auto number = value->value.as_number(); number && at.as_array() && *number >= 0 &&
                                                           *number < static_cast<double>(at.as_array()->size())) {
          at = (*at.as_array())[static_cast<std::size_t>(*number)];
        } else {
          at = JsonValue();
        }
      } else {
        ADD_FAILURE() << "a computed step reached the scope";
      }
    }
    return at;
  }

 private:
  JsonValue root_;
};

std::string result(std::string_view text, const EvaluationScope& scope) {
  auto parsed = parse(text);
  EXPECT_TRUE(parsed) << (parsed ? "" : parsed.error());
  if (!parsed) return "";
  return json::to_text(evaluate(**parsed, scope));
}

TEST(Evaluate, OperatorsTable) {
  const ObjectScope scope(R"({"params": {"n": 7, "s": "ab", "list": [1, "x", null, [1]], "key": "n",
                              "t": true, "f": false, "z": 0}, "local": {"name": "Kim"}})");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"1 + 2 * 3", "7"},
      {"params.n % 3", "1"},
      {"-7 % 3", "-1"},
      {"7 % 0", "null"},
      {"1 / 0", "null"},
      {"params.s * 2", "null"},
      {"params.s + 1", "\"ab1\""},
      {"'n=' + params.n + '!'", "\"n=7!\""},
      {"'x' + null", "\"x\""},
      {"'v' + params.t", "\"vtrue\""},
      {"true + 1", "null"},
      {"1.5 + 'x'", "\"1.5x\""},
      {"params.n < 10", "true"},
      {"'a' < 'b'", "false"},
      {"1 in params.list", "true"},
      {"'x' in params.list", "true"},
      {"null in params.list", "true"},
      {"params.list in params.list", "false"},
      {"1 in params.s", "false"},
      {"null == params.missing", "true"},
      {"0 == -0", "true"},
      {"params.list == params.list", "false"},
      {"1 == '1'", "false"},
      {"1 != '1'", "true"},
      {"params.t && params.n", "false"},
      {"params.t && params.t", "true"},
      {"params.f || params.t", "true"},
      {"params.n || params.z", "false"},
      {"!params.n", "true"},
      {"!params.t", "false"},
      {"params.missing ?? 'd'", "\"d\""},
      {"params.z ?? 'd'", "0"},
      {"params.t ? 'y' : 'n'", "\"y\""},
      {"params.n ? 'y' : 'n'", "\"n\""},
      {"params[params.key]", "7"},
      {"params.list[1]", "\"x\""},
      {"params.list[(1)]", "\"x\""},
      {"params.list[9]", "null"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(result(text, scope), expected) << text;

  auto greeting = parse("local.name");
  EXPECT_EQ(evaluate_to_text(**greeting, scope), "Kim");
  EXPECT_EQ(json::to_text(scope.resolve_path(local_path("name"))), "\"Kim\"");
  EXPECT_FALSE(evaluate_to_bool(**parse("params.n"), scope));
  EXPECT_EQ(evaluate_to_number(**parse("params.n * 2"), scope), 14.0);
  EXPECT_EQ(evaluate_to_number(**parse("params.s"), scope), std::nullopt);
  EXPECT_TRUE(is_shown(nullptr, nullptr));
  EXPECT_FALSE(is_shown(parse("true")->get(), nullptr));
  EXPECT_TRUE(is_shown(parse("params.t")->get(), &scope));
  EXPECT_EQ((HeldExpression{*parse("2.5")}.evaluate_number(scope)), 2.5);
  EXPECT_EQ((HeldExpression{*parse("'3'")}.evaluate_number(scope)), 0.0);
  EXPECT_EQ((HeldExpression{*parse("true")}.evaluate_number(scope)), 0.0);
  EXPECT_EQ((HeldExpression{*parse("null")}.evaluate_number(scope)), 0.0);
}

TEST(Evaluate, ShortCircuitsNeverTouchTheOtherSide) {
  // A scope that fails the test when a path is read.
  class Untouchable : public EvaluationScope {
    JsonValue resolve_path(const std::vector<PathSegment>&) const override {
      ADD_FAILURE() << "a path was read";
      return JsonValue();
    }
  } scope;
  for (const char* text : {"false && a", "true || a", "1 ?? a", "true ? 1 : a", "false ? a : 2"}) {
    EXPECT_NE(result(text, scope), "") << text;
  }
}

TEST(Evaluate, DisplayText) {
  const std::pair<JsonValue, std::string> cases[] = {
      {JsonValue(), ""},
      {JsonValue::from_bool(false), "false"},
      {JsonValue::from_number(-42), "-42"},
      {JsonValue::from_number(-0.0), "0"},
      {JsonValue::from_number(999999999999999.0), "999999999999999"},
      {JsonValue::from_number(1e15), "1e+15"},
      {JsonValue::from_number(0.1), "0.1"},
      {JsonValue::from_number(std::numeric_limits<double>::quiet_NaN()), "nan"},
      {JsonValue::from_number(-std::numeric_limits<double>::infinity()), "-inf"},
      {JsonValue::from_str("x"), "x"},
      {*json::parse("[1]"), ""},
      {*json::parse("{}"), ""},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(to_display_text(value), text) << json::to_text(value);
}

// The tallest trees the parser gives evaluate on the product's 8 MiB stack.
TEST(Evaluate, TallestTrees) {
  testing::run_with_stack(testing::kWorkerStackBytes, [] {
    const ObjectScope scope(R"({"a": [[[1]]]})");
    std::string sum = "1";
    for (int i = 0; i < 255; ++i) sum += " + 1";
    EXPECT_EQ(result(sum, scope), "256");
    std::string chain;
    for (int i = 0; i < 255; ++i) chain += "false ? 0 : ";
    EXPECT_EQ(result(chain + "7", scope), "7");
    std::string nots(254, '!');
    EXPECT_EQ(result(nots + "true", scope), "true");
    std::string index = "a";
    // Each level adds a path, a comparison and a conditional: 85 levels reach height 256.
    for (int i = 0; i < 85; ++i) index = "a[" + index + " == null ? 0 : 0]";
    EXPECT_EQ(result(index, scope), "[[1]]");
  });
}

TEST(TextHelpers, MasksAndContains) {
  EXPECT_TRUE(text::contains("abc", ""));
  EXPECT_TRUE(text::contains("abc", "bc"));
  EXPECT_FALSE(text::contains("abc", "cb"));
  EXPECT_EQ(text::filter_mask_charset(0, "a1-b2\xD9\xA3"), "12");
  EXPECT_EQ(text::filter_mask_charset(1, "a1fg"), "A1F");
  EXPECT_EQ(text::filter_mask_charset(2, "stra\xC3\x9F" "e"), "STRASSE");
  EXPECT_EQ(text::first_mask_literal_match(0, "+1 (###) ###"), "1");
  EXPECT_EQ(text::first_mask_literal_match(0, "(###)"), std::nullopt);
  EXPECT_EQ(text::first_mask_literal_match(2, "#-b"), "b");
}

TEST(SmallReaders, AssetEntriesAndTiers) {
  EXPECT_EQ(AssetEntry::read(*json::parse(R"({"hash": "ab12", "ext": "png"})")), (AssetEntry{"ab12", "png"}));
  EXPECT_EQ(AssetEntry::read(*json::parse(R"({"hash": "ab12"})")).error(), (DefinitionFault{"ext", "is required"}));
  EXPECT_EQ(AssetEntry::read(*json::parse(R"({"hash": 5, "ext": 1})")).error(),
            (DefinitionFault{"hash", "must be a string"}));
  EXPECT_EQ(parse_tier("account"), Tier::Account);
  EXPECT_EQ(parse_tier("public"), Tier::Public);
  EXPECT_EQ(parse_tier("Public"), std::nullopt);
  EXPECT_EQ(parse_tier("public "), std::nullopt);
}

}  // namespace
}  // namespace tavrin::interpreter::expression
