#include "core/client-protocol/event_stream_client.h"

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <limits>

#include "core/client-protocol/os_root_store.h"
#include "core/runtime/block_on.h"
#include "core/runtime/oneshot.h"
#include "tests/loopback/loopback_peers.h"

namespace tavrin::client_protocol {
namespace {

namespace loopback = tavrin::tests::loopback;
using runtime::Async;
using runtime::Clock;
using namespace std::chrono_literals;

// Zero bytes: every jitter factor is 0.8.
class ZeroRandom final : public RandomSource {
 public:
  void fill(std::span<std::uint8_t> buffer) override { std::fill(buffer.begin(), buffer.end(), 0); }
};

class FixedOrigin final : public OriginSource {
 public:
  explicit FixedOrigin(std::string origin) : origin_(std::move(origin)) {}
  std::string api_origin() override { return origin_; }

 private:
  std::string origin_;
};

// A manual clock that also records every deadline slept until, so that a test
// can wait until a timer of the code has been armed with the deadline it
// expects before moving time.
class RecordingClock final : public Clock {
 public:
  RecordingClock() : inner_(runtime::ManualClock::create(1'700'000'000'000)) {}

  time_point now() const override { return inner_->now(); }
  std::int64_t now_millis() const override { return inner_->now_millis(); }
  Async<void> sleep_until(time_point deadline) override {
    {
      std::lock_guard lock(mutex_);
      deadlines_.push_back(deadline);
    }
    changed_.notify_all();
    auto inner = inner_;
    co_await inner->sleep_until(deadline);
  }

  void advance(duration d) { inner_->advance(d); }
  bool wait_for_deadline(time_point deadline) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 20s, [&] {
      return std::find(deadlines_.begin(), deadlines_.end(), deadline) != deadlines_.end();
    });
  }

 private:
  std::shared_ptr<runtime::ManualClock> inner_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<time_point> deadlines_;
};

// The transport's sends, with every authorization outcome recorded.
class RecordingAuthorizer final : public StreamAuthorizer {
 public:
  explicit RecordingAuthorizer(std::shared_ptr<HttpTransport> transport)
      : inner_(std::make_shared<TransportStreamAuthorizer>(std::move(transport))) {}

  Async<Expected<HttpAnswer>> send(HttpRequest request, BodyBound bound) override {
    auto inner = inner_;
    auto answer = co_await inner->send(std::move(request), bound);
    {
      std::lock_guard lock(mutex_);
      outcomes_.push_back(authorization_expiry(answer));
    }
    changed_.notify_all();
    co_return answer;
  }
  Async<Expected<StreamingAnswer>> send_streaming(HttpRequest request) override {
    auto inner = inner_;
    co_return co_await inner->send_streaming(std::move(request));
  }

  bool wait_for_outcomes(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 20s, [&] { return outcomes_.size() >= count; });
  }
  std::vector<std::optional<double>> outcomes() {
    std::lock_guard lock(mutex_);
    return outcomes_;
  }

 private:
  std::shared_ptr<TransportStreamAuthorizer> inner_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::optional<double>> outcomes_;
};

Async<void> receive_into(runtime::UnboundedReceiver<StreamItem>* receiver,
                         runtime::OneshotSender<std::optional<StreamItem>> answer) {
  auto item = co_await receiver->recv();
  (void)std::move(answer).send(std::move(item));
}

class EventStreamClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto made = loopback::certificates();
    ASSERT_TRUE(made.has_value()) << made.error().message;
    certs_ = *made;
    clock_ = std::make_shared<RecordingClock>();
    auto started = runtime::Runtime::start(runtime::RuntimeOptions{"app-binding-runtime", 2, 8, clock_});
    ASSERT_TRUE(started.has_value()) << started.error().message;
    runtime_ = std::move(*started);
    auto backend = loopback::start_backend("127.0.0.5", "public_leaf", "http/1.1");
    ASSERT_TRUE(backend.has_value()) << backend.error().message;
    backend_.emplace(std::move(*backend));

    NetworkSettings settings;
    ServerTrustPorts ports;
    ports.roots = std::make_shared<PemRootStore>(std::vector<std::string>{certs_.pem("public_root")});
    ports.pins_for_host = [](std::string_view) -> SharedPins { return nullptr; };
    ports.report = [](std::string_view, TrustFailure) {};
    settings.trust = std::make_shared<ServerTrust>(std::move(ports));
    settings.resolve = {"api.tavrin.test:" + std::to_string(backend_->port()) + ":" +
                        backend_->address()};
    auto network = Network::create(std::move(settings));
    ASSERT_TRUE(network.has_value()) << network.error().message;
    network_ = std::move(*network);
    authorizer_ = std::make_shared<RecordingAuthorizer>(network_);

    auto [sender, receiver] = runtime::unbounded_channel<StreamItem>();
    receiver_.emplace(std::move(receiver));
    auto created = StreamClient::create(runtime_->handle(), authorizer_,
                                        std::make_shared<FixedOrigin>(origin()),
                                        std::make_shared<ZeroRandom>(), std::move(sender));
    client_ = std::move(created.client);
    tasks_.emplace(std::move(created.tasks));
  }

  void TearDown() override {
    tasks_.reset();  // aborts the client's tasks
    client_.reset();
    receiver_.reset();
    if (runtime_) runtime_->shutdown_background(10s);
  }

  std::string origin() const { return "https://api.tavrin.test:" + std::to_string(backend_->port()); }

  // A plain GET of the backend; gives the body.
  std::string get(std::string path) {
    HttpRequest request;
    request.url = origin() + path;
    auto network = network_;
    auto answer = runtime::block_on(
        runtime_->handle(), network->send(std::move(request), BodyBound{"test", 1 << 20}));
    if (!answer || !*answer || !(*answer)->body) return "<failed>";
    return std::string((*answer)->body->begin(), (*answer)->body->end());
  }

  std::size_t count_requests(std::string_view head) {
    const std::string log = get("/_test/requests");
    std::size_t count = 0;
    for (auto at = log.find(head); at != std::string::npos; at = log.find(head, at + 1)) ++count;
    return count;
  }

  // The next item for the owner, waiting at most 20 s of real time.
  std::optional<StreamItem> next_item() {
    auto [sender, receiver] = runtime::oneshot<std::optional<StreamItem>>();
    auto task = runtime_->handle().spawn(receive_into(&*receiver_, std::move(sender)));
    auto got = receiver.blocking_recv_for(20s);
    if (!got || !*got) {
      task.abort();
      (void)task.join_blocking(20s);
      return std::nullopt;
    }
    return std::move(**got);
  }

  void expect_opened(std::uint64_t generation) {
    auto item = next_item();
    ASSERT_TRUE(item.has_value());
    const auto* opened = std::get_if<StreamOpened>(&item->value);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->generation, generation);
    EXPECT_EQ(item->share.shares(), StreamBudget::kStandardShare);
  }

  void expect_account_answer() {
    auto item = next_item();
    ASSERT_TRUE(item.has_value());
    const auto* answer = std::get_if<AccountAnswer>(&item->value);
    ASSERT_NE(answer, nullptr);
    const auto* revision = answer->document.get("revision");
    ASSERT_NE(revision, nullptr);
    EXPECT_EQ(revision->as_number(), 1.0);
  }

  loopback::Certificates certs_;
  std::shared_ptr<RecordingClock> clock_;
  std::unique_ptr<runtime::Runtime> runtime_;
  std::optional<loopback::PeerProcess> backend_;
  std::shared_ptr<Network> network_;
  std::shared_ptr<RecordingAuthorizer> authorizer_;
  std::optional<runtime::UnboundedReceiver<StreamItem>> receiver_;
  std::shared_ptr<StreamClient> client_;
  std::optional<runtime::TaskSet> tasks_;
};

TEST_F(EventStreamClientTest, OpensAndHandsEventsToTheOwnerHoldingShares) {
  EXPECT_FALSE(client_->live_generation());
  client_->submit(stream_input::Open{});
  {
    auto opened = next_item();
    ASSERT_TRUE(opened.has_value());
    ASSERT_TRUE(std::holds_alternative<StreamOpened>(opened->value));
    EXPECT_EQ(std::get<StreamOpened>(opened->value).generation, 1u);
    auto account = next_item();
    ASSERT_TRUE(account.has_value());
    ASSERT_TRUE(std::holds_alternative<AccountAnswer>(account->value));
    EXPECT_EQ(account->share.shares(), 1'048'583u + 1024u);
    EXPECT_EQ(client_->budget()->held(), 1024u + 1'048'583u + 1024u);
    EXPECT_TRUE(client_->is_live());
    EXPECT_EQ(client_->live_generation(), 1u);
  }
  // Dropped items give their shares back.
  EXPECT_EQ(client_->budget()->held(), 0u);
  EXPECT_EQ(count_requests("GET /api/events HTTP/1.1"), 1u);
  EXPECT_NE(get("/_test/requests").find("Accept: text/event-stream"), std::string::npos);
  client_->close();
  EXPECT_FALSE(client_->is_live());
  EXPECT_FALSE(client_->live_generation());
}

TEST_F(EventStreamClientTest, RenewsTheStreamId25SecondsBeforeItExpires) {
  EXPECT_EQ(get("/_test/events_plan?expires_in=30&auth_expires_in=600"), "planned");
  const auto start = clock_->now();
  client_->submit(stream_input::Open{});
  expect_opened(1);
  expect_account_answer();
  ASSERT_TRUE(clock_->wait_for_deadline(start + 5s));
  clock_->advance(5s);
  ASSERT_TRUE(authorizer_->wait_for_outcomes(1));
  EXPECT_EQ(authorizer_->outcomes()[0], 600.0);
  EXPECT_EQ(count_requests("POST /api/events/authorization HTTP/1.1"), 1u);
  // Answered with 600 s: the next renewal comes 575 s later.
  ASSERT_TRUE(clock_->wait_for_deadline(start + 5s + 575s));
  clock_->advance(574s);
  EXPECT_EQ(authorizer_->outcomes().size(), 1u);
  clock_->advance(1s);
  ASSERT_TRUE(authorizer_->wait_for_outcomes(2));
  EXPECT_TRUE(client_->is_live());
  EXPECT_EQ(client_->live_generation(), 1u);
}

TEST_F(EventStreamClientTest, ReconnectsAfterTheEndOnThePlannedBackOff) {
  EXPECT_EQ(get("/_test/events_plan?end=1"), "planned");
  const auto start = clock_->now();
  client_->submit(stream_input::Open{});
  expect_opened(1);
  expect_account_answer();
  // The stream carried "retry: 1500": the back-off is the larger of the
  // schedule's 1 s x 0.8 and (0.8 + 0.2) x 1.5 s.
  ASSERT_TRUE(clock_->wait_for_deadline(start + 1500ms));
  EXPECT_FALSE(client_->is_live());
  clock_->advance(1499ms);
  EXPECT_FALSE(receiver_->try_recv().has_value());
  clock_->advance(1ms);
  expect_opened(2);
  EXPECT_EQ(count_requests("GET /api/events HTTP/1.1"), 2u);
}

TEST_F(EventStreamClientTest, HonoursRetryAfterOfA503) {
  EXPECT_EQ(get("/_test/events_plan?status=503"), "planned");
  const auto start = clock_->now();
  client_->submit(stream_input::Open{});
  // Retry-After: 7, jitter 0.8: (0.8 + 0.2) x 7 s, decided by the server, so
  // a resume does not cut it short.
  ASSERT_TRUE(clock_->wait_for_deadline(start + 7s));
  client_->submit_resume();
  clock_->advance(6999ms);
  EXPECT_FALSE(client_->is_live());
  clock_->advance(1ms);
  expect_opened(2);
  EXPECT_EQ(count_requests("GET /api/events HTTP/1.1"), 2u);
}

TEST_F(EventStreamClientTest, AnOverLongLineEndsTheStreamAndItReconnects) {
  EXPECT_EQ(get("/_test/events_plan?long_line=1048600"), "planned");
  const auto start = clock_->now();
  client_->submit(stream_input::Open{});
  expect_opened(1);
  expect_account_answer();
  ASSERT_TRUE(clock_->wait_for_deadline(start + 1500ms));
  EXPECT_FALSE(client_->is_live());
  clock_->advance(1500ms);
  // Nothing of the faulty line reached the owner.
  expect_opened(2);
}

TEST(StreamClientHelpersTest, AuthorizationAnswerGivesItsExpiryOnlyWhenWellFormed) {
  auto answer = [](std::uint16_t status, std::optional<std::string> body) -> Expected<HttpAnswer> {
    HttpAnswer out;
    out.head.status = status;
    if (body) out.body = std::vector<std::uint8_t>(body->begin(), body->end());
    return out;
  };
  struct Case {
    Expected<HttpAnswer> answer;
    std::optional<double> expiry;
  };
  const Case cases[] = {
      {answer(200, R"({"expires_in":600})"), 600.0},
      {answer(200, R"({"expires_in":0.5,"x":1})"), 0.5},
      {answer(200, R"({"expires_in":-0.0})"), 0.0},
      {answer(200, R"({"expires_in":"600"})"), std::nullopt},
      {answer(200, R"({"expires_in":-1})"), std::nullopt},
      {answer(200, "{}"), std::nullopt},
      {answer(200, "[600]"), std::nullopt},
      {answer(200, "not json"), std::nullopt},
      {answer(201, R"({"expires_in":600})"), std::nullopt},
      {answer(200, std::nullopt), std::nullopt},  // over its bound
      {tl::unexpected(Failure{"connection", "no answer"}), std::nullopt},
  };
  for (const auto& c : cases) {
    const auto expiry = authorization_expiry(c.answer);
    EXPECT_EQ(expiry, c.expiry);
    if (expiry) {
      EXPECT_FALSE(std::signbit(*expiry));
    }
  }
}

TEST(StreamClientHelpersTest, TimerDelaysConvertOrNeverFire) {
  EXPECT_EQ(stream_timer_delay(-1), std::nullopt);
  EXPECT_EQ(stream_timer_delay(std::nan("")), std::nullopt);
  EXPECT_EQ(stream_timer_delay(18446744073709551616.0), std::nullopt);
  EXPECT_EQ(stream_timer_delay(0x1p-32), Clock::duration::zero());
  EXPECT_EQ(stream_timer_delay(1.5), Clock::duration(1'500'000'000));
  EXPECT_EQ(stream_timer_delay(575), std::chrono::seconds(575));
  EXPECT_EQ(stream_timer_delay(1e15), Clock::duration::max());
}

TEST(StreamClientHelpersTest, SharesGoBackWhenTheirHoldersAreDropped) {
  auto budget = StreamBudget::create();
  auto watch = budget->watch();
  {
    StreamShare a = budget->take(1024);
    StreamShare b = budget->take(2048);
    EXPECT_EQ(budget->held(), 3072u);
    EXPECT_TRUE(watch.has_changed());
    StreamShare moved = std::move(a);
    EXPECT_EQ(budget->held(), 3072u);
  }
  EXPECT_EQ(budget->held(), 0u);
}

}  // namespace
}  // namespace tavrin::client_protocol
