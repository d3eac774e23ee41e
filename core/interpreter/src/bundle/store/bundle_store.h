#pragma once

// The on-disk store of the UI bundle's two tiers under "<base>/ui-definitions":
// each tier's manifest ("public.json", "account.json"), the chunks by hash
// ("chunks/<sha256>"), the account tier's owner ("account.owner") and the
// launch-health record ("launch-health.json"). A tier is trusted only after
// every chunk was read back and its digest checked; a damaged chunk is deleted
// when met and its tier dropped. Writes are atomic (a writer-unique temporary
// name, flushed, renamed into place); the manifest is written last, so a
// manifest never names a chunk that is not on disk.
//
// It also opens the sealed account seed: AES-256-GCM under the 32-byte seed
// key with a fixed 17-byte label as additional data, over raw DEFLATE of an
// account-tier bundle text (inflated output capped at 64 MiB).
//
// Owner: the definition worker thread; nothing here takes a lock. Every
// failure is a value.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/base/expected.h"
#include "core/interpreter/src/bundle/store/chain.h"
#include "core/interpreter/src/bundle/store/launch_health.h"

namespace tavrin::interpreter::bundle {

// The additional data of the account seed's seal, shared with the backend.
inline constexpr std::string_view kSeedLabel = "tavrin-ui-seed-v1";
// The largest inflated account seed.
inline constexpr std::size_t kSeedInflateCap = 64u * 1024u * 1024u;

struct StoreFile {
  enum class Kind : std::uint8_t { ChunksFolder, Chunk, Manifest, AccountOwner, LaunchHealthFile };
  Kind kind = Kind::ChunksFolder;
  std::string hash;   // Chunk
  Tier tier = Tier::Public;  // Manifest

  [[nodiscard]] static StoreFile chunk(std::string hash) { return {Kind::Chunk, std::move(hash), Tier::Public}; }
  [[nodiscard]] static StoreFile manifest(Tier tier) { return {Kind::Manifest, {}, tier}; }
  [[nodiscard]] static StoreFile owner() { return {Kind::AccountOwner, {}, Tier::Public}; }
  [[nodiscard]] static StoreFile launch_health() { return {Kind::LaunchHealthFile, {}, Tier::Public}; }
  // The path below the store folder, also the name in failure texts.
  [[nodiscard]] std::string name() const;
};

struct StoreIoError {
  std::string name;
  // The operating system's failure in lower-case words.
  std::string kind;
  [[nodiscard]] std::string describe() const { return name + ": " + kind; }
  friend bool operator==(const StoreIoError&, const StoreIoError&) = default;
};

// The failure kind of an errno value in lower-case words ("entity not found").
[[nodiscard]] std::string io_kind_words(int error_number);

struct NoOwner {
  friend bool operator==(const NoOwner&, const NoOwner&) = default;
};
// Empty when stored.
using StoreOutcome = std::optional<std::variant<NoOwner, StoreIoError>>;
[[nodiscard]] std::string describe_store_outcome(const StoreOutcome& outcome);

struct TierLoadError {
  // Unreadable when set; otherwise `reason` (0 schema, 1 missing chunk, 2
  // damaged chunk) with the failure of removing the tier, if any.
  std::optional<StoreIoError> unreadable;
  std::uint8_t reason = 0;
  std::optional<StoreIoError> removal;
  [[nodiscard]] std::string describe() const;
};

struct AccountSeedError {
  enum class Kind : std::uint8_t { Unseal, BadBundle, PublicManifest, Incomplete, StoreFailed, NoReadBack };
  Kind kind = Kind::Unseal;
  std::uint8_t unseal_code = 0;  // 0 short, 1 does not authenticate, 2 not raw DEFLATE
  ManifestError manifest;        // BadBundle
  StoreOutcome store_outcome;    // StoreFailed
  [[nodiscard]] std::string describe() const;
};

// The 32-byte key that opens the account seed; printed as "<redacted>".
struct SeedKeyBytes {
  std::array<std::uint8_t, 32> bytes{};
  friend bool operator==(const SeedKeyBytes&, const SeedKeyBytes&) = default;
  friend std::ostream& operator<<(std::ostream& out, const SeedKeyBytes&) { return out << "<redacted>"; }
};

struct SeedKeyRecord {
  std::string account;
  std::string seed_id;
  SeedKeyBytes key;
  friend bool operator==(const SeedKeyRecord&, const SeedKeyRecord&) = default;
};

// Keeps one seed key record outside the store folder; failures are the
// keeper's own business.
class SeedKeyKeeper {
 public:
  virtual ~SeedKeyKeeper() = default;
  [[nodiscard]] virtual std::optional<SeedKeyRecord> load() = 0;
  virtual void save(const SeedKeyRecord& record) = 0;
  virtual void forget() = 0;
};

struct AccountSeed {
  // The digest of the envelope file's bytes.
  std::string seed_id;
  // {"recipients": [...]} as JSON text.
  std::string recipients_text;
  std::string sealed;
};

// Inflated plaintext, or the unseal code (0, 1, 2).
[[nodiscard]] Expected<std::string, std::uint8_t> open_account_seed(std::string_view sealed, const SeedKeyBytes& key);

struct PublicSeedFileError {
  enum class Kind : std::uint8_t { Unreadable, BadBundle, NotPublic, Incomplete };
  Kind kind = Kind::Unreadable;
  std::string io_kind;
  ManifestError manifest;
  [[nodiscard]] std::string describe() const;
};
struct AccountSeedFileError {
  enum class Kind : std::uint8_t { SeedFile, EnvelopeFile, NotJson, Schema };
  Kind kind = Kind::SeedFile;
  std::string detail;
  [[nodiscard]] std::string describe() const;
};

// "public.ndjson" of the seed folder.
[[nodiscard]] Expected<CompleteBundle, PublicSeedFileError> read_public_seed_file(const std::filesystem::path& folder);
// The public seed from bytes already in memory (the seed compiled into the library).
[[nodiscard]] Expected<CompleteBundle, PublicSeedFileError> read_public_seed_text(std::string_view text);
// "account.seed" and "account.seed.json" of the seed folder.
[[nodiscard]] Expected<AccountSeed, AccountSeedFileError> read_account_seed_files(const std::filesystem::path& folder);
[[nodiscard]] Expected<AccountSeed, AccountSeedFileError> read_seed_envelope(std::string_view envelope,
                                                                            std::string sealed);

// Commands of the store; each carries a request number that its reply repeats.
struct StartCommand { std::optional<std::string> account; };
struct OpenCommand { std::string account; };
struct ReceiveCommand { std::string text; Tier route = Tier::Public; };
struct StoreCommandStore { CompleteBundle bundle; std::optional<std::string> owner; };
struct DiscardTierCommand { Tier tier = Tier::Public; };
struct DropAccountTierCommand {};
struct ForgetSeedKeyCommand {};
struct RecordLaunchHealthCommand { LaunchHealthRecord record; };
struct SeedKeyArrivedCommand { SeedKeyRecord record; bool keep_only = false; };
struct InstallWithStoredKeyCommand { std::string account; };

using StoreCommandBody =
    std::variant<StartCommand, OpenCommand, ReceiveCommand, StoreCommandStore, DiscardTierCommand,
                 DropAccountTierCommand, ForgetSeedKeyCommand, RecordLaunchHealthCommand, SeedKeyArrivedCommand,
                 InstallWithStoredKeyCommand>;
struct StoreCommand {
  std::uint64_t request = 0;
  StoreCommandBody body;
};

struct StoredKeyIdentity {
  std::string account;
  std::string seed_id;
};
struct StartedReply {
  std::optional<LaunchHealthRecord> launch_health;
  std::optional<StoredKeyIdentity> stored_key;
  std::optional<CompleteBundle> public_tier;
  std::optional<CompleteBundle> account_tier;
  std::vector<std::string> notes;
};
struct OpenedReply {
  std::optional<CompleteBundle> public_tier;
  std::optional<CompleteBundle> account_tier;
  std::vector<std::string> notes;
};
struct ReceivedReply {
  Expected<CompleteBundle, ManifestError> bundle;
  // With NotAllHeld: the manifests the store holds.
  std::optional<ChunkManifest> held_public;
  std::optional<ChunkManifest> held_account;
};
struct StoredReply { StoreOutcome outcome; };
struct SeedInstallReply { std::optional<Expected<CompleteBundle, AccountSeedError>> installed; };
struct DoneReply {};

using StoreReplyBody = std::variant<StartedReply, OpenedReply, ReceivedReply, StoredReply, SeedInstallReply, DoneReply>;
struct StoreReply {
  std::uint64_t request = 0;
  StoreReplyBody body;
};

class BundleStore {
 public:
  BundleStore(std::filesystem::path base_folder, CompleteBundle public_seed, BundleStamp stamp,
              std::optional<AccountSeed> account_seed, std::shared_ptr<SeedKeyKeeper> keys);

  StoreReply apply(StoreCommand command);

  // File primitives, by store file.
  [[nodiscard]] Expected<std::optional<std::string>, StoreIoError> read_file(const StoreFile& file) const;
  [[nodiscard]] Expected<void, StoreIoError> write_file(const StoreFile& file, std::string_view bytes) const;
  [[nodiscard]] Expected<void, StoreIoError> remove_file(const StoreFile& file) const;

  struct Missing {};
  struct Damaged {};
  using ChunkRead = std::variant<SharedText, Missing, Damaged, StoreIoError>;
  [[nodiscard]] ChunkRead read_held_chunk(const std::string& hash) const;

  // None when the tier is not held.
  [[nodiscard]] Expected<std::optional<CompleteBundle>, TierLoadError> load_tier(Tier tier) const;
  std::optional<CompleteBundle> load_tier_noting(Tier tier, std::vector<std::string>& notes) const;
  [[nodiscard]] std::optional<ChunkManifest> held_manifest(Tier tier) const;
  [[nodiscard]] Expected<void, StoreIoError> release_account_tier(std::string_view account) const;
  StoreOutcome store_bundle(const CompleteBundle& bundle, const std::optional<std::string>& owner) const;
  void prune_chunks() const;
  [[nodiscard]] Expected<CompleteBundle, AccountSeedError> install_account_seed(const SeedKeyRecord& record) const;
  [[nodiscard]] std::optional<LaunchHealthRecord> read_launch_health() const;
  [[nodiscard]] Expected<void, StoreIoError> write_launch_health(const LaunchHealthRecord& record) const;

  [[nodiscard]] const std::filesystem::path& folder() const { return folder_; }
  [[nodiscard]] const CompleteBundle& public_seed() const { return public_seed_; }
  [[nodiscard]] const std::optional<AccountSeed>& account_seed() const { return account_seed_; }

 private:
  [[nodiscard]] std::filesystem::path path_of(const StoreFile& file) const { return folder_ / file.name(); }
  // The manifest file of the tier and, for the account tier when that went,
  // the owner file; the first failure.
  [[nodiscard]] Expected<void, StoreIoError> remove_tier_files(Tier tier) const;
  // Received lines, then held chunk files, then the public seed's chunks.
  [[nodiscard]] std::optional<CompleteBundle> complete_layered(BundleEntry entry) const;

  std::filesystem::path folder_;
  CompleteBundle public_seed_;
  BundleStamp stamp_;
  std::optional<AccountSeed> account_seed_;
  std::shared_ptr<SeedKeyKeeper> keys_;
};

}  // namespace tavrin::interpreter::bundle
