#include "core/client-protocol/environment_intake.h"

#include <gtest/gtest.h>

#include "core/client-protocol/testing/openssl_signer.h"

namespace tavrin::client_protocol::environment_intake {
namespace {

using testing::OpensslSigner;
namespace fx = effect;

// An endpoints payload with the given serial and a time to live of 600 s.
std::string payload(std::uint64_t serial) {
  return R"({"serial":)" + std::to_string(serial) +
         R"(,"issued_at":1700000000,"ttl_s":600,"pinned_ca_spki_sha256":["AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA="],)"
         R"("environments":{"prod":{"api_origin":"https://api.alpha.beta","hosts":[],"host_suffixes":[]},)"
         R"("dev":{"api_origin":"https://api.dev.beta","hosts":[],"host_suffixes":[]},)"
         R"("alpha":{"api_origin":"https://api.alpha2.beta","hosts":[],"host_suffixes":[]}}})";
}

class EnvironmentIntake : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    signer_ = new OpensslSigner(2);
    keys_ = std::make_shared<const signed_document::TrustedKeys>(
        *signed_document::TrustedKeys::from_json(signer_->keys_json({0}), 1, 8));
  }
  static void TearDownTestSuite() {
    delete signer_;
    signer_ = nullptr;
  }

  // An environment envelope of a document with `serial`, signed by `key`.
  static std::string signed_doc(std::uint64_t serial, int key = 0,
                                std::string_view tag = "tavrin-environment-document-v1\n") {
    const std::string text = payload(serial);
    return OpensslSigner::envelope(text, {signer_->sign(key, std::string(tag) + text)});
  }
  static std::string answer(const std::string& envelope) {
    std::string escaped;
    for (char c : envelope) {
      if (c == '"' || c == '\\') escaped += '\\';
      escaped += c;
    }
    return R"({"environment_document":")" + escaped + "\"}";
  }
  static SharedEndpoints compiled(std::uint64_t serial) {
    return std::make_shared<const BackendEndpoints>(*BackendEndpoints::from_json(payload(serial)));
  }

  static inline OpensslSigner* signer_ = nullptr;
  static inline std::shared_ptr<const signed_document::TrustedKeys> keys_;
};

TEST_F(EnvironmentIntake, ParsesSignedDocumentsAndOverrides) {
  const auto read = parse(SignedSource{signed_doc(9), kFromStore}, *keys_);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->endpoints->serial, 9u);
  EXPECT_EQ(read->source, kFromStore);
  // Another key's signature, the update feed's tag, junk, an unreadable
  // payload and a huge envelope each give their code.
  EXPECT_EQ(parse(SignedSource{signed_doc(9, 1)}, *keys_).error(), kBadSignature);
  EXPECT_EQ(parse(SignedSource{signed_doc(9, 0, "tavrin-update-feed-v1\n")}, *keys_).error(), kBadSignature);
  EXPECT_EQ(parse(SignedSource{"{"}, *keys_).error(), kUnreadable);
  EXPECT_EQ(parse(SignedSource{OpensslSigner::envelope("{}", {signer_->sign(0, "tavrin-environment-document-v1\n{}")})},
                  *keys_)
                .error(),
            kUnreadable);
  EXPECT_EQ(parse(SignedSource{std::string(16'385, ' ')}, *keys_).error(), kTooLarge);

  const auto local = parse(OriginOverride{"http://127.0.0.1:8080"}, *keys_);
  ASSERT_TRUE(local.has_value());
  EXPECT_EQ(local->endpoints->prod.api_origin(), "http://127.0.0.1:8080");
  EXPECT_EQ(local->endpoints->alpha.hosts().count("127.0.0.1"), 1u);
  for (const char* refused : {"ftp://host", "https://host:443", "https://host/path", "https://"}) {
    EXPECT_EQ(parse(OriginOverride{refused}, *keys_).error(), kRefusedOverride) << refused;
  }
}

TEST_F(EnvironmentIntake, StoredDocumentsNeedANewerSerial) {
  // Equal to the compiled-in serial: not used, not reported.
  auto [same, same_effects] = EndpointResolverState::make(compiled(9), keys_, StoredAtHand{signed_doc(9), 1, 5});
  EXPECT_TRUE(same_effects.empty());
  EXPECT_EQ(same.held(), nullptr);
  EXPECT_EQ(same.mode(), 1);
  EXPECT_EQ(same.fetch_time(), 5);

  auto [newer, newer_effects] = EndpointResolverState::make(compiled(9), keys_, StoredAtHand{signed_doc(10), 0, 0});
  EXPECT_TRUE(newer_effects.empty());
  ASSERT_NE(newer.held(), nullptr);
  EXPECT_EQ(newer.current()->serial, 10u);

  // A stored document that no longer verifies is refused and reported.
  auto [foreign, foreign_effects] =
      EndpointResolverState::make(compiled(9), keys_, StoredAtHand{signed_doc(10, 1), 0, 0});
  EXPECT_EQ(foreign_effects, (std::vector<ResolverEffect>{fx::StoredRefused{}, fx::Report{kFromStore, kBadSignature}}));
  EXPECT_EQ(foreign.held(), nullptr);
}

TEST_F(EnvironmentIntake, LoadingFetchingAndConfirming) {
  auto [state, first] = EndpointResolverState::make(compiled(9), keys_, StoredUnknown{});
  EXPECT_EQ(first, std::vector<ResolverEffect>{fx::LoadStored{}});
  // Before loading: no second load, fetched answers and confirmations are
  // ignored, and a fetch-now is remembered.
  EXPECT_TRUE(state.apply(input::Tick{1000}).empty());
  EXPECT_TRUE(state.apply(input::FetchNow{1000}).empty());
  EXPECT_TRUE(state.apply(input::Fetched{fetch_outcome::Body{answer(signed_doc(12))}}).empty());
  EXPECT_TRUE(state.apply(input::Confirm{1000, true}).empty());
  // Loaded with a fresh fetch time: the remembered fetch-now fetches at once.
  EXPECT_EQ(state.apply(input::StoredLoaded{signed_doc(10), 1, 1000, 1000}),
            std::vector<ResolverEffect>{fx::Fetch{}});
  EXPECT_EQ(state.generation(), 1u);
  EXPECT_TRUE(state.apply(input::FetchNow{1001}).empty());

  // A fetched document with the held serial is accepted as pending; confirmed,
  // it is held.
  const std::string equal = signed_doc(10);
  EXPECT_EQ(state.apply(input::Fetched{fetch_outcome::Body{answer(equal)}}),
            std::vector<ResolverEffect>{fx::Store{equal}});
  EXPECT_EQ(state.fetch_state(), 2);
  EXPECT_EQ(state.apply(input::Confirm{2000, true}), std::vector<ResolverEffect>{fx::HeldChanged{2000}});
  EXPECT_EQ(state.fetch_time(), 2000);
  EXPECT_EQ(state.fetch_state(), 0);

  // Within the time to live a tick does nothing; after it, it fetches.
  EXPECT_TRUE(state.apply(input::Tick{2000 + 599'999}).empty());
  EXPECT_EQ(state.apply(input::Tick{2000 + 600'000}), std::vector<ResolverEffect>{fx::Fetch{}});
  // An exchange without a document ends the fetch and changes nothing more.
  EXPECT_TRUE(state.apply(input::Fetched{fetch_outcome::NoDocument{}}).empty());
  EXPECT_EQ(state.fetch_state(), 0);

  // Refusals of fetched answers, each ending the fetch: older serial, a body
  // one byte too large, an unreadable answer, a transport failure.
  struct Case {
    FetchOutcome outcome;
    std::vector<ResolverEffect> effects;
  };
  const Case cases[] = {
      {fetch_outcome::Body{answer(signed_doc(9))}, {fx::Report{kFromFetch, kOlderSerial}}},
      {fetch_outcome::Body{std::string(16'385, ' ')}, {fx::Report{kFromFetch, kTooLarge}}},
      {fetch_outcome::Body{"{\"environment_document\":7}"}, {fx::Report{kFromFetch, kUnreadable}}},
      {fetch_outcome::Body{answer(signed_doc(11, 0, "tavrin-update-feed-v1\n"))},
       {fx::Report{kFromFetch, kBadSignature}}},
      {fetch_outcome::TransportFailure{}, {fx::Report{kFromFetch, kTooLarge}}},
      {fetch_outcome::NoDocument{}, {}},
  };
  std::int64_t now = 1'000'000;
  for (const auto& c : cases) {
    EXPECT_EQ(state.apply(input::FetchNow{now}), std::vector<ResolverEffect>{fx::Fetch{}});
    EXPECT_EQ(state.apply(input::Fetched{c.outcome}), c.effects);
    EXPECT_EQ(state.fetch_state(), 0);
    EXPECT_EQ(state.current()->serial, 10u);
    now += 1000;
  }

  // A declined confirmation drops the pending document.
  const std::string newer = signed_doc(12);
  (void)state.apply(input::FetchNow{now});
  EXPECT_EQ(state.apply(input::Fetched{fetch_outcome::Body{answer(newer)}}),
            std::vector<ResolverEffect>{fx::Store{newer}});
  EXPECT_TRUE(state.apply(input::Confirm{now, false}).empty());
  EXPECT_EQ(state.current()->serial, 10u);
  EXPECT_EQ(state.generation(), 1u);
}

}  // namespace
}  // namespace tavrin::client_protocol::environment_intake
