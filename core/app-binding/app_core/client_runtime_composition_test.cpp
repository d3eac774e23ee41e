#include "core/app-binding/app_core/client_runtime_composition.h"

#include "core/app-binding/app_core/chosen_region.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/app-binding/client_runtime.h"
#include "core/app-binding/testing/binding_fakes.h"
#include "core/client-protocol/active_environment.h"
#include "core/client-protocol/client_runtime.h"
#include "core/client-protocol/http_transport.h"
#include "core/client-protocol/testing/login_fixtures.h"
#include "core/client-protocol/testing/temp_dir.h"
#include "core/runtime/testing/runtime_fixture.h"
#include "tests/loopback/loopback_peers.h"

namespace tavrin::app_core {
namespace {

struct Composed {
  runtime::testing::TestRuntime rt;
  client_protocol::testing::TempDir dir;
  std::shared_ptr<client_protocol::testing::MemorySecrets> secrets =
      std::make_shared<client_protocol::testing::MemorySecrets>();
  ComposedClient client;

  explicit Composed(std::optional<std::string> local_backend, std::optional<std::uint8_t> channel = std::nullopt) {
    auto guard = rt.runtime->enter();
    ClientCompositionPorts ports;
    ports.device_secrets = secrets;
    auto outcome = compose_client_runtime(local_backend, dir.path().string(), rt.handle(), ports, channel);
    client = std::get<ComposedClient>(std::move(outcome));
  }
  ~Composed() { (void)rt.run(client.runtime->stop()); }
};

// The chosen region read at the composition: only a "country" of two ASCII
// letters counts; anything else is no choice, and nothing fails.
TEST(ClientComposition, TheChosenRegionComesFromItsFile) {
  struct Case {
    const char* content;  // none: no file
    std::optional<std::string> region;
  };
  const std::vector<Case> cases = {
      {nullptr, std::nullopt},
      {R"({"country": "kr"})", "KR"},
      {R"({"country": "Us", "other": 1})", "US"},
      {R"({"country": "KOR"})", std::nullopt},
      {R"({"country": "k"})", std::nullopt},
      {R"({"country": "k1"})", std::nullopt},
      {"{\"country\": \"\u00e9s\"}", std::nullopt},
      {R"({"country": 82})", std::nullopt},
      {R"({"country": null})", std::nullopt},
      {R"({"region": "KR"})", std::nullopt},
      {R"(["KR"])", std::nullopt},
      {R"({"country": "KR")", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    client_protocol::testing::TempDir dir;
    if (c.content) std::ofstream(dir.path() / "chosen-country.json") << c.content;
    EXPECT_EQ(read_chosen_region(dir.path().string()), c.region) << (c.content ? c.content : "no file");
  }
  // A folder in the file's place reads as no choice.
  client_protocol::testing::TempDir dir;
  std::filesystem::create_directories(dir.path() / "chosen-country.json");
  EXPECT_EQ(read_chosen_region(dir.path().string()), std::nullopt);
  EXPECT_EQ(read_chosen_region(""), std::nullopt);
  // The composition hands the choice on.
  runtime::testing::TestRuntime rt;
  client_protocol::testing::TempDir chosen;
  std::ofstream(chosen.path() / "chosen-country.json") << R"({"country": "jp"})";
  auto outcome = compose_client_runtime(std::nullopt, chosen.path().string(), rt.handle());
  auto& composed = std::get<ComposedClient>(outcome);
  EXPECT_EQ(composed.chosen_region, "JP");
  (void)rt.run(composed.runtime->stop());
}

TEST(ClientComposition, ALocalBackendIsTheEnvironmentTheDeliveryAsks) {
  auto peer = tests::loopback::start_backend("127.0.0.46");
  ASSERT_TRUE(peer.has_value()) << peer.error().message;
  Composed c(peer->authority() + "/");
  const ClientBackend& backend = c.client.backend;
  EXPECT_EQ(backend.environment_name, "local");
  ASSERT_TRUE(backend.environment);
  EXPECT_EQ(backend.environment->api_origin(), "http://" + peer->authority());
  // The client runtime got the same network, environment and secrets.
  const auto& config = c.client.runtime->backend()->shared()->config();
  EXPECT_EQ(config.http, backend.http);
  EXPECT_EQ(config.environment, backend.environment);
  EXPECT_EQ(config.device_secrets, c.secrets);

  const app_binding::DefinitionNetwork network = backend.definition_network();
  ASSERT_TRUE(network.http && network.origin);
  EXPECT_EQ(network.origin(), "http://" + peer->authority());
  bool platform = false;
  for (const auto& [name, value] : network.client_headers) {
    if (name == "X-Client-Platform") platform = value == "windows";
  }
  EXPECT_TRUE(platform);
  // The transport reaches the local backend at that origin.
  client_protocol::HttpRequest request;
  request.url = network.origin() + "/bytes?n=5";
  const auto answer = c.rt.run(network.http->send(
      std::move(request), client_protocol::BodyBound{"test", 1024, client_protocol::BoundKind::bounded_named}));
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->head.status, 200);
  EXPECT_EQ(answer->body, std::vector<std::uint8_t>(5, 'x'));
}

TEST(ClientComposition, WithoutAnEnvironmentTheDeliveryAsksNoBackend) {
  const struct {
    std::optional<std::uint8_t> channel;
    const char* name;
  } cases[] = {{std::nullopt, "prod"}, {0, "prod"}, {1, "dev"}, {2, "alpha"}};
  for (const auto& each : cases) {
    Composed c(std::nullopt, each.channel);
    EXPECT_EQ(c.client.backend.environment_name, each.name);
    // The network exists for the core's clients, but no origin is known.
    EXPECT_TRUE(c.client.backend.http);
    EXPECT_FALSE(c.client.backend.environment);
    EXPECT_FALSE(c.client.backend.definition_network().http);
  }
}

TEST(ClientComposition, TheSeedKeyIsKeptInTheDeviceSecrets) {
  Composed c("127.0.0.1:9");
  auto log = std::make_shared<app_binding::testing::RecordingLog>();
  const auto keys = c.client.backend.seed_keys(log);
  ASSERT_TRUE(keys);
  std::array<std::uint8_t, 32> bytes{};
  bytes.fill(0x41);
  const app_binding::SeedKey key{"user-1", "seed-1", app_binding::SeedKeyMaterial(bytes)};
  keys->write(key);
  const auto stored = c.secrets->read("ui-definitions.seed_key.local");
  ASSERT_TRUE(stored.has_value() && stored->has_value());
  EXPECT_EQ(std::string((*stored)->begin(), (*stored)->end()), app_binding::seed_key_json(key));
  EXPECT_EQ(keys->read(), key);

  // A failing store reads as absent and logs only the number of its failure
  // text ("read:5 refused").
  c.secrets->set_fail_reads(true);
  EXPECT_FALSE(keys->read().has_value());
  const auto lines = log->lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("platform_code=5"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[0].find("refused"), std::string::npos) << lines[0];

  // Without secrets there is no store.
  ClientBackend bare;
  EXPECT_FALSE(bare.seed_keys(log));
}

TEST(ClientComposition, SecretsFailuresBecomePlatformTexts) {
  class Failing final : public client_protocol::DeviceOnlySecretsPort {
   public:
    explicit Failing(std::string message) : message_(std::move(message)) {}
    Expected<std::optional<std::vector<std::uint8_t>>> read(std::string_view) const override {
      return tl::unexpected(Failure{"read", message_});
    }
    Expected<void> write(std::string_view, std::vector<std::uint8_t>) const override {
      return tl::unexpected(Failure{"write", message_});
    }
    Expected<void> remove(std::string_view) const override { return tl::unexpected(Failure{"delete", message_}); }

   private:
    std::string message_;
  };
  const struct {
    const char* message;
    const char* text;
  } cases[] = {{"read:13 not a sealed value", "13"}, {"write:-1 gone", "-1"}, {"length:0", "0"},
               {"folder:abc bad", "unknown"},         {"no step here", "unknown"}, {"read:", "unknown"}};
  for (const auto& each : cases) {
    const auto store = protected_values_over(std::make_shared<Failing>(each.message));
    const auto read = store->read("name");
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().message, each.text) << each.message;
    const auto removed = store->remove("name");
    ASSERT_FALSE(removed.has_value());
    EXPECT_EQ(removed.error().message, each.text) << each.message;
  }
}

}  // namespace
}  // namespace tavrin::app_core
