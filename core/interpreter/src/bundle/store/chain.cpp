#include "core/interpreter/src/bundle/store/chain.h"

#include <set>

#include "core/base/json_text.h"
#include "core/base/json_value.h"
#include "core/interpreter/src/vocabulary/vocabulary_document.h"

namespace tavrin::interpreter::bundle {

namespace {

using json::JsonValue;

tl::unexpected<ManifestError> manifest_fault(ManifestError::Kind kind) {
  return tl::unexpected<ManifestError>(ManifestError{kind, Tier::Public, Tier::Public, {}});
}

}  // namespace

std::string_view tier_word(Tier tier) { return tier == Tier::Public ? "public" : "account"; }

std::optional<Tier> tier_from_word(std::string_view word) {
  if (word == "public") return Tier::Public;
  if (word == "account") return Tier::Account;
  return std::nullopt;
}

bool is_digest_text(std::string_view text) {
  if (text.size() != 64) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::string ManifestError::describe() const {
  switch (kind) {
    case Kind::SchemaMismatch: return "manifest schema mismatch";
    case Kind::ChunkEntrySchemaMismatch: return "manifest chunk entry schema mismatch";
    case Kind::TierOnRoute:
      return "manifest tier " + std::string(tier_word(manifest_tier)) + " on the " + std::string(tier_word(route_tier)) +
             " route";
    case Kind::NotAllHeld: return "chunks named by the manifest are not all held";
    case Kind::ChunkLineNotNamed: return "chunk line " + digest + " is not named by the manifest";
  }
  return {};
}

Expected<ChunkManifest, ManifestError> parse_manifest(std::string_view text) {
  using Kind = ManifestError::Kind;
  auto parsed = json::parse(text);
  if (!parsed || !parsed->is_object()) return manifest_fault(Kind::SchemaMismatch);
  const JsonValue& root = *parsed;

  ChunkManifest manifest;
  const auto generation = root.get("generation") ? root.get("generation")->as_str() : std::nullopt;
  const auto tier_text = root.get("tier") ? root.get("tier")->as_str() : std::nullopt;
  const auto tier = tier_text ? tier_from_word(*tier_text) : std::nullopt;
  const JsonValue* chunks = root.get("chunks");
  if (!generation || !is_digest_text(*generation) || !tier || !chunks || !chunks->is_array()) {
    return manifest_fault(Kind::SchemaMismatch);
  }
  manifest.generation = std::string(*generation);
  manifest.tier = *tier;

  std::set<std::string, std::less<>> seen;
  manifest.chunks.reserve(chunks->as_array()->size());
  for (const JsonValue& item : *chunks->as_array()) {
    const JsonValue* id = item.get("id");
    const JsonValue* hash = item.get("hash");
    if (!id || !id->is_string() || !hash || !hash->is_string() || !is_digest_text(*hash->as_str())) {
      return manifest_fault(Kind::ChunkEntrySchemaMismatch);
    }
    if (!seen.emplace(*id->as_str()).second) return manifest_fault(Kind::ChunkEntrySchemaMismatch);
    ChunkEntry entry{std::string(*id->as_str()), std::string(*hash->as_str()), {}};
    if (const JsonValue* components = item.get("components"); components && components->is_array()) {
      for (const JsonValue& component : *components->as_array()) {
        if (auto name = component.as_str()) entry.components.emplace_back(*name);
      }
    }
    manifest.chunks.push_back(std::move(entry));
  }
  if (const JsonValue* order = root.get("order")) {
    if (auto order_text = order->as_str()) manifest.order = std::string(*order_text);
  }
  manifest.text = std::string(text);
  return manifest;
}

Expected<BundleEntry, ManifestError> read_entry(std::string_view text) {
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  const std::size_t first_end = text.find('\n');
  const std::string_view manifest_line = text.substr(0, first_end);
  auto manifest = parse_manifest(manifest_line);
  if (!manifest) return tl::unexpected(manifest.error());

  std::set<std::string_view> named;
  for (const auto& entry : manifest->chunks) named.insert(entry.hash);

  BundleEntry result{std::move(*manifest), {}};
  if (first_end == std::string_view::npos) return result;
  std::string_view rest = text.substr(first_end + 1);
  while (true) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    std::string digest = vocabulary::identity_digest(line);
    if (!named.contains(digest)) {
      return tl::unexpected(
          ManifestError{ManifestError::Kind::ChunkLineNotNamed, Tier::Public, Tier::Public, std::move(digest)});
    }
    result.lines.try_emplace(std::move(digest), std::make_shared<const std::string>(line));
    if (end == std::string_view::npos) break;
    rest = rest.substr(end + 1);
  }
  return result;
}

std::optional<CompleteBundle> complete(ChunkManifest manifest, const std::vector<ChunkSource>& sources) {
  CompleteBundle bundle;
  bundle.chunks.reserve(manifest.chunks.size());
  for (const auto& entry : manifest.chunks) {
    if (bundle.chunks.contains(entry.hash)) continue;
    SharedText found;
    for (const auto& source : sources) {
      found = source(entry.hash);
      if (found) break;
    }
    if (!found) return std::nullopt;
    bundle.chunks.emplace(entry.hash, std::move(found));
  }
  bundle.manifest = std::make_shared<const ChunkManifest>(std::move(manifest));
  return bundle;
}

ChunkSource chunks_in(const ChunkTexts& texts) {
  return [&texts](const std::string& hash) -> SharedText {
    auto found = texts.find(hash);
    return found == texts.end() ? nullptr : found->second;
  };
}

std::optional<CompleteBundle> complete_from_lines(BundleEntry entry) {
  return complete(std::move(entry.manifest), {chunks_in(entry.lines)});
}

std::string bundle_text(const CompleteBundle& bundle) {
  std::string text = bundle.manifest->text;
  std::set<std::string_view> written;
  for (const auto& entry : bundle.manifest->chunks) {
    if (!written.insert(entry.hash).second) continue;
    text += '\n';
    text += *bundle.chunks.at(entry.hash);
  }
  return text;
}

}  // namespace tavrin::interpreter::bundle
