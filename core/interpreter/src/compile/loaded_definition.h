#pragma once

// The compiled program of one bundle tier, and the two compile stages that
// build it on the definition worker: `compile_static_sections` (the design
// sections, the window's surface, palette and transitions, reserved keys,
// navigation) and `compile_entries` (every screen and every standalone
// component, expanded and compiled). Once complete it is shared
// read-only; only the entries cache changes, under its own lock.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/expected.h"
#include "core/base/json_value.h"
#include "core/interpreter/src/compile/definition_source.h"
#include "core/interpreter/src/compile/design_sections.h"
#include "core/interpreter/src/compile/screen_compile.h"
#include "core/interpreter/src/vocabulary/vocabulary_document.h"

namespace tavrin::interpreter::compile {

// The parts of the navigation section this build reads.
// TODO: the route, overlay entry, screen rules, shell, onboarding and stage
// objects readers fill the rest of the navigation.
struct NavigationDefinition {
  struct Route {
    std::string kind;  // root, sheet, card, chat_card or embedded
    bool character_room = false;
    json::JsonValue value;
  };
  struct MountedOverlay {
    std::string name;
    std::string component;
    std::string mount;
    std::int32_t z_index = 0;
    bool hit_through = false;
    json::JsonValue region;
  };
  vocabulary::OrderedMap<Route> routes;
  std::set<std::string> overlay_names;
  std::vector<MountedOverlay> mounted_overlays;
  // (context, component) pairs whose components must compile standalone.
  std::vector<std::pair<std::string, std::string>> references;
  json::JsonValue shell;
  json::JsonValue onboarding;
};

[[nodiscard]] Expected<NavigationDefinition, std::string> parse_navigation(const json::JsonValue* navigation,
                                                                          bool required);

// One entry of the entries cache. A screen is always compiled; a component
// is compiled standalone, or declares props without defaults, or failed
// standalone while some screen uses it.
struct CompiledEntry {
  enum class State : std::uint8_t { Compiled = 0, RequiredProps = 1, Failed = 2 };
  State state = State::Compiled;
  json::JsonValue expanded;
  std::shared_ptr<const CompiledScreen> screen;
  std::shared_ptr<const CompiledComponent> component;
  std::string failure;
};

struct LoadedDefinition {
  std::shared_ptr<const DefinitionSource> source;
  std::shared_ptr<const vocabulary::VocabularyDocument> vocabulary;
  bool account_tier = false;
  std::uint8_t identity_flag = 0;
  definitions::DesignSections design;
  motion::WindowTransitions window_transitions;
  NavigationDefinition navigation;
  // The source fields that navigation and the compiled trees read.
  std::shared_ptr<FieldReads> field_reads = std::make_shared<FieldReads>();
  // The languages whose message catalogs resolve "$m" references, in order:
  // the user's language, then English.
  std::vector<std::string> message_languages{"en"};

  struct Entries {
    std::map<std::string, CompiledEntry, std::less<>> screens;
    std::map<std::string, CompiledEntry, std::less<>> components;
    bool filled = false;
  };
  [[nodiscard]] Entries entries_snapshot() const {
    std::lock_guard lock(entries_mutex);
    return entries;
  }
  mutable std::mutex entries_mutex;
  Entries entries;
};

namespace entries {

// The answer of a cache lookup: the compiled screen or component, the
// recorded standalone failure, not filled yet, or unavailable.
struct EntryLookup {
  enum class Kind : std::uint8_t { Compiled = 0, Failed = 1, NotFilled = 2, Unavailable = 3 };
  Kind kind = Kind::Unavailable;
  std::shared_ptr<const CompiledScreen> screen;
  std::shared_ptr<const CompiledComponent> component;
  std::string failure;
};

[[nodiscard]] EntryLookup screen_entry(const LoadedDefinition& definition, std::string_view name);
[[nodiscard]] EntryLookup component_entry(const LoadedDefinition& definition, std::string_view name);

}  // namespace entries

// The message languages of a user's language tag: the tag, then "en" (once).
[[nodiscard]] std::vector<std::string> message_languages_for(std::string_view language);

[[nodiscard]] Expected<std::unique_ptr<LoadedDefinition>, std::string> compile_static_sections(
    std::shared_ptr<const DefinitionSource> source, std::shared_ptr<const vocabulary::VocabularyDocument> vocabulary,
    std::vector<std::string> languages = {"en"});

// Without a stand-in, the node compiler compiles every tree.
[[nodiscard]] Expected<void, std::string> compile_entries(LoadedDefinition& definition, const NodeCompiler& nodes);

// Both stages over a chunk set: the shared program or the first failure.
[[nodiscard]] Expected<std::shared_ptr<const LoadedDefinition>, std::string> compile_chunk_set(
    const ChunkSet& chunks, const VocabularyIdentity& identity,
    const std::shared_ptr<const vocabulary::VocabularyDocument>& vocabulary, const NodeCompiler& nodes,
    std::vector<std::string> languages = {"en"});

// The components of the protected screens, which ship inside the library:
// each root compiled standalone against an empty navigation, with the design
// sections they were compiled with.
struct ProtectedComponents {
  std::map<std::string, std::shared_ptr<const CompiledComponent>, std::less<>> components;
  definitions::DesignSections design;
};

// `components` is the definitions' "components" object; the first failure:
// the design sections' own text, "component N: …" for a declaration or a
// compile, "unknown component N", "component N has required props".
[[nodiscard]] Expected<ProtectedComponents, std::string> compile_protected_components(
    const json::JsonObject& components, const json::JsonValue& tokens, const json::JsonValue& styles,
    const json::JsonValue& motion, const std::vector<std::string>& roots,
    const std::shared_ptr<const vocabulary::VocabularyDocument>& vocabulary);

// The first "$m" or "$t" member met depth first, or none.
[[nodiscard]] std::optional<std::string_view> find_reserved_member(const json::JsonValue& value);

}  // namespace tavrin::interpreter::compile
