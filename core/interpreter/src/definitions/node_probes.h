#pragma once

// Small questions asked of compiled nodes and screens outside the
// definition readers: whether a shape paints anything visible on white,
// which characters a text input accepts, and whether a compiled screen is
// plain (no lookups, no manual refetch, no destinations, no nested
// navigation at its root, no embedded screen in its tree or its overlays).
//
// Pure reads; the kernel's thread.

#include <cstdint>
#include <memory>
#include <string_view>

#include "core/interpreter/src/compile/compiler/compiled_node.h"
#include "core/interpreter/src/compile/loaded_definition.h"

namespace tavrin::interpreter::definitions {

enum class TextCharset : std::uint8_t { Default = 0, Hex = 1, Alphanumeric = 2 };

// "fill" when it is a paint (a color, a pair, the adaptive color: its
// visibility; a gradient: any stop visible; another paint form: true), else
// "stroke_color" (a literal color: its visibility; a bound one: true; any
// other value: false), else false.
[[nodiscard]] bool paints_visibly(const compile::OrderedMap<compile::CompiledProp>& props);

// "charset" as a text: "hex" or "alphanumeric" exactly; anything else is the
// default.
[[nodiscard]] TextCharset text_charset(const compile::OrderedMap<compile::CompiledProp>& props);

[[nodiscard]] bool is_plain_screen(const compile::LoadedDefinition& definition, std::string_view name);

// The compiled screen of a route (not a chat card) whose root is no nested
// navigation and whose trees hold no embedded screen; the lookups, data and
// destinations are not asked here.
[[nodiscard]] std::shared_ptr<const compile::CompiledScreen> plain_screen(const compile::LoadedDefinition& definition,
                                                                          std::string_view name);

}  // namespace tavrin::interpreter::definitions
