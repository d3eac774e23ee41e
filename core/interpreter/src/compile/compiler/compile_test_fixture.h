#pragma once

// A compile context over the desktop vocabulary with a small definition's
// tokens, presets and motion atoms, for the compiler tests.

#include <gtest/gtest.h>

#include "core/base/json_text.h"
#include "core/interpreter/src/compile/compiler/compile.h"
#include "core/interpreter/src/vocabulary/desktop_vocabulary.h"

namespace tavrin::interpreter::compile::testing {

inline JsonValue json_of(std::string_view text) {
  auto parsed = json::parse(text);
  EXPECT_TRUE(parsed) << text;
  return parsed ? *parsed : JsonValue();
}

inline std::shared_ptr<const VocabularyDocument> desktop_vocabulary() {
  static const auto parsed = vocabulary::parse_document(vocabulary::desktop_vocabulary_text());
  return *parsed;
}

inline constexpr std::string_view kMotionAtoms = R"({
  "tapBounce": {"kind": "press", "curves": {"main": {"type": "spring", "response": 0.3, "damping": 0.7}}},
  "bareBounce": {"kind": "press", "curves": {"other": {"type": "spring", "response": 0.3, "damping": 0.7}}},
  "rise": {"kind": "appear_offset", "scalars": {"offset": 8}, "haptic": "light_impact",
           "curves": {"main": {"type": "ease", "kind": "out", "duration": 0.2},
                      "slow": {"type": "ease", "kind": "out", "duration": 0.6}}},
  "quiet": {"kind": "bounce", "scalars": {"peak_scale": 1.1},
            "curves": {"main": {"type": "ease", "kind": "in", "duration": 0.1}}},
  "steps": {"kind": "phase", "phases": [{"hold": 0.2}, {"duration": 0.3}],
            "curves": {"main": {"type": "ease", "kind": "in", "duration": 0.1}}}
})";

struct CompileFixture {
  CompileFixture() {
    context.vocabulary = desktop_vocabulary();
    auto tokens = std::make_shared<DesignTokens>();
    tokens->colors.insert("textPrimary", Rgba{26, 29, 34, 1});
    tokens->colors.insert("tintPair", ColorPair{Rgba{255, 255, 255, 1}, Rgba{0, 0, 0, 1}});
    tokens->spacing.insert("spacingM", 12);
    tokens->radius.insert("spacingM", 99);  // Radius tokens win over spacing ones.
    tokens->border.insert("hairline", 0.5);
    tokens->typography.insert("body", TypographyStyle{15, 0});
    tokens->tracking.insert("tight", -0.2);
    tokens->shadows.insert("card", std::make_shared<const std::vector<ShadowLayer>>(
                                       std::vector<ShadowLayer>{ShadowLayer{Rgba{0, 0, 0, 0.2}, 8, 0, 2, 0}}));
    tokens->glass.insert("regular", std::make_shared<const GlassVariant>());
    context.tokens = tokens;
    context.presets = json_of(R"({"card": {"padding": 8, "padding_top": 2}, "flat": 3})").shared_object();
    context.motion_atoms = std::make_shared<const motion::MotionAtoms>(*motion::read_motion_section(json_of(kMotionAtoms)));
  }

  // The node's fault, or "ok".
  std::string node_fault(std::string_view node, NodeKind kind = NodeKind::Plain) {
    auto compiled = node::compile(context, json_of(node), scope, kind);
    return compiled ? std::string("ok") : compiled.error();
  }
  NodeBox node(std::string_view text, NodeKind kind = NodeKind::Plain) {
    auto compiled = node::compile(context, json_of(text), scope, kind);
    EXPECT_TRUE(compiled) << (compiled ? "" : compiled.error()) << "\n" << text;
    return compiled ? *compiled : nullptr;
  }
  // A scope whose owner declares locals, anchors, overlays, routes and destinations.
  void declare_owner() {
    auto owner = std::make_shared<DefinitionOwner>();
    owner->locals.emplace();
    owner->locals->insert("busy", vocabulary::LocalType::Bool);
    owner->locals->insert("draft", vocabulary::LocalType::String);
    owner->locals->insert("count", vocabulary::LocalType::Number);
    owner->locals->insert("items", vocabulary::LocalType::Array);
    owner->anchors.insert("top");
    owner->overlays.insert("menu");
    owner->routes.insert("settings");
    owner->destinations.insert("home");
    scope.owner = owner;
  }

  CompileContext context;
  CompileScope scope;
};

}  // namespace tavrin::interpreter::compile::testing
