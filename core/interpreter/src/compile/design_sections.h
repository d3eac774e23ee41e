#pragma once

// The three design sections of a definition: "tokens" (colours, typography,
// shadows, glass variants and number tables), "styles" (named styles) and
// "motion" (motion atoms), read and checked before any screen compiles.

#include <memory>
#include <string>

#include "core/base/expected.h"
#include "core/base/json_value.h"
#include "core/interpreter/src/compile/compiler/compile_context.h"
#include "core/interpreter/src/readers/definition_fault.h"

namespace tavrin::interpreter::definitions {

struct DesignSections {
  // The "styles" members as written, in document order.
  std::shared_ptr<const json::JsonObject> styles = std::make_shared<json::JsonObject>();
  std::shared_ptr<const compile::DesignTokens> tokens = std::make_shared<compile::DesignTokens>();
  std::shared_ptr<const motion::MotionAtoms> motion = std::make_shared<motion::MotionAtoms>();
};

// "<path>: <message>", or the message alone without a path.
[[nodiscard]] std::string to_text(const DefinitionFault& fault);

// The "tokens" section; every fault's path begins with "tokens".
[[nodiscard]] Expected<compile::DesignTokens, DefinitionFault> parse_tokens(const json::JsonValue& tokens);
// A list of shadow layers; fault paths are relative to the list.
[[nodiscard]] Expected<compile::ShadowLayers, DefinitionFault> parse_shadow_layers(const json::JsonValue& value);
// The number-valued members of an object, in document order.
[[nodiscard]] vocabulary::OrderedMap<double> number_table(const json::JsonValue* value);

// Reserved members first (all three sections), then tokens, motion, the
// motion atoms against the vocabulary, and styles.
[[nodiscard]] Expected<DesignSections, std::string> read_design_sections(
    const json::JsonValue& tokens, const json::JsonValue& styles, const json::JsonValue& motion,
    const vocabulary::VocabularyDocument& vocabulary);

}  // namespace tavrin::interpreter::definitions
