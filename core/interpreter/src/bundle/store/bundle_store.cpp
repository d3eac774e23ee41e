#include "core/interpreter/src/bundle/store/bundle_store.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <set>

#include "core/base/json_text.h"
#include "core/base/json_value.h"
#include "core/interpreter/src/vocabulary/vocabulary_document.h"

namespace tavrin::interpreter::bundle {

namespace fs = std::filesystem;
using json::JsonValue;

namespace {

constexpr std::size_t kInflateStep = 262'144;

StoreIoError io_error(const StoreFile& file, int error_number) { return {file.name(), io_kind_words(error_number)}; }

// Reads a whole file: none when it does not exist, else the bytes or errno.
Expected<std::optional<std::string>, int> read_path(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::optional<std::string>();
    return tl::unexpected(errno);
  }
  std::string bytes;
  char buffer[65536];
  while (true) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      return tl::unexpected(error);
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return std::optional<std::string>(std::move(bytes));
}

// Removes one path without following links: a file (or link) is unlinked; a
// folder goes with its contents. Absence is success; otherwise errno.
int remove_path(const fs::path& path) {
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return 0;
  const int error = errno;
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    std::error_code code;
    fs::remove_all(path, code);
    return code ? code.value() : 0;
  }
  return error;
}

std::string temp_suffix() {
  static std::atomic<std::uint64_t> counter{0};
  unsigned char random[6] = {};
  RAND_bytes(random, sizeof random);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string suffix = "." + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)) + "-";
  for (unsigned char byte : random) {
    suffix += kHex[byte >> 4];
    suffix += kHex[byte & 15];
  }
  return suffix + ".tmp";
}

int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return 0;
}

void sync_folder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Writes the bytes under a temporary name unique to this writer, flushes them
// and renames the file into place; errno of the first failing step.
int write_atomically(const fs::path& path, std::string_view bytes) {
  std::error_code code;
  fs::create_directories(path.parent_path(), code);
  if (code) return code.value();
  const fs::path temp = path.string() + temp_suffix();
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return errno;
  int error = write_all(fd, bytes);
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temp.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temp.c_str());
    return error;
  }
  sync_folder(path.parent_path());
  return 0;
}

}  // namespace

std::string io_kind_words(int error_number) {
  switch (error_number) {
    case ENOENT: return "entity not found";
    case EACCES:
    case EPERM: return "permission denied";
    case EEXIST: return "entity already exists";
    case ENOTDIR: return "not a directory";
    case EISDIR: return "is a directory";
    case ENOTEMPTY: return "directory not empty";
    case EROFS: return "read-only filesystem or storage medium";
    case ENOSPC: return "no storage space";
    case EDQUOT: return "filesystem quota exceeded";
    case EINVAL: return "invalid input parameter";
    case ELOOP: return "filesystem loop or indirection limit";
    case ENAMETOOLONG: return "invalid filename";
    case EINTR: return "operation interrupted";
    case ENOMEM: return "out of memory";
    case EBUSY: return "resource busy";
    case EXDEV: return "cross-device link or rename";
    case EFBIG: return "file too large";
    default: return "uncategorized error";
  }
}

std::string StoreFile::name() const {
  switch (kind) {
    case Kind::ChunksFolder: return "chunks";
    case Kind::Chunk: return "chunks/" + hash;
    case Kind::Manifest: return std::string(tier_word(tier)) + ".json";
    case Kind::AccountOwner: return "account.owner";
    case Kind::LaunchHealthFile: return "launch-health.json";
  }
  return {};
}

std::string describe_store_outcome(const StoreOutcome& outcome) {
  if (!outcome) return "stored";
  if (std::holds_alternative<NoOwner>(*outcome)) return "account manifest has no owner";
  return std::get<StoreIoError>(*outcome).describe();
}

std::string TierLoadError::describe() const {
  if (unreadable) return "unreadable: " + unreadable->describe();
  static constexpr std::string_view kReasons[] = {"manifest schema mismatch",
                                                  "a chunk named by the manifest is missing",
                                                  "chunk bytes differ from its hash"};
  std::string text(kReasons[std::min<std::size_t>(reason, 2)]);
  if (removal) text += ", and not removed: " + removal->describe();
  return text;
}

std::string AccountSeedError::describe() const {
  switch (kind) {
    case Kind::Unseal:
      switch (unseal_code) {
        case 0: return "account seed is shorter than its nonce and tag";
        case 1: return "account seed does not authenticate with this seed key";
        default: return "account seed plaintext is not raw DEFLATE";
      }
    case Kind::BadBundle: return "account seed: " + manifest.describe();
    case Kind::PublicManifest: return "account seed carries a public manifest";
    case Kind::Incomplete: return "account seed does not complete its manifest";
    case Kind::StoreFailed: return "account seed: " + describe_store_outcome(store_outcome);
    case Kind::NoReadBack: return "account seed does not read back from the chunk store";
  }
  return {};
}

std::string PublicSeedFileError::describe() const {
  switch (kind) {
    case Kind::Unreadable: return "bundled public seed: " + io_kind;
    case Kind::BadBundle: return "bundled public seed: " + manifest.describe();
    case Kind::NotPublic: return "bundled public seed: the manifest is not a public manifest";
    case Kind::Incomplete: return "bundled public seed: chunks named by the manifest are not all in the file";
  }
  return {};
}

std::string AccountSeedFileError::describe() const {
  switch (kind) {
    case Kind::SeedFile: return "bundled account seed: the seed file: " + detail;
    case Kind::EnvelopeFile: return "bundled account seed: the envelope file: " + detail;
    case Kind::NotJson: return "bundled account seed: the envelope is not JSON: " + detail;
    case Kind::Schema: return "bundled account seed: envelope schema mismatch";
  }
  return {};
}

Expected<std::string, std::uint8_t> open_account_seed(std::string_view sealed, const SeedKeyBytes& key) {
  constexpr std::size_t kNonce = 12;
  constexpr std::size_t kTag = 16;
  if (sealed.size() < kNonce + kTag) return tl::unexpected(std::uint8_t{0});
  const auto* bytes = reinterpret_cast<const unsigned char*>(sealed.data());
  const std::size_t cipher_size = sealed.size() - kNonce - kTag;

  std::string plain(cipher_size, '\0');
  bool authentic = false;
  {
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int length = 0;
    authentic = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
                EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonce, nullptr) == 1 &&
                EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.bytes.data(), bytes) == 1 &&
                EVP_DecryptUpdate(ctx.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(kSeedLabel.data()),
                                  static_cast<int>(kSeedLabel.size())) == 1 &&
                EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &length, bytes + kNonce,
                                  static_cast<int>(cipher_size)) == 1 &&
                EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTag,
                                    const_cast<unsigned char*>(bytes + kNonce + cipher_size)) == 1 &&
                EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + length, &length) == 1;
  }
  if (!authentic) {
    // Nothing of an unauthenticated plaintext is kept or used.
    OPENSSL_cleanse(plain.data(), plain.size());
    return tl::unexpected(std::uint8_t{1});
  }

  z_stream stream{};
  if (inflateInit2(&stream, -15) != Z_OK) return tl::unexpected(std::uint8_t{2});
  stream.next_in = reinterpret_cast<Bytef*>(plain.data());
  stream.avail_in = static_cast<uInt>(plain.size());
  std::string out;
  int status = Z_OK;
  while (status != Z_STREAM_END) {
    if (out.size() >= kSeedInflateCap) break;
    const std::size_t before = out.size();
    const std::size_t step = std::min(kInflateStep, kSeedInflateCap - before);
    out.resize(before + step);
    stream.next_out = reinterpret_cast<Bytef*>(out.data() + before);
    stream.avail_out = static_cast<uInt>(step);
    status = inflate(&stream, Z_NO_FLUSH);
    out.resize(before + step - stream.avail_out);
    if (status == Z_STREAM_END) break;
    // Input used up before the final block, or a broken stream.
    if (status != Z_OK || (stream.avail_in == 0 && stream.avail_out != 0)) break;
  }
  inflateEnd(&stream);
  if (status != Z_STREAM_END) return tl::unexpected(std::uint8_t{2});
  return out;
}

namespace {

Expected<CompleteBundle, PublicSeedFileError> public_seed_from(std::string_view text) {
  using Kind = PublicSeedFileError::Kind;
  auto entry = read_entry(text);
  if (!entry) return tl::unexpected(PublicSeedFileError{Kind::BadBundle, {}, entry.error()});
  if (entry->manifest.tier != Tier::Public) return tl::unexpected(PublicSeedFileError{Kind::NotPublic, {}, {}});
  auto bundle = complete_from_lines(std::move(*entry));
  if (!bundle) return tl::unexpected(PublicSeedFileError{Kind::Incomplete, {}, {}});
  return std::move(*bundle);
}

}  // namespace

Expected<CompleteBundle, PublicSeedFileError> read_public_seed_text(std::string_view text) {
  return public_seed_from(text);
}

Expected<CompleteBundle, PublicSeedFileError> read_public_seed_file(const fs::path& folder) {
  auto read = read_path(folder / "public.ndjson");
  if (!read || !*read) {
    return tl::unexpected(PublicSeedFileError{PublicSeedFileError::Kind::Unreadable,
                                              io_kind_words(read ? ENOENT : read.error()), {}});
  }
  return public_seed_from(**read);
}

Expected<AccountSeed, AccountSeedFileError> read_seed_envelope(std::string_view envelope, std::string sealed) {
  using Kind = AccountSeedFileError::Kind;
  auto parsed = json::parse(envelope);
  if (!parsed) return tl::unexpected(AccountSeedFileError{Kind::NotJson, parsed.error().message});
  const JsonValue* version = parsed->get("version");
  const JsonValue* recipients = parsed->get("recipients");
  bool fits = parsed->is_object() && version && JsonValue::eq(*version, JsonValue::from_number(1)) && recipients &&
              recipients->is_array();
  if (fits) {
    for (const JsonValue& item : *recipients->as_array()) fits = fits && item.is_object();
  }
  if (!fits) return tl::unexpected(AccountSeedFileError{Kind::Schema, {}});
  AccountSeed seed;
  seed.seed_id = vocabulary::identity_digest(envelope);
  seed.recipients_text = json::to_text(JsonValue::from_object(json::JsonObject{{"recipients", *recipients}}));
  seed.sealed = std::move(sealed);
  return seed;
}

Expected<AccountSeed, AccountSeedFileError> read_account_seed_files(const fs::path& folder) {
  using Kind = AccountSeedFileError::Kind;
  auto sealed = read_path(folder / "account.seed");
  if (!sealed || !*sealed) {
    return tl::unexpected(AccountSeedFileError{Kind::SeedFile, io_kind_words(sealed ? ENOENT : sealed.error())});
  }
  auto envelope = read_path(folder / "account.seed.json");
  if (!envelope || !*envelope) {
    return tl::unexpected(
        AccountSeedFileError{Kind::EnvelopeFile, io_kind_words(envelope ? ENOENT : envelope.error())});
  }
  return read_seed_envelope(**envelope, std::move(**sealed));
}

BundleStore::BundleStore(fs::path base_folder, CompleteBundle public_seed, BundleStamp stamp,
                         std::optional<AccountSeed> account_seed, std::shared_ptr<SeedKeyKeeper> keys)
    : folder_(std::move(base_folder) / "ui-definitions"),
      public_seed_(std::move(public_seed)),
      stamp_(std::move(stamp)),
      account_seed_(std::move(account_seed)),
      keys_(std::move(keys)) {}

Expected<std::optional<std::string>, StoreIoError> BundleStore::read_file(const StoreFile& file) const {
  auto read = read_path(path_of(file));
  if (!read) return tl::unexpected(io_error(file, read.error()));
  return std::move(*read);
}

Expected<void, StoreIoError> BundleStore::write_file(const StoreFile& file, std::string_view bytes) const {
  if (const int error = write_atomically(path_of(file), bytes); error != 0) {
    return tl::unexpected(io_error(file, error));
  }
  return {};
}

Expected<void, StoreIoError> BundleStore::remove_file(const StoreFile& file) const {
  if (const int error = remove_path(path_of(file)); error != 0) return tl::unexpected(io_error(file, error));
  return {};
}

BundleStore::ChunkRead BundleStore::read_held_chunk(const std::string& hash) const {
  const StoreFile file = StoreFile::chunk(hash);
  auto read = read_file(file);
  if (!read) return read.error();
  if (!*read) return Missing{};
  if (vocabulary::identity_digest(**read) != hash) {
    (void)remove_file(file);
    return Damaged{};
  }
  return std::make_shared<const std::string>(std::move(**read));
}

Expected<void, StoreIoError> BundleStore::remove_tier_files(Tier tier) const {
  auto removed = remove_file(StoreFile::manifest(tier));
  if (!removed) return removed;
  if (tier == Tier::Account) return remove_file(StoreFile::owner());
  return {};
}

Expected<std::optional<CompleteBundle>, TierLoadError> BundleStore::load_tier(Tier tier) const {
  auto read = read_file(StoreFile::manifest(tier));
  if (!read) return tl::unexpected(TierLoadError{read.error(), 0, {}});
  if (!*read) return std::optional<CompleteBundle>();

  std::uint8_t reason = 0;
  auto manifest = parse_manifest(**read);
  if (manifest && manifest->tier == tier) {
    CompleteBundle bundle;
    bool held = true;
    for (const auto& entry : manifest->chunks) {
      if (bundle.chunks.contains(entry.hash)) continue;
      auto chunk = read_held_chunk(entry.hash);
      if (auto* bytes = std::get_if<SharedText>(&chunk)) {
        bundle.chunks.emplace(entry.hash, std::move(*bytes));
        continue;
      }
      if (auto* failure = std::get_if<StoreIoError>(&chunk)) return tl::unexpected(TierLoadError{*failure, 0, {}});
      reason = std::holds_alternative<Missing>(chunk) ? 1 : 2;
      held = false;
      break;
    }
    if (held) {
      bundle.manifest = std::make_shared<const ChunkManifest>(std::move(*manifest));
      return std::optional<CompleteBundle>(std::move(bundle));
    }
  }
  TierLoadError error{std::nullopt, reason, std::nullopt};
  if (auto removed = remove_tier_files(tier); !removed) error.removal = removed.error();
  return tl::unexpected(std::move(error));
}

std::optional<CompleteBundle> BundleStore::load_tier_noting(Tier tier, std::vector<std::string>& notes) const {
  auto loaded = load_tier(tier);
  if (!loaded) {
    notes.push_back(std::string(tier_word(tier)) + " manifest: " + loaded.error().describe());
    return std::nullopt;
  }
  return std::move(*loaded);
}

std::optional<ChunkManifest> BundleStore::held_manifest(Tier tier) const {
  auto loaded = load_tier(tier);
  if (!loaded || !*loaded) return std::nullopt;
  return *(*loaded)->manifest;
}

Expected<void, StoreIoError> BundleStore::release_account_tier(std::string_view account) const {
  struct stat info {};
  if (::stat(path_of(StoreFile::manifest(Tier::Account)).c_str(), &info) != 0) return {};
  auto owner = read_file(StoreFile::owner());
  if (!owner) return tl::unexpected(owner.error());
  if (*owner && **owner == account) return {};
  auto removed = remove_tier_files(Tier::Account);
  prune_chunks();
  return removed;
}

StoreOutcome BundleStore::store_bundle(const CompleteBundle& bundle, const std::optional<std::string>& owner) const {
  const Tier tier = bundle.manifest->tier;
  if (tier == Tier::Account) {
    if (!owner) return NoOwner{};
    auto held = read_file(StoreFile::owner());
    if (!held || !*held || **held != *owner) {
      if (auto removed = remove_tier_files(Tier::Account); !removed) return removed.error();
    }
  }
  std::vector<const std::string*> hashes;
  hashes.reserve(bundle.chunks.size());
  for (const auto& [hash, bytes] : bundle.chunks) hashes.push_back(&hash);
  std::sort(hashes.begin(), hashes.end(), [](const std::string* a, const std::string* b) { return *a < *b; });
  for (const std::string* hash : hashes) {
    if (std::holds_alternative<SharedText>(read_held_chunk(*hash))) continue;
    if (auto written = write_file(StoreFile::chunk(*hash), *bundle.chunks.at(*hash)); !written) {
      return written.error();
    }
  }
  if (tier == Tier::Account) {
    if (auto written = write_file(StoreFile::owner(), *owner); !written) return written.error();
  }
  if (auto written = write_file(StoreFile::manifest(tier), bundle.manifest->text); !written) return written.error();
  prune_chunks();
  return std::nullopt;
}

void BundleStore::prune_chunks() const {
  std::set<std::string, std::less<>> kept;
  for (Tier tier : {Tier::Public, Tier::Account}) {
    auto read = read_file(StoreFile::manifest(tier));
    if (!read) return;
    if (!*read) continue;
    auto manifest = parse_manifest(**read);
    if (!manifest) continue;
    for (const auto& entry : manifest->chunks) kept.insert(entry.hash);
  }
  std::error_code code;
  fs::directory_iterator walk(path_of(StoreFile{}), code);
  if (code) return;
  for (const fs::directory_iterator end; walk != end; walk.increment(code)) {
    if (code) return;
    const std::string name = walk->path().filename().string();
    if (kept.contains(name)) continue;
    (void)remove_path(walk->path());
  }
}

std::optional<CompleteBundle> BundleStore::complete_layered(BundleEntry entry) const {
  const ChunkTexts lines = std::move(entry.lines);
  return complete(std::move(entry.manifest),
                  {chunks_in(lines),
                   [this](const std::string& hash) -> SharedText {
                     auto read = read_held_chunk(hash);
                     auto* bytes = std::get_if<SharedText>(&read);
                     return bytes ? *bytes : nullptr;
                   },
                   chunks_in(public_seed_.chunks)});
}

Expected<CompleteBundle, AccountSeedError> BundleStore::install_account_seed(const SeedKeyRecord& record) const {
  using Kind = AccountSeedError::Kind;
  if (!account_seed_) return tl::unexpected(AccountSeedError{Kind::Incomplete, 0, {}, {}});
  auto plain = open_account_seed(account_seed_->sealed, record.key);
  if (!plain) return tl::unexpected(AccountSeedError{Kind::Unseal, plain.error(), {}, {}});
  auto entry = read_entry(*plain);
  if (!entry) return tl::unexpected(AccountSeedError{Kind::BadBundle, 0, entry.error(), {}});
  if (entry->manifest.tier == Tier::Public) return tl::unexpected(AccountSeedError{Kind::PublicManifest, 0, {}, {}});
  auto bundle = complete_layered(std::move(*entry));
  if (!bundle) return tl::unexpected(AccountSeedError{Kind::Incomplete, 0, {}, {}});

  const auto clean_up = [this] {
    if (remove_file(StoreFile::manifest(Tier::Account))) (void)remove_file(StoreFile::owner());
    prune_chunks();
  };
  if (auto outcome = store_bundle(*bundle, record.account)) {
    clean_up();
    return tl::unexpected(AccountSeedError{Kind::StoreFailed, 0, {}, std::move(outcome)});
  }
  auto loaded = load_tier(Tier::Account);
  if (!loaded || !*loaded) {
    clean_up();
    return tl::unexpected(AccountSeedError{Kind::NoReadBack, 0, {}, {}});
  }
  return std::move(**loaded);
}

std::optional<LaunchHealthRecord> BundleStore::read_launch_health() const {
  auto read = read_file(StoreFile::launch_health());
  if (!read || !*read) return std::nullopt;
  auto parsed = json::parse(**read);
  if (!parsed) return std::nullopt;
  return bundle::read_launch_health(*parsed, stamp_);
}

Expected<void, StoreIoError> BundleStore::write_launch_health(const LaunchHealthRecord& record) const {
  return write_file(StoreFile::launch_health(), json::to_text(bundle::write_launch_health(record, stamp_)));
}

StoreReply BundleStore::apply(StoreCommand command) {
  StoreReply reply{command.request, DoneReply{}};
  std::visit(
      [&](auto& body) {
        using T = std::decay_t<decltype(body)>;
        if constexpr (std::is_same_v<T, StartCommand>) {
          StartedReply started;
          started.launch_health = read_launch_health();
          if (keys_) {
            if (auto record = keys_->load()) started.stored_key = StoredKeyIdentity{record->account, record->seed_id};
          }
          started.public_tier = load_tier_noting(Tier::Public, started.notes);
          if (body.account && release_account_tier(*body.account)) {
            started.account_tier = load_tier_noting(Tier::Account, started.notes);
          }
          reply.body = std::move(started);
        } else if constexpr (std::is_same_v<T, OpenCommand>) {
          OpenedReply opened;
          opened.public_tier = load_tier_noting(Tier::Public, opened.notes);
          if (release_account_tier(body.account)) opened.account_tier = load_tier_noting(Tier::Account, opened.notes);
          reply.body = std::move(opened);
        } else if constexpr (std::is_same_v<T, ReceiveCommand>) {
          auto entry = read_entry(body.text);
          ReceivedReply received{tl::unexpected(ManifestError{}), std::nullopt, std::nullopt};
          if (!entry) {
            received.bundle = tl::unexpected(entry.error());
          } else if (entry->manifest.tier != body.route) {
            received.bundle = tl::unexpected(
                ManifestError{ManifestError::Kind::TierOnRoute, entry->manifest.tier, body.route, {}});
          } else if (auto bundle = complete_layered(std::move(*entry))) {
            received.bundle = std::move(*bundle);
          } else {
            received.bundle = tl::unexpected(ManifestError{ManifestError::Kind::NotAllHeld, {}, {}, {}});
            received.held_public = held_manifest(Tier::Public);
            received.held_account = held_manifest(Tier::Account);
          }
          reply.body = std::move(received);
        } else if constexpr (std::is_same_v<T, StoreCommandStore>) {
          reply.body = StoredReply{store_bundle(body.bundle, body.owner)};
        } else if constexpr (std::is_same_v<T, DiscardTierCommand>) {
          (void)remove_tier_files(body.tier);
          prune_chunks();
        } else if constexpr (std::is_same_v<T, DropAccountTierCommand>) {
          (void)remove_tier_files(Tier::Account);
          prune_chunks();
          if (keys_) keys_->forget();
        } else if constexpr (std::is_same_v<T, ForgetSeedKeyCommand>) {
          if (keys_) keys_->forget();
        } else if constexpr (std::is_same_v<T, RecordLaunchHealthCommand>) {
          (void)write_launch_health(body.record);
        } else if constexpr (std::is_same_v<T, SeedKeyArrivedCommand>) {
          if (keys_) keys_->save(body.record);
          SeedInstallReply install;
          if (!body.keep_only && account_seed_ && body.record.seed_id == account_seed_->seed_id) {
            install.installed = install_account_seed(body.record);
          }
          reply.body = std::move(install);
        } else if constexpr (std::is_same_v<T, InstallWithStoredKeyCommand>) {
          SeedInstallReply install;
          if (account_seed_ && keys_) {
            auto record = keys_->load();
            if (record && record->account == body.account && record->seed_id == account_seed_->seed_id) {
              install.installed = install_account_seed(*record);
            }
          }
          reply.body = std::move(install);
        }
      },
      command.body);
  return reply;
}

}  // namespace tavrin::interpreter::bundle
