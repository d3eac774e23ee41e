#pragma once

// The UI bundle as text: a manifest line, then one chunk per line, every
// chunk named by the SHA-256 of its bytes. `parse_manifest` reads the
// manifest, `read_entry` a whole bundle text, and the `complete_*` helpers
// gather the chunks a manifest names into a `CompleteBundle`.
//
// Pure functions over bytes; any thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/base/expected.h"

namespace tavrin::interpreter::bundle {

enum class Tier : std::uint8_t { Public = 0, Account = 1 };

// "public" or "account".
[[nodiscard]] std::string_view tier_word(Tier tier);
[[nodiscard]] std::optional<Tier> tier_from_word(std::string_view word);

// 64 lower-case hexadecimal digits.
[[nodiscard]] bool is_digest_text(std::string_view text);

struct ChunkEntry {
  std::string id;
  std::string hash;
  // The text elements of "components", in order.
  std::vector<std::string> components;

  friend bool operator==(const ChunkEntry&, const ChunkEntry&) = default;
};

struct ChunkManifest {
  std::string generation;
  Tier tier = Tier::Public;
  std::vector<ChunkEntry> chunks;
  std::optional<std::string> order;
  // The manifest's own text, byte for byte as it arrived.
  std::string text;

  friend bool operator==(const ChunkManifest&, const ChunkManifest&) = default;
};

using SharedText = std::shared_ptr<const std::string>;
// Chunk bytes by chunk hash; each hash once.
using ChunkTexts = std::unordered_map<std::string, SharedText>;

// A manifest with the bytes of every chunk it names.
struct CompleteBundle {
  std::shared_ptr<const ChunkManifest> manifest;
  ChunkTexts chunks;
};

struct ManifestError {
  enum class Kind : std::uint8_t { SchemaMismatch, ChunkEntrySchemaMismatch, TierOnRoute, NotAllHeld, ChunkLineNotNamed };
  Kind kind = Kind::SchemaMismatch;
  Tier manifest_tier = Tier::Public;  // TierOnRoute
  Tier route_tier = Tier::Public;     // TierOnRoute
  std::string digest;                 // ChunkLineNotNamed

  [[nodiscard]] std::string describe() const;
  friend bool operator==(const ManifestError&, const ManifestError&) = default;
};

[[nodiscard]] Expected<ChunkManifest, ManifestError> parse_manifest(std::string_view text);

// A bundle text read: its manifest and its chunk lines by hash.
struct BundleEntry {
  ChunkManifest manifest;
  ChunkTexts lines;
};

// One final line feed is dropped; a carriage return belongs to its line.
[[nodiscard]] Expected<BundleEntry, ManifestError> read_entry(std::string_view text);

// Where a chunk may be found besides the given lines: answers the bytes or
// none.
using ChunkSource = std::function<SharedText(const std::string& hash)>;

// Every chunk named by the manifest, looked up in `sources` in order; none
// when one chunk is found nowhere.
[[nodiscard]] std::optional<CompleteBundle> complete(ChunkManifest manifest, const std::vector<ChunkSource>& sources);

// Every chunk must be among the lines.
[[nodiscard]] std::optional<CompleteBundle> complete_from_lines(BundleEntry entry);

// A source over a map of chunks by hash.
[[nodiscard]] ChunkSource chunks_in(const ChunkTexts& texts);

// The bundle text of a complete bundle: the manifest line, then each distinct
// chunk of the manifest in manifest order.
[[nodiscard]] std::string bundle_text(const CompleteBundle& bundle);

}  // namespace tavrin::interpreter::bundle
