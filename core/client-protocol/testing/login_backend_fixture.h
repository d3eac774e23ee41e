#pragma once

// A test fixture for sign-in and account request tests: the loopback test
// backend over TLS (HTTP/1.1, so its request log shows the header order as
// sent), a `Network` that trusts it, a runtime on a manual clock, and a
// `SessionClient` aimed at it. Only tests include this.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <variant>

#include "core/base/json_text.h"
#include "core/client-protocol/http_transport.h"
#include "core/client-protocol/os_root_store.h"
#include "core/client-protocol/session_client.h"
#include "core/client-protocol/session_controller.h"
#include "core/runtime/testing/runtime_fixture.h"
#include "tests/loopback/loopback_peers.h"

namespace tavrin::client_protocol::testing {

class FixedLocale final : public LocaleSource {
 public:
  std::string time_zone() const override { return "Asia/Seoul"; }
  std::optional<std::string> device_region() const override { return "KR"; }
};

class FixedCountry final : public ChosenCountrySource {
 public:
  std::optional<std::string> chosen_country() const override { return "US"; }
};

class LoginBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto certs = tests::loopback::certificates();
    ASSERT_TRUE(certs.has_value()) << certs.error().message;
    auto backend = tests::loopback::start_backend("127.0.0.2", "public_leaf", "http/1.1");
    ASSERT_TRUE(backend.has_value()) << backend.error().message;
    backend_.emplace(std::move(*backend));
    ServerTrustPorts ports;
    ports.roots = std::make_shared<PemRootStore>(std::vector<std::string>{certs->pem("public_root")});
    ports.pins_for_host = [](std::string_view) -> SharedPins { return nullptr; };
    NetworkSettings settings;
    settings.trust = std::make_shared<ServerTrust>(std::move(ports));
    settings.resolve = {"api.tavrin.test:" + std::to_string(backend_->port()) + ":" + backend_->address()};
    auto network = Network::create(std::move(settings));
    ASSERT_TRUE(network.has_value());
    network_ = std::move(*network);
  }

  std::string origin() const { return "https://api.tavrin.test:" + std::to_string(backend_->port()); }

  ClientContext client_context() const {
    ClientContext client;
    client.platform = "windows";
    client.version = "1.2.3";
    client.build = "77";
    client.launch_id = "launch-1";
    client.locale = std::make_shared<FixedLocale>();
    client.settings = std::make_shared<FixedCountry>();
    client.language = AppLanguage::ko;
    return client;
  }

  SessionClient session_client() const {
    SessionClient client;
    const std::string base = origin();
    client.origin = [base] { return base; };
    client.http = network_;
    client.client = client_context();
    client.clock = runtime_.clock;
    client.device_model = "Test Model";
    return client;
  }

  // A login-session controller over the secrets, on the test runtime.
  SessionController make_controller(std::shared_ptr<const DeviceOnlySecretsPort> secrets,
                                    EnvironmentIndex environment) const {
    return SessionController::create(SessionControllerSettings{.client = session_client(),
                                                               .secrets = std::move(secrets),
                                                               .clock = runtime_.clock,
                                                               .environment = environment,
                                                               .tasks = Tasks(),
                                                               .runtime = runtime_.handle()});
  }

  // A session issued by the backend for the phone code grant of "p1"
  // (user "user-p1").
  LoginAnswer issue_session() {
    const SessionClient client = session_client();
    const LoginGrant grant{LoginGrant::PhoneCode{"p1", "000000"}};
    auto outcome = runtime_.run(client.create_login_session(grant.to_json()));
    EXPECT_TRUE(outcome.has_value());
    if (!outcome || !std::holds_alternative<LoginAnswer>(*outcome)) return {};
    return std::get<LoginAnswer>(*outcome);
  }

  // A GET of a test control path; its JSON answer.
  json::JsonValue control(const std::string& path_and_query) {
    HttpRequest request;
    request.url = origin() + path_and_query;
    auto sent = runtime_.run(network_->send(std::move(request), BodyBound{"test", 1 << 20}));
    EXPECT_TRUE(sent.has_value());
    if (!sent || !sent->body) return {};
    auto parsed = json::parse(std::span<const std::uint8_t>(*sent->body));
    return parsed ? *parsed : json::JsonValue{};
  }

  // The raw heads of the requests the backend saw, oldest first.
  std::vector<std::string> request_log() {
    std::vector<std::string> heads;
    const json::JsonValue log = control("/_test/requests");
    if (const auto* items = log.as_array()) {
      for (const auto& item : *items) heads.emplace_back(item.as_str().value_or(""));
    }
    return heads;
  }

  double stat(std::string_view key) {
    const json::JsonValue stats = control("/_test/login/stats");
    const json::JsonValue* value = stats.get(key);
    return value != nullptr ? value->as_number().value_or(-1) : -1;
  }

  runtime::testing::TestRuntime runtime_{2, 4, "app-binding-runtime"};
  std::optional<tests::loopback::PeerProcess> backend_;
  std::shared_ptr<Network> network_;
};

}  // namespace tavrin::client_protocol::testing
