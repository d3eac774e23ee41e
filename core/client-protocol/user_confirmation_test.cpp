#include "core/client-protocol/user_confirmation.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include "core/client-protocol/jwt_claims.h"
#include "core/client-protocol/software_confirmation_key_port.h"
#include "core/client-protocol/testing/key_fixtures.h"
#include "core/client-protocol/testing/login_fixtures.h"

namespace tavrin::client_protocol {
namespace {

using testing::bytes_of;

const std::string kItem = "client-protocol.user_confirmation_key.dev";
const std::string kOwed = "client-protocol.user_confirmation_key_owed_removals.dev";

std::string document(std::string_view representation, std::string_view public_key) {
  return "{\"representation\":\"" + base64url_encode(bytes_of(representation)) + "\",\"public_key\":\"" +
         base64url_encode(bytes_of(public_key)) + "\"}";
}

class UserConfirmationTest : public ::testing::Test {
 protected:
  std::shared_ptr<UserConfirmationState> open() {
    return UserConfirmationState::open(UserConfirmationSettings{.environment = EnvironmentIndex::dev,
                                                                .port = port_,
                                                                .secrets = secrets_,
                                                                .events = events_.sink(),
                                                                .reason_text = "Confirm it is you"});
  }

  std::shared_ptr<testing::MemorySecrets> secrets_ = std::make_shared<testing::MemorySecrets>();
  std::shared_ptr<testing::FakeKeyPort> port_ = std::make_shared<testing::FakeKeyPort>();
  testing::EventLines events_;
};

TEST(UserConfirmationErrorCode, MakesEveryDetailSafe) {
  using E = UserConfirmationError;
  const std::string hundred(100, 'A');
  const std::vector<std::pair<E, std::string>> cases{
      {E(E::Failed{"Bad Key (7)"}), "user_confirmation_failed:bad_key__7_"},
      {E(E::Failed{hundred}), "user_confirmation_failed:" + std::string(64, 'a')},
      {E(E::KeyNotMade{""}), "user_confirmation_key_not_made:"},
      {E(E::KeyNotRead{"read:5 é"}), "user_confirmation_key_not_read:read:5__"},
      {E(E::KeyUnavailable{UnavailableReason::credential_not_set}),
       "user_confirmation_key_unavailable:credential_not_set"},
      {E(E::NotBound{500, std::nullopt}), "user_confirmation_not_bound:http_500"},
      {E(E::NotBound{409, "other_key"}), "user_confirmation_not_bound:http_409:other_key"},
      {E(E::NotBound{409, "Other Key"}), "user_confirmation_not_bound:http_409:http_409"},
      {E(E::KeyLost{}), "user_confirmation_key_lost"},
      {E::from_create(KeyPortError{KeyPortError::Invalidated{}}), "user_confirmation_port_contract_breach"},
      {E::from_sign(KeyPortError{KeyPortError::Invalidated{}}), "user_confirmation_key_lost"},
      {E::from_sign(KeyPortError{KeyPortError::Cancelled{}}), "user_confirmation_cancelled"},
      {E::from_create(KeyPortError{KeyPortError::Platform{"create:-5"}}), "user_confirmation_key_not_made:create:_5"},
  };
  for (const auto& [error, code] : cases) EXPECT_EQ(error.code(), code);
}

TEST_F(UserConfirmationTest, LoadsOnlyAWellFormedKeyThatIsNotOwed) {
  auto state = open();
  auto nothing = state->load_key();
  ASSERT_TRUE(nothing.has_value());
  EXPECT_FALSE(nothing->has_value());

  struct Case {
    std::string stored;
    bool loads;
  };
  const std::string padded = "{\"representation\":\"a2V5LTE=\",\"public_key\":\"cHVi\"}";
  const std::vector<Case> cases{
      {document("key-1", "pub"), true},
      {"{\"public_key\":\"cHVi\",\"x\":1,\"representation\":\"a2V5LTE\"}", true},
      {padded, false},
      {"{\"representation\":\"a2V5LTE\"}", false},
      {"not json", false},
  };
  for (const auto& c : cases) {
    secrets_->put(kItem, c.stored);
    auto loaded = state->load_key();
    if (c.loads) {
      ASSERT_TRUE(loaded.has_value() && loaded->has_value()) << c.stored;
      EXPECT_EQ((*loaded)->representation, bytes_of("key-1"));
    } else {
      ASSERT_FALSE(loaded.has_value()) << c.stored;
      EXPECT_EQ(loaded.error().to_error().code(), "user_confirmation_key_item_unparsed");
    }
  }

  // A key owed for removal is never used.
  secrets_->put(kItem, document("key-1", "pub"));
  secrets_->put(kOwed, "{\"representations\":[\"" + base64url_encode(bytes_of("key-1")) + "\"]}");
  auto owed = state->load_key();
  ASSERT_TRUE(owed.has_value());
  EXPECT_FALSE(owed->has_value());
  secrets_->set_failing(kOwed, true);
  auto unread = state->load_key();
  ASSERT_FALSE(unread.has_value());
  EXPECT_EQ(unread.error().to_error().code(), "user_confirmation_key_not_read:read:5_refused");
}

TEST_F(UserConfirmationTest, CreationStoresTheKeyAndCachesAnUnavailableDevice) {
  auto state = open();
  auto first = state->create_key();
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(secrets_->text(kItem), document("key-1", "public-key-1"));
  EXPECT_EQ(first->public_key_text(), base64url_encode(bytes_of("public-key-1")));

  // A second key replaces the first, which is owed and then settled.
  auto second = state->create_key();
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(secrets_->text(kItem), document("key-2", "public-key-2"));
  state->settle_owed_removals();
  EXPECT_FALSE(port_->holds("key-1"));
  EXPECT_FALSE(secrets_->text(kOwed).has_value());

  // The document cannot be stored: the new key is deleted again.
  secrets_->set_failing(kItem, true);
  auto unstored = state->create_key();
  ASSERT_FALSE(unstored.has_value());
  EXPECT_EQ(unstored.error().code(), "platform:read:5_refused");
  EXPECT_FALSE(port_->holds("key-3"));
  secrets_->set_failing(kItem, false);

  port_->fail_create(KeyPortError{KeyPortError::Unavailable{UnavailableReason::credential_not_set}});
  EXPECT_EQ(state->create_key().error().code(), "credential_not_set");
  port_->fail_create(std::nullopt);
  const int creates = port_->creates();
  EXPECT_EQ(state->create_key().error().code(), "credential_not_set");
  EXPECT_EQ(port_->creates(), creates);
}

TEST_F(UserConfirmationTest, SignsThePurposeLineAndTheChallenge) {
  EXPECT_EQ(user_confirmation_message("abc"), std::string("tavrin-user-confirmation-v1\nabc"));
  EXPECT_EQ(user_confirmation_message("abc").size(), 31u);
  auto state = open();
  auto key = state->create_key();
  ASSERT_TRUE(key.has_value());
  auto signature = state->sign_challenge(key->representation, " c\n ");
  ASSERT_TRUE(signature.has_value());
  EXPECT_EQ(base64url_decode(*signature), bytes_of("tavrin-user-confirmation-v1\n c\n "));
  EXPECT_EQ(port_->last_reason(), "Confirm it is you");
  EXPECT_EQ(state->sign_challenge(bytes_of("gone"), "c").error().code(), "invalidated");
}

TEST_F(UserConfirmationTest, ANewLoginClearsTheKeyAndTheFlagEvenWhenDeletingFails) {
  auto state = open();
  ASSERT_TRUE(state->create_key().has_value());
  state->mark_key_registered();
  port_->fail_remove(KeyPortError{KeyPortError::Cancelled{}});
  state->clear_for_new_login();
  EXPECT_FALSE(state->key_registered());
  EXPECT_FALSE(secrets_->text(kItem).has_value());
  EXPECT_EQ(secrets_->text(kOwed), "{\"representations\":[\"" + base64url_encode(bytes_of("key-1")) + "\"]}");

  state->report_registration(RegistrationReport{RegistrationReport::Failed{"user_confirmation_key_lost"}});
  EXPECT_EQ(events_.lines().back(), "user_confirmation_key held_post failed code=user_confirmation_key_lost");
}

TEST(SoftwareConfirmationKeyPort, SignaturesVerifyUnderThePublishedKey) {
  auto secrets = std::make_shared<testing::MemorySecrets>();
  const SoftwareConfirmationKeyPort port(secrets);
  auto key = port.create();
  ASSERT_TRUE(key.has_value());
  const std::string name(key->representation.begin(), key->representation.end());
  EXPECT_TRUE(name.starts_with("tavrin-desktop-user-confirmation-key-")) << name;
  EXPECT_EQ(secrets->names(), std::vector<std::string>{name});

  const std::string message = user_confirmation_message("challenge-1");
  auto signature = port.sign(key->representation, message, "reason");
  ASSERT_TRUE(signature.has_value());
  EXPECT_EQ(signature->size(), 256u);
  const unsigned char* der = key->public_key.data();
  EVP_PKEY* public_key = d2i_PUBKEY(nullptr, &der, static_cast<long>(key->public_key.size()));
  ASSERT_NE(public_key, nullptr);
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  ASSERT_EQ(EVP_DigestVerifyInit(ctx, nullptr, EVP_sha256(), nullptr, public_key), 1);
  EXPECT_EQ(EVP_DigestVerify(ctx, signature->data(), signature->size(),
                             reinterpret_cast<const unsigned char*>(message.data()), message.size()),
            1);
  EVP_MD_CTX_free(ctx);
  EVP_PKEY_free(public_key);

  EXPECT_EQ(port.sign(bytes_of("other-key"), message, "").error().code(), "invalidated");
  ASSERT_TRUE(port.remove(key->representation).has_value());
  EXPECT_TRUE(secrets->names().empty());
  EXPECT_EQ(port.sign(key->representation, message, "").error().code(), "invalidated");
  EXPECT_TRUE(port.remove(bytes_of("not-ours")).has_value());
}

}  // namespace
}  // namespace tavrin::client_protocol
