#pragma once

// A test fixture for account API requests: the loopback test backend of
// `LoginBackendTest`, a login-session controller signed in there as "user-p1"
// (phone code), and the account's `Authorization` bound to that user. Only
// tests include this.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/client-protocol/account_api_transport.h"
#include "core/client-protocol/authorization.h"
#include "core/client-protocol/event_stream_client.h"
#include "core/client-protocol/http_transport.h"
#include "core/client-protocol/random_source.h"
#include "core/client-protocol/testing/login_backend_fixture.h"
#include "core/client-protocol/testing/login_fixtures.h"
#include "core/runtime/race.h"
#include "core/runtime/runtime.h"
#include "core/runtime/watch.h"

namespace tavrin::client_protocol::testing {

// A scope end that the test sets.
class SettableScopeEnd final : public runtime::StopCondition {
 public:
  bool is_stopped() override { return *receiver_.borrow(); }
  runtime::Async<void> wait_stopped() override {
    auto receiver = receiver_;
    while (!*receiver.borrow()) {
      const bool alive = co_await receiver.changed();
      if (!alive) co_await runtime::pending();
    }
  }
  void end() { sender_.send(true); }

 private:
  runtime::WatchSender<bool> sender_{false};
  runtime::WatchReceiver<bool> receiver_ = sender_.subscribe();
};

// Random bytes that are all zero: every jitter factor is 0.8.
class ZeroRandom final : public RandomSource {
 public:
  void fill(std::span<std::uint8_t> buffer) override {
    for (auto& b : buffer) b = 0;
  }
};

// The network, counting the sends and stream opens that came back, so that a
// test knows when none (and none of its stall timers) is in flight before it
// looks at the timers on the manual clock.
class CompletionCounter final : public HttpTransport {
 public:
  explicit CompletionCounter(std::shared_ptr<HttpTransport> inner) : inner_(std::move(inner)) {}
  runtime::Async<SendResult> send(HttpRequest request, BodyBound bound) override {
    auto inner = inner_;
    auto result = co_await inner->send(std::move(request), bound);
    note();
    co_return result;
  }
  runtime::Async<StreamingResult> send_streaming(HttpRequest request, double stall, StreamingBound bound) override {
    return inner_->send_streaming(std::move(request), stall, bound);
  }
  void reset() override { inner_->reset(); }
  // Waits (real time, bounded) until `count` sends came back.
  bool wait_for_completed(int count) {
    std::unique_lock lock(mutex_);
    return done_.wait_for(lock, std::chrono::seconds(30), [&] { return completed_ >= count; });
  }

 private:
  void note() {
    {
      std::lock_guard lock(mutex_);
      ++completed_;
    }
    done_.notify_all();
  }
  std::shared_ptr<HttpTransport> inner_;
  std::mutex mutex_;
  std::condition_variable done_;
  int completed_ = 0;
};

// An API origin that never changes.
class FixedOriginSource final : public OriginSource {
 public:
  explicit FixedOriginSource(std::string origin) : origin_(std::move(origin)) {}
  std::string api_origin() override { return origin_; }

 private:
  std::string origin_;
};

class SignedInTest : public LoginBackendTest {
 protected:
  void SetUp() override {
    LoginBackendTest::SetUp();
    if (HasFatalFailure()) return;
    secrets_ = std::make_shared<MemorySecrets>();
    controller_.emplace(SessionController::create(SessionControllerSettings{.client = session_client(),
                                                                            .secrets = secrets_,
                                                                            .clock = runtime_.clock,
                                                                            .environment = EnvironmentIndex::prod,
                                                                            .tasks = Tasks(),
                                                                            .runtime = runtime_.handle()}));
    const LoginGrant grant{LoginGrant::PhoneCode{"p1", "000000"}};
    auto outcome = runtime_.run(session_client().create_login_session(grant.to_json()));
    ASSERT_TRUE(outcome.has_value());
    answer_ = std::get<LoginAnswer>(*outcome);
    controller_->adopt_login_answer(answer_);
    counter_ = std::make_shared<CompletionCounter>(network_);
    authorization_ = authorization_for("user-p1");
  }

  std::shared_ptr<const Authorization> authorization_for(std::string account_id) const {
    return std::make_shared<const Authorization>(AuthorizationSettings{.http = counter_,
                                                                       .client = client_context(),
                                                                       .controller = *controller_,
                                                                       .account_id = std::move(account_id)});
  }

  // The account's API transport over the fixture's authorization; jitter 0.8.
  std::shared_ptr<AccountApiTransport> account_transport() const {
    AccountApiTransportSettings settings;
    settings.authorization = authorization_;
    const std::string base = origin();
    settings.origin = [base] { return base; };
    settings.random = std::make_shared<ZeroRandom>();
    return std::make_shared<AccountApiTransport>(std::move(settings));
  }

  // How many logged request heads hold `text`.
  std::size_t count_in_log(std::string_view text) {
    std::size_t count = 0;
    for (const auto& head : request_log()) {
      if (head.find(text) != std::string::npos) ++count;
    }
    return count;
  }

  std::shared_ptr<MemorySecrets> secrets_;
  std::optional<SessionController> controller_;
  LoginAnswer answer_;
  std::shared_ptr<CompletionCounter> counter_;
  std::shared_ptr<const Authorization> authorization_;
};

}  // namespace tavrin::client_protocol::testing
