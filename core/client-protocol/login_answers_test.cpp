#include "core/client-protocol/login_answers.h"

#include <gtest/gtest.h>

#include "core/base/json_text.h"
#include "core/client-protocol/jwt_claims.h"
#include "core/client-protocol/testing/login_fixtures.h"

namespace tavrin::client_protocol {
namespace {

using testing::answer_of;

json::JsonObject object_of(std::string_view text) {
  auto parsed = json::parse(text);
  EXPECT_TRUE(parsed.has_value()) << text;
  return *parsed->as_object();
}

TEST(LoginAnswerMapping, StatusesAndBodiesMapToAnswersOrFailures) {
  struct Case {
    std::uint16_t status;
    std::optional<std::string> body;  // none: over bound
    bool answered;
    std::string code;
    std::optional<std::string> method;
    std::optional<std::string> reason;
  };
  const Case cases[] = {
      {200, R"({"a":1})", true, "", {}, {}},
      {200, R"([1,2])", true, "", {}, {}},
      {204, "", true, "", {}, {}},
      {401, R"({"detail":"code_expired","reason":"x"})", false, "code_expired", {}, "x"},
      {400, R"({"detail":"","method":"sms","reason":""})", false, "", "sms", {}},
      {503, "<html>busy</html>", false, "http_503", {}, {}},
      {404, R"({"detail":7})", false, "http_404", {}, {}},
      {200, std::nullopt, false, "body_over_bound", {}, {}},
      {500, std::nullopt, false, "body_over_bound", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    const Expected<HttpAnswer, TransportError> sent = answer_of(c.status, c.body);
    const auto outcome = map_login_answer(sent);
    ASSERT_EQ(outcome.has_value(), c.answered);
    if (c.answered) {
      if (c.body == R"({"a":1})") {
        EXPECT_EQ(outcome->object.size(), 1u);
      } else {
        EXPECT_TRUE(outcome->object.empty());
      }
      continue;
    }
    EXPECT_EQ(outcome.error().code, c.code);
    EXPECT_EQ(outcome.error().status, c.status);
    EXPECT_EQ(outcome.error().method, c.method);
    EXPECT_EQ(outcome.error().reason, c.reason);
    EXPECT_FALSE(outcome.error().transport.has_value());
    EXPECT_EQ(outcome.error().body_over_bound, !c.body.has_value());
  }
}

TEST(LoginAnswerMapping, TransportFailureHasKindAndNoStatus) {
  const Expected<HttpAnswer, TransportError> sent = tl::unexpected(TransportError{TransportErrorKind::timed_out});
  const auto outcome = map_login_answer(sent);
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error().code, "transport");
  EXPECT_FALSE(outcome.error().status.has_value());
  EXPECT_EQ(outcome.error().transport, TransportErrorKind::timed_out);
  EXPECT_FALSE(outcome.error().is_request_gone());
}

TEST(LoginAnswerMapping, RequestGoneOnlyForTheBackendsOwnCodes) {
  auto failure_of = [](std::uint16_t status, std::optional<std::string> body) {
    const Expected<HttpAnswer, TransportError> sent = answer_of(status, std::move(body));
    return map_login_answer(sent).error();
  };
  EXPECT_FALSE(failure_of(404, "").is_request_gone());
  EXPECT_TRUE(failure_of(404, "").is_unexplained());
  EXPECT_TRUE(failure_of(404, R"({"detail":"not_found"})").is_request_gone());
  EXPECT_TRUE(failure_of(409, R"({"detail":"request_closed"})").is_request_gone());
  EXPECT_FALSE(failure_of(409, R"({"detail":"other"})").is_request_gone());
}

TEST(LoginSessionOutcomeReader, ReadsEachStatusExactly) {
  auto read = [](std::string_view text) { return read_login_session_outcome(LoginRouteAnswer{object_of(text), 42}); };

  auto issued = read(R"({"status":"issued","user_id":"u1","login_session_token":"t","login_session_jwt":"j"})");
  ASSERT_TRUE(issued.has_value());
  EXPECT_EQ(std::get<LoginAnswer>(*issued), (LoginAnswer{"u1", "t", "j", 42}));

  auto second = read(R"({"status":"second_factor_required","methods":["totp","webauthn",7],"challenge_id":"c1"})");
  ASSERT_TRUE(second.has_value());
  const auto& required = std::get<SecondFactorRequired>(*second);
  EXPECT_EQ(required.methods, std::vector<SecondFactorMethod>{SecondFactorMethod::totp});
  EXPECT_EQ(required.challenge_id, "c1");
  EXPECT_FALSE(required.phone.has_value());

  auto phone = read(R"({"status":"phone_verification_required","identity_ticket":"tk"})");
  ASSERT_TRUE(phone.has_value());
  EXPECT_EQ(std::get<PhoneVerificationRequired>(*phone).identity_ticket, "tk");

  const std::string_view invalid[] = {
      R"({"status":"second_factor_required","methods":["webauthn"],"challenge_id":"c1"})",
      R"({"status":"second_factor_required","methods":["sms"],"challenge_id":""})",
      R"({"status":"second_factor_required","methods":"sms","challenge_id":"c1"})",
      R"({"status":"issued","user_id":"u1","login_session_token":"t"})",
      R"({"status":"issued","user_id":"u1","login_session_token":"t","login_session_jwt":""})",
      R"({"status":"ISSUED","user_id":"u1","login_session_token":"t","login_session_jwt":"j"})",
      R"({"status":"phone_verification_required"})",
      R"({})",
  };
  for (const std::string_view text : invalid) {
    auto outcome = read(text);
    ASSERT_FALSE(outcome.has_value()) << text;
    EXPECT_EQ(outcome.error(), LoginRouteFailure::invalid_response()) << text;
  }
}

TEST(LoginSessionOutcomeReader, RefreshAndSignInRequestAnswers) {
  auto refreshed = read_refreshed_tokens(LoginRouteAnswer{object_of(R"({"login_session_jwt":"j2","login_session_token":"t2"})"), 9});
  ASSERT_TRUE(refreshed.has_value());
  EXPECT_EQ(*refreshed, (LoginSessionTokens{"j2", "t2", 9}));
  EXPECT_FALSE(read_refreshed_tokens(LoginRouteAnswer{object_of(R"({"login_session_jwt":"j2"})"), 9}).has_value());

  auto opened = read_sign_in_request_answer(object_of(R"({"request_id":"Ab-9","request_token":"rt","wait_text":""})"));
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ(opened->request_id, "Ab-9");
  EXPECT_FALSE(opened->wait_text.has_value());
  EXPECT_FALSE(read_sign_in_request_answer(object_of(R"({"request_id":"a/b","request_token":"rt"})")).has_value());
  EXPECT_FALSE(read_sign_in_request_answer(object_of(R"({"request_id":"","request_token":"rt"})")).has_value());
}

TEST(LoginGrantWriter, WritesKindFirstInFixedOrder) {
  const LoginGrant phone{LoginGrant::PhoneCode{"p1", "123"}};
  EXPECT_EQ(json::to_text(json::JsonValue::from_object(phone.to_json())),
            R"({"kind":"phone_code","pending_id":"p1","code":"123"})");
  const LoginGrant second{LoginGrant::SecondFactor{"c1", "totp", "9"}};
  EXPECT_EQ(json::to_text(json::JsonValue::from_object(second.to_json())),
            R"({"kind":"second_factor","challenge_id":"c1","method":"totp","code":"9"})");
  const LoginGrant provider{LoginGrant::AuthorizationCode{"line", "c", "v"}};
  EXPECT_EQ(json::to_text(json::JsonValue::from_object(provider.to_json())),
            R"({"kind":"authorization_code","provider":"line","code":"c","code_verifier":"v"})");
}

TEST(LoginRecordsPrinting, TokensAreRedacted) {
  std::ostringstream out;
  out << LoginAnswer{"u1", "secret-token", "secret-jwt", 1} << LoginSessionTokens{"secret-jwt", "secret-token", 2};
  EXPECT_EQ(out.str().find("secret"), std::string::npos) << out.str();
}

TEST(Base64Url, RoundTripsAndRefusesOtherForms) {
  for (std::size_t n = 0; n < 20; ++n) {
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i * 37 + 251);
    const std::string text = base64url_encode(bytes);
    EXPECT_EQ(text.find('='), std::string::npos);
    EXPECT_EQ(base64url_decode(text), bytes) << text;
  }
  EXPECT_EQ(base64url_encode(std::vector<std::uint8_t>{0xfb, 0xff}), "-_8");
  for (const std::string_view bad : {"QQ==", "Q", "a+b/", "QR", "ab c"}) {
    EXPECT_FALSE(base64url_decode(bad).has_value()) << bad;
  }
}

TEST(JwtClaims, ReadsSubjectAndLifetime) {
  const std::string jwt = testing::make_jwt("u1", 1000, 600);
  const auto claims = jwt_claims(jwt);
  ASSERT_TRUE(claims.has_value());
  EXPECT_EQ(jwt_subject(*claims), "u1");
  const auto lifetime = jwt_lifetime(*claims);
  ASSERT_TRUE(lifetime.has_value());
  EXPECT_EQ(lifetime->expiry_seconds, 1600);
  EXPECT_EQ(lifetime->lifetime_millis, 600'000);

  EXPECT_FALSE(jwt_claims("a.b").has_value());
  EXPECT_FALSE(jwt_claims("a.b.c.d").has_value());
  EXPECT_FALSE(jwt_claims(testing::jwt_with_payload("[1]")).has_value());
  const std::string_view no_lifetime[] = {
      R"({"iat":5,"exp":5})", R"({"iat":-1,"exp":5})", R"({"iat":1.5,"exp":5})", R"({"exp":5})",
      R"({"iat":"1","exp":5})"};
  for (const std::string_view payload : no_lifetime) {
    const auto c = jwt_claims(testing::jwt_with_payload(payload));
    ASSERT_TRUE(c.has_value());
    EXPECT_FALSE(jwt_lifetime(*c).has_value()) << payload;
  }
  const auto huge = jwt_claims(testing::jwt_with_payload(R"({"iat":0,"exp":9000000000000000000})"));
  EXPECT_EQ(jwt_lifetime(*huge)->lifetime_millis, std::numeric_limits<std::int64_t>::max());
}

}  // namespace
}  // namespace tavrin::client_protocol
