#include "core/interpreter/src/compile/compiler/style_bindings.h"

#include <gtest/gtest.h>

#include "core/base/json_text.h"

namespace tavrin::interpreter::compile::style {
namespace {

using expression::PathSegment;
using json::JsonValue;

// Paths read fields of one JSON object.
class FieldScope final : public expression::EvaluationScope {
 public:
  explicit FieldScope(std::string_view json) : root_(json::parse(json).value()) {}
  JsonValue resolve_path(const std::vector<PathSegment>& steps) const override {
    JsonValue at = root_;
    for (const PathSegment& segment : steps) {
      const auto* field = std::get_if<PathSegment::Field>(&segment.step);
      const JsonValue* next = field ? at.get(field->name) : nullptr;
      at = next ? *next : JsonValue();
    }
    return at;
  }

 private:
  JsonValue root_;
};

ExpressionBox expr(std::string_view text) { return expression::parse(text).value(); }

TEST(StyleBindings, BoundValuesResolveAgainstTheScope) {
  const FieldScope scope(R"({"local": {"pad": 8, "size": 14, "tint": "#FF0000", "bad": "nope", "off": true,
                             "corner": "round", "r": 12}})");
  CompiledStyle written;
  written.numbers[10] = 6;  // corner_radius
  written.numbers[15] = 20;  // line_height, unbound
  written.bound = std::make_shared<const std::vector<BoundStyleValue>>(std::vector<BoundStyleValue>{
      {NumberSlot{0}, expr("local.pad")},
      {NumberSlot{13}, expr("local.size")},
      // A text is no number: the literal corner radius stays.
      {NumberSlot{10}, expr("local.corner")},
      {WidthFraction{100}, expr("0.5")},
  });
  written.background = ColorOrGradient{BoundExpression{expr("local.tint")}};
  written.glass_tint = expr("local.bad");
  written.hit_disabled = expr("local.off");
  written.corner_radii = std::array<std::variant<double, ExpressionBox>, 4>{4.0, expr("local.r"), expr("local.bad"), 1.0};
  const auto style = std::make_shared<const CompiledStyle>(written);

  const auto resolved = apply_bindings(style, scope);
  ASSERT_NE(resolved, style);
  EXPECT_EQ(resolved->padding.top, 8);
  EXPECT_EQ(resolved->padding.bottom, 8);
  EXPECT_EQ(resolved->padding.leading, 8);
  EXPECT_EQ(resolved->padding.trailing, 8);
  EXPECT_EQ(resolved->numbers[13], 14);
  EXPECT_EQ(resolved->numbers[10], 6);
  const auto* width = std::get_if<FractionWidth>(&resolved->width);
  ASSERT_NE(width, nullptr);
  EXPECT_EQ(width->fraction, 0.5);
  EXPECT_EQ(width->min, 100);
  ASSERT_TRUE(resolved->background);
  EXPECT_EQ(std::get<Rgba>(*resolved->background), (Rgba{255, 0, 0, 1}));
  EXPECT_FALSE(resolved->glass_tint) << "a text that is no color literal leaves no color";
  EXPECT_TRUE(resolved->has_mark(NodeMark::HitDisabled));
  using Corners = std::array<double, 4>;
  EXPECT_EQ(std::get<Corners>(resolved->corner_radii), (Corners{4, 12, 0, 1}));
  EXPECT_FALSE(has_bindings(*resolved));

  // Rendering scales the bound font size and the literal line height.
  const auto lowered = lower_for_render(style, scope, 1.5);
  EXPECT_EQ(lowered->numbers[13], 21);
  EXPECT_EQ(lowered->numbers[15], 30);
  // The flag clears the mark when it is false.
  const FieldScope on(R"({"local": {"off": false}})");
  CompiledStyle marked;
  marked.add_mark(NodeMark::HitDisabled);
  marked.add_mark(NodeMark::Clip);
  marked.hit_disabled = expr("local.off");
  const auto cleared = apply_bindings(std::make_shared<const CompiledStyle>(marked), on);
  EXPECT_FALSE(cleared->has_mark(NodeMark::HitDisabled));
  EXPECT_TRUE(cleared->has_mark(NodeMark::Clip));
}

TEST(StyleBindings, AStyleWithoutBindingsIsNotCopied) {
  const FieldScope scope("{}");
  CompiledStyle plain;
  plain.numbers[13] = 12;
  const auto style = std::make_shared<const CompiledStyle>(plain);
  EXPECT_EQ(apply_bindings(style, scope), style);
  EXPECT_EQ(lower_for_render(style, scope, std::nullopt), style);
  const auto scaled = lower_for_render(style, scope, 2.0);
  EXPECT_NE(scaled, style);
  EXPECT_EQ(scaled->numbers[13], 24);
  EXPECT_EQ(style->numbers[13], 12);
  const auto bare = std::make_shared<const CompiledStyle>();
  EXPECT_EQ(lower_for_render(bare, scope, 2.0), bare) << "no font size, no line height: no copy";
}

}  // namespace
}  // namespace tavrin::interpreter::compile::style
