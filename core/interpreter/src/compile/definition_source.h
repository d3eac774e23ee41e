#pragma once

// The compile input of one bundle tier: the chunk set read into screens,
// components and the combined general sections. Chunks named "screen:<name>"
// carry one screen, "component:<name>" one component, "components:public" and
// "components:account" whole component documents; every other chunk's
// sections are merged into one definition object (objects merge member by
// member, anything else named twice is a conflict).
//
// Built on the definition worker; shared read-only afterwards.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/expected.h"
#include "core/base/json_value.h"
#include "core/interpreter/src/bundle/store/chain.h"
#include "core/interpreter/src/compile/chunk_document.h"
#include "core/interpreter/src/expansion/expander.h"

namespace tavrin::interpreter::compile {

// Names the vocabulary a bundle tier was built for; only compared.
struct VocabularyIdentity {
  std::string text;
  std::vector<std::string> first;
  std::vector<std::string> second;
  std::uint8_t flag = 0;
  friend bool operator==(const VocabularyIdentity&, const VocabularyIdentity&) = default;
};

// A manifest with the bytes of every chunk it names.
struct ChunkSet {
  std::shared_ptr<const bundle::ChunkManifest> manifest;
  bundle::ChunkTexts chunks;
};

class DefinitionSource {
 public:
  [[nodiscard]] bool is_account_tier() const { return account_tier_; }
  [[nodiscard]] std::uint8_t identity_flag() const { return identity_.flag; }
  [[nodiscard]] const VocabularyIdentity& identity() const { return identity_; }
  [[nodiscard]] const std::string& vocabulary_identity_text() const { return vocabulary_text_; }
  // The merged general sections ("tokens", "styles", "motion", "navigation", …).
  [[nodiscard]] const json::JsonObject& record() const { return record_; }
  [[nodiscard]] const json::JsonValue* section(std::string_view name) const { return record_.get(name); }
  [[nodiscard]] std::set<std::string> screen_names() const;
  [[nodiscard]] const json::JsonValue* screen_document(std::string_view name) const;
  [[nodiscard]] const expansion::ComponentTable& components() const { return components_; }
  [[nodiscard]] const std::vector<std::string>& component_names() const { return component_names_; }
  // Key → text of every chunk's string table, later chunks replacing earlier ones.
  [[nodiscard]] const std::map<std::string, std::string>& strings() const { return strings_; }
  [[nodiscard]] const std::shared_ptr<const bundle::ChunkManifest>& manifest() const { return manifest_; }

 private:
  friend Expected<std::shared_ptr<const DefinitionSource>, std::string> build_source(
      const ChunkSet& chunks, VocabularyIdentity identity, std::string vocabulary_text);
  friend std::shared_ptr<const DefinitionSource> component_source(expansion::ComponentTable components,
                                                                  std::vector<std::string> names);

  bool account_tier_ = false;
  VocabularyIdentity identity_;
  std::string vocabulary_text_;
  std::shared_ptr<const bundle::ChunkManifest> manifest_;
  json::JsonObject record_;
  std::map<std::string, json::JsonValue, std::less<>> screens_;
  expansion::ComponentTable components_;
  std::vector<std::string> component_names_;
  std::map<std::string, std::string> strings_;
};

// A source of components alone (no manifest, screens or sections), in the
// given order.
[[nodiscard]] std::shared_ptr<const DefinitionSource> component_source(expansion::ComponentTable components,
                                                                       std::vector<std::string> names);

// Reads every chunk of the set in manifest order; the first failure, as
// "chunk {id}: {text}" or "chunks disagree at {path}".
[[nodiscard]] Expected<std::shared_ptr<const DefinitionSource>, std::string> build_source(
    const ChunkSet& chunks, VocabularyIdentity identity, std::string vocabulary_text);

}  // namespace tavrin::interpreter::compile
