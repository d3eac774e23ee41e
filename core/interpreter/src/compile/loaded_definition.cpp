#include "core/interpreter/src/compile/loaded_definition.h"

#include <algorithm>
#include <cmath>

namespace tavrin::interpreter::compile {

namespace {

using json::JsonObject;
using json::JsonValue;

constexpr std::string_view kRouteKinds[] = {"root", "sheet", "card", "chat_card", "embedded"};
constexpr std::string_view kPaletteTokens[] = {"surfaceCard",    "textPrimary",   "textSecondary", "accentLink",
                                               "borderHairline", "surfaceRaised", "surfaceSheet",  "overlayScrimSoft"};

std::string quoted_list(std::vector<std::string> names) {
  std::string text = "[";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) text += ", ";
    text += '"';
    for (char c : names[i]) {
      if (c == '"' || c == '\\') text += '\\';
      text += c;
    }
    text += '"';
  }
  return text + "]";
}

// Collects the destinations maps of an expanded tree: node props named
// "destinations" that are objects.
void count_destinations(const JsonValue& node, std::vector<const JsonObject*>& found) {
  const JsonValue* props = node.get("props");
  if (const JsonValue* destinations = props ? props->get("destinations") : nullptr;
      destinations && destinations->is_object()) {
    found.push_back(destinations->as_object());
  }
  if (const JsonValue* children = node.get("children"); children && children->is_array()) {
    for (const JsonValue& child : *children->as_array()) count_destinations(child, found);
  }
}

}  // namespace

std::optional<std::string_view> find_reserved_member(const JsonValue& value) {
  if (const auto* items = value.as_array()) {
    for (const JsonValue& item : *items) {
      if (auto found = find_reserved_member(item)) return found;
    }
    return std::nullopt;
  }
  const auto* object = value.as_object();
  if (!object) return std::nullopt;
  if (object->contains_key("$m")) return "$m";
  if (object->contains_key("$t")) return "$t";
  for (const auto& [key, member] : *object) {
    if (auto found = find_reserved_member(member)) return found;
  }
  return std::nullopt;
}

Expected<NavigationDefinition, std::string> parse_navigation(const JsonValue* navigation, bool required) {
  NavigationDefinition result;
  const JsonValue empty = JsonValue::from_object({});
  if (!navigation) navigation = &empty;
  if (!navigation->is_object()) return tl::unexpected(std::string("navigation: must be an object"));
  if (const JsonValue* screens = navigation->get("screens")) {
    if (!screens->is_object()) return tl::unexpected(std::string("navigation.screens: must be an object"));
    for (const auto& member : *screens->as_object()) {
      const std::string& name = member.key;
      const JsonValue& route_value = member.value;
      const auto fault = [&name](std::string_view text) {
        return tl::unexpected("navigation route " + name + ": " + std::string(text));
      };
      if (!route_value.is_object()) return fault("must be an object");
      const JsonValue* kind = route_value.get("kind");
      if (!kind) return fault("kind: is required");
      if (!kind->is_string()) return fault("kind: must be a string");
      if (std::find(std::begin(kRouteKinds), std::end(kRouteKinds), *kind->as_str()) == std::end(kRouteKinds)) {
        return fault("kind: unknown presentation " + std::string(*kind->as_str()));
      }
      NavigationDefinition::Route route{std::string(*kind->as_str()), false, route_value};
      if (const JsonValue* room = route_value.get("character_room")) route.character_room = room->as_bool().value_or(false);
      if (route.character_room && route.kind != "root") return fault("character_room requires kind root");
      result.routes.insert(name, std::move(route));
    }
  } else if (required) {
    return tl::unexpected(std::string("navigation.screens: is required"));
  }
  std::vector<std::string> rooms;
  for (const auto& [name, route] : result.routes) {
    if (route.character_room) rooms.push_back(name);
  }
  if (rooms.size() > 1) {
    std::sort(rooms.begin(), rooms.end());
    return tl::unexpected("navigation: character_room is declared by two routes " + quoted_list(rooms));
  }

  const JsonObject* registry = nullptr;
  if (const JsonValue* overlays = navigation->get("overlays")) {
    registry = overlays->as_object();
    if (!registry) return tl::unexpected(std::string("navigation.overlays: overlay registry missing"));
  }
  if (required && (!registry || registry->empty())) {
    return tl::unexpected(std::string("navigation.overlays: overlay registry missing"));
  }
  if (registry) {
    for (const auto& member : *registry) {
      const std::string& name = member.key;
      const JsonValue& entry = member.value;
      result.overlay_names.insert(name);
      const auto text_of = [&entry](std::string_view key) -> std::optional<std::string> {
        const JsonValue* member = entry.get(key);
        return member && member->is_string() ? std::optional(std::string(*member->as_str())) : std::nullopt;
      };
      const auto component = text_of("component");
      const auto mount = text_of("mount");
      const JsonValue* z_index = entry.get("z_index");
      const JsonValue* hit_through = entry.get("hit_through");
      const JsonValue* region = entry.get("region");
      const std::string incomplete = "overlay registry " + name + " requires component, mount, and z_index";
      if (!component) {
        if (mount || z_index) return tl::unexpected(incomplete);
        if (hit_through) return tl::unexpected("overlay registry " + name + ": reservation entry must not set hit_through");
        if (region) return tl::unexpected("overlay registry " + name + ": reservation entry must not set region");
        continue;
      }
      const auto z = z_index ? z_index->as_number() : std::nullopt;
      if (!mount || !z || std::floor(*z) != *z || *z < INT32_MIN || *z > INT32_MAX) return tl::unexpected(incomplete);
      if (!region) return tl::unexpected("overlay registry " + name + " requires region");
      result.mounted_overlays.push_back({name, *component, *mount, static_cast<std::int32_t>(*z),
                                         hit_through && hit_through->as_bool().value_or(false), *region});
      result.references.emplace_back("overlay registry " + name, *component);
    }
  }
  std::stable_sort(result.mounted_overlays.begin(), result.mounted_overlays.end(), [](const auto& a, const auto& b) {
    return a.z_index != b.z_index ? a.z_index < b.z_index : a.name < b.name;
  });
  if (const JsonValue* shell = navigation->get("shell")) result.shell = *shell;
  if (const JsonValue* onboarding = navigation->get("onboarding")) result.onboarding = *onboarding;
  return result;
}

Expected<std::unique_ptr<LoadedDefinition>, std::string> compile_static_sections(
    std::shared_ptr<const DefinitionSource> source, std::shared_ptr<const vocabulary::VocabularyDocument> vocabulary) {
  auto definition = std::make_unique<LoadedDefinition>();
  const auto section = [&source](std::string_view name) {
    const JsonValue* value = source->section(name);
    return value ? *value : JsonValue();
  };
  definition->tokens = section("tokens");
  definition->styles = section("styles");
  definition->motion = section("motion");
  // TODO: the reader of the "design" chunk checks tokens, styles and motion in full.
  const JsonValue* colors = definition->tokens.get("color");
  if (!colors || !colors->get("surfaceScreen")) {
    return tl::unexpected(std::string("tokens.color: surfaceScreen is missing: the window's surface is required"));
  }
  for (std::string_view token : kPaletteTokens) {
    if (!colors->get(token)) {
      return tl::unexpected("tokens.color: " + std::string(token) + " is missing: the window's presentations require it");
    }
  }
  if (const JsonValue* samples = source->section("samples"); samples && samples->is_object()) {
    for (const auto& [name, value] : *samples->as_object()) {
      if (auto found = find_reserved_member(value)) return tl::unexpected("samples: " + std::string(*found) + " is not allowed");
    }
  }
  if (const JsonValue* blocked = source->section("blocked_words")) {
    if (auto found = find_reserved_member(*blocked)) {
      return tl::unexpected("blocked_words: " + std::string(*found) + " is not allowed");
    }
  }
  auto navigation = parse_navigation(source->section("navigation"), source->is_account_tier());
  if (!navigation) return tl::unexpected(navigation.error());
  definition->navigation = std::move(*navigation);
  definition->account_tier = source->is_account_tier();
  definition->identity_flag = source->identity_flag();
  definition->source = std::move(source);
  definition->vocabulary = std::move(vocabulary);
  return definition;
}

Expected<void, std::string> compile_entries(LoadedDefinition& definition, const NodeCompiler& nodes) {
  const DefinitionSource& source = *definition.source;
  const expansion::NodePropTable& node_props = definition.vocabulary->node_prop_index;
  LoadedDefinition::Entries entries;
  for (const std::string& name : source.screen_names()) {
    if (!definition.navigation.routes.contains(name)) return tl::unexpected("screen " + name + " is not in the routes table");
    const JsonValue* document = source.screen_document(name);
    const JsonValue* tree = document->get("tree");
    if (!document->is_object() || !tree) return tl::unexpected("screen " + name + " schema mismatch");
    if (const JsonValue* overlays = document->get("overlays"); overlays && overlays->is_object()) {
      std::vector<std::string> colliding;
      for (const auto& [overlay, value] : *overlays->as_object()) {
        if (definition.navigation.overlay_names.contains(overlay)) colliding.push_back(overlay);
      }
      if (!colliding.empty()) {
        std::sort(colliding.begin(), colliding.end());
        return tl::unexpected("screen " + name + " overlay names collide with the global overlay registry: " +
                              quoted_list(colliding));
      }
    }
    auto expanded = expansion::expand_tree(*tree, source.components(), node_props, document->get("derived"));
    if (!expanded) return tl::unexpected("component expansion failed: " + expanded.error());
    std::vector<const JsonObject*> destinations;
    count_destinations(*expanded, destinations);
    if (destinations.size() > 1) return tl::unexpected("screen " + name + " can declare at most one destinations map");
    if (!destinations.empty()) {
      for (const auto& [destination, value] : *destinations.front()) {
        if (definition.navigation.routes.contains(destination)) {
          return tl::unexpected("screen " + name + ": destination " + destination + " collides with a route");
        }
      }
    }
    CompiledEntry entry{*expanded, nullptr};
    if (nodes) {
      auto compiled = nodes(*expanded, *definition.vocabulary);
      if (!compiled) return tl::unexpected("screen " + name + ": " + compiled.error());
      entry.compiled = std::move(*compiled);
    }
    entries.screens.emplace(name, std::move(entry));
  }
  // Components that stand alone: those the navigation names.
  for (const auto& [context, component] : definition.navigation.references) {
    auto declaration = source.components().find(component);
    if (!declaration || !*declaration) return tl::unexpected(context + ": unknown component " + component);
    auto expanded = expansion::expand_tree((*declaration)->body, source.components(), node_props, nullptr);
    if (!expanded) return tl::unexpected(context + ": component expansion failed: " + expanded.error());
    entries.components.emplace(component, CompiledEntry{*expanded, nullptr});
  }
  entries.filled = true;
  std::lock_guard lock(definition.entries_mutex);
  definition.entries = std::move(entries);
  return {};
}

Expected<std::shared_ptr<const LoadedDefinition>, std::string> compile_chunk_set(
    const ChunkSet& chunks, const VocabularyIdentity& identity,
    const std::shared_ptr<const vocabulary::VocabularyDocument>& vocabulary, const NodeCompiler& nodes) {
  auto source = build_source(chunks, identity, vocabulary->identity);
  if (!source) return tl::unexpected(source.error());
  auto definition = compile_static_sections(std::move(*source), vocabulary);
  if (!definition) return tl::unexpected(definition.error());
  if (auto completed = compile_entries(**definition, nodes); !completed) return tl::unexpected(completed.error());
  return std::shared_ptr<const LoadedDefinition>(std::move(*definition));
}

}  // namespace tavrin::interpreter::compile
