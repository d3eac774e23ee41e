#include <gtest/gtest.h>

#include "core/interpreter/src/compile/compiler/compile_test_fixture.h"

namespace tavrin::interpreter::compile {
namespace {

using testing::CompileFixture;
using testing::json_of;

class StyleCompile : public ::testing::Test, public CompileFixture {
 protected:
  Compiled<CompiledStyle> compile(std::string_view text) {
    held_ = json_of(text);
    return style::compile(context, held_.as_object(), scope);
  }
  std::string fault(std::string_view text) {
    auto compiled = compile(text);
    return compiled ? std::string("ok") : compiled.error();
  }
  JsonValue held_;
};

TEST_F(StyleCompile, Faults) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"preset": 7})", "unknown style preset"},
      {R"({"preset": "missing"})", "unknown style preset"},
      {R"({"preset": "flat"})", "unknown style preset"},
      {R"({"colour": "#FFFFFF"})", "unknown style property colour"},
      {R"({"padding": "@nope"})", "padding: unknown numeric token @nope"},
      {R"({"padding": true})", "padding must be a number"},
      {R"({"width": {"fraction": 0.5, "max": 3, "a": 1}})", R"(width: unknown key ["a", "max"])"},
      {R"({"width": {"min": 10}})", "width object requires fraction"},
      {R"({"width": {"fraction": 0.5, "min": "x"}})", "width.min must be a number"},
      {R"({"width": {"fraction": true}})", "width.fraction must be a number or expression"},
      {R"({"max_width": "props.w"})", R"(max_width must be a number or "fill")"},
      {R"({"max_width": {"fraction": 0.5, "min": 1}})", "max_width object takes fraction only"},
      {R"({"max_height": {"fraction": 0.5}})", R"(max_height must be a number or "fill")"},
      {R"({"corner_radii": [1, 2, 3]})", "corner_radii must be [tl, bl, br, tr]"},
      {R"({"corner_radii": [1, 2, 3, true]})", "corner_radii must be 4 numbers or number expressions"},
      {R"({"edge_to_edge": ["top", "top"]})", "edge_to_edge: duplicate edge top"},
      {R"({"edge_to_edge": []})", "edge_to_edge: must be true or a non-empty edge name list"},
      {R"({"edge_to_edge": "top"})", "edge_to_edge: must be true or a non-empty edge name list"},
      {R"({"edge_to_edge": ["sideways"]})", "edge_to_edge: unknown edge"},
      {R"({"font_weight": 950})", "font_weight: invalid value"},
      {R"({"font_weight": "heavy"})", "font_weight: invalid value"},
      {R"({"clip": "true"})", "clip must be a bool"},
      {R"({"hit_disabled": 1})", "hit_disabled must be a bool or a bool expression"},
      {R"({"scale_reference": {"width": 390, "height": 844, "depth": 1}})",
       "scale_reference must be {width, height} positive numbers"},
      {R"({"scale_reference": {"width": 0, "height": 844}})", "scale_reference must be {width, height} positive numbers"},
      {R"({"press_motion": {"atom": "tapBounce"}})", "press_motion requires active"},
      {R"({"press_motion": {"atom": "nope", "active": "true"}})", "press_motion: unknown motion atom nope"},
      {R"({"press_motion": {"atom": "tapBounce", "speed": 2}})", R"(press_motion: unknown key ["speed"])"},
      {R"({"press_motion": {"atom": "rise", "active": "true"}})", "press_motion: atom 'rise' must be kind 'press'"},
      {R"({"press_motion": 3})", "press_motion must be an object"},
      {R"({"background": {"axis": "vertical", "stops": [{"location": 0.6, "color": "#000000"},
          {"location": 0.4, "color": "#FFFFFF"}]}})", "background: gradient stop locations must be non-decreasing"},
      {R"({"background": {"axis": "vertical", "stops": [{"location": 0.6, "color": "#000000"}]}})",
       "background: gradient stops must be a list of at least 2 entries"},
      {R"({"background": {"axis": "up", "stops": []}})", "background: gradient axis must be vertical, horizontal or diagonal"},
      {R"({"background": {"axis": "vertical", "stops": [{"location": 2, "color": "#000000"}, 1]}})",
       "background: gradient stop requires color and location 0..1"},
      {R"({"background": {"axis": "vertical", "stops": [1, 2]}})", "background: gradient stop must be an object"},
      {R"({"background": {"axis": "vertical", "tint": 1}})", R"(background: unknown gradient keys ["tint"])"},
      {R"({"background": 12})", "background: must be a color string"},
      {R"({"color": "@missing"})", "color: unknown color token @missing"},
      {R"({"color": "#GG0000"})", "color: invalid color literal #GG0000"},
      {R"({"glass": "frosted"})", "unknown glass variant"},
      {R"({"shadow": "none"})", "shadow: unknown shadow token"},
      {R"({"shape": "hexagon"})", "shape: invalid value"},
      {R"({"frame_anchor": "${x}"})", "frame_anchor must be a plain non-empty anchor name"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(fault(text), expected) << text;
  EXPECT_EQ(fault(R"({"opacity": "a +"})"), "expression parse failed: " + expression::parse("a +").error());
}

TEST_F(StyleCompile, PresetsMergeWhereTheyStand) {
  auto merged = compile(R"({"preset": "card", "padding": 4})");
  ASSERT_TRUE(merged);
  EXPECT_EQ(merged->padding.top, 2);
  EXPECT_EQ(merged->padding.bottom, 4);
  EXPECT_EQ(merged->padding.leading, 4);
  auto own = compile(R"({"padding_top": 2, "padding": 8})");
  ASSERT_TRUE(own);
  EXPECT_EQ(own->padding.top, 8);
  EXPECT_EQ(own->padding.trailing, 8);
  auto empty = compile("{}");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->marks, 0);
  EXPECT_TRUE(empty->bound->empty());
  EXPECT_EQ(empty->bound, style::compile(context, nullptr, scope)->bound);
}

TEST_F(StyleCompile, ValuesLandInTheirFields) {
  auto style = compile(R"({
    "padding": "@spacingM", "font_size": "@body", "tracking": "@tight",
    "opacity": "device.platform == 'android' ? 0.4 : 1",
    "width": {"fraction": 0.5}, "max_width": "fill", "max_height": 300,
    "corner_radii": [1, "params.r", 3, 4], "edge_to_edge": ["top", "trailing"],
    "font_weight": 510, "clip": true, "shadow_composite": false, "text_scale": false, "hit_disabled": true,
    "frame_align": "bottom_trailing", "stroke_align": "center", "color": "@tintPair",
    "background": "params.tint", "glass_tint": "#FFFFFF@0.5", "shadow": "card", "glass": "regular",
    "press_motion": {"atom": "tapBounce", "active": "local.pressed"}, "scale_reference": {"width": 390, "height": 844}
  })");
  ASSERT_TRUE(style) << style.error();
  EXPECT_EQ(style->padding.top, 99);  // The radius token of that name comes first.
  EXPECT_EQ(style->numbers[13], 15);
  EXPECT_EQ(style->numbers[14], -0.2);
  EXPECT_FALSE(style->numbers[11]);
  ASSERT_EQ(style->bound->size(), 1U);
  EXPECT_EQ(std::get<NumberSlot>(style->bound->front().target).slot, 11);
  const auto& width = std::get<FractionWidth>(style->width);
  EXPECT_EQ(width.fraction, 0.5);
  EXPECT_EQ(width.min, 0);
  EXPECT_TRUE(std::holds_alternative<FillWidth>(style->max_width));
  EXPECT_EQ(std::get<double>(style->max_height), 300);
  EXPECT_EQ(style->corner_radii.index(), 2U);
  EXPECT_EQ(style->edge_to_edge, 0b1001);
  EXPECT_EQ(std::get<double>(style->font_weight), 510);
  EXPECT_TRUE(style->has_mark(NodeMark::Clip));
  EXPECT_FALSE(style->has_mark(NodeMark::ShadowComposite));
  EXPECT_TRUE(style->has_mark(NodeMark::HitDisabled));
  EXPECT_EQ(style->text_scale, 2);
  EXPECT_EQ(style->frame_align, 8);
  EXPECT_EQ(style->stroke_align, 1);
  EXPECT_TRUE(std::holds_alternative<ColorPair>(*style->color));
  EXPECT_EQ(style->background->index(), 4U);
  EXPECT_EQ(std::get<Rgba>(std::get<ColorValue>(*style->glass_tint)), (Rgba{255, 255, 255, 0.5}));
  EXPECT_EQ(style->shadow, context.tokens->shadows.find("card") ? *context.tokens->shadows.find("card") : nullptr);
  EXPECT_EQ(style->press_motion->atom.get(), &context.motion_atoms->at("tapBounce"));
  EXPECT_EQ(style->scale_reference, std::make_pair(390.0, 844.0));

  auto named = compile(R"({"font_weight": "semibold", "edge_to_edge": true, "width": {"fraction": "params.f", "min": 10}})");
  ASSERT_TRUE(named);
  EXPECT_EQ(std::get<std::uint8_t>(named->font_weight), 2);
  EXPECT_EQ(named->edge_to_edge, 0x0F);
  EXPECT_EQ(std::get<WidthFraction>(named->bound->front().target).min, 10);
}

TEST(ColorLiterals, Grammar) {
  EXPECT_EQ(std::get<Rgba>(*color::parse("#1A1D22")), (Rgba{26, 29, 34, 1}));
  EXPECT_EQ(std::get<Rgba>(*color::parse("#000000@0.5")).alpha, 0.5);
  EXPECT_EQ(std::get<ColorPair>(*color::parse("#ffffff/#000000")).dark, (Rgba{0, 0, 0, 1}));
  EXPECT_EQ(std::get<AdaptiveColor>(*color::parse("adaptive")).alpha, 1);
  EXPECT_EQ(std::get<AdaptiveColor>(*color::parse("adaptive@0.25")).alpha, 0.25);
  for (const char* bad : {"#ff000080", "#f00", "#000000@1.5", "#000000@", "#000000@x", "#ffffff/#000000/#111111",
                          "adaptive@", "adaptive@2", "adaptive/#000000", "", "red", "#00000g"}) {
    EXPECT_FALSE(color::parse(bad)) << bad;
  }
}

}  // namespace
}  // namespace tavrin::interpreter::compile
