#include "core/client-protocol/identity_provider.h"

#include <gtest/gtest.h>

#include "core/client-protocol/phone_sign_in.h"

namespace tavrin::client_protocol {
namespace {

IdentityProviderConfig config() {
  IdentityProviderConfig c;
  c.callback_url = "tavrin://sign-in/callback";
  c.service_base_url = "https://auth.example";
  c.public_token = "public token+&";
  c.kakao_authorize_url = "https://kauth.example/oauth/authorize";
  c.line_authorize_url = "https://access.line.example/oauth2/v2.1/authorize";
  c.provider_redirect_uri = "https://api.example/redirect";
  c.kakao_client_id = "kakao-id";
  c.line_client_id = "line-id";
  return c;
}

TEST(IdentityProviderAddress, BuildsEachProvidersPageInItsParameterOrder) {
  const std::string verifier(43, 'v');
  const std::string challenge = code_challenge(verifier);
  EXPECT_EQ(challenge.size(), 43u);
  EXPECT_EQ(challenge, code_challenge(verifier));
  // RFC 7636, appendix B.
  EXPECT_EQ(code_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"), "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");

  EXPECT_EQ(authorize_url(config(), IdentityProvider::google, verifier, std::nullopt),
            "https://auth.example/v1/public/oauth/google/start?public_token=public%20token%2B%26"
            "&login_redirect_url=tavrin%3A%2F%2Fsign-in%2Fcallback&signup_redirect_url=tavrin%3A%2F%2Fsign-in%2F"
            "callback&code_challenge=" +
                challenge);
  EXPECT_EQ(authorize_url(config(), IdentityProvider::kakao, verifier, std::string("s1")),
            "https://kauth.example/oauth/authorize?response_type=code&client_id=kakao-id&redirect_uri=https%3A%2F%2F"
            "api.example%2Fredirect&scope=openid&state=s1&nonce=" +
                challenge);
  EXPECT_EQ(authorize_url(config(), IdentityProvider::line, verifier, std::string("s1")),
            "https://access.line.example/oauth2/v2.1/authorize?response_type=code&client_id=line-id&redirect_uri="
            "https%3A%2F%2Fapi.example%2Fredirect&scope=openid&state=s1&code_challenge=" +
                challenge + "&code_challenge_method=S256");

  auto missing = config();
  missing.public_token.reset();
  missing.line_client_id.reset();
  EXPECT_FALSE(authorize_url(missing, IdentityProvider::apple, verifier, std::nullopt).has_value());
  EXPECT_FALSE(authorize_url(missing, IdentityProvider::line, verifier, std::string("s")).has_value());
  EXPECT_FALSE(authorize_url(config(), IdentityProvider::kakao, verifier, std::nullopt).has_value());
}

TEST(IdentityProviderCallback, TakesOnlyAMatchingAddressWithItsResult) {
  using End = ProviderSignInEnd;
  const std::string cb = "http://127.0.0.1:8080/callback";
  const std::string long_token(2048, 't');
  struct Case {
    IdentityProvider provider;
    std::string received;
    std::optional<std::string> result;
    End end = End::failed;
  };
  const std::optional<std::string> none;
  const std::vector<Case> cases{
      {IdentityProvider::google, cb + "?token=t1&stytch_token_type=oauth", "t1"},
      {IdentityProvider::google, cb + "?token=a%2Bb+c&stytch_token_type=oauth&token=second", "a+b c"},
      {IdentityProvider::apple, cb + "?token=t1", none},
      {IdentityProvider::apple, cb + "?token=t1&stytch_token_type=saml", none},
      {IdentityProvider::apple, cb + "?error=ACCESS_DENIED&token=t1&stytch_token_type=oauth", none, End::cancelled},
      {IdentityProvider::apple, cb + "?token=" + long_token + "&stytch_token_type=oauth", long_token},
      {IdentityProvider::apple, cb + "?token=" + long_token + "t&stytch_token_type=oauth", none},
      {IdentityProvider::apple, "http://127.0.0.1:8081/callback?token=t&stytch_token_type=oauth", none},
      {IdentityProvider::apple, "http://user@127.0.0.1:8080/callback?token=t&stytch_token_type=oauth", none},
      {IdentityProvider::apple, "http://127.0.0.1:8080/other?token=t&stytch_token_type=oauth", none},
      {IdentityProvider::apple, "not a url", none},
      {IdentityProvider::kakao, cb + "?code=c1&state=s1", "c1"},
      {IdentityProvider::kakao, cb + "?code=c1&state=S1", none},
      {IdentityProvider::line, cb + "?code=c1", none},
      {IdentityProvider::line, cb + "?state=s1&error=access_denied", none, End::cancelled},
      {IdentityProvider::line, cb + "?state=s1&error=server_error&code=c1", none},
      {IdentityProvider::line, cb + "?state=s1&code=", none},
  };
  for (const auto& c : cases) {
    auto read = read_callback(c.provider, cb, std::string("s1"), c.received);
    if (c.result) {
      ASSERT_TRUE(read.has_value()) << c.received;
      EXPECT_EQ(*read, *c.result);
    } else {
      ASSERT_FALSE(read.has_value()) << c.received;
      EXPECT_EQ(read.error(), c.end) << c.received;
    }
  }
  EXPECT_FALSE(read_callback(IdentityProvider::kakao, cb, std::nullopt, cb + "?code=c1&state=s1").has_value());
  // A custom scheme callback, and the default port written out, still match.
  EXPECT_EQ(read_callback(IdentityProvider::google, "tavrin://sign-in/callback", std::nullopt,
                          "tavrin://sign-in/callback?token=t&stytch_token_type=oauth"),
            "t");
  EXPECT_EQ(read_callback(IdentityProvider::google, "https://h.example/cb", std::nullopt,
                          "https://h.example:443/cb?token=t&stytch_token_type=oauth"),
            "t");
}

TEST(PhoneSignInState, KeepsThePendingIdAndTheTakenDetail) {
  using E = PhoneSignInEvent;
  PhoneSignIn phone;
  phone.lock().apply(E{E::RequestFailed{"+82 10 is taken", PhoneFailureCode::phone_taken}});
  EXPECT_EQ(phone.taken_detail(), "+82 10 is taken");
  phone.lock().apply(E{E::RequestStarted{}});
  EXPECT_FALSE(phone.taken_detail().has_value());
  phone.lock().apply(E{E::RequestFailed{"slow", PhoneFailureCode::too_many_requests}});
  EXPECT_FALSE(phone.taken_detail().has_value());

  phone.lock().apply(E{E::Requested{"pend-1"}});
  phone.lock().apply(E{E::VerifyFailed{PhoneFailureCode::invalid_code}});
  EXPECT_EQ(phone.lock().pending_id(), "pend-1");
  for (auto code : {PhoneFailureCode::code_expired, PhoneFailureCode::too_many_attempts}) {
    phone.lock().apply(E{E::Requested{"pend-2"}});
    phone.lock().apply(E{E::VerifyFailed{code}});
    EXPECT_FALSE(phone.lock().pending_id().has_value()) << phone_failure_text(code);
  }
  phone.lock().apply(E{E::Requested{"pend-3"}});
  phone.lock().apply(E{E::Verified{}});
  EXPECT_FALSE(phone.lock().pending_id().has_value());
  for (std::uint8_t i = 0; i <= 10; ++i) {
    const auto code = static_cast<PhoneFailureCode>(i);
    EXPECT_EQ(parse_phone_failure(phone_failure_text(code)), code);
  }
  EXPECT_EQ(phone_failure_text(PhoneFailureCode::phone_taken), "phone_taken");
}

}  // namespace
}  // namespace tavrin::client_protocol
