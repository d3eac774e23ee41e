#include "core/interpreter/src/runtime/definition_delivery/delivery_driver.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <future>
#include <sstream>

#include "core/base/json_text.h"
#include "core/client-protocol/testing/oracle.h"
#include "core/client-protocol/testing/temp_dir.h"
#include "core/interpreter/src/bundle/store/public_seed.h"
#include "core/interpreter/src/vocabulary/desktop_vocabulary.h"
#include "core/interpreter/testing/seed_variants.h"

namespace tavrin::interpreter::delivery {
namespace {

namespace fs = std::filesystem;
using bundle::BundleSource;
using bundle::Tier;
using client_protocol::testing::TempDir;
using vocabulary::identity_digest;
using interpreter::testing::desktop_vocabulary;
using interpreter::testing::public_seed;

bundle::CompleteBundle variant_of_seed(Tier tier, std::string_view name) {
  return interpreter::testing::seed_variant(tier, name);
}


class MemoryKeys final : public bundle::SeedKeyKeeper {
 public:
  std::optional<bundle::SeedKeyRecord> load() override { return record; }
  void save(const bundle::SeedKeyRecord& saved) override { record = saved; }
  void forget() override { record.reset(); }
  std::optional<bundle::SeedKeyRecord> record;
};

// The owner thread is the test's own: the worker's tasks queue here and run
// when the harness pumps them.
struct Harness {
  TempDir dir;
  std::shared_ptr<MemoryKeys> keys = std::make_shared<MemoryKeys>();
  std::mutex mutex;
  std::condition_variable posted;
  std::deque<std::function<void()>> tasks;
  std::vector<std::pair<std::shared_ptr<const compile::LoadedDefinition>, BundleSource>> delivered;
  std::vector<DeliveryReport> reports;
  std::optional<std::string> failed;
  std::promise<void> ended;
  std::shared_ptr<DeliveryDriver> driver;

  bundle::BundleStore store(std::optional<bundle::AccountSeed> seed = std::nullopt) {
    return bundle::BundleStore(dir.path(), public_seed(), {"v", "b"}, std::move(seed), keys);
  }

  void start(std::optional<std::string> account = std::nullopt, bool seed_wanted = false,
             std::optional<bundle::AccountSeed> seed = std::nullopt) {
    DeliveryPorts ports;
    ports.deliver = [this](std::shared_ptr<const compile::LoadedDefinition> definition, BundleSource source) {
      delivered.emplace_back(std::move(definition), source);
    };
    ports.initial_load_failed = [this](const std::string& text) { failed = text; };
    ports.report = [this](const DeliveryReport& report) { reports.push_back(report); };
    ports.owner_poster = [this](std::function<void()> task) {
      std::lock_guard lock(mutex);
      tasks.push_back(std::move(task));
      posted.notify_all();
    };
    ports.worker_ended = [this] { ended.set_value(); };
    auto started = DeliveryDriver::start(
        DeliveryStart{store(std::move(seed)), desktop_vocabulary(), {}, std::move(account), seed_wanted, {}, std::nullopt, 1},
        ports);
    ASSERT_TRUE(started.has_value());
    driver = *started;
  }

  // Runs posted tasks until the driver leaves its start-up phase (bounded).
  void run_start_up() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (driver->phase() == DeliveryDriver::Phase::Starting) {
      std::unique_lock lock(mutex);
      ASSERT_TRUE(posted.wait_until(lock, deadline, [&] { return !tasks.empty(); })) << "the start-up never ended";
      auto task = std::move(tasks.front());
      tasks.pop_front();
      lock.unlock();
      task();
    }
  }

  // Shuts the worker down once the store commands queued so far are served.
  void stop() {
    driver->shut_down();
    ASSERT_EQ(ended.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
  }

  fs::path folder() const { return dir.path() / "ui-definitions"; }
};

TEST(DeliveryStartUp, ColdStartDeliversThePublicSeed) {
  Harness h;
  h.start();
  h.run_start_up();
  ASSERT_EQ(h.delivered.size(), 1u);
  EXPECT_EQ(h.delivered[0].second, BundleSource::Bundle);
  EXPECT_EQ(h.delivered[0].first->source->manifest()->generation, public_seed().manifest->generation);
  EXPECT_TRUE(h.reports.empty());
  h.stop();
}

TEST(DeliveryStartUp, StoredTiersAtTheNextStart) {
  // A stored public tier is tried only with a launch-health record.
  {
    Harness h;
    ASSERT_FALSE(h.store().store_bundle(variant_of_seed(Tier::Public, "stored"), std::nullopt).has_value());
    h.start();
    h.run_start_up();
    EXPECT_EQ(h.delivered.at(0).second, BundleSource::Bundle);
    h.stop();

    Harness with_health;
    ASSERT_FALSE(with_health.store().store_bundle(variant_of_seed(Tier::Public, "stored"), std::nullopt).has_value());
    ASSERT_TRUE(with_health.store().write_launch_health({}).has_value());
    with_health.start();
    with_health.run_start_up();
    ASSERT_EQ(with_health.delivered.size(), 1u);
    EXPECT_EQ(with_health.delivered[0].second, BundleSource::Cache);
    EXPECT_EQ(with_health.delivered[0].first->source->manifest()->generation, identity_digest("stored"));
    with_health.stop();
    // The launch is counted as not yet proven.
    auto record = with_health.store().read_launch_health();
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->launch, (bundle::LaunchEntry{identity_digest("stored"), 1, Tier::Public}));
  }
  // The stored account tier of the signed-in account wins, and the result keeps the public manifest.
  Harness h;
  ASSERT_FALSE(h.store().store_bundle(variant_of_seed(Tier::Public, "stored"), std::nullopt).has_value());
  ASSERT_FALSE(h.store().store_bundle(variant_of_seed(Tier::Account, "account"), std::string("u1")).has_value());
  h.start(std::string("u1"));
  h.run_start_up();
  ASSERT_EQ(h.delivered.size(), 1u);
  EXPECT_EQ(h.delivered[0].second, BundleSource::Cache);
  EXPECT_TRUE(h.delivered[0].first->account_tier);
  ASSERT_TRUE(h.driver->load_result()->stored_public_manifest.has_value());
  EXPECT_EQ(h.driver->load_result()->stored_public_manifest->generation, identity_digest("stored"));
  h.stop();
}

TEST(DeliveryStartUp, ACorruptChunkIsRefusedAndReported) {
  Harness h;
  const auto stored = variant_of_seed(Tier::Account, "account");
  ASSERT_FALSE(h.store().store_bundle(stored, std::string("u1")).has_value());
  const std::string damaged = stored.manifest->chunks.back().hash;
  {
    std::ofstream out(h.folder() / "chunks" / damaged, std::ios::binary | std::ios::trunc);
    out << "{}";
  }
  h.start(std::string("u1"));
  h.run_start_up();
  ASSERT_EQ(h.delivered.size(), 1u);
  EXPECT_EQ(h.delivered[0].second, BundleSource::Bundle);
  EXPECT_EQ(h.reports, (std::vector<DeliveryReport>{fallback_event({"cache_corrupt", Tier::Account, "account manifest: chunk bytes differ from its hash"})}));
  h.stop();
  EXPECT_FALSE(fs::exists(h.folder() / "chunks" / damaged));
  EXPECT_FALSE(fs::exists(h.folder() / "account.json"));
}

TEST(DeliveryStartUp, AGenerationStartedTwiceUnprovenIsDiscarded) {
  Harness h;
  const auto stored = variant_of_seed(Tier::Public, "unproven");
  ASSERT_FALSE(h.store().store_bundle(stored, std::nullopt).has_value());
  ASSERT_TRUE(h.store().write_launch_health({bundle::LaunchEntry{stored.manifest->generation, 2, Tier::Public}, {}}).has_value());
  h.start();
  h.run_start_up();
  ASSERT_EQ(h.delivered.size(), 1u);
  EXPECT_EQ(h.delivered[0].second, BundleSource::Bundle);
  EXPECT_EQ(h.reports, (std::vector<DeliveryReport>{fallback_event({"launch_unproven", Tier::Public, stored.manifest->generation})}));
  h.stop();
  // The tier is dropped and the discard remembered.
  EXPECT_FALSE(fs::exists(h.folder() / "public.json"));
  auto record = h.store().read_launch_health();
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->discarded.at(Tier::Public).generation, stored.manifest->generation);
}

TEST(DeliveryStartUp, TheAccountSeedOpensWithTheStoredKey) {
  Harness h;
  // The seed: an account-tier bundle of the seed's chunks, sealed by python.
  const std::string plain = bundle::bundle_text(variant_of_seed(Tier::Account, "seeded"));
  const fs::path plain_path = h.dir / "plain.bin";
  {
    std::ofstream out(plain_path, std::ios::binary);
    out << plain;
  }
  const std::string oracle = std::string(std::getenv("TAVRIN_SOURCE_DIR") ? std::getenv("TAVRIN_SOURCE_DIR") : ".") +
                             "/core/interpreter/testing/bundle_oracle.py";
  const std::string key_hex(64, 'a');
  fs::create_directories(h.dir / "seed");
  client_protocol::testing::run_oracle("/usr/bin/python3 " + oracle + " seal " + key_hex + " tavrin-ui-seed-v1 " +
                                           plain_path.string() + " " + (h.dir / "seed" / "account.seed").string(),
                                       {});
  client_protocol::testing::run_oracle("/usr/bin/python3 " + oracle + " envelope " + (h.dir / "seed" / "account.seed.json").string(), {});
  auto seed = bundle::read_account_seed_files(h.dir / "seed");
  ASSERT_TRUE(seed.has_value()) << seed.error().describe();
  bundle::SeedKeyBytes key;
  key.bytes.fill(0xaa);
  h.keys->record = bundle::SeedKeyRecord{"u1", seed->seed_id, key};

  h.start(std::string("u1"), true, *seed);
  h.run_start_up();
  ASSERT_EQ(h.delivered.size(), 1u);
  EXPECT_EQ(h.delivered[0].second, BundleSource::AccountSeed);
  EXPECT_EQ(h.delivered[0].first->source->manifest()->generation, identity_digest("seeded"));
  h.stop();

  // Another key: the seed problem is reported and the public seed runs.
  Harness other;
  other.keys->record = bundle::SeedKeyRecord{"u1", seed->seed_id, bundle::SeedKeyBytes{}};
  other.start(std::string("u1"), true, *seed);
  other.run_start_up();
  EXPECT_EQ(other.delivered.at(0).second, BundleSource::Bundle);
  EXPECT_EQ(other.reports, (std::vector<DeliveryReport>{fallback_event({"seed_unreadable", Tier::Account, "account seed does not authenticate with this seed key"})}));
  other.stop();
}

TEST(DeliveryStartUp, AListenerOutlivingItsDriverDoesNothing) {
  auto driver = std::make_shared<DeliveryDriver>(DeliveryPorts{}, std::make_shared<WorkerQueue>(), public_seed(),
                                                 compile::VocabularyIdentity{}, std::nullopt, false);
  auto listener = driver->listener();
  driver.reset();
  listener->demand_settled();
  listener->account_ready();
  listener->account_wait_changed(true, false);
}

TEST(DeliveryStartUpDeathTest, InputsComeOnTheOwnerThreadOnly) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A driver without its worker: the thread rule alone.
  auto driver = std::make_shared<DeliveryDriver>(DeliveryPorts{}, std::make_shared<WorkerQueue>(), public_seed(),
                                                 compile::VocabularyIdentity{}, std::nullopt, false);
  EXPECT_DEATH(std::thread([&] { driver->take_worker_outcome(CompileOutcome{}); }).join(),
               "the definition delivery driver takes its inputs on the thread that started it");
}

}  // namespace
}  // namespace tavrin::interpreter::delivery
