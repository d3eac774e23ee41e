#include "core/client-protocol/session_client.h"

#include <gtest/gtest.h>

#include "core/client-protocol/testing/login_backend_fixture.h"

namespace tavrin::client_protocol {
namespace {

using LoginRoutesTest = testing::LoginBackendTest;

LoginGrant phone_grant(std::string code) { return LoginGrant{LoginGrant::PhoneCode{"p1", std::move(code)}}; }

// Positions of the header lines in a raw request head, in the order asked;
// npos for a missing one.
std::vector<std::size_t> positions(const std::string& head, const std::vector<std::string>& lines) {
  std::vector<std::size_t> out;
  for (const auto& line : lines) out.push_back(head.find("\r\n" + line + "\r\n"));
  return out;
}

TEST_F(LoginRoutesTest, CreateSendsEveryClientHeaderInOrderAndReadsTheIssuedSession) {
  const SessionClient client = session_client();
  auto outcome = runtime_.run(client.create_login_session(phone_grant("000000").to_json()));
  ASSERT_TRUE(outcome.has_value()) << outcome.error();
  const auto& issued = std::get<LoginAnswer>(*outcome);
  EXPECT_EQ(issued.user_id, "user-p1");
  EXPECT_EQ(issued.sent_at, runtime_.clock->now_millis());
  EXPECT_FALSE(issued.login_session_jwt.empty());

  const auto log = request_log();
  ASSERT_FALSE(log.empty());
  const std::string& head = log.back();
  EXPECT_EQ(head.rfind("POST /api/login-sessions ", 0), 0u) << head;
  const auto at = positions(head, {"Content-Type: application/json", "X-Client-Version: 1.2.3", "X-Client-Build: 77",
                                   "X-Client-Platform: windows", "X-Client-Launch-Id: launch-1",
                                   "X-Tavrin-Language: ko", "X-Tavrin-Language-Source: app_setting",
                                   "X-Tavrin-Device-Region: KR", "X-Tavrin-Chosen-Country: US",
                                   "X-Tavrin-Sign-In-Flow: 3", "X-Tavrin-Onboarding-Flow: 4",
                                   "X-Client-Timezone: Asia/Seoul", "X-Client-Device-Model: Test Model"});
  for (std::size_t i = 0; i < at.size(); ++i) {
    ASSERT_NE(at[i], std::string::npos) << i << "\n" << head;
    if (i > 0) {
      EXPECT_LT(at[i - 1], at[i]) << i;
    }
  }
  EXPECT_EQ(head.find("Authorization"), std::string::npos);
}

TEST_F(LoginRoutesTest, CreateReadsOtherOutcomesAndBackendFailures) {
  const SessionClient client = session_client();
  auto second = runtime_.run(client.create_login_session(phone_grant("222222").to_json()));
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(std::get<SecondFactorRequired>(*second).methods, std::vector<SecondFactorMethod>{SecondFactorMethod::totp});

  auto refused = runtime_.run(client.create_login_session(phone_grant("999").to_json()));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code, "code_invalid");
  EXPECT_EQ(refused.error().reason, "mismatch");
  EXPECT_EQ(refused.error().status, 400);
}

TEST_F(LoginRoutesTest, RefreshRotatesTheTokenAndReportsFailures) {
  const SessionClient client = session_client();
  auto created = runtime_.run(client.create_login_session(phone_grant("000000").to_json()));
  ASSERT_TRUE(created.has_value());
  const LoginAnswer issued = std::get<LoginAnswer>(*created);

  auto refreshed = runtime_.run(client.refresh_login_session(issued.login_session_token));
  ASSERT_TRUE(refreshed.has_value()) << refreshed.error();
  EXPECT_NE(refreshed->login_session_token, issued.login_session_token);
  EXPECT_NE(refreshed->login_session_jwt, issued.login_session_jwt);

  auto gone = runtime_.run(client.refresh_login_session(issued.login_session_token));
  ASSERT_FALSE(gone.has_value());
  EXPECT_EQ(gone.error().code, "session_not_found");
  EXPECT_EQ(gone.error().status, 401);

  (void)control("/_test/login/refresh_fail?status=503");
  auto busy = runtime_.run(client.refresh_login_session(refreshed->login_session_token));
  ASSERT_FALSE(busy.has_value());
  EXPECT_EQ(busy.error().code, "http_503");
  EXPECT_TRUE(busy.error().is_unexplained());
}

TEST_F(LoginRoutesTest, RevokeEndsNormallyEvenWithoutAnAnswer) {
  SessionClient client = session_client();
  const std::string dead = "https://127.0.0.3:" + std::to_string(tests::loopback::unused_port("127.0.0.3"));
  client.origin = [dead] { return dead; };
  runtime_.run(client.revoke_login_session("t"));
  auto outcome = runtime_.run(login_routes::post(client, "/api/login-sessions", json::JsonObject{}));
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error().code, "transport");
  EXPECT_EQ(outcome.error().transport, TransportErrorKind::connection);
}

TEST_F(LoginRoutesTest, SignInRequestReadAndCancel) {
  SessionClient client = session_client();
  client.device_model.reset();
  auto read = runtime_.run(login_routes::get(client, "/api/sign-in-requests/r1", std::string(kSignInRequestTokenHeader), "rt"));
  ASSERT_TRUE(read.has_value());
  const std::string head = request_log().back();
  EXPECT_EQ(head.rfind("GET /api/sign-in-requests/r1 ", 0), 0u);
  EXPECT_EQ(head.find("Content-Type"), std::string::npos);
  EXPECT_EQ(head.find("X-Client-Device-Model"), std::string::npos);
  EXPECT_NE(head.find("X-Tavrin-Sign-In-Flow: 3\r\nX-Tavrin-Onboarding-Flow: 4\r\nX-Client-Timezone: Asia/Seoul\r\n"
                      "X-Tavrin-Sign-In-Request-Token: rt\r\n"),
            std::string::npos)
      << head;

  EXPECT_TRUE(runtime_.run(client.cancel_sign_in_request("r1", "rt")).has_value());
  auto refused = runtime_.run(client.cancel_sign_in_request("r1", ""));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code, "invalid_params");
}

TEST_F(LoginRoutesTest, PollReadsTheRequestStateOrTheFailure) {
  const SessionClient client = session_client();
  struct Case {
    std::string id;
    std::string control;  // what the backend answers for the request
    std::optional<SignInRequestState> state;
    std::string code;  // of the failure
    bool gone = false;
  };
  const std::vector<Case> cases{
      {"r-matured", "state=matured", SignInRequestState::matured, "", false},
      {"r-redeemed", "state=redeemed", SignInRequestState::redeemed, "", false},
      {"r-odd", "state=MATURED", std::nullopt, "invalid_response", false},
      {"r-gone", "status=404&detail=not_found", std::nullopt, "not_found", true},
      {"r-bare", "status=404", std::nullopt, "http_404", false},
      {"r-closed", "status=409&detail=request_closed", std::nullopt, "request_closed", true},
  };
  for (const auto& c : cases) {
    (void)control("/_test/login/sign_in_request?id=" + c.id + "&" + c.control);
    auto polled = runtime_.run(client.poll_sign_in_request(c.id, "rt"));
    if (c.state) {
      ASSERT_TRUE(polled.has_value()) << c.id << " " << polled.error();
      EXPECT_EQ(*polled, *c.state) << c.id;
    } else {
      ASSERT_FALSE(polled.has_value()) << c.id;
      EXPECT_EQ(polled.error().code, c.code) << c.id;
      EXPECT_EQ(polled.error().is_request_gone(), c.gone) << c.id;
    }
  }
  EXPECT_NE(request_log().back().find("X-Tavrin-Sign-In-Request-Token: rt\r\n"), std::string::npos);
}

}  // namespace
}  // namespace tavrin::client_protocol
