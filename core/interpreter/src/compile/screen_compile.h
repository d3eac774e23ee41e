#pragma once

// Compilation of one screen document or one standalone component of a
// bundle tier: message references resolved, components expanded, the
// screen-wide checks (routes, overlay names, destinations), then the node
// compiler over the tree and the overlays, the lookups and the data
// declaration.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/expected.h"
#include "core/base/json_value.h"
#include "core/interpreter/src/compile/compiler/compiled_node.h"

namespace tavrin::interpreter::compile {

struct LoadedDefinition;
class DefinitionSource;

struct CompiledScreen {
  json::JsonValue expanded;
  NodeBox root;
  OrderedMap<Overlay> overlays;
  // The global registry's overlay names and the screen's own.
  OrderedSet overlay_names;
  // What the screen declares: locals, anchors, destinations, overlays, routes.
  std::shared_ptr<const DefinitionOwner> owner;
  Lookups lookups;
  std::optional<DataDeclarationBody> data;
  // What a stand-in node compiler made of the expanded tree, when one was given.
  std::shared_ptr<const void> stand_in;
};

struct CompiledComponent {
  json::JsonValue expanded;
  NodeBox root;
  // 0 plain, 1 named by navigation, 2 the root of a mounted overlay.
  std::uint8_t mode = 0;
  std::shared_ptr<const void> stand_in;
};

// A stand-in for node compilation, for tests of the pipeline around it.
using NodeCompiler = std::function<Expected<std::shared_ptr<const void>, std::string>(
    const json::JsonValue& expanded, const vocabulary::VocabularyDocument& vocabulary)>;

[[nodiscard]] Expected<std::shared_ptr<const CompiledScreen>, std::string> compile_screen(
    std::string_view name, const json::JsonValue& document, const LoadedDefinition& definition,
    const NodeCompiler& stand_in);

[[nodiscard]] Expected<std::shared_ptr<const CompiledComponent>, std::string> compile_component(
    std::string_view name, const LoadedDefinition& definition, const NodeCompiler& stand_in);

// The value with its "$m" references resolved against the tier's catalogs:
// the chunks' string tables, then the "messages" section's languages in order.
[[nodiscard]] Expected<json::JsonValue, std::string> resolve_definition_messages(
    const json::JsonValue& value, const DefinitionSource& source, const std::vector<std::string>& languages,
    std::string_view place);

// Adds the names of `components` that the tree uses as node types, through
// children, node-valued props, node lists and destinations.
void collect_component_refs(const json::JsonValue& node, const std::set<std::string>& components,
                            std::set<std::string>& found);

}  // namespace tavrin::interpreter::compile
