#pragma once

// The compiled program of one bundle tier, and the two compile stages that
// build it on the definition worker: `compile_static_sections` (the window's
// tokens, reserved keys, navigation) and `compile_entries` (every screen and
// every component, expanded and compiled). Once complete it is shared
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

// A screen or component after expansion and node compilation.
struct CompiledEntry {
  json::JsonValue expanded;
  // What node compilation made of it; null until node compilation is wired.
  std::shared_ptr<const void> compiled;
};

// Node compilation of an expanded tree. TODO: the node compiler of the
// vocabulary component is wired here; until then trees are kept expanded.
using NodeCompiler = std::function<Expected<std::shared_ptr<const void>, std::string>(
    const json::JsonValue& expanded, const vocabulary::VocabularyDocument& vocabulary)>;

struct LoadedDefinition {
  std::shared_ptr<const DefinitionSource> source;
  std::shared_ptr<const vocabulary::VocabularyDocument> vocabulary;
  bool account_tier = false;
  std::uint8_t identity_flag = 0;
  json::JsonValue tokens;
  json::JsonValue styles;
  json::JsonValue motion;
  NavigationDefinition navigation;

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

[[nodiscard]] Expected<std::unique_ptr<LoadedDefinition>, std::string> compile_static_sections(
    std::shared_ptr<const DefinitionSource> source, std::shared_ptr<const vocabulary::VocabularyDocument> vocabulary);

[[nodiscard]] Expected<void, std::string> compile_entries(LoadedDefinition& definition, const NodeCompiler& nodes);

// Both stages over a chunk set: the shared program or the first failure.
[[nodiscard]] Expected<std::shared_ptr<const LoadedDefinition>, std::string> compile_chunk_set(
    const ChunkSet& chunks, const VocabularyIdentity& identity,
    const std::shared_ptr<const vocabulary::VocabularyDocument>& vocabulary, const NodeCompiler& nodes);

// The first "$m" or "$t" member met depth first, or none.
[[nodiscard]] std::optional<std::string_view> find_reserved_member(const json::JsonValue& value);

}  // namespace tavrin::interpreter::compile
