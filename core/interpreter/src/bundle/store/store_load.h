#pragma once

// The load of stored bundles at start: the stored account tier, then the
// signed-in account's sealed seed, then the stored public tier (only with a
// launch-health record), each admitted by the launch-health rule and taken
// only once it compiles on the worker. The first that compiles ends the
// load; none leaves the caller to fall back to the built-in public seed.
//
// The load does no work of its own: each stage leaves one request for the
// worker in the outbox (open the seed, or compile a chunk set), plus the tier
// drops and launch-health writes the rules ask for, and waits for the answer
// of its own kind. Owner: the delivery's owner thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/interpreter/src/bundle/store/bundle_store.h"
#include "core/interpreter/src/bundle/store/launch_health.h"
#include "core/interpreter/src/compile/loaded_definition.h"

namespace tavrin::interpreter::bundle {

// "cache" for a stored tier, "account_seed" for the seed, "bundle" for the
// built-in public seed, "fetched" for a tier the running delivery fetched.
enum class BundleSource : std::uint8_t { Cache, AccountSeed, Bundle, Fetched };
[[nodiscard]] std::string_view source_word(BundleSource source);

struct FallbackReport {
  std::string reason;  // "launch_unproven", "cache_corrupt", "seed_unreadable"
  Tier tier = Tier::Public;
  std::string error;
  friend bool operator==(const FallbackReport&, const FallbackReport&) = default;
};

struct LoadContext {
  compile::VocabularyIdentity identity;
  std::optional<std::string> seed_account;
  bool seed_wanted = false;
  std::optional<compile::ChunkSet> stored_public;
  std::optional<compile::ChunkSet> stored_account;
  std::vector<std::string> problems;
};

struct LoadedBundle {
  compile::ChunkSet chunks;
  std::shared_ptr<const compile::LoadedDefinition> definition;
  BundleSource source = BundleSource::Cache;
};

struct LoadResult {
  compile::VocabularyIdentity identity;
  std::optional<LoadedBundle> loaded;
  std::optional<ChunkManifest> stored_public_manifest;
  std::optional<ChunkManifest> loaded_account_manifest;
  std::vector<std::string> problems;
  std::optional<std::string> seed_problem;
  bool seed_absent = false;
};

// What the load asks of the worker and the store.
struct LoadOutbox {
  struct OpenSeed {
    std::string account;
  };
  struct Compile {
    compile::ChunkSet chunks;
    compile::VocabularyIdentity identity;
  };
  // The worker's next request; a newer one replaces an older one.
  std::optional<std::variant<OpenSeed, Compile>> next;
  std::vector<Tier> drop_tiers;
  std::vector<FallbackReport> reports;
};

// The worker's answer to opening the seed.
struct SeedAnswer {
  std::optional<compile::ChunkSet> chunks;  // the seed's bundle
  std::optional<std::string> problem;       // its failure text
  // Neither: no seed.
};

class StoreLoad {
 public:
  enum class Stage : std::uint8_t { StoredAccount = 0, Seed = 1, AccountSeed = 2, StoredPublic = 3, Done = 4 };

  // Starts the load; `health` is the launch-health rule (none without a
  // record). The result is set when the load ended at once.
  StoreLoad(LoadContext context, LaunchAdmission* health, LoadOutbox& outbox);

  [[nodiscard]] Stage stage() const { return stage_; }
  // The result, once the load has ended (taken once).
  [[nodiscard]] std::optional<LoadResult> take_result() { return std::exchange(result_, std::nullopt); }

  // Answers of the worker; an answer of another kind than the stage waits
  // for is dropped.
  void take_seed(SeedAnswer answer, LoadOutbox& outbox);
  void take_compiled(Expected<std::shared_ptr<const compile::LoadedDefinition>, std::string> outcome,
                     LoadOutbox& outbox);

 private:
  bool admitted(const compile::ChunkSet& chunks, LoadOutbox& outbox);
  void request_compile(compile::ChunkSet chunks, Stage stage, LoadOutbox& outbox);
  void request_seed(LoadOutbox& outbox);
  void load_public(LoadOutbox& outbox);
  void finish(std::optional<LoadedBundle> loaded);

  LoadContext context_;
  LaunchAdmission* health_;
  Stage stage_ = Stage::Done;
  std::optional<compile::ChunkSet> compiling_;
  std::optional<ChunkManifest> loaded_account_manifest_;
  std::optional<std::string> seed_problem_;
  bool seed_absent_ = false;
  std::optional<LoadResult> result_;
};

}  // namespace tavrin::interpreter::bundle
