#include "core/interpreter/src/compile/screen_compile.h"

#include "core/interpreter/src/compile/compiler/compile.h"
#include "core/interpreter/src/compile/loaded_definition.h"
#include "core/interpreter/src/compile/message_refs.h"
#include "core/interpreter/src/readers/wide_columns.h"

namespace tavrin::interpreter::compile {

namespace {

tl::unexpected<std::string> fault(std::string text) { return tl::unexpected(std::move(text)); }

// A fresh compile context over the program being built.
CompileContext make_context(const LoadedDefinition& definition) {
  CompileContext context;
  context.vocabulary = definition.vocabulary;
  context.tokens = definition.design.tokens;
  context.presets = definition.design.styles;
  context.motion_atoms = definition.design.motion;
  for (const auto& [route, value] : definition.navigation.routes) context.routes.insert(route);
  for (const std::string& overlay : definition.navigation.overlay_names) context.overlay_registry.insert(overlay);
  context.field_reads = definition.field_reads;
  return context;
}

Expected<json::JsonValue, std::string> expand(const json::JsonValue& tree, const LoadedDefinition& definition,
                                              const json::JsonValue* derived, std::string_view place) {
  auto expanded = expansion::expand_tree(tree, definition.source->components(), definition.vocabulary->node_prop_index,
                                         derived);
  if (!expanded) return fault("component expansion failed: " + expanded.error());
  return resolve_definition_messages(*expanded, *definition.source, definition.message_languages, place);
}

// The screen's "locals": name → type name ("string", "number", "bool",
// "array", "object"), or name → object with such a "type".
Expected<std::optional<OrderedMap<vocabulary::LocalType>>, std::string> read_locals(std::string_view screen,
                                                                                 const json::JsonValue* locals) {
  if (locals == nullptr) return std::nullopt;
  const json::JsonObject* members = locals->as_object();
  if (members == nullptr) return fault("screen " + std::string(screen) + " locals must be an object");
  OrderedMap<vocabulary::LocalType> table;
  for (const auto& member : *members) {
    const json::JsonValue* type = member.value.is_object() ? member.value.get("type") : &member.value;
    auto text = type != nullptr ? type->as_str() : std::nullopt;
    auto parsed = text ? vocabulary::parse_local_type(*text) : std::nullopt;
    if (!parsed) return fault("screen " + std::string(screen) + " local " + member.key + " has no local type");
    table.insert(member.key, *parsed);
  }
  return std::optional(std::move(table));
}

// A mounted overlay's registry item against the root its component expands
// to: a region or hit_through the root declares must be the item's.
std::optional<std::string> check_overlay_item(const NavigationDefinition::MountedOverlay& item,
                                              const json::JsonValue& root) {
  const std::string prefix = "overlay registry " + item.name + ": the root of component " + item.component;
  const json::JsonObject* members = root.as_object();
  if (members == nullptr) return std::nullopt;
  std::optional<std::string> root_region;
  if (const json::JsonValue* region = members->get("region"); region && !region->is_null()) {
    const auto text = region->as_str();
    if (text != "window" && text != "content_panel") {
      return prefix + ": region: must be 'window' or 'content_panel'";
    }
    root_region = std::string(*text);
  }
  std::optional<bool> root_hit_through;
  if (const json::JsonValue* hit_through = members->get("hit_through"); hit_through && !hit_through->is_null()) {
    if (!hit_through->is_bool()) return prefix + ": hit_through must be a bool literal";
    root_hit_through = *hit_through->as_bool();
  }
  if (root_region) {
    const auto item_region = item.region.as_str();
    if (item_region != root_region) {
      return prefix + " declares region " + *root_region + " and the item declares " +
             std::string(item_region.value_or("none"));
    }
  }
  if (root_hit_through && *root_hit_through != item.hit_through) {
    return prefix + " declares hit_through " + (*root_hit_through ? "true" : "false") + " and the item declares " +
           (item.hit_through ? "true" : "false");
  }
  return std::nullopt;
}

}  // namespace

Expected<json::JsonValue, std::string> resolve_definition_messages(const json::JsonValue& value,
                                                                   const DefinitionSource& source,
                                                                   const std::vector<std::string>& languages,
                                                                   std::string_view place) {
  definitions::MessageContext context;
  json::JsonObject strings;
  for (const auto& [key, text] : source.strings()) strings.insert(key, json::JsonValue::from_str(text));
  context.catalogs.push_back(&strings);
  const json::JsonValue* messages = source.section("messages");
  for (const std::string& language : languages) {
    const json::JsonValue* catalog = messages != nullptr ? messages->get(language) : nullptr;
    if (catalog != nullptr && catalog->is_object()) context.catalogs.push_back(catalog->as_object());
  }
  context.name = std::string(place);
  auto resolved = definitions::resolve_messages_or_copy(value, context);
  if (!resolved) return fault(resolved.error().text());
  return std::move(*resolved);
}

void collect_component_refs(const json::JsonValue& node, const std::set<std::string>& components,
                            std::set<std::string>& found) {
  std::vector<const json::JsonValue*> stack{&node};
  while (!stack.empty()) {
    const json::JsonValue* value = stack.back();
    stack.pop_back();
    if (!value->is_object()) continue;
    if (const json::JsonValue* type = value->get("type")) {
      if (auto text = type->as_str(); text && components.contains(std::string(*text))) found.insert(std::string(*text));
    }
    if (const json::JsonValue* props = value->get("props"); props != nullptr && props->is_object()) {
      for (const auto& member : *props->as_object()) {
        if (const json::JsonArray* items = member.value.as_array()) {
          for (const json::JsonValue& item : *items) {
            if (item.is_object() && item.get("type") != nullptr) stack.push_back(&item);
          }
        } else if (member.value.is_object() && member.key == "destinations") {
          for (const auto& destination : *member.value.as_object()) {
            const json::JsonValue* tree = destination.value.is_object() ? destination.value.get("tree") : nullptr;
            stack.push_back(tree != nullptr ? tree : &destination.value);
          }
        } else if (member.value.is_object() && member.value.get("type") != nullptr) {
          stack.push_back(&member.value);
        }
      }
    }
    if (const json::JsonValue* children = value->get("children"); children != nullptr && children->is_array()) {
      for (const json::JsonValue& child : *children->as_array()) stack.push_back(&child);
    }
  }
}

Expected<std::shared_ptr<const CompiledScreen>, std::string> compile_screen(std::string_view name,
                                                                           const json::JsonValue& document,
                                                                           const LoadedDefinition& definition,
                                                                           const NodeCompiler& stand_in) {
  const std::string screen(name);
  if (!definition.navigation.routes.contains(name)) return fault("screen " + screen + " is not in the routes table");
  const json::JsonValue* tree = document.get("tree");
  if (!document.is_object() || tree == nullptr) return fault("screen " + screen + " schema mismatch");
  CompileContext context = make_context(definition);
  const json::JsonValue* overlays_value = document.get("overlays");
  const json::JsonObject* overlays = overlays_value != nullptr ? overlays_value->as_object() : nullptr;
  auto screen_result = std::make_shared<CompiledScreen>();
  if (overlays != nullptr) {
    std::vector<std::string> colliding;
    for (const auto& member : *overlays) {
      if (definition.navigation.overlay_names.contains(member.key)) colliding.push_back(member.key);
    }
    if (!colliding.empty()) {
      return fault("screen " + screen + " overlay names collide with the global overlay registry: " +
                   debug_list(std::move(colliding)));
    }
  }
  for (const std::string& overlay : definition.navigation.overlay_names) screen_result->overlay_names.insert(overlay);
  if (overlays != nullptr) {
    for (const auto& member : *overlays) screen_result->overlay_names.insert(member.key);
  }
  TAVRIN_TRY_ASSIGN(screen_result->expanded, expand(*tree, definition, document.get("derived"), "screen " + screen));
  std::vector<std::pair<std::string, json::JsonValue>> expanded_overlays;
  if (overlays != nullptr) {
    for (const auto& member : *overlays) {
      TAVRIN_TRY_ASSIGN(json::JsonValue expanded,
                        expand(member.value, definition, document.get("derived"), "screen " + screen));
      expanded_overlays.emplace_back(member.key, std::move(expanded));
    }
  }

  auto owner = std::make_shared<DefinitionOwner>();
  const vocabulary::VocabularyDocument& vocabulary = *definition.vocabulary;
  if (walk::count_destinations(vocabulary, screen_result->expanded, owner->destinations) > 1) {
    return fault("screen " + screen + " can declare at most one destinations map");
  }
  for (const std::string& destination : owner->destinations) {
    if (definition.navigation.routes.contains(destination)) {
      return fault("screen " + screen + ": destination " + destination + " collides with a route");
    }
  }
  for (const auto& [overlay, expanded] : expanded_overlays) {
    OrderedSet names;
    if (walk::count_destinations(vocabulary, expanded, names) > 0) {
      return fault("screen " + screen + " overlay " + overlay + ": destinations are allowed only in the screen tree");
    }
  }
  if (stand_in) {
    TAVRIN_TRY_ASSIGN(screen_result->stand_in, stand_in(screen_result->expanded, vocabulary));
    return std::shared_ptr<const CompiledScreen>(std::move(screen_result));
  }

  // What the tree and the overlays declare, for the checks of names.
  walk::collect_anchor_names(vocabulary, screen_result->expanded, owner->anchors);
  for (const auto& [overlay, expanded] : expanded_overlays) walk::collect_anchor_names(vocabulary, expanded, owner->anchors);
  owner->overlays = screen_result->overlay_names;
  owner->routes = context.routes;
  TAVRIN_TRY_ASSIGN(owner->locals, read_locals(screen, document.get("locals")));
  screen_result->owner = owner;
  CompileScope scope;
  scope.owner = owner;

  if (const json::JsonValue* lookups = document.get("lookups")) {
    TAVRIN_TRY_ASSIGN(screen_result->lookups, lookups::compile(context, *lookups, screen));
    OrderedSet names;
    for (const auto& [lookup, unused] : screen_result->lookups) names.insert(lookup);
    context.set_lookups(std::move(names));
  }
  TAVRIN_TRY_ASSIGN(screen_result->root, node::compile(context, screen_result->expanded, scope, NodeKind::Plain));
  if (auto checked = definitions::check_wide_columns(screen_result->root, false); !checked) {
    return fault(std::move(checked).error());
  }
  for (const auto& [overlay, expanded] : expanded_overlays) {
    TAVRIN_TRY_ASSIGN(Overlay compiled, overlay::compile_root(context, overlay, expanded, scope));
    if (auto checked = definitions::check_wide_columns(compiled.root, true); !checked) {
      return fault("overlay " + overlay + ": " + checked.error());
    }
    screen_result->overlays.insert(overlay, std::move(compiled));
  }
  if (const json::JsonValue* data = document.get("data")) {
    TAVRIN_TRY_ASSIGN(screen_result->data, prop::compile_data_declaration(context, *data, screen));
  }
  return std::shared_ptr<const CompiledScreen>(std::move(screen_result));
}

Expected<std::shared_ptr<const CompiledComponent>, std::string> compile_component(std::string_view name,
                                                                                 const LoadedDefinition& definition,
                                                                                 const NodeCompiler& stand_in) {
  const std::string component(name);
  CompileContext context = make_context(definition);
  json::JsonObject root;
  root.insert("type", json::JsonValue::from_str(name));
  auto result = std::make_shared<CompiledComponent>();
  TAVRIN_TRY_ASSIGN(result->expanded,
                    expand(json::JsonValue::from_object(std::move(root)), definition, nullptr, "component " + component));
  OrderedSet destinations;
  if (walk::count_destinations(*definition.vocabulary, result->expanded, destinations) > 0) {
    return fault("component " + component + ": destinations are allowed only in the screen tree");
  }
  const auto& navigation = definition.navigation;
  const bool overlay_root = std::any_of(navigation.mounted_overlays.begin(), navigation.mounted_overlays.end(),
                                        [&](const auto& overlay) { return overlay.component == name; });
  const bool referenced = std::any_of(navigation.references.begin(), navigation.references.end(),
                                      [&](const auto& reference) { return reference.second == name; });
  result->mode = overlay_root ? 2 : referenced ? 1 : 0;
  if (stand_in) {
    TAVRIN_TRY_ASSIGN(result->stand_in, stand_in(result->expanded, *definition.vocabulary));
    return std::shared_ptr<const CompiledComponent>(std::move(result));
  }
  auto owner = std::make_shared<DefinitionOwner>();
  for (const std::string& overlay : navigation.overlay_names) owner->overlays.insert(overlay);
  owner->routes = context.routes;
  walk::collect_anchor_names(*definition.vocabulary, result->expanded, owner->anchors);
  CompileScope scope;
  scope.owner = owner;
  TAVRIN_TRY_ASSIGN(result->root,
                    node::compile(context, result->expanded, scope, static_cast<NodeKind>(result->mode)));
  if (auto checked = definitions::check_wide_columns(result->root, true); !checked) return fault(checked.error());
  for (const auto& overlay : navigation.mounted_overlays) {
    if (overlay.component != name) continue;
    if (auto fault_text = check_overlay_item(overlay, result->expanded)) return fault(*fault_text);
  }
  return std::shared_ptr<const CompiledComponent>(std::move(result));
}

}  // namespace tavrin::interpreter::compile
