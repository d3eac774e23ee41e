#include <gtest/gtest.h>

#include "core/base/json_text.h"
#include "core/interpreter/src/compile/compiler/compile.h"
#include "core/interpreter/src/expression/resolution.h"
#include "core/interpreter/src/render/tree/render_value.h"

namespace tavrin::interpreter::render {
namespace {

using compile::CompiledProp;
using json::JsonValue;
using compile::ExpressionBox;

ExpressionBox expr(std::string_view text) {
  auto parsed = expression::parse(text);
  EXPECT_TRUE(parsed) << text;
  return parsed ? *parsed : nullptr;
}

JsonValue json_of(std::string_view text) { return *json::parse(text); }

// A scope over one JSON object whose members are the roots; records the
// paths asked for.
class RootsScope : public expression::EvaluationScope {
 public:
  explicit RootsScope(std::string_view roots) : roots_(json_of(roots)) {}
  JsonValue resolve_path(const std::vector<expression::PathSegment>& steps) const override {
    std::string asked;
    for (const auto& step : steps) {
      if (const auto* field = std::get_if<expression::PathSegment::Field>(&step.step)) asked += "/" + field->name;
    }
    asked_.push_back(asked);
    return expression::resolve_path(roots_, steps);
  }
  mutable std::vector<std::string> asked_;

 private:
  JsonValue roots_;
};

struct Planner {
  explicit Planner(std::string_view roots) : scope(roots) {}
  std::optional<ResolvedProp> resolve(CompiledProp prop, std::string_view name = "p") {
    PlanningContext planning{scope, ids};
    return CompiledProp::resolve(name, prop, planning);
  }
  // The resolved value of the given kind; a default value after a failure.
  template <class T>
  T as(CompiledProp prop, std::string_view name, std::uint8_t kind) {
    auto resolved = resolve(std::move(prop), name);
    EXPECT_TRUE(resolved) << name;
    if (!resolved) return T{};
    EXPECT_EQ(resolved->name, name);
    EXPECT_EQ(resolved->value.wire_kind(), kind);
    const T* value = std::get_if<T>(&resolved->value.value);
    EXPECT_NE(value, nullptr);
    return value != nullptr ? *value : T{};
  }
  // The JSON text of a resolved JSON value, or "absent".
  std::string json(CompiledProp prop) {
    auto resolved = resolve(std::move(prop));
    if (!resolved) return "absent";
    const auto* value = std::get_if<JsonValue>(&resolved->value.value);
    return value ? json::to_text(*value) : "not json";
  }
  RootsScope scope;
  RenderIds ids{{}, std::make_shared<std::uint64_t>(1)};
};

constexpr std::string_view kRoots = R"({"params": {"n": 3, "s": "3", "red": "#FF0000", "name": "red",
  "token": "@accent", "pair": "#FFFFFF/#000000", "rows": [{"t": "a"}, {"t": "b"}, {"t": "c"}]},
  "local": {"x": 7, "draft": "hi"}, "a": {"b": {"c": true}}})";

TEST(PropResolve, NumbersAndFlagsLeftOutOrFalse) {
  Planner planner(kRoots);
  struct Case {
    CompiledProp prop;
    std::uint8_t kind;  // 255: absent
    std::string_view text;
  };
  const Case cases[] = {
      {{CompiledProp::ExpressionNumber{expr("params.n * 2")}}, 1, "6"},
      {{CompiledProp::ExpressionNumber{expr("params.missing")}}, 255, ""},
      {{CompiledProp::ExpressionNumber{expr("params.s")}}, 255, ""},
      {{CompiledProp::ExpressionNumber{4.5}}, 1, "4.5"},
      {{CompiledProp::ExpressionBool{expr("params.missing")}}, 0, "false"},
      {{CompiledProp::ExpressionBool{expr("params.n == 3")}}, 0, "true"},
      {{CompiledProp::ExpressionBool{expr("params.n")}}, 0, "false"},
      {{CompiledProp::ExpressionBool{true}}, 0, "true"},
      {{CompiledProp::Template{expr("params.n + ' items'")}}, 3, "3 items"},
      {{CompiledProp::AssetName{expr("params.name")}}, 3, "red"},
      {{CompiledProp::Text{"plain"}}, 3, "plain"},
      {{2.0}, 1, "2"},
      {{false}, 0, "false"},
  };
  for (const Case& c : cases) {
    auto resolved = planner.resolve(c.prop);
    if (c.kind == 255) {
      EXPECT_FALSE(resolved) << c.text;
      continue;
    }
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->name, "p");
    EXPECT_EQ(resolved->value.wire_kind(), c.kind) << c.text;
    std::string shown;
    if (const auto* b = std::get_if<bool>(&resolved->value.value)) shown = *b ? "true" : "false";
    if (const auto* n = std::get_if<double>(&resolved->value.value)) shown = expression::to_display_text(JsonValue::from_number(*n));
    if (const auto* t = std::get_if<std::string>(&resolved->value.value)) shown = *t;
    EXPECT_EQ(shown, c.text);
  }
}

TEST(PropResolve, ColourExpressionsReadAsLiterals) {
  Planner planner(kRoots);
  const auto colour = [&](std::string_view text) -> std::optional<compile::ColorValue> {
    auto resolved = planner.resolve({CompiledProp::ColorOrExpression{expr(text)}});
    if (!resolved) return std::nullopt;
    EXPECT_EQ(resolved->value.wire_kind(), 4);
    return std::get<compile::ColorValue>(resolved->value.value);
  };
  EXPECT_EQ(colour("params.red"), compile::ColorValue(compile::Rgba{255, 0, 0, 1}));
  EXPECT_EQ(colour("params.pair"),
            compile::ColorValue(compile::ColorPair{compile::Rgba{255, 255, 255, 1}, compile::Rgba{0, 0, 0, 1}}));
  // A colour name, null, and a token reference (not resolved at this point).
  EXPECT_EQ(colour("params.name"), std::nullopt);
  EXPECT_EQ(colour("params.missing"), std::nullopt);
  EXPECT_EQ(colour("params.token"), std::nullopt);

  auto fill = planner.resolve({compile::ColorOrGradient{compile::BoundExpression{expr("params.red")}}});
  ASSERT_TRUE(fill);
  EXPECT_EQ(fill->value.wire_kind(), 5);
  EXPECT_EQ(std::get<compile::ColorValue>(std::get<RenderFill>(fill->value.value)),
            compile::ColorValue(compile::Rgba{255, 0, 0, 1}));
  EXPECT_FALSE(planner.resolve({compile::ColorOrGradient{compile::BoundExpression{expr("params.name")}}}));
  auto gradient = planner.resolve({compile::ColorOrGradient{compile::Gradient{1, {}}}});
  ASSERT_TRUE(gradient);
  EXPECT_EQ(std::get<compile::Gradient>(std::get<RenderFill>(gradient->value.value)).axis, 1);
}

TEST(PropResolve, PathsOfLocalsAndWritePaths) {
  Planner planner(kRoots);
  EXPECT_EQ(planner.json({CompiledProp::LocalName{"x"}}), "7");
  EXPECT_EQ(planner.json({compile::WritePath{true, "a.b.c"}}), "true");
  EXPECT_EQ(planner.json({compile::WritePath{false, "draft"}}), "\"hi\"");
  EXPECT_EQ(planner.json({CompiledProp::DataRef{expr("params.rows[1]")}}), R"({"t":"b"})");
  EXPECT_EQ(planner.scope.asked_, (std::vector<std::string>{"/local/x", "/a/b/c", "/local/draft", "/params/rows"}));
}

TEST(PropResolve, MenuRowsKeepDeclaredPositionsForIds) {
  Planner planner(kRoots);
  const auto actions = std::make_shared<const std::vector<compile::CompiledAction>>(
      std::vector<compile::CompiledAction>{compile::action::bare("dismiss")});
  compile::MenuRow first{expr("'Copy'"), 2, expr("'doc'"), expr("params.n == 3"), false, nullptr, actions};
  compile::MenuRow hidden{expr("'Hidden'"), 0, nullptr, nullptr, false, expr("false"), actions};
  compile::MenuRow third{expr("'Delete'"), 1, expr("''"), nullptr, true, expr("true"), actions};
  compile::MenuRow quiet{expr("'Quiet'"), 0, nullptr, nullptr, false, nullptr, nullptr};
  const CompiledProp rows{CompiledProp::MenuRows{{first, hidden, third, quiet}}};

  const auto out = planner.as<std::vector<RenderMenuRow>>(rows, "rows", 12);
  ASSERT_EQ(out.size(), 3U);
  EXPECT_EQ(out[0].label, "Copy");
  EXPECT_EQ(out[0].system_icon, "doc");
  EXPECT_EQ(out[0].checked, true);
  EXPECT_EQ(out[1].label, "Delete");
  EXPECT_EQ(out[1].icon_asset, std::nullopt);  // An empty icon is no icon.
  EXPECT_EQ(out[1].checked, std::nullopt);
  EXPECT_TRUE(out[1].destructive);
  EXPECT_EQ(out[2].action_id, std::nullopt);
  ASSERT_EQ(planner.ids.entries().size(), 2U);
  EXPECT_EQ(planner.ids.entries()[1].index, 2U);
  EXPECT_EQ(planner.ids.entries()[1].name, "rows");

  // The next pass keeps the ids of the same positions.
  const std::uint64_t delete_id = *out[1].action_id;
  RenderIds next(planner.ids.take_entries(), std::make_shared<std::uint64_t>(100));
  PlanningContext planning{planner.scope, next};
  auto again = CompiledProp::resolve("rows", rows, planning);
  EXPECT_EQ(std::get<std::vector<RenderMenuRow>>(again->value.value)[1].action_id, delete_id);
}

TEST(PropResolve, RunGroupsExpandOverTheirItems) {
  Planner planner(kRoots);
  compile::RunGroup group;
  group.source = expr("params.rows");
  group.item_names = std::make_shared<const std::vector<std::string>>(compile::item_names("row"));
  compile::TextRun bold;
  bold.text = expr("row.t + '!'");
  bold.font_weight = 3;
  compile::TextRun plain;
  plain.text = expr("row.t + row_index");
  plain.decorations = 2;
  // The first item takes the first case, the last none, the middle one the second.
  group.cases.push_back({bold, expr("row_first")});
  group.cases.push_back({plain, expr("!row_last")});
  compile::TextRun lead;
  lead.text = expr("'>'");
  lead.on_tap = std::make_shared<const std::vector<compile::CompiledAction>>(
      std::vector<compile::CompiledAction>{compile::action::bare("open")});
  const CompiledProp runs{CompiledProp::Runs{{lead, group, compile::RunGroup{{}, expr("params.n"), group.item_names}}}};

  const auto out = planner.as<std::vector<RenderTextRun>>(runs, "runs", 10);
  ASSERT_EQ(out.size(), 3U);
  EXPECT_EQ(out[0].text, ">");
  EXPECT_TRUE(out[0].action_id);
  EXPECT_EQ(out[1].text, "a!");
  EXPECT_EQ(out[1].font_weight, 3);
  EXPECT_EQ(out[2].text, "b1");
  EXPECT_TRUE(out[2].strikethrough);
  EXPECT_FALSE(out[2].underline);
}

TEST(PropResolve, FormatsParamsSegmentsAndLeftOutCases) {
  Planner planner(kRoots);
  compile::TextFormat format{1, expr("params.n"), expr("'up '"), nullptr, 1, true};
  const auto out = planner.as<RenderFormat>({format}, "p", 15);
  EXPECT_EQ(out.anchor, 3);
  EXPECT_EQ(out.prefix, "up ");
  EXPECT_EQ(out.suffix, std::nullopt);
  EXPECT_EQ(out.style, 1);
  format.anchor = expr("params.s");
  EXPECT_EQ(std::get<RenderFormat>(planner.resolve({format})->value.value).anchor, std::nullopt);

  compile::ParamsMap params;
  params.insert("z", {true});
  params.insert("a", {expr("params.n + 1")});
  params.insert("t", {expr("'x' + params.n")});
  const auto entries = planner.as<RenderParams>({params}, "p", 18);
  ASSERT_EQ(entries.size(), 3U);
  EXPECT_EQ(entries[0].first, "z");
  EXPECT_EQ(json::to_text(entries[0].second), "true");
  EXPECT_EQ(json::to_text(entries[1].second), "4");
  EXPECT_EQ(json::to_text(entries[2].second), "\"x3\"");

  auto segments = planner.resolve({CompiledProp::Segments{{{"day", expr("'Day'")}}}});
  EXPECT_EQ(std::get<std::vector<RenderSegment>>(segments->value.value)[0].label, "Day");

  EXPECT_EQ(std::get<RenderPress>(planner.resolve({compile::PressValue{std::string("soft")}})->value.value).style,
            "soft");
  EXPECT_FALSE(planner.resolve({compile::PressValue{std::shared_ptr<const motion::MotionAtom>()}}));
  EXPECT_FALSE(planner.resolve({compile::NodeBox()}));
  EXPECT_FALSE(planner.resolve({compile::Landing{}}));
}

TEST(PathResolution, StepsOverTextsArraysAndObjects) {
  const JsonValue root = json_of(R"({"t": "  ab  ", "lines": "a\nb\n", "empty": "", "word": "h\u00e9llo",
                                     "list": [10, 20], "o": {"2": "x", "length": 7}})");
  const auto at = [&](std::string_view text) {
    auto parsed = expression::parse(text);
    EXPECT_TRUE(parsed) << text;
    std::vector<expression::PathSegment> steps = std::get<expression::Path>((*parsed)->node).segments;
    for (auto& step : steps) {
      if (auto* computed = std::get_if<expression::PathSegment::Computed>(&step.step)) {
        step.step = expression::PathSegment::Value{std::get<expression::Literal>(computed->expression->node).value};
      }
    }
    return json::to_text(expression::resolve_path(root, steps));
  };
  EXPECT_EQ(at("t.trim.length"), "2");
  EXPECT_EQ(at("lines.line_count"), "3");
  EXPECT_EQ(at("empty.line_count"), "1");
  EXPECT_EQ(at("word.length"), "5");
  EXPECT_EQ(at("word[1]"), "\"\u00e9\"");
  EXPECT_EQ(at("word[5]"), "null");
  EXPECT_EQ(expression::at_index(JsonValue::from_str("h\u00e9llo"), -1), std::nullopt);
  EXPECT_EQ(at("list.length"), "2");
  EXPECT_EQ(at("list[1]"), "20");
  EXPECT_EQ(at("list.first"), "null");
  const auto key = [&](double number) {
    std::vector<expression::PathSegment> steps{{expression::PathSegment::Field{"o"}},
                                               {expression::PathSegment::Value{JsonValue::from_number(number)}}};
    return json::to_text(expression::resolve_path(root, steps));
  };
  EXPECT_EQ(key(2), "\"x\"");
  EXPECT_EQ(key(2.5), "null");
  EXPECT_EQ(at("o[2]"), "null");  // A literal index reaches into arrays and texts only.
  EXPECT_EQ(at("o.length"), "7");
  EXPECT_EQ(at("o.missing.deeper"), "null");
}

}  // namespace
}  // namespace tavrin::interpreter::render
