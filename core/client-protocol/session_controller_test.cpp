#include "core/client-protocol/session_controller.h"

#include <gtest/gtest.h>

#include "core/client-protocol/testing/login_backend_fixture.h"
#include "core/client-protocol/testing/login_fixtures.h"

namespace tavrin::client_protocol {
namespace {

using namespace std::chrono_literals;
using testing::MemorySecrets;
using TokenAnswer = SessionController::TokenAnswer;

class SessionControllerTest : public testing::LoginBackendTest {
 protected:
  SessionController make_controller() {
    return SessionController::create(SessionControllerSettings{.client = session_client(),
                                                               .secrets = secrets_,
                                                               .clock = runtime_.clock,
                                                               .environment = EnvironmentIndex::dev,
                                                               .tasks = Tasks(),
                                                               .runtime = runtime_.handle()});
  }

  LoginAnswer sign_in() {
    const SessionClient client = session_client();
    const LoginGrant grant{LoginGrant::PhoneCode{"p1", "000000"}};
    auto outcome = runtime_.run(client.create_login_session(grant.to_json()));
    EXPECT_TRUE(outcome.has_value());
    return std::get<LoginAnswer>(*outcome);
  }

  TokenAnswer token(const SessionController& controller) { return runtime_.run(controller.request_token(std::nullopt)); }

  static std::string item() { return login_session_item_name(EnvironmentIndex::dev); }

  std::shared_ptr<MemorySecrets> secrets_ = std::make_shared<MemorySecrets>();
};

Async<void> request_into(SessionController controller, runtime::OneshotSender<TokenAnswer> out) {
  const std::optional<std::int64_t> no_minimum;
  auto answer = co_await controller.request_token(no_minimum);
  (void)std::move(out).send(std::move(answer));
}

TEST_F(SessionControllerTest, AdoptedSessionIsStoredAndItsBearerServedUntilThirtySecondsAreLeft) {
  (void)control("/_test/login/config?lifetime=600");
  const SessionController controller = make_controller();
  const LoginAnswer answer = sign_in();
  controller.adopt_login_answer(answer);
  EXPECT_EQ(*controller.user_state().borrow(), SessionController::UserState(login_session::SignedIn{"user-p1"}));
  EXPECT_EQ(secrets_->text(item()), std::string(R"({"user_id":"user-p1","login_session_token":")") +
                                        answer.login_session_token + R"(","login_session_jwt":")" +
                                        answer.login_session_jwt + "\"}");

  EXPECT_EQ(token(controller).value(), "Bearer " + answer.login_session_jwt);
  runtime_.clock->advance(569'999ms);
  EXPECT_EQ(token(controller).value(), "Bearer " + answer.login_session_jwt);
  EXPECT_EQ(stat("refreshes"), 0);
  runtime_.clock->advance(1ms);
  const auto renewed = token(controller);
  ASSERT_TRUE(renewed.has_value()) << renewed.error();
  EXPECT_NE(*renewed, "Bearer " + answer.login_session_jwt);
  EXPECT_EQ(stat("refreshes"), 1);
  // The rotated token is what is stored now.
  EXPECT_EQ(secrets_->text(item())->find(answer.login_session_token), std::string::npos);
}

TEST_F(SessionControllerTest, TenConcurrentRequestsMakeOneRefresh) {
  (void)control("/_test/login/config?refresh_delay_ms=300");
  const LoginAnswer answer = sign_in();
  // A stored session from an earlier run: its JWT is not known fresh.
  const auto stored = login_session_item(answer.user_id, answer.login_session_token, answer.login_session_jwt);
  secrets_->put(item(), std::string(stored.begin(), stored.end()));
  const SessionController controller = make_controller();

  std::vector<runtime::OneshotReceiver<TokenAnswer>> pending;
  std::vector<runtime::TaskHandle> tasks;
  for (int i = 0; i < 10; ++i) {
    auto [sender, receiver] = runtime::oneshot<TokenAnswer>();
    tasks.push_back(runtime_.handle().spawn(request_into(controller, std::move(sender))));
    pending.push_back(std::move(receiver));
  }
  std::set<std::string> bearers;
  for (auto& receiver : pending) {
    auto received = receiver.blocking_recv_for(30s);
    ASSERT_TRUE(received.has_value() && received->has_value());
    ASSERT_TRUE((*received)->has_value()) << (*received)->error();
    bearers.insert(***received);
  }
  EXPECT_EQ(bearers.size(), 1u);
  EXPECT_EQ(stat("refreshes"), 1);
  EXPECT_EQ(secrets_->reads(), 1);
}

TEST_F(SessionControllerTest, RestartKeepsTheSessionAndSignOutRevokesAndRemovesIt) {
  const LoginAnswer answer = sign_in();
  {
    const SessionController first = make_controller();
    first.adopt_login_answer(answer);
  }
  const SessionController second = make_controller();
  const auto bearer = token(second);
  ASSERT_TRUE(bearer.has_value()) << bearer.error();
  EXPECT_EQ(*second.user_state().borrow(), SessionController::UserState(login_session::SignedIn{"user-p1"}));

  auto completion = second.sign_out();
  ASSERT_TRUE(completion.has_value());
  EXPECT_TRUE(completion->blocking_recv_for(30s).has_value());
  EXPECT_EQ(stat("revokes"), 1);
  EXPECT_FALSE(secrets_->text(item()).has_value());
  EXPECT_EQ(*second.user_state().borrow(), SessionController::UserState(login_session::SignedOut{}));
  EXPECT_TRUE(token(second).error().is<AuthorizationError::SessionEnded>());
  EXPECT_FALSE(second.sign_out().has_value());
  EXPECT_EQ(stat("revokes"), 1);
}

TEST_F(SessionControllerTest, StoredItemsThatCannotBeUsed) {
  secrets_->put(item(), R"({"user_id":"u","login_session_token":"t"})");
  const SessionController partial = make_controller();
  EXPECT_TRUE(token(partial).error().is<AuthorizationError::SessionEnded>());

  secrets_->set_fail_reads(true);
  const SessionController unreadable = make_controller();
  EXPECT_TRUE(token(unreadable).error().is<AuthorizationError::Unavailable>());
  EXPECT_TRUE(std::holds_alternative<login_session::NotLoaded>(*unreadable.user_state().borrow()));
  // The next operation reads again.
  secrets_->set_fail_reads(false);
  EXPECT_TRUE(token(unreadable).error().is<AuthorizationError::SessionEnded>());
}

TEST_F(SessionControllerTest, ARejectedSessionEndsAtTheRefresh) {
  const LoginAnswer answer = sign_in();
  const SessionController controller = make_controller();
  controller.adopt_login_answer(answer);
  // Another device used the token meanwhile: the backend no longer knows it.
  const SessionClient client = session_client();
  ASSERT_TRUE(runtime_.run(client.refresh_login_session(answer.login_session_token)).has_value());
  const auto rejected = runtime_.run(controller.report_rejected_token("Bearer " + answer.login_session_jwt));
  ASSERT_FALSE(rejected.has_value());
  EXPECT_TRUE(rejected.error().is<AuthorizationError::SessionEnded>());
  EXPECT_FALSE(secrets_->text(item()).has_value());
}

TEST_F(SessionControllerTest, BuildRefusalFollowsTheBearersSubjectAndGeneration) {
  const LoginAnswer answer = sign_in();
  const SessionController controller = make_controller();
  controller.adopt_login_answer(answer);
  auto refusal = controller.build_refusal();
  controller.note_authorization(answer.login_session_jwt);  // no "Bearer "
  controller.note_authorization("Bearer " + testing::make_jwt("someone-else", 1, 600));
  EXPECT_FALSE(*refusal.borrow());
  controller.note_authorization("Bearer " + answer.login_session_jwt);
  EXPECT_TRUE(*refusal.borrow());
  controller.clear_build_refusal();
  EXPECT_FALSE(*refusal.borrow());
  controller.note_authorization("Bearer " + answer.login_session_jwt);
  EXPECT_TRUE(*refusal.borrow());
  controller.forget_locally();
  EXPECT_FALSE(*refusal.borrow());
  EXPECT_EQ(stat("revokes"), 0);
}

TEST_F(SessionControllerTest, FailedWriteAfterRefreshKeepsTheOldTokenInMemory) {
  (void)control("/_test/login/config?lifetime=600");
  const LoginAnswer answer = sign_in();
  const SessionController controller = make_controller();
  controller.adopt_login_answer(answer);
  secrets_->set_fail_writes(true);
  runtime_.clock->advance(600s);
  const auto renewed = token(controller);
  ASSERT_TRUE(renewed.has_value());
  EXPECT_NE(*renewed, "Bearer " + answer.login_session_jwt);
  // Storage kept the first session; memory went back to its token, which the
  // backend has rotated away, so the next refresh ends the session.
  EXPECT_NE(secrets_->text(item())->find(answer.login_session_token), std::string::npos);
  runtime_.clock->advance(600s);
  EXPECT_TRUE(token(controller).error().is<AuthorizationError::SessionEnded>());
}

}  // namespace
}  // namespace tavrin::client_protocol
