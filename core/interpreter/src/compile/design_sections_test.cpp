#include "core/interpreter/src/compile/design_sections.h"

#include <gtest/gtest.h>

#include "core/base/json_text.h"
#include "core/interpreter/src/compile/message_refs.h"
#include "core/interpreter/src/vocabulary/desktop_vocabulary.h"

namespace tavrin::interpreter::definitions {
namespace {

using json::JsonValue;

JsonValue json_of(std::string_view text) {
  auto parsed = json::parse(text);
  EXPECT_TRUE(parsed) << text;
  return parsed ? *parsed : JsonValue();
}

std::string token_fault(std::string_view tokens) {
  auto read = parse_tokens(json_of(tokens));
  return read ? std::string("ok") : to_text(read.error());
}

TEST(DesignTokens, FaultPaths) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"typography": [], "color": {}})", "tokens.typography: must be an object"},
      {R"({"typography": {}})", "tokens.color: is required"},
      {R"({"typography": {}, "color": {"accent": 3}})", "tokens.color.accent: must be a color literal"},
      {R"({"typography": {}, "color": {"accent": "red"}})", "tokens.color.accent: must be a color literal"},
      {R"({"typography": {"styles": {"body": {"weight": "bold"}}}, "color": {}})",
       "tokens.typography.styles.body.size: is required"},
      {R"({"typography": {"styles": {"body": {"size": 3, "weight": 700}}}, "color": {}})",
       "tokens.typography.styles.body.weight: must be a string"},
      {R"({"typography": {}, "color": {}, "shadow": {"card": {}}})", "tokens.shadow.card: must be a list of shadow layers"},
      {R"({"typography": {}, "color": {}, "shadow": {"card": [{"color": "#000000", "radius": 1, "x": 0, "y": 1},
                                                               {"color": "#000000", "radius": 1, "y": 1}]}})",
       "tokens.shadow.card.1.x: is required"},
      {R"({"typography": {}, "color": {}, "glass": {"variants": {"g": 3}}})", "tokens.glass.variants.g.material: is required"},
      {R"({"typography": {}, "color": {}, "glass": {"variants": {"g": {"material": {"kind": "thick"}}}}})",
       "tokens.glass.variants.g.material.kind: unknown glass material kind thick"},
      {R"({"typography": {}, "color": {}, "glass": {"variants": {"g": {"material": {"kind": "regular"}, "tint": "x"}}}})",
       "tokens.glass.variants.g.tint: must be a color literal"},
      {R"({"typography": {}, "color": {}, "glass": {"variants": {"g": {"material": {"kind": "regular"},
                                                                      "native": {"style": "frosted"}}}}})",
       "tokens.glass.variants.g.native.style: unknown native glass style frosted"},
      {R"({"typography": {}, "color": {}, "glass": {"variants": {"g": {"material": {"kind": "regular"},
                                                                      "dropFill": {"color": "#000000", "y": 1}}}}})",
       "tokens.glass.variants.g.dropFill.blur: is required"},
      {R"({"typography": {}, "color": {}})", "ok"},
  };
  for (const auto& [tokens, fault] : cases) EXPECT_EQ(token_fault(tokens), fault) << tokens;
}

TEST(DesignTokens, ReadsEveryTable) {
  auto tokens = parse_tokens(json_of(R"({
    "typography": {"styles": {"body": {"size": 15, "weight": "light"}, "title": {"size": 26, "weight": "bold"}},
                   "tracking": {"tight": -0.2, "named": "x"}},
    "color": {"ink": "#112233", "pair": "#FFFFFF/#000000", "auto": "adaptive@0.5"},
    "shadow": {"card": [{"color": "#000000@0.2", "radius": 8, "x": 0, "y": 2, "spread": "wide"}]},
    "glass": {"variants": {
      "clear": {"material": {"kind": "ultra_thin", "opacity": 0.4}, "tint": 5, "border": {"color": "#FFFFFF"},
                "native": {"style": "clear", "interactive": "no", "material": true},
                "dropFill": {"color": "#000000", "blur": 4, "y": 2}},
      "plain": {"material": {"kind": "regular", "opacity": "full"}, "border": {"color": "#FFFFFF", "width": 1}}}},
    "radius": {"m": 12}, "border": {"hairline": 0.5}, "spacing": {"s": 8, "bad": null}})"));
  ASSERT_TRUE(tokens) << to_text(tokens.error());
  EXPECT_EQ(tokens->typography.find("body")->weight, 0);  // Unknown weights read as regular.
  EXPECT_EQ(tokens->typography.find("title")->weight, 3);
  EXPECT_EQ(tokens->tracking.size(), 1U);
  EXPECT_EQ(*tokens->colors.find("ink"), compile::ColorValue(compile::Rgba{0x11, 0x22, 0x33, 1}));
  EXPECT_EQ(*tokens->colors.find("auto"), compile::ColorValue(compile::AdaptiveColor{0.5}));
  EXPECT_EQ((*tokens->shadows.find("card"))->front().spread, 0);
  const auto& clear = **tokens->glass.find("clear");
  EXPECT_EQ(clear.material_kind, 0);
  EXPECT_EQ(clear.material_opacity, 0.4);
  EXPECT_FALSE(clear.tint);    // A tint that is no text is left out.
  EXPECT_FALSE(clear.border);  // A border without a width is no border.
  ASSERT_TRUE(clear.native);
  EXPECT_TRUE(clear.native->interactive);
  EXPECT_TRUE(clear.native->material);
  ASSERT_TRUE(clear.drop_fill);
  EXPECT_EQ(clear.drop_fill->blur, 4);
  const auto& plain = **tokens->glass.find("plain");
  EXPECT_EQ(plain.material_kind, 1);
  EXPECT_FALSE(plain.material_opacity);
  ASSERT_TRUE(plain.border);
  EXPECT_EQ(plain.border->width, 1);
  EXPECT_EQ(tokens->spacing.size(), 1U);
  EXPECT_EQ(*tokens->border.find("hairline"), 0.5);
  EXPECT_TRUE(tokens->source.is_object());
}

TEST(DesignSections, ReservedMembersComeFirstAndStylesKeepTheirOrder) {
  static const auto vocabulary = vocabulary::parse_document(vocabulary::desktop_vocabulary_text()).value();
  const JsonValue tokens = json_of(R"({"typography": {}, "color": {}})");
  const JsonValue broken_tokens = json_of(R"({"color": 1})");
  const auto read = [&](const JsonValue& t, std::string_view styles, std::string_view motion) {
    auto design = read_design_sections(t, json_of(styles), json_of(motion), *vocabulary);
    return design ? std::string("ok") : design.error();
  };
  EXPECT_EQ(read(broken_tokens, R"({"a": {"b": {"c": {"$m": "k"}}}})", "{}"), "styles: $m is not allowed");
  EXPECT_EQ(read(broken_tokens, "{}", R"({"a": {"$t": 1, "$m": 2}})"), "motion: $m is not allowed");
  EXPECT_EQ(read(json_of(R"({"typography": {}, "color": {}, "x": [{"$m": 1}]})"), R"({"$t": 1})", "{}"),
            "tokens: $m is not allowed");
  EXPECT_EQ(read(broken_tokens, "{}", "{}"), "tokens.typography: is required");
  EXPECT_EQ(read(tokens, "[]", "{}"), "styles: must be an object");
  EXPECT_EQ(read(tokens, "null", "{}"), "styles: must be an object");
  EXPECT_EQ(read(tokens, R"({"s": "$m"})", "{}"), "ok");
  auto design = read_design_sections(tokens, json_of(R"({"z": 1, "a": {"padding": 2}})"), json_of("{}"), *vocabulary);
  ASSERT_TRUE(design);
  std::vector<std::string> names;
  for (const auto& member : *design->styles) names.push_back(member.key);
  EXPECT_EQ(names, (std::vector<std::string>{"z", "a"}));
}

TEST(MessageRefs, ResolvesAndRefuses) {
  const JsonValue en = json_of(R"({"hello": "Hello", "bye": "Bye"})");
  const JsonValue local = json_of(R"({"hello": "Hi"})");
  const MessageContext context{{local.as_object(), en.as_object()}, "screen home"};
  const auto resolve = [&](std::string_view text) {
    auto resolved = resolve_messages_or_copy(json_of(text), context);
    return resolved ? json::to_text(*resolved) : resolved.error().text();
  };
  EXPECT_EQ(resolve(R"({"a": [1, {"$m": "hello"}, {"b": {"$m": "bye"}}], "c": "x"})"),
            R"({"a":[1,"Hi",{"b":"Bye"}],"c":"x"})");
  EXPECT_EQ(resolve(R"({"$m": "hello", "x": 1})"), "a $m object holds other members");
  EXPECT_EQ(resolve(R"({"$m": 3})"), "$m must hold a message key");
  EXPECT_EQ(resolve(R"([{"$m": "nope"}])"), "unknown message nope in screen home");
  EXPECT_EQ(resolve(R"([1, [{"$t": "x"}]])"), "a $t value stands where messages are resolved");
  // A value without references is unchanged, and shares its storage.
  const JsonValue plain = json_of(R"({"a": [1, 2], "b": "$m"})");
  auto unchanged = resolve_messages(plain, context);
  ASSERT_TRUE(unchanged);
  EXPECT_FALSE(unchanged->has_value());
  EXPECT_EQ(resolve_messages_or_copy(plain, context)->as_object(), plain.as_object());
}

}  // namespace
}  // namespace tavrin::interpreter::definitions
