#include "core/client-protocol/signed_document.h"

#include <gtest/gtest.h>

#include "core/client-protocol/testing/openssl_signer.h"

namespace tavrin::client_protocol::signed_document {
namespace {

using testing::OpensslSigner;

std::string as_text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

class SignedDocumentTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { signer_ = new OpensslSigner(3); }
  static void TearDownTestSuite() {
    delete signer_;
    signer_ = nullptr;
  }
  static OpensslSigner* signer_;

  static std::string feed_signature(int key, const std::string& payload) {
    return signer_->sign(key, std::string(kUpdateFeed.tag_line) + payload);
  }
  static TrustedKeys keys(const std::vector<int>& which, std::size_t min_keys = 1, std::size_t max_keys = 8) {
    auto read = TrustedKeys::from_json(signer_->keys_json(which), min_keys, max_keys);
    EXPECT_TRUE(read.has_value());
    return read ? std::move(*read) : TrustedKeys{};
  }
};
OpensslSigner* SignedDocumentTest::signer_ = nullptr;

TEST_F(SignedDocumentTest, OpensWithAnyTrustedKeyAndIgnoresBrokenSignatures) {
  const std::string payload = R"({"serial":1})";
  const TrustedKeys trusted = keys({0, 1});
  const std::string by_second_key = feed_signature(1, payload);

  auto opened = open(OpensslSigner::envelope(payload, {by_second_key}), kUpdateFeed, trusted);
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ(as_text(*opened), payload);

  // An undecodable first entry and one by an untrusted key are skipped;
  // members beyond the two read ones change nothing.
  const std::string envelope = R"({"note":[1,2],"payload":")" + testing::base64_of(payload) +
                               R"(","signatures":["not base64!",")" +
                               testing::base64_of(feed_signature(2, payload)) + R"(",")" +
                               testing::base64_of(by_second_key) + R"("]})";
  opened = open(envelope, kUpdateFeed, trusted);
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ(as_text(*opened), payload);
}

TEST_F(SignedDocumentTest, TagLineBindsTheProfile) {
  const std::string payload = R"({"serial":2})";
  const TrustedKeys trusted = keys({0});
  struct Case {
    std::string signed_message;
    SignedDocumentProfile profile;
    bool opens;
  };
  const Case cases[] = {
      {std::string(kEnvironmentDocument.tag_line) + payload, kEnvironmentDocument, true},
      {std::string(kEnvironmentDocument.tag_line) + payload, kUpdateFeed, false},
      {payload, kUpdateFeed, false},  // the payload alone, without its tag line
  };
  for (const auto& c : cases) {
    const auto opened =
        open(OpensslSigner::envelope(payload, {signer_->sign(0, c.signed_message)}), c.profile, trusted);
    if (c.opens) {
      EXPECT_TRUE(opened.has_value()) << c.signed_message;
    } else {
      ASSERT_FALSE(opened.has_value());
      EXPECT_EQ(opened.error(), SignedDocumentFailure::signature);
    }
  }
}

TEST_F(SignedDocumentTest, SizeAndFormFailuresComeFirst) {
  const TrustedKeys trusted = keys({0});
  const std::string payload = "x";
  const std::string good = testing::base64_of(feed_signature(0, payload));
  const std::string body = testing::base64_of(payload);

  // Padded with spaces to exactly the limit, and one byte beyond it.
  std::string at_limit = OpensslSigner::envelope(payload, {feed_signature(0, payload)});
  at_limit.append(kUpdateFeed.max_size - at_limit.size(), ' ');
  EXPECT_TRUE(open(at_limit, kUpdateFeed, trusted).has_value());
  EXPECT_EQ(open(at_limit + " ", kUpdateFeed, trusted).error(), SignedDocumentFailure::too_large);
  std::string environment_limit(kEnvironmentDocument.max_size + 1, ' ');
  EXPECT_EQ(open(environment_limit, kEnvironmentDocument, trusted).error(), SignedDocumentFailure::too_large);

  std::string nine_entries;
  for (int i = 0; i < 9; ++i) nine_entries += (i > 0 ? ",\"" : "\"") + good + "\"";
  const std::string malformed[] = {
      R"({"payload":")" + body + R"("})",
      R"({"payload":")" + body + R"(","signatures":[]})",
      R"({"payload":")" + body + R"(","signatures":[)" + nine_entries + "]}",
      R"({"payload":")" + body + R"(","signatures":[")" + good + R"(",7]})",
      R"({"payload":"eA","signatures":[")" + good + R"("]})",  // padding missing
      R"({"payload":5,"signatures":[")" + good + R"("]})",
      R"({"signatures":[")" + good + R"("]})",
      R"([")" + good + R"("])",
      R"({"payload":")" + body + R"(","signatures":[")" + good + R"("]} x)",
  };
  for (const auto& envelope : malformed) {
    const auto opened = open(envelope, kUpdateFeed, trusted);
    ASSERT_FALSE(opened.has_value()) << envelope;
    EXPECT_EQ(opened.error(), SignedDocumentFailure::malformed) << envelope;
  }
}

TEST_F(SignedDocumentTest, TrustedKeyLists) {
  EXPECT_TRUE(TrustedKeys::from_json(signer_->keys_json({0, 1}), 2, 2).has_value());
  EXPECT_FALSE(TrustedKeys::from_json(signer_->keys_json({0}), 2, 2).has_value());
  EXPECT_FALSE(TrustedKeys::from_json(signer_->keys_json({0, 1, 2}), 2, 2).has_value());
  EXPECT_FALSE(TrustedKeys::from_json(R"({"public_keys":["AAAA"]})", 1, 8).has_value());
  EXPECT_FALSE(TrustedKeys::from_json(R"({"keys":[]})", 0, 8).has_value());
  const auto twice = TrustedKeys::from_json(signer_->keys_json({1, 1}), 2, 2);
  ASSERT_TRUE(twice.has_value());
  EXPECT_TRUE(twice->has_duplicates());
  EXPECT_FALSE(keys({0, 1}).has_duplicates());
}

}  // namespace
}  // namespace tavrin::client_protocol::signed_document
