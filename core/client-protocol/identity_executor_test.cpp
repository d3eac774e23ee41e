#include "core/client-protocol/identity_executor.h"

#include <gtest/gtest.h>

#include <atomic>

#include "core/client-protocol/testing/login_backend_fixture.h"
#include "core/client-protocol/testing/login_fixtures.h"

namespace tavrin::client_protocol {
namespace {

namespace id = identity;

IdentityProviderConfig config_for(const std::string& origin) {
  IdentityProviderConfig config;
  config.callback_url = "tavrin://sign-in/callback";
  config.service_base_url = origin;
  config.kakao_authorize_url = origin + "/_idp/kakao/authorize";
  config.line_authorize_url = origin + "/_idp/line/authorize";
  config.provider_redirect_uri = origin + "/_idp/return";
  config.kakao_client_id = "kakao-client";
  config.line_client_id = "line-client";
  return config;
}

TEST(IdentityMachine, EachAttemptEndsOnceAndStaleEventsAreDropped) {
  id::State state{config_for("https://idp.example"), id::Idle{}};
  auto start = [&](std::uint64_t attempt, IdentityProvider provider) {
    return id::step(state, id::Start{attempt, provider, std::string(43, 'v'), std::string("st")});
  };
  auto first = start(1, IdentityProvider::line);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<id::OpenWebSignIn>(first[0]));

  // A new start ends the waiting one before its own page opens.
  auto second = start(2, IdentityProvider::kakao);
  ASSERT_EQ(second.size(), 3u);
  EXPECT_EQ(std::get<id::EndWebSignIn>(second[0]).attempt, 1u);
  EXPECT_EQ(std::get<id::Finished>(second[1]).end, IdentityEnd::cancelled);
  EXPECT_EQ(std::get<id::OpenWebSignIn>(second[2]).attempt, 2u);

  // The old attempt's callback is ignored; the current one's goes on.
  EXPECT_TRUE(id::step(state, id::WebSignInEnded{1, "tavrin://sign-in/callback?code=c&state=st"}).empty());
  auto read = id::step(state, id::WebSignInEnded{2, "tavrin://sign-in/callback?code=c2&state=st"});
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(std::get<id::RunExchange>(read[0]).code, "c2");
  EXPECT_EQ(std::get<id::RunExchange>(read[0]).code_verifier, std::string(43, 'v'));

  // While exchanging, neither a cancel nor a start interrupts it.
  EXPECT_TRUE(id::step(state, id::Cancel{}).empty());
  auto during = start(3, IdentityProvider::line);
  ASSERT_EQ(during.size(), 1u);
  EXPECT_EQ(std::get<id::Finished>(during[0]).attempt, 3u);
  EXPECT_EQ(std::get<id::Finished>(during[0]).end, IdentityEnd::cancelled);

  struct Case {
    LoginRouteFailure failure;
    IdentityEnd end;
  };
  const std::vector<Case> cases{
      {LoginRouteFailure{"identity_conflict", 409, {}, {}, {}, false}, IdentityEnd::identity_conflict},
      {LoginRouteFailure{"http_503", 503, {}, {}, {}, false}, IdentityEnd::unavailable},
      {LoginRouteFailure{"transport", {}, {}, {}, TransportErrorKind::timed_out, false}, IdentityEnd::failed},
  };
  std::uint64_t attempt = 10;
  for (const auto& c : cases) {
    state.phase = id::Exchanging{attempt, IdentityProvider::line};
    auto ended = id::step(state, id::ExchangeFailed{attempt, c.failure});
    ASSERT_EQ(ended.size(), 1u) << c.failure;
    EXPECT_EQ(std::get<id::Finished>(ended[0]).end, c.end) << c.failure;
    ++attempt;
  }

  // A provider without its configuration never opens a page.
  state.config.public_token.reset();
  auto unavailable = start(20, IdentityProvider::apple);
  ASSERT_EQ(unavailable.size(), 1u);
  EXPECT_EQ(std::get<id::Finished>(unavailable[0]).end, IdentityEnd::unavailable);
  EXPECT_TRUE(std::holds_alternative<id::Idle>(state.phase));
}

// A browser that follows the pages' redirects itself until it reaches the
// product's callback, as the scheme handler would hand it back.
class FollowingBrowser final : public WebSignInPort {
 public:
  explicit FollowingBrowser(std::shared_ptr<HttpTransport> http) : http_(std::move(http)) {}
  Async<Expected<std::optional<std::string>>> open(std::string address, std::string callback) override {
    ++opened_;
    if (close_instead_) co_return std::optional<std::string>();
    for (int hop = 0; hop < 5; ++hop) {
      HttpRequest request;
      request.url = address;
      const BodyBound bound{"page", 65'536};
      auto sent = co_await http_->send(std::move(request), bound);
      if (!sent) co_return tl::unexpected(Failure{"page", "no answer"});
      const std::string* location = sent->head.header("location");
      if (sent->head.status != 302 || location == nullptr) co_return tl::unexpected(Failure{"page", "no redirect"});
      if (location->starts_with(callback)) co_return std::optional<std::string>(*location);
      address = *location;
    }
    co_return tl::unexpected(Failure{"page", "too many redirects"});
  }
  void end() override { ++ended_; }

  std::atomic<int> opened_{0};
  std::atomic<int> ended_{0};
  bool close_instead_ = false;

 private:
  std::shared_ptr<HttpTransport> http_;
};

class FixedBytes final : public RandomSource {
 public:
  void fill(std::span<std::uint8_t> buffer) override {
    for (auto& b : buffer) b = static_cast<std::uint8_t>(++next_);
  }

 private:
  std::uint8_t next_ = 0;
};

class IdentityExecutorTest : public testing::LoginBackendTest {
 protected:
  void SetUp() override {
    LoginBackendTest::SetUp();
    browser_ = std::make_shared<FollowingBrowser>(network_);
    controller_.emplace(make_controller(secrets_, EnvironmentIndex::local));
    executor_.emplace(IdentityExecutor::create(IdentityExecutor::Settings{session_client(), *controller_, browser_,
                                                                          std::make_shared<FixedBytes>(),
                                                                          config_for(origin()), tasks_.downgrade(),
                                                                          runtime_.handle()}));
  }
  void TearDown() override { tasks_.abort_all(); }

  std::shared_ptr<testing::MemorySecrets> secrets_ = std::make_shared<testing::MemorySecrets>();
  std::shared_ptr<FollowingBrowser> browser_;
  std::optional<SessionController> controller_;
  Tasks tasks_;
  std::optional<IdentityExecutor> executor_;
};

TEST_F(IdentityExecutorTest, AProviderSignInEndsInAnAdoptedSession) {
  for (auto provider : {IdentityProvider::line, IdentityProvider::kakao}) {
    auto outcome = runtime_.run(executor_->start(provider));
    ASSERT_TRUE(std::holds_alternative<IdentityAnswer>(outcome)) << identity_provider_name(provider) << " "
                                                                 << identity_end_name(std::get<IdentityEnd>(outcome));
    EXPECT_TRUE(std::holds_alternative<IdentitySignedIn>(std::get<IdentityAnswer>(outcome)));
    const auto user = *controller_->user_state().borrow();
    ASSERT_TRUE(std::holds_alternative<login_session::SignedIn>(user));
    EXPECT_EQ(std::get<login_session::SignedIn>(user).user_id, "user-" + std::string(identity_provider_name(provider)));
  }
  // The exchange carried the verifier whose challenge the provider kept.
  const std::string head = request_log().back();
  EXPECT_EQ(head.rfind("POST /api/login-sessions ", 0), 0u) << head;
}

TEST_F(IdentityExecutorTest, RefusedOrClosedPagesEndCancelled) {
  (void)control("/_test/idp/config?deny=1");
  auto denied = runtime_.run(executor_->start(IdentityProvider::line));
  EXPECT_EQ(std::get<IdentityEnd>(denied), IdentityEnd::cancelled);

  browser_->close_instead_ = true;
  auto closed = runtime_.run(executor_->start(IdentityProvider::kakao));
  EXPECT_EQ(std::get<IdentityEnd>(closed), IdentityEnd::cancelled);

  // A callback on another path fails.
  browser_->close_instead_ = false;
  (void)control("/_test/idp/config?deny=0&callback=tavrin://sign-in/callback-x");
  auto elsewhere = runtime_.run(executor_->start(IdentityProvider::line));
  EXPECT_EQ(std::get<IdentityEnd>(elsewhere), IdentityEnd::failed);
  EXPECT_TRUE(std::holds_alternative<login_session::SignedOut>(*controller_->user_state().borrow()) ||
              std::holds_alternative<login_session::NotLoaded>(*controller_->user_state().borrow()));
}

}  // namespace
}  // namespace tavrin::client_protocol
