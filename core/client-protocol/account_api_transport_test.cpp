#include "core/client-protocol/account_api_transport.h"

#include <gtest/gtest.h>

#include <atomic>

#include "core/client-protocol/account_opening.h"
#include "core/client-protocol/scope_executor.h"
#include "core/client-protocol/testing/temp_dir.h"
#include "core/client-protocol/testing/login_backend_fixture.h"
#include "core/client-protocol/testing/login_fixtures.h"
#include "core/runtime/watch.h"

namespace tavrin::client_protocol {
namespace {

using namespace std::chrono_literals;
using SendOutcome = Expected<HttpAnswer, ApiError>;

// Random bytes of one fixed value: jitter 0.8 for zeros.
class FixedRandom final : public RandomSource {
 public:
  void fill(std::span<std::uint8_t> buffer) override {
    for (auto& b : buffer) b = 0;
  }
};

// A scope end that the test sets.
class TestScopeEnd final : public runtime::StopCondition {
 public:
  bool is_stopped() override { return *receiver_.borrow(); }
  Async<void> wait_stopped() override {
    auto receiver = receiver_;
    while (!*receiver.borrow()) {
      const bool closed = co_await receiver.changed();
      if (closed) co_return;
    }
  }
  void end() { sender_.send(true); }

 private:
  runtime::WatchSender<bool> sender_{false};
  runtime::WatchReceiver<bool> receiver_ = sender_.subscribe();
};

// The network, counting the sends that came back, so that a test knows when
// no send (and none of its timers) is in flight.
class CountingTransport final : public HttpTransport {
 public:
  explicit CountingTransport(std::shared_ptr<HttpTransport> inner) : inner_(std::move(inner)) {}
  Async<SendResult> send(HttpRequest request, BodyBound bound) override {
    auto result = co_await inner_->send(std::move(request), bound);
    {
      std::lock_guard lock(mutex_);
      ++completed_;
    }
    done_.notify_all();
    co_return result;
  }
  Async<StreamingResult> send_streaming(HttpRequest request, double stall, StreamingBound bound) override {
    return inner_->send_streaming(std::move(request), stall, bound);
  }
  void reset() override { inner_->reset(); }
  bool wait_for_completed(int count) {
    std::unique_lock lock(mutex_);
    return done_.wait_for(lock, 30s, [&] { return completed_ >= count; });
  }

 private:
  std::shared_ptr<HttpTransport> inner_;
  std::mutex mutex_;
  std::condition_variable done_;
  int completed_ = 0;
};

class AccountApiTransportTest : public testing::LoginBackendTest {
 protected:
  void SetUp() override {
    LoginBackendTest::SetUp();
    counting_ = std::make_shared<CountingTransport>(network_);
    secrets_ = std::make_shared<testing::MemorySecrets>();
    controller_.emplace(make_controller(secrets_, EnvironmentIndex::prod));
    answer_ = issue_session();
    controller_->adopt_login_answer(answer_);
  }

  std::shared_ptr<AccountApiTransport> make_transport(std::shared_ptr<runtime::StopCondition> scope_ended = nullptr) {
    AuthorizationSettings authorization{.http = counting_,
                                        .client = client_context(),
                                        .controller = *controller_,
                                        .account_id = "user-p1"};
    AccountApiTransportSettings settings;
    settings.authorization = std::make_shared<const Authorization>(std::move(authorization));
    const std::string base = origin();
    settings.origin = [base] { return base + "//"; };
    settings.random = std::make_shared<FixedRandom>();
    settings.scope_ended = std::move(scope_ended);
    settings.screen_data_changed = [this](std::vector<std::string> names) -> Async<void> {
      std::lock_guard lock(mutex_);
      changed_.push_back(std::move(names));
      co_return;
    };
    settings.desktop_not_allowed = [this] { ++refusals_; };
    return std::make_shared<AccountApiTransport>(std::move(settings));
  }

  ApiRequest request_of(std::string path) const {
    ApiRequest request;
    request.url = origin() + path;
    return request;
  }

  // Starts a retrying send as its own task.
  runtime::OneshotReceiver<SendOutcome> start(std::shared_ptr<AccountApiTransport> transport, ApiRequest request,
                                              bool stop_on_core_unavailable = false) {
    auto [sender, receiver] = runtime::oneshot<SendOutcome>();
    tasks_.push_back(runtime_.handle().spawn(
        retry_into(std::move(transport), std::move(request), stop_on_core_unavailable, std::move(sender))));
    return std::move(receiver);
  }

  static Async<void> retry_into(std::shared_ptr<AccountApiTransport> transport, ApiRequest request, bool stop,
                                runtime::OneshotSender<SendOutcome> out) {
    auto outcome = co_await transport->send_with_retry(std::move(request), stop);
    (void)std::move(out).send(std::move(outcome));
  }

  std::shared_ptr<CountingTransport> counting_;
  std::shared_ptr<testing::MemorySecrets> secrets_;
  std::optional<SessionController> controller_;
  LoginAnswer answer_;
  std::mutex mutex_;
  std::vector<std::vector<std::string>> changed_;
  std::atomic<int> refusals_{0};
  std::vector<runtime::TaskHandle> tasks_;
};

std::string body_text(const HttpAnswer& answer) {
  return answer.body ? std::string(answer.body->begin(), answer.body->end()) : "<over bound>";
}

TEST_F(AccountApiTransportTest, SendsInHeaderOrderWithTheBearerLast) {
  auto transport = make_transport();
  ApiRequest request = request_of("/api/account/echo");
  request.method = HttpMethod::post;
  request.headers = {{"X-Caller", "1"}, {"content-type", "text/plain"}};
  request.body = std::vector<std::uint8_t>{'{', '}'};
  auto sent = runtime_.run(transport->send(request));
  ASSERT_TRUE(sent.has_value());
  EXPECT_EQ(sent->head.status, 200) << body_text(*sent);
  const std::string head = request_log().back();
  const std::vector<std::string> order{"X-Caller: 1", "content-type: text/plain", "X-Client-Version: 1.2.3",
                                       "X-Tavrin-Language: ko", "X-Tavrin-Chosen-Country: US",
                                       "Authorization: Bearer " + answer_.login_session_jwt};
  std::size_t last = 0;
  for (const auto& line : order) {
    const auto at = head.find(line);
    ASSERT_NE(at, std::string::npos) << line << "\n" << head;
    EXPECT_GT(at, last) << line;
    last = at;
  }
  EXPECT_EQ(head.find("Content-Type: application/json"), std::string::npos);
}

TEST_F(AccountApiTransportTest, ARejectedBearerIsRenewedOnceForEveryWaitingRequest) {
  auto transport = make_transport();
  (void)control("/_test/login/config?refresh_delay_ms=300");
  (void)control("/_test/login/expire_jwts");
  auto first = start(transport, request_of("/api/account/a"));
  auto second = start(transport, request_of("/api/account/b"));
  for (auto* receiver : {&first, &second}) {
    auto received = receiver->blocking_recv_for(30s);
    ASSERT_TRUE(received.has_value() && received->has_value());
    ASSERT_TRUE((*received)->has_value());
    EXPECT_EQ((**received)->head.status, 200);
  }
  EXPECT_EQ(stat("refreshes"), 1);

  // A second 401 after the renewal is returned, not retried.
  (void)control("/_test/login/expire_jwts");
  (void)control("/_test/login/config?refresh_delay_ms=0");
  (void)control("/_test/account/plan?status=401&detail=unauthorized");
  auto again = runtime_.run(transport->send(request_of("/api/account/c")));
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->head.status, 401);
  EXPECT_EQ(stat("refreshes"), 2);
}

TEST_F(AccountApiTransportTest, CoreUnavailableWaitsOutItsRetryAfterHint) {
  auto transport = make_transport();
  (void)control("/_test/account/plan?status=503&error=core_unavailable&retry_after=30");
  auto pending = start(transport, request_of("/api/account/x"));
  ASSERT_TRUE(counting_->wait_for_completed(1));
  ASSERT_TRUE(runtime_.clock->wait_for_sleepers(1));
  // Jitter 0.8: the wait is max(0.8 * 1, (0.8 + 0.2) * 30) = 30 s.
  runtime_.clock->advance(29'999ms);
  ASSERT_EQ(runtime_.clock->sleepers(), 1u);
  runtime_.clock->advance(1ms);
  auto received = pending.blocking_recv_for(30s);
  ASSERT_TRUE(received.has_value() && received->has_value());
  EXPECT_EQ((**received)->head.status, 200);
}

TEST_F(AccountApiTransportTest, CoreStartingIsRetriedFourTimesThenReported) {
  auto transport = make_transport();
  (void)control("/_test/account/plan?status=503&detail=core_starting&retry_after=30&count=5");
  auto [sender, receiver] = runtime::oneshot<Expected<std::vector<std::uint8_t>, ApiError>>();
  auto work = [](std::shared_ptr<AccountApiTransport> t, ApiRequest r,
                 runtime::OneshotSender<Expected<std::vector<std::uint8_t>, ApiError>> out) -> Async<void> {
    auto body = co_await t->request(std::move(r));
    (void)std::move(out).send(std::move(body));
  };
  tasks_.push_back(runtime_.handle().spawn(work(transport, request_of("/api/account/x"), std::move(sender))));
  // The hint is ignored: 0.8, 1.6, 3.2 and 6.4 s.
  int sent = 0;
  for (const auto wait : {800ms, 1600ms, 3200ms, 6400ms}) {
    ASSERT_TRUE(counting_->wait_for_completed(++sent));
    ASSERT_TRUE(runtime_.clock->wait_for_sleepers(1));
    runtime_.clock->advance(wait - 1ms);
    ASSERT_EQ(runtime_.clock->sleepers(), 1u);
    runtime_.clock->advance(1ms);
  }
  auto received = receiver.blocking_recv_for(30s);
  ASSERT_TRUE(received.has_value() && received->has_value());
  ASSERT_FALSE((*received)->has_value());
  EXPECT_EQ((*received)->error().code(), "core_starting");
  EXPECT_EQ((*received)->error().status(), 503);
}

TEST_F(AccountApiTransportTest, StopOnCoreUnavailableReturnsAtOnce) {
  auto transport = make_transport();
  (void)control("/_test/account/plan?status=503&error=core_unavailable");
  auto sent = runtime_.run(transport->send_with_retry(request_of("/api/account/x"), true));
  ASSERT_TRUE(sent.has_value());
  EXPECT_EQ(sent->head.status, 503);
  (void)control("/_test/account/plan?status=429&error=slow_down");
  auto other = runtime_.run(transport->request(request_of("/api/account/x")));
  ASSERT_FALSE(other.has_value());
  EXPECT_EQ(other.error().code(), "slow_down");
}

TEST_F(AccountApiTransportTest, ScreenDataChangesAndDesktopRefusal) {
  auto transport = make_transport();
  (void)control("/_test/account/plan?status=200&screen_data_changed=a,%20,b,,");
  (void)control("/_test/account/plan?status=404&screen_data_changed=c");
  (void)control("/_test/account/plan?status=200&screen_data_changed=%20,%20,");
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(runtime_.run(transport->send(request_of("/api/account/x"))).has_value());
  {
    std::lock_guard lock(mutex_);
    ASSERT_EQ(changed_.size(), 1u);
    EXPECT_EQ(changed_[0], (std::vector<std::string>{"a", "b"}));
  }
  (void)control("/_test/account/plan?status=403&error=desktop_not_allowed");
  auto refused = runtime_.run(transport->call(HttpMethod::get, ApiPath::parse("api/account/y"), std::nullopt,
                                              kAccountAnswerBound));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code(), "desktop_not_allowed");
  EXPECT_EQ(refusals_.load(), 1);
}

TEST_F(AccountApiTransportTest, UpdateDemandForThisBuildRaisesTheBuildRefusal) {
  auto transport = make_transport();
  // The first bearer names no build: it is renewed once, and the renewed
  // bearer, issued for this build, meets the same demand.
  (void)control("/_test/login/config?abd=windows:77");
  (void)control("/_test/account/plan?status=403&detail=update_required&count=2");
  auto sent = runtime_.run(transport->send(request_of("/api/account/x")));
  ASSERT_TRUE(sent.has_value());
  EXPECT_EQ(sent->head.status, 403);
  EXPECT_TRUE(*controller_->build_refusal().borrow());
  EXPECT_EQ(stat("refreshes"), 1);

  // Now the bearer is for this build: the demand is returned without a resend.
  controller_->clear_build_refusal();
  (void)control("/_test/account/plan?status=403&detail=update_required");
  auto again = runtime_.run(transport->send(request_of("/api/account/x")));
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->head.status, 403);
  EXPECT_TRUE(*controller_->build_refusal().borrow());
  EXPECT_EQ(stat("refreshes"), 1);
  auto after = runtime_.run(transport->send(request_of("/api/account/x")));
  EXPECT_EQ(after->head.status, 200);

  // A renewed bearer that still names another build: unavailable.
  (void)control("/_test/login/config?abd=windows:76");
  (void)control("/_test/login/expire_jwts");
  (void)control("/_test/account/plan?status=403&detail=update_required&count=2");
  auto stale = runtime_.run(transport->send(request_of("/api/account/x")));
  ASSERT_TRUE(stale.has_value());
  EXPECT_EQ(stale->head.status, 403);  // the 401 renewal's answer comes back as it is
}

TEST_F(AccountApiTransportTest, AnEndedScopeSendsNothing) {
  auto scope = std::make_shared<TestScopeEnd>();
  auto transport = make_transport(scope);
  const auto before = request_log().size();
  scope->end();
  auto sent = runtime_.run(transport->send(request_of("/api/account/x")));
  ASSERT_FALSE(sent.has_value());
  EXPECT_EQ(std::move(sent.error()).into_code(), "cancelled");
  EXPECT_EQ(request_log().size(), before);
}

// Scope services that never answer: the test reaches the scope only through
// the transport bound to it.
class SilentScopeServices final : public ScopeServices {
 public:
  Async<Fetched> fetch_account() override {
    co_await runtime::pending();
    co_return Refused{};
  }
  Async<Expected<std::optional<account_scope::AccountDocument>, account_scope::SubmissionFailure>> send_submission(
      account_scope::Submission) override {
    co_await runtime::pending();
    co_return tl::unexpected(account_scope::SubmissionFailure{});
  }
};

Async<void> call_into(std::shared_ptr<AccountApiTransport> transport,
                      runtime::OneshotSender<Expected<std::vector<std::uint8_t>, ApiError>> out) {
  auto answer = co_await transport->call(HttpMethod::get, ApiPath::parse("api/account/y"), std::nullopt,
                                         kAccountAnswerBound);
  (void)std::move(out).send(std::move(answer));
}

TEST_F(AccountApiTransportTest, ABoundScopeHearsTheRefusalFromItsOwnTasksAndItsEndStopsRequests) {
  Tasks scope_tasks;
  auto scope = ScopeExecutor::create(ScopeSettings{.account_id = "user-p1",
                                                   .runtime = runtime_.handle(),
                                                   .tasks = scope_tasks,
                                                   .random = std::make_shared<FixedRandom>(),
                                                   .services = std::make_shared<SilentScopeServices>(),
                                                   .folder = std::nullopt,
                                                   .values = nullptr,
                                                   .records = nullptr,
                                                   .events = std::nullopt});
  AccountApiTransportSettings settings;
  settings.authorization = std::make_shared<const Authorization>(AuthorizationSettings{
      .http = counting_, .client = client_context(), .controller = *controller_, .account_id = "user-p1"});
  const std::string base = origin();
  settings.origin = [base] { return base; };
  settings.random = std::make_shared<FixedRandom>();
  bind_transport_to_scope(settings, scope);
  auto transport = std::make_shared<AccountApiTransport>(std::move(settings));

  // The refused request runs as a task of the scope's own set, the way the
  // scope's fetches and submissions send theirs.
  (void)control("/_test/account/plan?status=403&error=desktop_not_allowed");
  auto [sender, receiver] = runtime::oneshot<Expected<std::vector<std::uint8_t>, ApiError>>();
  (void)runtime_.run([&]() -> Async<void> {
    (void)scope_tasks.spawn(call_into(transport, std::move(sender)));
    co_return;
  }());
  auto refused = runtime_.run(receiver.recv());
  ASSERT_TRUE(refused.has_value());
  ASSERT_FALSE(refused->has_value());
  EXPECT_EQ(refused->error().code(), "desktop_not_allowed");
  EXPECT_TRUE(scope->desktop_refused());

  // Once the scope ended, the transport sends nothing more, and the scope is
  // not kept alive by it.
  scope->end(AccountCloseReason::signed_out);
  const auto before = request_log().size();
  auto after_end = runtime_.run(transport->send(request_of("/api/account/x")));
  ASSERT_FALSE(after_end.has_value());
  EXPECT_EQ(std::move(after_end.error()).into_code(), "cancelled");
  EXPECT_EQ(request_log().size(), before);
  std::weak_ptr<ScopeExecutor> weak = scope;
  scope.reset();
  runtime_.run(scope_tasks.shutdown());
  EXPECT_TRUE(weak.expired());
}

// Where the opened account's announcer hands the keys its answers changed.
class RecordingTarget final : public client_runtime::ScreenDataTarget {
 public:
  runtime::Async<void> keys_changed_here(std::vector<std::string> keys) override {
    std::lock_guard lock(mutex);
    here.push_back(std::move(keys));
    co_return;
  }
  void keys_changed_by_push(std::vector<std::string>, client_runtime::StreamTicket) override {}
  void all_changed() override {}
  std::mutex mutex;
  std::vector<std::vector<std::string>> here;
};

TEST_F(AccountApiTransportTest, TheAccountOpeningBindsItsTransportToTheScopeAndTheAnnouncer) {
  testing::TempDir dir;
  auto target = std::make_shared<RecordingTarget>();
  client_runtime::RuntimeConfig config;
  config.data_folder = dir.path().string();
  config.screen_data_target = target;
  auto shared = std::make_shared<client_runtime::RuntimeShared>(std::move(config), runtime_.handle());
  EnvironmentRecord record;
  record.api_origin = origin();
  client_runtime::AccountRequestContext context;
  context.environment = ActiveEnvironment::fixed(std::make_shared<const EnvironmentRecord>(record));
  context.authorization = std::make_shared<const Authorization>(AuthorizationSettings{
      .http = counting_, .client = client_context(), .controller = *controller_, .account_id = "user-p1"});
  context.random = std::make_shared<FixedRandom>();
  auto account = runtime_.run(client_runtime::open_account_runtime(shared, "user-p1", std::move(context), false, {}));
  const auto& parts = account->parts();
  ASSERT_TRUE(parts && parts->transport);

  // The keys an answer names as changed are announced as changed here.
  (void)control("/_test/account/plan?status=200&screen_data_changed=a,b");
  ASSERT_TRUE(runtime_.run(parts->transport->send(request_of("/api/account/x"))).has_value());
  {
    std::lock_guard lock(target->mutex);
    EXPECT_EQ(target->here, (std::vector<std::vector<std::string>>{{"a", "b"}}));
  }
  // A desktop refusal reaches the account's scope.
  (void)control("/_test/account/plan?status=403&error=desktop_not_allowed");
  (void)runtime_.run(parts->transport->send(request_of("/api/account/y")));
  runtime::testing::spin_until([&] { return parts->scope->desktop_refused(); });
  // Once the scope ended the transport sends nothing more.
  parts->scope->end(AccountCloseReason::signed_out);
  const auto before = request_log().size();
  auto after_end = runtime_.run(parts->transport->send(request_of("/api/account/z")));
  ASSERT_FALSE(after_end.has_value());
  EXPECT_EQ(std::move(after_end.error()).into_code(), "cancelled");
  EXPECT_EQ(request_log().size(), before);
}

TEST_F(AccountApiTransportTest, ASignedOutSessionCancelsTheSend) {
  auto transport = make_transport();
  controller_->forget_locally();
  auto ended = runtime_.run(transport->send(request_of("/api/account/x")));
  ASSERT_FALSE(ended.has_value());
  EXPECT_EQ(std::move(ended.error()).into_code(), "cancelled");
}

TEST_F(AccountApiTransportTest, AuthorizedRetryMapsStatusesAndSessionFailures) {
  auto transport = make_transport();
  HttpRequest request;
  request.url = origin() + "/api/account/chat";
  (void)control("/_test/account/plan?status=503&error=core_starting");
  (void)control("/_test/account/plan?status=409&detail=stale_turn&screen_data_changed=a");
  auto [sender, receiver] = runtime::oneshot<Expected<HttpAnswer, ApiFailure>>();
  auto work = [](std::shared_ptr<AccountApiTransport> t, HttpRequest r,
                 runtime::OneshotSender<Expected<HttpAnswer, ApiFailure>> out) -> Async<void> {
    (void)std::move(out).send(co_await t->send_authorized_with_retry(std::move(r), kChatAnswerBound));
  };
  tasks_.push_back(runtime_.handle().spawn(work(transport, request, std::move(sender))));
  ASSERT_TRUE(counting_->wait_for_completed(1));
  ASSERT_TRUE(runtime_.clock->wait_for_sleepers(1));
  runtime_.clock->advance(800ms);
  auto received = receiver.blocking_recv_for(30s);
  ASSERT_TRUE(received.has_value() && received->has_value());
  ASSERT_FALSE((*received)->has_value());
  const ApiFailure& refused = (*received)->error();
  EXPECT_EQ(refused.code, "http_409");
  EXPECT_EQ(refused.status, 409);
  EXPECT_EQ(refused.detail, "stale_turn");
  {
    // No screen-data listener on this road.
    std::lock_guard lock(mutex_);
    EXPECT_TRUE(changed_.empty());
  }

  auto ok = runtime_.run(transport->send_authorized_with_retry(request, kChatAnswerBound));
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(ok->head.status, 200);

  controller_->forget_locally();
  auto ended = runtime_.run(transport->send_authorized_with_retry(request, kChatAnswerBound));
  ASSERT_FALSE(ended.has_value());
  EXPECT_EQ(ended.error().failure_word(), "unauthenticated.session_ended");
  EXPECT_EQ(api_failure_from_session_failure(AuthorizationError(AuthorizationError::Transport{TransportErrorKind::timed_out}))
                .failure_word(),
            "transport.timed_out");
}

}  // namespace
}  // namespace tavrin::client_protocol
