#include <gtest/gtest.h>

#include "core/client-protocol/account_api_transport.h"
#include "core/client-protocol/authorization.h"
#include "core/client-protocol/software_confirmation_key_port.h"
#include "core/client-protocol/testing/key_fixtures.h"
#include "core/client-protocol/testing/login_backend_fixture.h"
#include "core/client-protocol/testing/login_fixtures.h"

namespace tavrin::client_protocol {
namespace {

// Authorized sends against the loopback backend, whose confirmation demands
// are answered with an RSA key made here and checked by the openssl command
// line on the other side.
class ConfirmationExchangeTest : public testing::LoginBackendTest {
 protected:
  void SetUp() override {
    LoginBackendTest::SetUp();
    controller_.emplace(make_controller(secrets_, EnvironmentIndex::local));
    controller_->adopt_login_answer(issue_session());
    state_ = open_state(std::make_shared<SoftwareConfirmationKeyPort>(secrets_));
  }

  std::shared_ptr<UserConfirmationState> open_state(std::shared_ptr<const UserConfirmationKeyPort> port) {
    return UserConfirmationState::open(UserConfirmationSettings{.environment = EnvironmentIndex::local,
                                                                .port = std::move(port),
                                                                .secrets = secrets_,
                                                                .events = events_.sink(),
                                                                .reason_text = "Confirm"});
  }

  Authorization authorization(std::shared_ptr<UserConfirmationState> state) const {
    AuthorizationSettings settings{
        .http = network_, .client = client_context(), .controller = *controller_, .account_id = "user-p1"};
    const std::string base = origin();
    return Authorization(std::move(settings), ConfirmationSettings{std::move(state), [base] { return base + "/"; }});
  }

  AuthorizedResult send(const Authorization& authorization, std::string path) {
    HttpRequest request;
    request.url = origin() + path;
    request.headers.set("x-tavrin-user-confirmation", "stale");
    return runtime_.run(authorization.send(std::move(request), kAccountAnswerBound, nullptr));
  }

  double confirmation(std::string_view key) {
    const json::JsonValue stats = control("/_test/login/confirmation");
    const json::JsonValue* value = stats.get(key);
    return value != nullptr ? value->as_number().value_or(-1) : -1;
  }

  std::shared_ptr<testing::MemorySecrets> secrets_ = std::make_shared<testing::MemorySecrets>();
  testing::EventLines events_;
  std::optional<SessionController> controller_;
  std::shared_ptr<UserConfirmationState> state_;
};

TEST_F(ConfirmationExchangeTest, RegistersAKeyThenAnswersTheChallengeWithAVerifiedSignature) {
  const Authorization confirmed = authorization(state_);
  (void)control("/_test/account/confirm?count=1");
  auto sent = send(confirmed, "/api/account/transfer");
  ASSERT_TRUE(sent.has_value()) << sent.error();
  EXPECT_EQ(sent->head.status, 200);
  const std::string head = request_log().back();
  EXPECT_EQ(confirmation("registrations"), 1);
  EXPECT_EQ(confirmation("verified"), 1);
  EXPECT_EQ(confirmation("refused"), 0);

  // The signed sending carries each answer header once, the caller's stale
  // value replaced in place.
  EXPECT_NE(head.find("\r\nx-tavrin-user-confirmation: "), std::string::npos) << head;
  EXPECT_EQ(head.find("stale"), std::string::npos) << head;
  EXPECT_NE(head.find("\r\nX-Tavrin-User-Confirmation-Challenge: ch-"), std::string::npos) << head;
  EXPECT_LT(head.find("X-Tavrin-User-Confirmation-Challenge"), head.find("Authorization: Bearer"));

  // The next demand reuses the stored, registered key.
  (void)control("/_test/account/confirm?count=1");
  auto again = send(confirmed, "/api/account/transfer");
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->head.status, 200);
  EXPECT_EQ(confirmation("registrations"), 1);
  EXPECT_EQ(confirmation("verified"), 2);

  // Without a state, the demand is the caller's answer.
  (void)control("/_test/account/confirm?count=1");
  auto plain = send(authorization(nullptr), "/api/account/transfer");
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(plain->head.status, 403);
  (void)control("/_test/account/confirm?count=0");
}

TEST_F(ConfirmationExchangeTest, AKeyHeldElsewhereIsLostWithoutRegisteringAgain) {
  ASSERT_TRUE(send(authorization(state_), "/api/account/x").has_value());
  (void)control("/_test/account/confirm?count=1");
  ASSERT_EQ(send(authorization(state_), "/api/account/x")->head.status, 200);

  // This device lost its key (a new state over empty secrets): the challenge
  // cannot be answered, and the key counts as held elsewhere.
  ASSERT_TRUE(secrets_->remove(user_confirmation_key_item_name(EnvironmentIndex::local)).has_value());
  (void)control("/_test/account/confirm?count=1");
  auto lost = send(authorization(state_), "/api/account/x");
  ASSERT_FALSE(lost.has_value());
  EXPECT_EQ(lost.error().code(), "user_confirmation_key_lost");
  EXPECT_TRUE(state_->key_registered());

  // Even when the backend then reports no key, none is registered again.
  (void)control("/_test/login/confirmation?forget=user-p1");
  auto still = send(authorization(state_), "/api/account/x");
  ASSERT_FALSE(still.has_value());
  EXPECT_EQ(still.error().code(), "user_confirmation_key_lost");
  EXPECT_EQ(confirmation("registrations"), 1);
  (void)control("/_test/account/confirm?count=0");
}

TEST_F(ConfirmationExchangeTest, StartRegistrationReportsEachOutcome) {
  const Authorization confirmed = authorization(state_);
  runtime_.run(confirmed.register_key_at_start());
  EXPECT_TRUE(events_.lines().empty());  // no stored key: no request, nothing made
  EXPECT_EQ(confirmation("registrations"), 0);

  auto key = runtime_.run([](std::shared_ptr<UserConfirmationState> state) -> Async<bool> {
    auto job = [state] { return state->create_key().has_value(); };
    auto made = co_await runtime::run_blocking(std::move(job));
    co_return made.value_or(false);
  }(state_));
  ASSERT_TRUE(key);
  runtime_.run(confirmed.register_key_at_start());
  EXPECT_EQ(events_.lines().back(), "user_confirmation_key held_post bound");

  // Another state with its own key meets the key held for this login session.
  auto other = open_state(std::make_shared<testing::FakeKeyPort>());
  ASSERT_TRUE(secrets_->remove(user_confirmation_key_item_name(EnvironmentIndex::local)).has_value());
  auto made = other->create_key();
  ASSERT_TRUE(made.has_value());
  runtime_.run(authorization(other).register_key_at_start());
  EXPECT_EQ(events_.lines().back(), "user_confirmation_key held_post not_bound");
  EXPECT_TRUE(other->key_registered());

  // A registration the backend refuses otherwise is not bound, with its status.
  (void)control("/_test/login/confirmation?forget=user-p1");
  const Authorization registering = authorization(other);
  auto refused = runtime_.run(registering.register_key(UserConfirmationKey{{1}, {}}, kAccountAnswerBound));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code(), "user_confirmation_not_bound:http_400:invalid_params");
}

}  // namespace
}  // namespace tavrin::client_protocol
