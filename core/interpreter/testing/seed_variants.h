#pragma once

// The built-in public seed and tiers made from it for tests: the same chunks
// under a manifest of another generation and tier, so they compile exactly
// as the seed does.

#include <memory>
#include <string_view>

#include "core/base/json_text.h"
#include "core/interpreter/src/bundle/store/bundle_store.h"
#include "core/interpreter/src/bundle/store/public_seed.h"
#include "core/interpreter/src/vocabulary/desktop_vocabulary.h"
#include "core/interpreter/src/vocabulary/vocabulary_document.h"

namespace tavrin::interpreter::testing {

inline std::shared_ptr<const vocabulary::VocabularyDocument> desktop_vocabulary() {
  static const auto document = vocabulary::parse_document(vocabulary::desktop_vocabulary_text()).value();
  return document;
}

inline bundle::CompleteBundle public_seed() {
  return bundle::read_public_seed_text(bundle::public_seed_text()).value();
}

// The seed's chunks under a manifest of `tier` whose generation is the
// digest of `name`.
inline bundle::CompleteBundle seed_variant(bundle::Tier tier, std::string_view name) {
  bundle::CompleteBundle seed = public_seed();
  json::JsonObject manifest = *json::parse(seed.manifest->text)->as_object();
  manifest.insert("generation", json::JsonValue::from_str(vocabulary::identity_digest(name)));
  manifest.insert("tier", json::JsonValue::from_str(bundle::tier_word(tier)));
  const std::string text = json::to_text(json::JsonValue::from_object(manifest));
  seed.manifest = std::make_shared<const bundle::ChunkManifest>(bundle::parse_manifest(text).value());
  return seed;
}

}  // namespace tavrin::interpreter::testing
