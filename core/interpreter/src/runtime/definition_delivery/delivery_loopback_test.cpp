// The whole delivery against the loopback backend: a real worker thread, a
// real store folder, the fetch task's thread and the backend's UI-definition
// routes. The test thread is the owner thread: it runs the posted tasks and
// fires the timers by hand; time comes from a manual clock.

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <future>

#include "core/base/json_text.h"
#include "core/client-protocol/testing/temp_dir.h"
#include "core/interpreter/src/bundle/store/public_seed.h"
#include "core/interpreter/src/runtime/definition_delivery/delivery_driver.h"
#include "core/interpreter/src/vocabulary/desktop_vocabulary.h"
#include "core/runtime/clock.h"
#include "core/interpreter/testing/definitions_backend.h"
#include "core/interpreter/testing/seed_variants.h"

namespace tavrin::interpreter::delivery {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using bundle::BundleSource;
using bundle::Tier;
using interpreter::testing::desktop_vocabulary;
using interpreter::testing::public_seed;

// The backend fixture, with the bodies of the public requests it saw.
struct Backend : interpreter::testing::DefinitionsBackend {
  std::vector<json::JsonValue> public_bodies() const {
    std::vector<json::JsonValue> out;
    for (const auto& request : requests("/api/ui-definitions/public")) {
      out.push_back(json::parse(*request.get("body")->as_str()).value());
    }
    return out;
  }
};

// One run of the delivery over a data folder.
struct Delivery {
  const fs::path& data;
  Backend& backend;
  std::shared_ptr<runtime::ManualClock> clock = runtime::ManualClock::create();
  std::mutex mutex;
  std::condition_variable posted;
  std::deque<std::function<void()>> tasks;
  std::vector<std::pair<std::shared_ptr<const compile::LoadedDefinition>, BundleSource>> delivered;
  std::vector<DeliveryReport> reports;
  std::vector<std::pair<Duration, std::function<void()>>> timers;
  int cold_start_finished = 0;
  std::promise<void> ended;
  std::shared_ptr<fetcher::RequestSender> requests;
  std::shared_ptr<DeliveryDriver> driver;

  Delivery(const fs::path& folder, Backend& peer) : data(folder), backend(peer) {
    requests = backend.sender();
    DeliveryPorts ports;
    ports.deliver = [this](std::shared_ptr<const compile::LoadedDefinition> definition, BundleSource source) {
      delivered.emplace_back(std::move(definition), source);
    };
    ports.report = [this](const DeliveryReport& report) { reports.push_back(report); };
    ports.owner_poster = [this](std::function<void()> task) {
      std::lock_guard lock(mutex);
      tasks.push_back(std::move(task));
      posted.notify_all();
    };
    ports.worker_ended = [this] { ended.set_value(); };
    ports.requests = requests;
    ports.timer_after = [this](Duration delay, std::function<void()> task) { timers.emplace_back(delay, std::move(task)); };
    ports.clock = [clock = clock] { return clock->now().time_since_epoch(); };
    ports.sample = [] { return EnvironmentReading{}; };
    ports.cold_start_check_finished = [this] { ++cold_start_finished; };
    bundle::BundleStore store(data, public_seed(), {"v", "b"}, std::nullopt, nullptr);
    compile::VocabularyIdentity identity{desktop_vocabulary()->identity, {}, {}, 1};
    driver = DeliveryDriver::start(
                 DeliveryStart{std::move(store), desktop_vocabulary(), identity, std::nullopt, false, {}, std::nullopt, 1},
                 ports)
                 .value();
  }

  // Runs posted tasks until `done` holds (bounded by real time: the peers are real).
  void run_until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!done()) {
      std::unique_lock lock(mutex);
      ASSERT_TRUE(posted.wait_until(lock, deadline, [&] { return !tasks.empty(); })) << "nothing more happened";
      auto task = std::move(tasks.front());
      tasks.pop_front();
      lock.unlock();
      task();
    }
  }
  void until_running() {
    run_until([&] { return driver->phase() == DeliveryDriver::Phase::Running; });
  }
  // Sends the launch and runs until the fetched tier is applied.
  void launch_and_apply() {
    driver->take_event(delivery::event::Launch{});
    run_until([&] { return delivered.size() == 2; });
  }
  void event(DeliveryEvent e) { driver->take_event(std::move(e)); }
  // Fires the last timer armed with `delay`.
  void fire(Duration delay) {
    for (auto it = timers.rbegin(); it != timers.rend(); ++it) {
      if (it->first == delay) {
        auto task = std::move(it->second);
        timers.erase(std::next(it).base());
        task();
        return;
      }
    }
    ADD_FAILURE() << "no timer of " << delay.count() << " ns";
  }
  bool reported(std::string_view name) const {
    return std::any_of(reports.begin(), reports.end(), [&](const auto& r) { return r.name == name; });
  }
  // Shuts down once the worker answered everything it was given.
  void stop() {
    run_until([&] { return driver->running() == nullptr || driver->running()->idle(); });
    driver->shut_down();
    ASSERT_EQ(ended.get_future().wait_for(30s), std::future_status::ready);
  }
};

TEST(DeliveryLoopback, ColdStartFetchesStoresAndLoadsAtTheNextStart) {
  client_protocol::testing::TempDir dir;
  Backend backend;
  const auto fresh = interpreter::testing::seed_variant(Tier::Public, "fresh");
  backend.control("_test/ui_definitions/bundle?tier=public", bundle::bundle_text(fresh));
  const fs::path folder = dir.path() / "ui-definitions";
  {
    Delivery run(dir.path(), backend);
    run.until_running();
    ASSERT_EQ(run.delivered.size(), 1u);
    EXPECT_EQ(run.delivered[0].second, BundleSource::Bundle);
    run.launch_and_apply();
    EXPECT_EQ(run.delivered[1].first->source->manifest()->generation, fresh.manifest->generation);
    EXPECT_EQ(run.cold_start_finished, 1);
    EXPECT_TRUE(run.reported("ui_definitions_apply"));
    EXPECT_TRUE(run.reported("ui_definitions_fetch"));
    // The request named the seed and its chunks; the answer left them out.
    const auto bodies = backend.public_bodies();
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(bodies[0].get("generation")->as_str(), public_seed().manifest->generation);
    // The launch of the fresh tier is marked and proven.
    run.event(event::WindowOpened{});
    run.event(event::LaunchMarked{});
    run.fire(5s);
    // The kernel's listener reads the sampler for the settled demand.
    run.driver->listener()->demand_settled();
    EXPECT_TRUE(run.reported("ui_definitions_load"));
    run.stop();
  }
  EXPECT_TRUE(fs::exists(folder / "public.json"));
  for (const auto& chunk : fresh.manifest->chunks) EXPECT_TRUE(fs::exists(folder / "chunks" / chunk.hash));
  EXPECT_TRUE(fs::exists(folder / "launch-health.json"));

  // The next start runs the stored tier; the backend has nothing newer.
  {
    Delivery run(dir.path(), backend);
    run.until_running();
    ASSERT_EQ(run.delivered.size(), 1u);
    EXPECT_EQ(run.delivered[0].second, BundleSource::Cache);
    EXPECT_EQ(run.delivered[0].first->source->manifest()->generation, fresh.manifest->generation);
    run.event(event::Launch{});
    run.run_until([&] { return run.cold_start_finished == 1; });
    EXPECT_EQ(run.delivered.size(), 1u);
    const auto bodies = backend.public_bodies();
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(bodies[1].get("generation")->as_str(), fresh.manifest->generation);
    run.stop();
  }

  // A damaged chunk is refused at start, reported, and the tier fetched again.
  {
    std::ofstream out(folder / "chunks" / fresh.manifest->chunks.front().hash, std::ios::binary | std::ios::trunc);
    out << "{}";
  }
  {
    Delivery run(dir.path(), backend);
    run.until_running();
    EXPECT_EQ(run.delivered.at(0).second, BundleSource::Bundle);
    ASSERT_FALSE(run.reports.empty());
    EXPECT_EQ(*run.reports[0].field("reason"), "cache_corrupt");
    run.launch_and_apply();
    EXPECT_EQ(run.delivered[1].first->source->manifest()->generation, fresh.manifest->generation);
    run.stop();
  }
  EXPECT_TRUE(fs::exists(folder / "chunks" / fresh.manifest->chunks.front().hash));
}

TEST(DeliveryLoopback, AnUnreachableBackendEndsTheColdStartOnTheSeed) {
  client_protocol::testing::TempDir dir;
  Backend backend;
  backend.control("_test/ui_definitions/plan?endpoint=public&mode=status&status=503&retry_after=7");
  Delivery run(dir.path(), backend);
  run.until_running();
  run.event(event::Launch{});
  run.run_until([&] { return run.cold_start_finished == 1; });
  EXPECT_EQ(run.delivered.size(), 1u);
  // The network coming back asks again, and this time the backend answers 204.
  run.event(event::NetworkUsable{});
  run.run_until([&] { return backend.public_bodies().size() == 2 && run.reported("ui_definitions_fetch"); });
  run.stop();
}

TEST(DeliveryLoopback, AStoredTierNeverProvenIsKeptTwiceThenRefused) {
  client_protocol::testing::TempDir dir;
  Backend backend;
  const auto proven = interpreter::testing::seed_variant(Tier::Public, "proven");
  const auto unproven = interpreter::testing::seed_variant(Tier::Public, "unproven");
  backend.control("_test/ui_definitions/bundle?tier=public", bundle::bundle_text(proven));
  const fs::path folder = dir.path() / "ui-definitions";
  {
    // The cold start fetches a tier whose launch is marked and proven.
    Delivery run(dir.path(), backend);
    run.until_running();
    run.launch_and_apply();
    run.event(event::WindowOpened{});
    run.event(event::LaunchMarked{});
    run.fire(5s);
    run.stop();
  }
  backend.control("_test/ui_definitions/bundle?tier=public", bundle::bundle_text(unproven));
  {
    // The next start fetches a newer tier; its launch is never marked.
    Delivery run(dir.path(), backend);
    run.until_running();
    EXPECT_EQ(run.delivered.at(0).first->source->manifest()->generation, proven.manifest->generation);
    run.launch_and_apply();
    run.stop();
  }
  // Later starts run the stored tier while it is on trial, then refuse it.
  std::vector<std::string> started;
  std::string refused;
  for (int start = 0; start < 4 && refused.empty(); ++start) {
    Delivery run(dir.path(), backend);
    run.until_running();
    started.push_back(run.delivered.at(0).first->source->manifest()->generation);
    for (const auto& report : run.reports) {
      if (report.field("reason") && *report.field("reason") == "launch_unproven") {
        EXPECT_EQ(*report.field("tier"), "public");
        refused = *report.field("error");
      }
    }
    run.stop();
  }
  EXPECT_EQ(refused, unproven.manifest->generation);
  ASSERT_EQ(started.size(), 3u);
  EXPECT_EQ(started[0], unproven.manifest->generation);
  EXPECT_EQ(started[1], unproven.manifest->generation);
  EXPECT_EQ(started[2], public_seed().manifest->generation);
}

TEST(DeliveryLoopback, SigningInFetchesTheAccountTierAndSigningOutRemovesIt) {
  client_protocol::testing::TempDir dir;
  Backend backend;
  const auto account = interpreter::testing::seed_variant(Tier::Account, "account-one");
  backend.control("_test/ui_definitions/bundle?tier=account", bundle::bundle_text(account));
  const fs::path folder = dir.path() / "ui-definitions";
  Delivery run(dir.path(), backend);
  run.until_running();
  run.event(event::Launch{});
  run.run_until([&] { return run.cold_start_finished == 1; });

  const auto listener = run.driver->listener();
  listener->account_signed_in("account-1", backend.sender());
  listener->account_ready();
  run.run_until([&] { return fs::exists(folder / "account.json"); });
  const auto account_requests = backend.requests("/api/ui-definitions/account");
  ASSERT_EQ(account_requests.size(), 1u);
  EXPECT_TRUE(json::parse(*account_requests[0].get("body")->as_str()).value().get("generation")->is_null() ||
              json::parse(*account_requests[0].get("body")->as_str()).value().get("generation") == nullptr);

  // Signing out drops the account's tier files through the worker.
  listener->account_signed_out();
  run.run_until([&] { return !fs::exists(folder / "account.json"); });
  run.stop();
}

}  // namespace
}  // namespace tavrin::interpreter::delivery
