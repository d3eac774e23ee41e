#include "core/interpreter/src/bundle/store/bundle_store.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/base/json_text.h"
#include "core/client-protocol/testing/oracle.h"
#include "core/client-protocol/testing/temp_dir.h"
#include "core/interpreter/src/vocabulary/vocabulary_document.h"

namespace tavrin::interpreter::bundle {
namespace {

namespace fs = std::filesystem;
using client_protocol::testing::TempDir;
using vocabulary::identity_digest;

const std::string kOracle = std::string(std::getenv("TAVRIN_SOURCE_DIR") ? std::getenv("TAVRIN_SOURCE_DIR") : ".") +
                            "/core/interpreter/testing/bundle_oracle.py";
constexpr std::string_view kKeyHex = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";

std::string read_whole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_whole(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Runs the python builder: the bundle text of `chunks` for the tier.
std::string python_bundle(const TempDir& dir, const std::string& tier, const std::vector<std::string>& chunks,
                          const std::string& seed = "g1") {
  const fs::path out = dir / ("bundle-" + tier + "-" + seed + ".ndjson");
  const auto generation =
      client_protocol::testing::run_oracle("/usr/bin/python3 " + kOracle + " bundle " + tier + " " + out.string() + " " + seed, chunks);
  EXPECT_EQ(generation.size(), 1u);
  return read_whole(out);
}

std::string python_seal(const TempDir& dir, std::string_view plain, std::string_view key_hex = kKeyHex,
                        std::string_view label = kSeedLabel) {
  const fs::path in = dir / "plain.bin";
  const fs::path out = dir / "sealed.bin";
  write_whole(in, plain);
  client_protocol::testing::run_oracle("/usr/bin/python3 " + kOracle + " seal " + std::string(key_hex) + " " +
                                           std::string(label) + " " + in.string() + " " + out.string(),
                                       {});
  return read_whole(out);
}

SeedKeyBytes test_key(std::uint8_t first = 0) {
  SeedKeyBytes key;
  for (std::size_t i = 0; i < 32; ++i) key.bytes[i] = static_cast<std::uint8_t>(first + i);
  return key;
}

std::string manifest_text(std::string_view tier, const std::vector<std::string>& chunks) {
  std::string text = R"({"generation":")" + identity_digest(std::string(tier) + "gen") + R"(","tier":")" +
                     std::string(tier) + R"(","chunks":[)";
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    if (i) text += ",";
    text += R"({"id":"c)" + std::to_string(i) + R"(","hash":")" + identity_digest(chunks[i]) + R"("})";
  }
  return text + "]}";
}

CompleteBundle make_bundle(std::string_view tier, const std::vector<std::string>& chunks) {
  std::string text = manifest_text(tier, chunks);
  for (const auto& chunk : chunks) text += "\n" + chunk;
  auto entry = read_entry(text);
  EXPECT_TRUE(entry.has_value());
  return *complete_from_lines(std::move(*entry));
}

class MemoryKeys final : public SeedKeyKeeper {
 public:
  std::optional<SeedKeyRecord> load() override { return record; }
  void save(const SeedKeyRecord& saved) override { record = saved; }
  void forget() override { record.reset(); }
  std::optional<SeedKeyRecord> record;
};

struct StoreFixture {
  TempDir dir;
  std::shared_ptr<MemoryKeys> keys = std::make_shared<MemoryKeys>();
  BundleStore store{dir.path(), make_bundle("public", {R"({"strings":{"seed":"x"}})"}), {"v1", "b1"}, std::nullopt,
                    keys};
  fs::path folder() const { return dir.path() / "ui-definitions"; }
};

TEST(BundleChain, ManifestFaultsByTable) {
  const std::string h = identity_digest("x");
  const std::string g = identity_digest("g");
  struct Case {
    std::string text;
    std::optional<ManifestError::Kind> fault;
  };
  const std::vector<Case> cases = {
      {R"({"generation":")" + g + R"(","tier":"public","chunks":[]})", std::nullopt},
      {"[]", ManifestError::Kind::SchemaMismatch},
      {"", ManifestError::Kind::SchemaMismatch},
      {R"({"generation":")" + g + R"(","tier":"Public","chunks":[]})", ManifestError::Kind::SchemaMismatch},
      {R"({"generation":")" + identity_digest("g").substr(0, 63) + R"(","tier":"public","chunks":[]})",
       ManifestError::Kind::SchemaMismatch},
      {R"({"generation":"ABCDEF)" + g.substr(6) + R"(","tier":"public","chunks":[]})",
       ManifestError::Kind::SchemaMismatch},
      {R"({"generation":")" + g + R"(","tier":"account","chunks":{}})", ManifestError::Kind::SchemaMismatch},
      {R"({"generation":")" + g + R"(","tier":"public","chunks":[{"id":"a","hash":")" + h + R"("},{"id":"a","hash":")" +
           identity_digest("y") + R"("}]})",
       ManifestError::Kind::ChunkEntrySchemaMismatch},
      {R"({"generation":")" + g + R"(","tier":"public","chunks":[{"id":"a","hash":"g)" + h.substr(1) + R"("}]})",
       ManifestError::Kind::ChunkEntrySchemaMismatch},
      {R"({"generation":")" + g + R"(","tier":"public","chunks":[{"id":1,"hash":")" + h + R"("}]})",
       ManifestError::Kind::ChunkEntrySchemaMismatch},
      {R"({"generation":")" + g + R"(","tier":"public","chunks":[3]})", ManifestError::Kind::ChunkEntrySchemaMismatch},
  };
  for (const auto& c : cases) {
    auto parsed = parse_manifest(c.text);
    if (!c.fault) {
      EXPECT_TRUE(parsed.has_value()) << c.text;
    } else {
      ASSERT_FALSE(parsed.has_value()) << c.text;
      EXPECT_EQ(parsed.error().kind, *c.fault) << c.text;
    }
  }
  auto kept = parse_manifest(R"({"generation":")" + g + R"(","tier":"account","order":7,"chunks":[{"id":"a","hash":")" +
                             h + R"(","components":["x",2,"y"]},{"id":"b","hash":")" + h + R"("}]})");
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->tier, Tier::Account);
  EXPECT_FALSE(kept->order.has_value());
  EXPECT_EQ(kept->chunks[0].components, (std::vector<std::string>{"x", "y"}));
  const ManifestError on_route{ManifestError::Kind::TierOnRoute, Tier::Account, Tier::Public, {}};
  EXPECT_EQ(on_route.describe(), "manifest tier account on the public route");
}

TEST(BundleChain, LinesAreNamedByTheirDigest) {
  const std::vector<std::string> chunks = {R"({"a":1})", R"({"b":2})"};
  const std::string text = manifest_text("public", chunks) + "\n" + chunks[0] + "\n" + chunks[1];
  ASSERT_TRUE(read_entry(text).has_value());
  ASSERT_TRUE(read_entry(text + "\n").has_value());

  // A second final line feed is an empty chunk line, named by nothing.
  auto doubled = read_entry(text + "\n\n");
  ASSERT_FALSE(doubled.has_value());
  EXPECT_EQ(doubled.error().describe(), "chunk line " + identity_digest("") + " is not named by the manifest");

  // A carriage return belongs to its line.
  const std::string crlf = manifest_text("public", chunks) + "\n" + chunks[0] + "\r\n" + chunks[1];
  auto refused = read_entry(crlf);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().describe(),
            "chunk line " + identity_digest(chunks[0] + "\r") + " is not named by the manifest");

  // A manifest naming a chunk the text lacks reads, but does not complete.
  auto partial = read_entry(manifest_text("public", chunks) + "\n" + chunks[0]);
  ASSERT_TRUE(partial.has_value());
  EXPECT_FALSE(complete_from_lines(std::move(*partial)).has_value());
}

TEST(BundleChain, ReadsWhatPythonBuilds) {
  TempDir dir;
  const std::vector<std::string> chunks = {R"({"screens":{"a":{}}})", R"({"navigation":{"tabs":{}}})", "{}"};
  const std::string text = python_bundle(dir, "account", chunks);
  auto entry = read_entry(text);
  ASSERT_TRUE(entry.has_value()) << entry.error().describe();
  EXPECT_EQ(entry->manifest.tier, Tier::Account);
  ASSERT_EQ(entry->manifest.chunks.size(), 3u);
  auto bundle = complete_from_lines(std::move(*entry));
  ASSERT_TRUE(bundle.has_value());
  for (const auto& chunk : chunks) EXPECT_EQ(*bundle->chunks.at(identity_digest(chunk)), chunk);
  // Written back, the text is the python text without its final line feed.
  EXPECT_EQ(bundle_text(*bundle) + "\n", text);
}

TEST(AccountSeed, OpensWhatPythonSealsAndRefusesTheRest) {
  TempDir dir;
  const std::string plain = "a bundle text\nwith two lines";
  EXPECT_EQ(open_account_seed(python_seal(dir, plain), test_key()).value(), plain);

  struct Case {
    std::string name;
    std::string sealed;
    std::uint8_t code;
  };
  const std::string other_key = "ff" + std::string(kKeyHex.substr(2));
  std::string flipped = python_seal(dir, plain);
  flipped[20] ^= 1;
  // 28 bytes: a valid tag over an empty ciphertext, which is no DEFLATE stream.
  const std::vector<Case> cases = {
      {"27 bytes", std::string(27, 'x'), 0},
      {"other key", python_seal(dir, plain, other_key), 1},
      {"other label", python_seal(dir, plain, kKeyHex, "tavrin-ui-seed-v2"), 1},
      {"flipped byte", flipped, 1},
  };
  for (const auto& c : cases) {
    auto opened = open_account_seed(c.sealed, test_key());
    ASSERT_FALSE(opened.has_value()) << c.name;
    EXPECT_EQ(opened.error(), c.code) << c.name;
  }
  // An empty ciphertext needs a seal of no DEFLATE data at all.
  const auto write_raw = [&](std::string_view body) {
    const fs::path in = dir / "raw.bin";
    write_whole(in, body);
    return client_protocol::testing::run_oracle(
        "/usr/bin/python3 -c 'import os,sys\nfrom cryptography.hazmat.primitives.ciphers.aead import AESGCM\n"
        "n=os.urandom(12);d=open(sys.argv[1],\"rb\").read()\n"
        "sys.stdout.write((n+AESGCM(bytes.fromhex(sys.argv[2])).encrypt(n,d,b\"tavrin-ui-seed-v1\")).hex()+\"\\n\")' " +
            in.string() + " " + std::string(kKeyHex),
        {});
  };
  const auto hex_to_bytes = [](const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
  };
  const std::string twenty_eight = hex_to_bytes(write_raw("").at(0));
  ASSERT_EQ(twenty_eight.size(), 28u);
  EXPECT_EQ(open_account_seed(twenty_eight, test_key()).error(), 2);
  // A stream cut before its final block.
  const std::string cut = hex_to_bytes(write_raw(std::string("\x00\x05\x00\xfa\xff" "ab", 7)).at(0));
  EXPECT_EQ(open_account_seed(cut, test_key()).error(), 2);
}

TEST(AccountSeed, InflationStopsAtTheCap) {
  TempDir dir;
  const std::string big(kSeedInflateCap + 1, 'z');
  auto opened = open_account_seed(python_seal(dir, big), test_key());
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error(), 2);
  const std::string exact(kSeedInflateCap, 'z');
  EXPECT_EQ(open_account_seed(python_seal(dir, exact), test_key()).value().size(), kSeedInflateCap);
}

TEST(AccountSeed, EnvelopeForms) {
  struct Case {
    std::string envelope;
    std::optional<std::string> fault;
  };
  const std::vector<Case> cases = {
      {R"({"version":1,"recipients":[]})", std::nullopt},
      {R"({"version":1.0,"recipients":[{"a":1}],"x":2})", std::nullopt},
      {R"({"version":"1","recipients":[]})", "bundled account seed: envelope schema mismatch"},
      {R"({"version":1,"recipients":[3]})", "bundled account seed: envelope schema mismatch"},
      {R"({"version":1})", "bundled account seed: envelope schema mismatch"},
      {R"([1])", "bundled account seed: envelope schema mismatch"},
  };
  for (const auto& c : cases) {
    auto read = read_seed_envelope(c.envelope, "sealed");
    if (!c.fault) {
      ASSERT_TRUE(read.has_value()) << c.envelope;
      EXPECT_EQ(read->seed_id, identity_digest(c.envelope));
      EXPECT_EQ(read->sealed, "sealed");
    } else {
      ASSERT_FALSE(read.has_value()) << c.envelope;
      EXPECT_EQ(read.error().describe(), *c.fault);
    }
  }
  auto bad = read_seed_envelope("{", "");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().describe().rfind("bundled account seed: the envelope is not JSON: ", 0), 0u);
  EXPECT_EQ(read_seed_envelope(R"({"version":1,"recipients":[{"b":2}]})", "")->recipients_text,
            R"({"recipients":[{"b":2}]})");

  TempDir dir;
  auto missing = read_account_seed_files(dir.path());
  EXPECT_EQ(missing.error().describe(), "bundled account seed: the seed file: entity not found");
  write_whole(dir / "account.seed", "s");
  EXPECT_EQ(read_account_seed_files(dir.path()).error().describe(),
            "bundled account seed: the envelope file: entity not found");
}

TEST(PublicSeedFile, Faults) {
  TempDir dir;
  EXPECT_EQ(read_public_seed_file(dir.path()).error().describe(), "bundled public seed: entity not found");
  write_whole(dir / "public.ndjson", manifest_text("account", {}));
  EXPECT_EQ(read_public_seed_file(dir.path()).error().describe(),
            "bundled public seed: the manifest is not a public manifest");
  write_whole(dir / "public.ndjson", manifest_text("public", {"{}"}));
  EXPECT_EQ(read_public_seed_file(dir.path()).error().describe(),
            "bundled public seed: chunks named by the manifest are not all in the file");
  write_whole(dir / "public.ndjson", "nope");
  EXPECT_EQ(read_public_seed_file(dir.path()).error().describe(), "bundled public seed: manifest schema mismatch");
  write_whole(dir / "public.ndjson", manifest_text("public", {"{}"}) + "\n{}\n");
  EXPECT_TRUE(read_public_seed_file(dir.path()).has_value());
}

TEST(BundleStore, StoresLoadsAndPrunes) {
  StoreFixture f;
  const auto first = make_bundle("public", {R"({"a":1})", R"({"b":2})"});
  EXPECT_FALSE(f.store.store_bundle(first, std::nullopt).has_value());
  EXPECT_EQ(read_whole(f.folder() / "public.json"), first.manifest->text);
  auto loaded = f.store.load_tier(Tier::Public);
  ASSERT_TRUE(loaded.has_value() && loaded->has_value());
  EXPECT_EQ(*(*loaded)->manifest, *first.manifest);

  // A new generation writes what it adds and prunes what it dropped, along
  // with strays, temporaries and folders.
  write_whole(f.folder() / "chunks" / "stray", "x");
  write_whole(f.folder() / "chunks" / (identity_digest("q") + ".tmp"), "x");
  fs::create_directories(f.folder() / "chunks" / "folder" / "inner");
  const auto second = make_bundle("public", {R"({"b":2})", R"({"c":3})"});
  EXPECT_FALSE(f.store.store_bundle(second, std::nullopt).has_value());
  std::set<std::string> names;
  for (const auto& item : fs::directory_iterator(f.folder() / "chunks")) names.insert(item.path().filename());
  EXPECT_EQ(names, (std::set<std::string>{identity_digest(R"({"b":2})"), identity_digest(R"({"c":3})")}));

  // An account bundle without an owner writes nothing.
  const auto account = make_bundle("account", {R"({"d":4})"});
  EXPECT_EQ(describe_store_outcome(f.store.store_bundle(account, std::nullopt)), "account manifest has no owner");
  EXPECT_FALSE(fs::exists(f.folder() / "account.json"));
  EXPECT_FALSE(f.store.store_bundle(account, std::string("u1")).has_value());
  EXPECT_EQ(read_whole(f.folder() / "account.owner"), "u1");

  // A manifest that no longer parses keeps none of its chunks.
  write_whole(f.folder() / "account.json", "garbage");
  f.store.prune_chunks();
  EXPECT_FALSE(fs::exists(f.folder() / "chunks" / identity_digest(R"({"d":4})")));

  // When a manifest cannot be read for another reason than absence, nothing is pruned.
  write_whole(f.folder() / "chunks" / "stray", "x");
  fs::remove(f.folder() / "public.json");
  fs::create_directories(f.folder() / "public.json");
  f.store.prune_chunks();
  EXPECT_TRUE(fs::exists(f.folder() / "chunks" / "stray"));
}

TEST(BundleStore, StartDropsDamagedTiersAndForeignOwners) {
  StoreFixture f;
  const auto pub = make_bundle("public", {R"({"a":1})"});
  const auto account = make_bundle("account", {R"({"d":4})"});
  ASSERT_FALSE(f.store.store_bundle(pub, std::nullopt).has_value());
  ASSERT_FALSE(f.store.store_bundle(account, std::string("u1")).has_value());

  auto started = f.store.apply({7, StartCommand{std::string("u1")}});
  EXPECT_EQ(started.request, 7u);
  auto& ok = std::get<StartedReply>(started.body);
  EXPECT_TRUE(ok.public_tier && ok.account_tier);
  EXPECT_TRUE(ok.notes.empty());

  // A chunk changed on disk: deleted, the tier dropped and noted.
  write_whole(f.folder() / "chunks" / identity_digest(R"({"d":4})"), "changed");
  auto damaged = std::get<StartedReply>(f.store.apply({8, StartCommand{std::string("u1")}}).body);
  EXPECT_FALSE(damaged.account_tier.has_value());
  EXPECT_EQ(damaged.notes, (std::vector<std::string>{"account manifest: chunk bytes differ from its hash"}));
  EXPECT_FALSE(fs::exists(f.folder() / "account.json"));
  EXPECT_FALSE(fs::exists(f.folder() / "account.owner"));
  EXPECT_FALSE(fs::exists(f.folder() / "chunks" / identity_digest(R"({"d":4})")));

  // Another account, or no owner file, drops the account tier before loading.
  ASSERT_FALSE(f.store.store_bundle(account, std::string("u1")).has_value());
  auto other = std::get<OpenedReply>(f.store.apply({9, OpenCommand{"u2"}}).body);
  EXPECT_TRUE(other.public_tier.has_value());
  EXPECT_FALSE(other.account_tier.has_value());
  EXPECT_FALSE(fs::exists(f.folder() / "account.json"));
  ASSERT_FALSE(f.store.store_bundle(account, std::string("u1")).has_value());
  fs::remove(f.folder() / "account.owner");
  EXPECT_FALSE(std::get<OpenedReply>(f.store.apply({10, OpenCommand{"u1"}}).body).account_tier.has_value());

  // A missing chunk and a manifest of the wrong tier.
  fs::remove(f.folder() / "chunks" / identity_digest(R"({"a":1})"));
  auto missing = std::get<StartedReply>(f.store.apply({11, StartCommand{}}).body);
  EXPECT_EQ(missing.notes, (std::vector<std::string>{"public manifest: a chunk named by the manifest is missing"}));
  write_whole(f.folder() / "public.json", account.manifest->text);
  auto wrong = std::get<StartedReply>(f.store.apply({12, StartCommand{}}).body);
  EXPECT_EQ(wrong.notes, (std::vector<std::string>{"public manifest: manifest schema mismatch"}));
}

TEST(BundleStore, ReceiveCompletesFromLinesHeldChunksAndTheSeed) {
  StoreFixture f;
  const std::string seed_chunk = R"({"strings":{"seed":"x"}})";
  const auto held = make_bundle("public", {R"({"held":1})"});
  ASSERT_FALSE(f.store.store_bundle(held, std::nullopt).has_value());

  const std::vector<std::string> chunks = {R"({"held":1})", seed_chunk, R"({"new":1})"};
  const std::string text = manifest_text("public", chunks) + "\n" + chunks[2];
  auto received = std::get<ReceivedReply>(f.store.apply({1, ReceiveCommand{text, Tier::Public}}).body);
  ASSERT_TRUE(received.bundle.has_value());
  EXPECT_EQ(received.bundle->chunks.size(), 3u);
  // Receive stores nothing.
  EXPECT_FALSE(fs::exists(f.folder() / "chunks" / identity_digest(chunks[2])));

  auto on_route = std::get<ReceivedReply>(f.store.apply({2, ReceiveCommand{text, Tier::Account}}).body);
  EXPECT_EQ(on_route.bundle.error().describe(), "manifest tier public on the account route");

  const std::string lacking = manifest_text("public", {R"({"nowhere":1})"});
  auto not_held = std::get<ReceivedReply>(f.store.apply({3, ReceiveCommand{lacking, Tier::Public}}).body);
  EXPECT_EQ(not_held.bundle.error().describe(), "chunks named by the manifest are not all held");
  ASSERT_TRUE(not_held.held_public.has_value());
  EXPECT_EQ(*not_held.held_public, *held.manifest);
  EXPECT_FALSE(not_held.held_account.has_value());
}

TEST(BundleStore, SeedInstallationWithPythonSealedSeed) {
  TempDir dir;
  const std::vector<std::string> chunks = {R"({"screens":{"home":{}}})", R"({"strings":{"seed":"x"}})"};
  // The seed's text names a chunk it does not carry: the public seed holds it.
  std::string manifest = manifest_text("account", chunks);
  const std::string plain = manifest + "\n" + chunks[0];
  const fs::path seed_folder = dir / "seed";
  write_whole(seed_folder / "account.seed", python_seal(dir, plain));
  client_protocol::testing::run_oracle("/usr/bin/python3 " + kOracle + " envelope " + (seed_folder / "account.seed.json").string(), {});
  auto seed = read_account_seed_files(seed_folder);
  ASSERT_TRUE(seed.has_value()) << seed.error().describe();

  auto keys = std::make_shared<MemoryKeys>();
  BundleStore store(dir.path(), make_bundle("public", {chunks[1]}), {"v", "b"}, *seed, keys);
  const SeedKeyRecord record{"u1", seed->seed_id, test_key()};

  // Keep-only saves the key and installs nothing; another account's stored key installs nothing.
  auto kept = std::get<SeedInstallReply>(store.apply({1, SeedKeyArrivedCommand{record, true}}).body);
  EXPECT_FALSE(kept.installed.has_value());
  EXPECT_EQ(keys->record, record);
  EXPECT_FALSE(std::get<SeedInstallReply>(store.apply({2, InstallWithStoredKeyCommand{"u2"}}).body).installed);

  auto installed = std::get<SeedInstallReply>(store.apply({3, InstallWithStoredKeyCommand{"u1"}}).body);
  ASSERT_TRUE(installed.installed.has_value());
  ASSERT_TRUE(installed.installed->has_value()) << installed.installed->error().describe();
  EXPECT_EQ((*installed.installed)->manifest->text, manifest);
  EXPECT_EQ(read_whole(dir / "ui-definitions" / "account.owner"), "u1");

  // A wrong key refuses, and leaves no half-installed tier.
  store.apply({4, DropAccountTierCommand{}});
  EXPECT_FALSE(keys->record.has_value());
  auto refused = std::get<SeedInstallReply>(
      store.apply({5, SeedKeyArrivedCommand{SeedKeyRecord{"u1", seed->seed_id, test_key(9)}, false}}).body);
  ASSERT_TRUE(refused.installed.has_value());
  EXPECT_EQ(refused.installed->error().describe(), "account seed does not authenticate with this seed key");
  EXPECT_FALSE(fs::exists(dir / "ui-definitions" / "account.json"));

  // A seed holding a public manifest.
  write_whole(seed_folder / "account.seed", python_seal(dir, manifest_text("public", {})));
  BundleStore public_seed(dir.path(), make_bundle("public", {chunks[1]}), {"v", "b"}, *read_account_seed_files(seed_folder), keys);
  auto wrong_tier = std::get<SeedInstallReply>(public_seed.apply({6, SeedKeyArrivedCommand{record, false}}).body);
  EXPECT_EQ(wrong_tier.installed->error().describe(), "account seed carries a public manifest");
}

TEST(BundleStore, LaunchHealthRoundTripsForItsStampOnly) {
  StoreFixture f;
  EXPECT_FALSE(f.store.read_launch_health().has_value());
  LaunchHealthRecord record{LaunchEntry{identity_digest("g"), 2, Tier::Account},
                            {{Tier::Public, DiscardedEntry{identity_digest("p"), std::string("o")}}}};
  f.store.apply({1, RecordLaunchHealthCommand{record}});
  EXPECT_EQ(f.store.read_launch_health(), record);
  auto started = std::get<StartedReply>(f.store.apply({2, StartCommand{}}).body);
  EXPECT_EQ(started.launch_health, record);

  BundleStore other_build(f.dir.path(), f.store.public_seed(), {"v1", "b2"}, std::nullopt, nullptr);
  EXPECT_FALSE(other_build.read_launch_health().has_value());
}

TEST(LaunchHealth, ReadRefusesMalformedRecordsWhole) {
  const BundleStamp stamp{"v", "b"};
  const std::string g = identity_digest("g");
  const auto record_with = [&](const std::string& launch) {
    return R"({"stamp":{"vocabulary":"v","build":"b"},"launch":)" + launch + R"(,"discarded":{}})";
  };
  struct Case {
    std::string text;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {record_with(R"({"tier":"public","generation":")" + g + R"(","unproven":4294967295})"), true},
      {record_with(R"({"tier":"public","generation":")" + g + R"(","unproven":4294967296})"), false},
      {record_with(R"({"tier":"public","generation":")" + g + R"(","unproven":2.5})"), false},
      {record_with(R"({"tier":"public","generation":")" + g + R"(","unproven":-1})"), false},
      {record_with(R"({"tier":"public","generation":")" + g.substr(1) + R"(","unproven":1})"), false},
      {record_with(R"({"tier":"public","generation":")" + g + R"(a","unproven":1})"), false},
      {record_with(R"({"tier":"Public","generation":")" + g + R"(","unproven":1})"), false},
      {R"({"stamp":{"vocabulary":"v","build":"c"},"discarded":{}})", false},
      {R"({"stamp":{"vocabulary":"v","build":"b"}})", false},
      {R"({"stamp":{"vocabulary":"v","build":"b"},"discarded":{"public":{"generation":")" + g + R"(","order":1}}})", false},
      {R"({"stamp":{"vocabulary":"v","build":"b"},"discarded":{"account":{"generation":")" + g + R"("}}})", true},
  };
  for (const auto& c : cases) {
    auto parsed = json::parse(c.text);
    ASSERT_TRUE(parsed.has_value()) << c.text;
    EXPECT_EQ(read_launch_health(*parsed, stamp).has_value(), c.accepted) << c.text;
  }
}

TEST(LaunchHealth, AdmissionRefusesTheThirdUnprovenLaunch) {
  const std::string g = identity_digest("g");
  LaunchAdmission exempt(g, {});
  EXPECT_FALSE(exempt.admit({g, std::nullopt, Tier::Public}));
  EXPECT_FALSE(exempt.take_write().has_value());

  LaunchAdmission second("", LaunchHealthRecord{LaunchEntry{g, 1, Tier::Public}, {}});
  EXPECT_FALSE(second.admit({g, std::nullopt, Tier::Public}));
  EXPECT_EQ(second.take_write()->launch, (LaunchEntry{g, 2, Tier::Public}));

  LaunchAdmission other_tier("", LaunchHealthRecord{LaunchEntry{g, 1, Tier::Account}, {}});
  EXPECT_FALSE(other_tier.admit({g, std::nullopt, Tier::Public}));
  EXPECT_EQ(other_tier.current().launch->unproven, 1u);

  LaunchAdmission third("", LaunchHealthRecord{LaunchEntry{g, 2, Tier::Public}, {}});
  EXPECT_TRUE(third.admit({g, std::string("o"), Tier::Public}));
  EXPECT_EQ(third.take_drop(), Tier::Public);
  const auto written = third.take_write();
  ASSERT_TRUE(written.has_value());
  EXPECT_EQ(written->discarded.at(Tier::Public), (DiscardedEntry{g, std::string("o")}));
}

}  // namespace
}  // namespace tavrin::interpreter::bundle
