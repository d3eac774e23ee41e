#include "core/client-protocol/endpoint_resolver.h"

#include <gtest/gtest.h>

#include "core/client-protocol/active_environment.h"
#include "core/client-protocol/telemetry.h"
#include "core/client-protocol/testing/openssl_signer.h"
#include "core/runtime/testing/runtime_fixture.h"

namespace tavrin::client_protocol::environment_intake {
namespace {

using testing::OpensslSigner;
namespace fx = effect;

std::string endpoints_payload(std::uint64_t serial, const std::string& prod_origin) {
  return R"({"serial":)" + std::to_string(serial) +
         R"(,"issued_at":1700000000,"ttl_s":600,"pinned_ca_spki_sha256":["AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA="],)"
         R"("environments":{"prod":{"api_origin":")" + prod_origin + R"(","hosts":[],"host_suffixes":[]},)"
         R"("dev":{"api_origin":"https://api.dev.beta","hosts":[],"host_suffixes":[]},)"
         R"("alpha":{"api_origin":"https://api.alpha2.beta","hosts":[],"host_suffixes":[]}}})";
}

// Drains what the effect channel holds now.
std::vector<ResolverEffect> drain(runtime::testing::TestRuntime& rt, runtime::UnboundedReceiver<ResolverEffect>& effects,
                                  std::size_t count) {
  return rt.run([](runtime::UnboundedReceiver<ResolverEffect>& from,
                   std::size_t n) -> runtime::Async<std::vector<ResolverEffect>> {
    std::vector<ResolverEffect> out;
    while (out.size() < n) {
      auto next = co_await from.recv();
      if (!next) break;
      out.push_back(std::move(*next));
    }
    co_return out;
  }(effects, count));
}

TEST(EndpointResolver, AppliesInputsInOrderAndPublishesTheDocumentInForce) {
  OpensslSigner signer(1);
  const auto keys = std::make_shared<const signed_document::TrustedKeys>(
      *signed_document::TrustedKeys::from_json(signer.keys_json({0}), 1, 8));
  const auto signed_doc = [&](std::uint64_t serial, const std::string& origin) {
    const std::string text = endpoints_payload(serial, origin);
    return OpensslSigner::envelope(text, {signer.sign(0, "tavrin-environment-document-v1\n" + text)});
  };
  const auto compiled = std::make_shared<const BackendEndpoints>(
      *BackendEndpoints::from_json(endpoints_payload(9, "https://api.compiled.beta")));

  runtime::testing::TestRuntime rt;
  const auto telemetry = std::make_shared<Telemetry>();
  const auto environment = ActiveEnvironment::fixed(std::make_shared<const EnvironmentRecord>());
  auto [state, first] = EndpointResolverState::make(compiled, keys, StoredUnknown{});
  auto started = EndpointResolver::start(std::move(state), std::move(first), telemetry, {environment, 0});
  // The boot is recorded for the compiled-in document, which is in force.
  const auto batch = telemetry->take_batch(10);
  ASSERT_EQ(batch.events.size(), 1u);
  EXPECT_EQ(batch.events[0].name, "endpoint_resolver_state");
  EXPECT_EQ(batch.events[0].fields[3].value, TelemetryValue::number(9));
  EXPECT_EQ(environment->api_origin(), "https://api.compiled.beta");

  auto task = rt.handle().spawn(std::move(started.task));
  const auto& resolver = started.resolver;
  // The first effect asks for the stored document; a fetch-now before it is
  // loaded makes the load fetch at once.
  EXPECT_EQ(drain(rt, started.effects, 1), std::vector<ResolverEffect>{fx::LoadStored{}});
  resolver->submit(input::FetchNow{1000});
  resolver->submit(input::StoredLoaded{signed_doc(10, "https://api.stored.beta"), 1, 1000, 1000});
  EXPECT_EQ(drain(rt, started.effects, 1), std::vector<ResolverEffect>{fx::Fetch{}});
  EXPECT_EQ(resolver->generation(), 1u);
  EXPECT_EQ(resolver->current()->serial, 10u);
  EXPECT_EQ(environment->api_origin(), "https://api.stored.beta");

  // A fetched newer document is stored, then confirmed and published.
  const std::string fetched = signed_doc(11, "https://api.fetched.beta");
  std::string escaped;
  for (char c : fetched) {
    if (c == '"' || c == '\\') escaped += '\\';
    escaped += c;
  }
  resolver->submit(input::Fetched{fetch_outcome::Body{R"({"environment_document":")" + escaped + "\"}"}});
  EXPECT_EQ(drain(rt, started.effects, 1), std::vector<ResolverEffect>{fx::Store{fetched}});
  EXPECT_EQ(environment->api_origin(), "https://api.stored.beta");
  resolver->submit(input::Confirm{2000, true});
  EXPECT_EQ(drain(rt, started.effects, 1), std::vector<ResolverEffect>{fx::HeldChanged{2000}});
  EXPECT_EQ(environment->api_origin(), "https://api.fetched.beta");
  EXPECT_EQ(resolver->current()->serial, 11u);

  // Once the last handle goes the task ends and the effect channel closes.
  started.resolver.reset();
  EXPECT_TRUE(drain(rt, started.effects, 1).empty());
}

}  // namespace
}  // namespace tavrin::client_protocol::environment_intake
