#include "core/client-protocol/sign_in_request_store.h"

#include <gtest/gtest.h>

#include "core/client-protocol/testing/login_backend_fixture.h"
#include "core/client-protocol/testing/login_fixtures.h"

namespace tavrin::client_protocol {
namespace {

using View = SignInRequestView;
const std::string kItem = "client-protocol.sign_in_request.dev";

class SignInRequestStoreTest : public testing::LoginBackendTest {
 protected:
  void SetUp() override {
    LoginBackendTest::SetUp();
    controller_.emplace(make_controller(secrets_, EnvironmentIndex::dev));
  }
  void TearDown() override {
    for (auto& tasks : task_sets_) tasks.abort_all();
  }

  // A store; without its background tasks unless asked, so that a test's
  // own refreshes are the only ones.
  std::shared_ptr<SignInRequestStore> open(bool background = false) {
    auto created = SignInRequestStore::create(
        SignInRequestStore::Settings{session_client(), *controller_, secrets_, EnvironmentIndex::dev},
        runtime_.handle());
    if (background) {
      task_sets_.push_back(created.tasks);
    } else {
      runtime_.run(created.tasks.shutdown());
    }
    return created.store;
  }

  static View waiting(std::string text, bool ready) { return View{View::Kind::waiting, std::move(text), ready}; }

  std::shared_ptr<testing::MemorySecrets> secrets_ = std::make_shared<testing::MemorySecrets>();
  std::optional<SessionController> controller_;
  std::vector<Tasks> task_sets_;
};

TEST(SignInRequestRecord, ReadsOnlyUsableRequestIds) {
  auto bytes = [](std::string_view text) { return std::vector<std::uint8_t>(text.begin(), text.end()); };
  EXPECT_EQ(read_sign_in_request_record(bytes("{\"request_id\":\"ab-12\",\"request_token\":\"t\"}")),
            (SignInRequest{"ab-12", "t", ""}));
  EXPECT_EQ(read_sign_in_request_record(bytes("{\"request_id\":\"ab\",\"request_token\":\"t\",\"wait_text\":7}")),
            (SignInRequest{"ab", "t", ""}));
  for (const char* text : {"{\"request_id\":\"\",\"request_token\":\"t\"}",
                           "{\"request_id\":\"a_b\",\"request_token\":\"t\"}",
                           "{\"request_id\":\"a/b\",\"request_token\":\"t\"}",
                           "{\"request_id\":\"ab\",\"request_token\":1}", "[]", "{"}) {
    EXPECT_FALSE(read_sign_in_request_record(bytes(text)).has_value()) << text;
  }
  const SignInRequest request{"r1", "secret-token", "Approve on your phone"};
  EXPECT_EQ(read_sign_in_request_record(sign_in_request_record(request)), request);
  std::ostringstream printed;
  printed << request;
  EXPECT_EQ(printed.str().find("secret-token"), std::string::npos);
}

TEST_F(SignInRequestStoreTest, AStoredRequestSurvivesARestartAndFollowsTheBackend) {
  (void)control("/_test/login/sign_in_request?id=ab-12&state=pending");
  secrets_->put(kItem, "{\"request_id\":\"ab-12\",\"request_token\":\"rt\"}");
  auto store = open();
  auto views = store->watch();
  EXPECT_EQ(*views.borrow(), waiting("", false));
  ASSERT_TRUE(store->current().has_value());
  EXPECT_EQ(store->current()->second, SignInRequestState::pending);

  (void)control("/_test/login/sign_in_request?id=ab-12&state=matured");
  runtime_.run(store->refresh());
  EXPECT_EQ(*views.borrow_and_update(), waiting("", true));
  // Redeemed reads as ready too: an equal view wakes nobody.
  (void)control("/_test/login/sign_in_request?id=ab-12&state=redeemed");
  runtime_.run(store->refresh());
  EXPECT_FALSE(views.has_changed());
  EXPECT_EQ(store->current()->second, SignInRequestState::redeemed);
  (void)control("/_test/login/sign_in_request?id=ab-12&state=approved");
  runtime_.run(store->refresh());
  EXPECT_EQ(*views.borrow_and_update(), waiting("", false));

  // Failures that are not the backend's own "no such request" change nothing.
  for (const char* answer : {"status=404", "status=503&detail=busy", "state=unknown"}) {
    (void)control(std::string("/_test/login/sign_in_request?id=ab-12&") + answer);
    runtime_.run(store->refresh());
    EXPECT_TRUE(store->current().has_value()) << answer;
  }
  (void)control("/_test/login/sign_in_request?id=ab-12&status=404&detail=not_found");
  runtime_.run(store->refresh());
  EXPECT_EQ(*views.borrow(), (View{View::Kind::closed, "", false}));
  EXPECT_FALSE(secrets_->text(kItem).has_value());
  EXPECT_FALSE(store->current().has_value());
}

TEST_F(SignInRequestStoreTest, ResultsForAnotherRequestChangeNothing) {
  auto store = open();
  ASSERT_TRUE(runtime_.run(store->adopt(SignInRequest{"old", "t1", "wait"})).has_value());
  ASSERT_TRUE(runtime_.run(store->adopt(SignInRequest{"new", "t2", "wait more"})).has_value());
  auto views = store->watch();
  EXPECT_EQ(*views.borrow(), waiting("wait more", false));

  store->finish("old", true);
  store->note_request_state(SignInRequest{"old", "t1", "wait"}, SignInRequestState::matured);
  store->acknowledge_closed();
  EXPECT_EQ(store->current()->first.request_id, "new");
  EXPECT_FALSE(views.has_changed());
  const std::string stored = secrets_->text(kItem).value_or("");
  EXPECT_EQ(read_sign_in_request_record(std::vector<std::uint8_t>(stored.begin(), stored.end()))->request_id, "new");

  (void)control("/_test/login/sign_in_request?id=new&state=expired");
  runtime_.run(store->refresh());
  EXPECT_EQ(*views.borrow_and_update(), (View{View::Kind::closed, "", false}));
}

TEST_F(SignInRequestStoreTest, ARequestThatCannotBeKeptIsCancelled) {
  auto store = open();
  ASSERT_TRUE(runtime_.run(store->adopt(SignInRequest{"kept", "t1", ""})).has_value());
  secrets_->set_fail_writes(true);
  auto refused = runtime_.run(store->adopt(SignInRequest{"r9", "t9", ""}));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code, "storage");
  EXPECT_EQ(request_log().back().rfind("POST /api/sign-in-requests/r9/cancel ", 0), 0u);
  EXPECT_EQ(store->current()->first.request_id, "kept");

  // An unreadable store is read again at the next look.
  secrets_->set_fail_writes(false);
  secrets_->put(kItem, "{\"request_id\":\"later\",\"request_token\":\"t\"}");
  secrets_->set_fail_reads(true);
  auto other = open();
  EXPECT_FALSE(other->current().has_value());
  secrets_->set_fail_reads(false);
  EXPECT_EQ(other->current()->first.request_id, "later");
}

TEST_F(SignInRequestStoreTest, ASignInOrSignOutAcknowledgesAClosedRequest) {
  auto store = open(true);
  ASSERT_TRUE(runtime_.run(store->adopt(SignInRequest{"r1", "t", ""})).has_value());
  store->finish("r1", true);
  auto views = store->watch();
  EXPECT_EQ(*views.borrow(), (View{View::Kind::closed, "", false}));
  controller_->forget_locally();  // the user state becomes signed out
  auto seen = runtime_.run([](runtime::WatchReceiver<View> receiver) -> Async<View> {
    const bool changed = co_await receiver.changed();
    (void)changed;
    co_return *receiver.borrow();
  }(views));
  EXPECT_EQ(seen, View{});

  // A pending request stays.
  ASSERT_TRUE(runtime_.run(store->adopt(SignInRequest{"r2", "t", ""})).has_value());
  controller_->adopt_login_answer(issue_session());
  EXPECT_EQ(store->current()->first.request_id, "r2");
}

}  // namespace
}  // namespace tavrin::client_protocol
