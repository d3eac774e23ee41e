#include "core/interpreter/src/compile/loaded_definition.h"

#include <algorithm>
#include <cmath>

#include "core/interpreter/src/definitions/embedded_screens.h"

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

std::vector<std::string> message_languages_for(std::string_view language) {
  std::vector<std::string> languages;
  if (!language.empty() && language != "en") languages.emplace_back(language);
  languages.emplace_back("en");
  return languages;
}

Expected<std::unique_ptr<LoadedDefinition>, std::string> compile_static_sections(
    std::shared_ptr<const DefinitionSource> source, std::shared_ptr<const vocabulary::VocabularyDocument> vocabulary,
    std::vector<std::string> languages) {
  auto definition = std::make_unique<LoadedDefinition>();
  definition->message_languages = std::move(languages);
  const auto section = [&source](std::string_view name) {
    const JsonValue* value = source->section(name);
    return value ? *value : JsonValue();
  };
  auto design = definitions::read_design_sections(section("tokens"), section("styles"), section("motion"), *vocabulary);
  if (!design) return tl::unexpected(design.error());
  definition->design = std::move(*design);
  const auto& colors = definition->design.tokens->colors;
  if (!colors.contains("surfaceScreen")) {
    return tl::unexpected(std::string("tokens.color: surfaceScreen is missing: the window's surface is required"));
  }
  for (std::string_view token : kPaletteTokens) {
    if (!colors.contains(token)) {
      return tl::unexpected("tokens.color: " + std::string(token) + " is missing: the window's presentations require it");
    }
  }
  auto transitions = motion::check_window_transitions(*definition->design.motion);
  if (!transitions) return tl::unexpected(transitions.error());
  definition->window_transitions = std::move(*transitions);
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
  // The navigation's texts ("$m" references) are resolved before it is read.
  std::optional<JsonValue> navigation_value;
  if (const JsonValue* written = source->section("navigation")) {
    auto resolved = resolve_definition_messages(*written, *source, definition->message_languages, "navigation");
    if (!resolved) return tl::unexpected("navigation: " + resolved.error());
    navigation_value = std::move(*resolved);
  }
  auto navigation = parse_navigation(navigation_value ? &*navigation_value : nullptr, source->is_account_tier());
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
  const std::set<std::string> components(source.component_names().begin(), source.component_names().end());
  LoadedDefinition::Entries entries;
  std::set<std::string> reached;
  for (const std::string& name : source.screen_names()) {
    const JsonValue* document = source.screen_document(name);
    if (document == nullptr) continue;
    if (document->is_object()) {
      if (const JsonValue* tree = document->get("tree")) collect_component_refs(*tree, components, reached);
      if (const JsonValue* overlays = document->get("overlays"); overlays && overlays->is_object()) {
        for (const auto& member : *overlays->as_object()) collect_component_refs(member.value, components, reached);
      }
    }
    auto screen = compile_screen(name, *document, definition, nodes);
    if (!screen) return tl::unexpected("screen:" + name + ": " + screen.error());
    CompiledEntry entry;
    entry.expanded = (*screen)->expanded;
    entry.screen = std::move(*screen);
    entries.screens.emplace(name, std::move(entry));
  }
  // Every screen a screen embeds is a plain definition screen.
  for (const auto& [name, entry] : entries.screens) {
    if (!entry.screen) continue;
    if (auto fault = definitions::check_embedded_screen(*entry.screen, entries.screens, definition.navigation.routes)) {
      return tl::unexpected("screen:" + name + ": " + *fault);
    }
  }

  // Every component some screen uses, directly or through other components.
  std::vector<std::string> work(reached.begin(), reached.end());
  while (!work.empty()) {
    const std::string name = std::move(work.back());
    work.pop_back();
    auto declaration = source.components().find(name);
    if (!declaration) return tl::unexpected(declaration.error());
    if (!*declaration) continue;
    std::set<std::string> found;
    collect_component_refs((*declaration)->body, components, found);
    for (const std::string& used : found) {
      if (reached.insert(used).second) work.push_back(used);
    }
  }

  std::set<std::string> standalone;
  std::set<std::string> required;
  std::map<std::string, std::string> failures;
  for (const std::string& name : components) {
    auto declaration = source.components().find(name);
    if (!declaration) return tl::unexpected(declaration.error());
    if (!*declaration) continue;
    CompiledEntry entry;
    const auto& props = (*declaration)->props;
    if (std::any_of(props.begin(), props.end(), [](const auto& prop) { return !prop.second.default_value; })) {
      required.insert(name);
      entry.state = CompiledEntry::State::RequiredProps;
      entries.components.emplace(name, std::move(entry));
      continue;
    }
    auto component = compile_component(name, definition, nodes);
    if (component) {
      standalone.insert(name);
      entry.expanded = (*component)->expanded;
      entry.component = std::move(*component);
    } else if (reached.contains(name)) {
      failures[name] = component.error();
      entry.state = CompiledEntry::State::Failed;
      entry.failure = std::move(component).error();
    } else {
      return tl::unexpected("component:" + name + ": " + component.error());
    }
    entries.components.emplace(name, std::move(entry));
  }
  for (const auto& [context, component] : definition.navigation.references) {
    if (!components.contains(component)) return tl::unexpected(context + ": unknown component " + component);
    if (required.contains(component)) return tl::unexpected(context + ": component " + component + " has required props");
    if (!standalone.contains(component)) {
      auto failure = failures.find(component);
      return tl::unexpected(context + ": component " + component + " must compile standalone: " +
                            (failure != failures.end() ? failure->second : "not compiled standalone"));
    }
  }
  entries.filled = true;
  std::lock_guard lock(definition.entries_mutex);
  definition.entries = std::move(entries);
  return {};
}

Expected<ProtectedComponents, std::string> compile_protected_components(
    const json::JsonObject& components, const JsonValue& tokens, const JsonValue& styles, const JsonValue& motion,
    const std::vector<std::string>& roots, const std::shared_ptr<const vocabulary::VocabularyDocument>& vocabulary) {
  auto design = definitions::read_design_sections(tokens, styles, motion, *vocabulary);
  if (!design) return tl::unexpected(design.error());
  expansion::ComponentTable table;
  std::vector<std::string> names;
  for (const auto& member : components) {
    auto declaration = expansion::compile_declaration(member.value);
    if (!declaration) return tl::unexpected("component " + member.key + ": " + declaration.error());
    if (!table.find(member.key).value()) names.push_back(member.key);
    table.insert(member.key, std::move(*declaration));
  }
  for (const std::string& root : roots) {
    auto declaration = table.find(root).value();
    if (!declaration) return tl::unexpected("unknown component " + root);
    const auto& props = declaration->props;
    if (std::any_of(props.begin(), props.end(), [](const auto& prop) { return !prop.second.default_value; })) {
      return tl::unexpected("component " + root + " has required props");
    }
  }
  LoadedDefinition definition;
  definition.source = component_source(std::move(table), std::move(names));
  definition.vocabulary = vocabulary;
  definition.design = *design;
  ProtectedComponents result;
  for (const std::string& root : roots) {
    auto compiled = compile_component(root, definition, {});
    if (!compiled) return tl::unexpected("component " + root + ": " + compiled.error());
    result.components.insert_or_assign(root, std::move(*compiled));
  }
  result.design = std::move(*design);
  return result;
}

namespace entries {

namespace {

EntryLookup lookup(const LoadedDefinition& definition, bool screens, std::string_view name) {
  std::lock_guard lock(definition.entries_mutex);
  const auto& map = screens ? definition.entries.screens : definition.entries.components;
  auto found = map.find(name);
  EntryLookup answer;
  if (found == map.end()) {
    answer.kind = definition.entries.filled ? EntryLookup::Kind::Unavailable : EntryLookup::Kind::NotFilled;
    return answer;
  }
  const CompiledEntry& entry = found->second;
  switch (entry.state) {
    case CompiledEntry::State::Compiled:
      answer.kind = EntryLookup::Kind::Compiled;
      answer.screen = entry.screen;
      answer.component = entry.component;
      break;
    case CompiledEntry::State::Failed:
      answer.kind = EntryLookup::Kind::Failed;
      answer.failure = entry.failure;
      break;
    case CompiledEntry::State::RequiredProps:
      answer.kind = EntryLookup::Kind::Unavailable;
      break;
  }
  return answer;
}

}  // namespace

EntryLookup screen_entry(const LoadedDefinition& definition, std::string_view name) {
  return lookup(definition, true, name);
}

EntryLookup component_entry(const LoadedDefinition& definition, std::string_view name) {
  return lookup(definition, false, name);
}

}  // namespace entries

Expected<std::shared_ptr<const LoadedDefinition>, std::string> compile_chunk_set(
    const ChunkSet& chunks, const VocabularyIdentity& identity,
    const std::shared_ptr<const vocabulary::VocabularyDocument>& vocabulary, const NodeCompiler& nodes,
    std::vector<std::string> languages) {
  auto source = build_source(chunks, identity, vocabulary->identity);
  if (!source) return tl::unexpected(source.error());
  auto definition = compile_static_sections(std::move(*source), vocabulary, std::move(languages));
  if (!definition) return tl::unexpected(definition.error());
  if (auto completed = compile_entries(**definition, nodes); !completed) return tl::unexpected(completed.error());
  return std::shared_ptr<const LoadedDefinition>(std::move(*definition));
}

}  // namespace tavrin::interpreter::compile
