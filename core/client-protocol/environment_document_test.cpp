#include "core/client-protocol/environment_document.h"

#include <gtest/gtest.h>

#include "core/client-protocol/testing/openssl_signer.h"

namespace tavrin::client_protocol {
namespace {

using testing::OpensslSigner;
using Effect = EnvironmentRefresh::Effect;

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string endpoints_payload(std::uint64_t serial) {
  const std::string env = R"({"api_origin":"https://api.env.test","hosts":[],"host_suffixes":[]})";
  return R"({"serial":)" + std::to_string(serial) +
         R"(,"issued_at":1700000000,"ttl_s":600,"pinned_ca_spki_sha256":["AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA="],)"
         R"("environments":{"prod":)" + env + R"(,"dev":)" + env + R"(,"alpha":)" + env + "}}";
}

TEST(EnvironmentDocumentTest, TheSignedTextIsLiftedOutOfAnAnswer) {
  struct Case {
    std::string body;
    std::optional<std::string> lifted;
  };
  const Case cases[] = {
      {R"({"user_id":"u"})", std::nullopt},
      {R"({"environment_document":{"payload":"cA==","signatures":["c2ln",7]}})", std::nullopt},
      {R"({"environment_document":{"payload":5,"signatures":[]}})", std::nullopt},
      {R"({"environment_document":"text"})", std::nullopt},
      {R"([{"environment_document":{}}])", std::nullopt},
      {"not json", std::nullopt},
      // Extra keys of the inner object are dropped and the two kept in order.
      {R"({"a":1,"environment_document":{"signatures":["c2ln","dHdv"],"x":true,"payload":"cA=="}})",
       R"({"payload":"cA==","signatures":["c2ln","dHdv"]})"},
      {R"({"environment_document":{"payload":"","signatures":[]}})", R"({"payload":"","signatures":[]})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(environment_document::from_answer(bytes_of(c.body)), c.lifted) << c.body;
  }
}

TEST(EnvironmentDocumentTest, OnlyASignedDocumentNotOlderThanTheOneInForceOpens) {
  OpensslSigner signer(2);
  auto keys = signed_document::TrustedKeys::from_json(signer.keys_json({0}), 1, 8);
  ASSERT_TRUE(keys.has_value());
  auto signed_text = [&signer](const std::string& payload, int key) {
    const std::string tag(signed_document::kEnvironmentDocument.tag_line);
    return OpensslSigner::envelope(payload, {signer.sign(key, tag + payload)});
  };
  const std::string serial_9 = signed_text(endpoints_payload(9), 0);

  auto equal = environment_document::open_newer(serial_9, *keys, true, 9);
  ASSERT_TRUE(equal.has_value());
  EXPECT_EQ(equal->serial, 9u);
  EXPECT_EQ(equal->prod.api_origin(), "https://api.env.test");
  EXPECT_EQ(environment_document::open_newer(serial_9, *keys, true, 10).error(), EnvironmentRefusal::older);
  EXPECT_TRUE(environment_document::open_newer(serial_9, *keys, false, 10).has_value());

  EXPECT_EQ(environment_document::open_newer(signed_text(endpoints_payload(9), 1), *keys, true, 1).error(),
            EnvironmentRefusal::signature);
  EXPECT_EQ(environment_document::open_newer(signed_text(R"({"serial":9})", 0), *keys, true, 1).error(),
            EnvironmentRefusal::malformed);
  EXPECT_EQ(environment_document::open_newer(R"({"payload":"cA=="})", *keys, true, 1).error(),
            EnvironmentRefusal::malformed);
  // The bound comes before any parsing.
  EXPECT_EQ(environment_document::open_newer(std::string(16'385, '{'), *keys, true, 1).error(),
            EnvironmentRefusal::too_large);
}

TEST(EnvironmentRefreshTest, FetchesArePacedByTheDocumentsTtl) {
  struct Case {
    const char* what;
    EnvironmentRefresh state;
    std::int64_t now;
    bool forced;
    bool fetches;
  };
  const EnvironmentRefresh fetched{EnvironmentRefresh::Phase::fetched, 1'000'000, false,
                                   EnvironmentRefresh::HeldRequest::none, 60};
  EnvironmentRefresh in_flight = fetched;
  in_flight.in_flight = true;
  const Case cases[] = {
      {"never fetched", EnvironmentRefresh{}, 5, false, true},
      {"ttl not passed", fetched, 1'059'999, false, false},
      {"ttl passed", fetched, 1'060'000, false, true},
      {"forced early", fetched, 1'000'001, true, true},
      {"clock went back", fetched, 999'999, false, true},
      {"in flight", in_flight, 9'000'000, false, false},
      {"in flight, forced", in_flight, 9'000'000, true, false},
  };
  for (const auto& c : cases) {
    EnvironmentRefresh state = c.state;
    std::vector<Effect> effects;
    state.check_due(c.now, c.forced, effects);
    EXPECT_EQ(effects, c.fetches ? std::vector<Effect>{Effect::fetch} : std::vector<Effect>{}) << c.what;
    if (c.fetches) {
      EXPECT_TRUE(state.in_flight) << c.what;
      EXPECT_EQ(state.last_fetch_ms, c.now) << c.what;
      EXPECT_EQ(state.phase, EnvironmentRefresh::Phase::fetched) << c.what;
    } else {
      EXPECT_EQ(state.last_fetch_ms, c.state.last_fetch_ms) << c.what;
    }
  }
}

TEST(EnvironmentRefreshTest, WhileHeldOnlyTheFirstRequestIsReportedAndAForcedOneSticks) {
  EnvironmentRefresh state;
  state.phase = EnvironmentRefresh::Phase::held;
  std::vector<Effect> effects;
  state.check_due(1, false, effects);
  EXPECT_EQ(state.held, EnvironmentRefresh::HeldRequest::pending);
  state.check_due(2, true, effects);
  state.check_due(3, false, effects);
  EXPECT_EQ(effects, std::vector<Effect>{Effect::held_request});
  EXPECT_EQ(state.held, EnvironmentRefresh::HeldRequest::pending_forced);
  EXPECT_FALSE(state.in_flight);
}

}  // namespace
}  // namespace tavrin::client_protocol
