#pragma once

// Screens embedded in other screens: the routes of the "embedded_screen"
// nodes of a compiled tree (literal route texts only, depth first: the node,
// its node-valued props and destinations, then its children), and the check
// that every screen a screen embeds is a definition screen of the routes
// table, no chat card, no nested navigation and embeds nothing itself.
//
// Pure; the definition worker and the kernel's thread.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/interpreter/src/compile/loaded_definition.h"

namespace tavrin::interpreter::definitions {

[[nodiscard]] std::vector<std::string> embedded_routes(const compile::NodeBox& root);
// The routes of the screen's root tree, then of each overlay's tree.
[[nodiscard]] std::vector<std::string> embedded_routes(const compile::CompiledScreen& screen);

// Whether the screen may be embedded: no nested navigation at its root and
// no embedded screen of its own.
[[nodiscard]] bool can_embed(const compile::CompiledScreen& screen);

using CompiledScreens = std::map<std::string, compile::CompiledEntry, std::less<>>;

// None, or the first fault: "embedded_screen route R is not a definition
// screen of the routes table", "... is a chat_card screen", "... has a
// nested_nav root", "... embeds a screen again".
[[nodiscard]] std::optional<std::string> check_embedded_screen(
    const compile::CompiledScreen& screen, const CompiledScreens& screens,
    const vocabulary::OrderedMap<compile::NavigationDefinition::Route>& routes);

}  // namespace tavrin::interpreter::definitions
