#include "core/client-protocol/http_transport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <set>

#include "core/client-protocol/os_root_store.h"
#include "core/runtime/oneshot.h"
#include "core/runtime/testing/runtime_fixture.h"
#include "tests/loopback/loopback_peers.h"

namespace tavrin::client_protocol {
namespace {

namespace loopback = tavrin::tests::loopback;
using namespace std::chrono_literals;

std::string text_of(const std::optional<std::vector<std::uint8_t>>& body) {
  return body ? std::string(body->begin(), body->end()) : std::string("<none>");
}

// A proxy port that answers the same entries for every URL.
class ListedProxies final : public ProxyPort {
 public:
  explicit ListedProxies(std::vector<ProxyEntry> entries) : entries_(std::move(entries)) {}
  void proxy_for(std::string, ProxyAnswer answer) override { answer(entries_); }

 private:
  std::vector<ProxyEntry> entries_;
};

Async<void> send_into(std::shared_ptr<Network> network, HttpRequest request, BodyBound bound,
                      runtime::OneshotSender<SendResult> out) {
  auto result = co_await network->send(std::move(request), bound);
  (void)std::move(out).send(std::move(result));
}

HttpRequest get(std::string url) {
  HttpRequest request;
  request.url = std::move(url);
  return request;
}

constexpr BodyBound kBound{"test", 1 << 20, BoundKind::bounded_named};

class HttpTransportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto made = loopback::certificates();
    ASSERT_TRUE(made.has_value()) << made.error().message;
    certs_ = *made;
  }

  SendResult send_and_wait(const std::shared_ptr<Network>& network, HttpRequest request,
                           BodyBound bound) {
    return runtime_.run(network->send(std::move(request), bound));
  }

  // Starts a send as its own task; its result arrives on the receiver.
  std::pair<runtime::TaskHandle, runtime::OneshotReceiver<SendResult>> start_send(
      const std::shared_ptr<Network>& network, HttpRequest request, BodyBound bound) {
    auto [sender, receiver] = runtime::oneshot<SendResult>();
    auto task = runtime_.handle().spawn(send_into(network, std::move(request), bound, std::move(sender)));
    return {std::move(task), std::move(receiver)};
  }

  runtime::testing::TestRuntime runtime_{2, 8, "client-runtime"};
  std::shared_ptr<ServerTrust> make_trust(SharedPins pins = nullptr) {
    ServerTrustPorts ports;
    ports.roots = std::make_shared<PemRootStore>(
        std::vector<std::string>{certs_.pem("public_root"), certs_.pem("pinned_root")});
    ports.pins_for_host = [pins](std::string_view host) -> SharedPins {
      return host == "api.tavrin.test" ? pins : nullptr;
    };
    ports.report = [this](std::string_view host, TrustFailure failure) {
      std::lock_guard lock(mutex_);
      trust_reports_.emplace_back(std::string(host), failure);
    };
    return std::make_shared<ServerTrust>(std::move(ports));
  }

  std::shared_ptr<Network> make_network(std::vector<std::string> resolve,
                                        std::shared_ptr<ProxyPort> proxies = nullptr,
                                        SharedPins pins = nullptr) {
    NetworkSettings settings;
    settings.trust = make_trust(std::move(pins));
    settings.proxies = std::move(proxies);
    settings.resolve = std::move(resolve);
    settings.over_bound_report = [this](std::string_view label, const BodyBound& bound) {
      std::lock_guard lock(mutex_);
      over_bound_reports_.emplace_back(label, bound.limit);
    };
    auto network = Network::create(std::move(settings));
    EXPECT_TRUE(network.has_value());
    return std::move(*network);
  }

  static std::string resolve_entry(const loopback::PeerProcess& peer) {
    return "api.tavrin.test:" + std::to_string(peer.port()) + ":" + peer.address();
  }
  static std::string url(const loopback::PeerProcess& peer, std::string_view path) {
    return "https://api.tavrin.test:" + std::to_string(peer.port()) + std::string(path);
  }

  loopback::Certificates certs_;
  std::mutex mutex_;
  std::vector<std::pair<std::string, TrustFailure>> trust_reports_;
  std::vector<std::pair<std::string, std::uint64_t>> over_bound_reports_;
};

TEST_F(HttpTransportTest, NegotiatesHttp2AndMultiplexesOneConnection) {
  auto backend = loopback::start_backend("127.0.0.2", "public_leaf");
  ASSERT_TRUE(backend.has_value()) << backend.error().message;
  auto network = make_network({resolve_entry(*backend)});
  std::vector<runtime::OneshotReceiver<SendResult>> pending;
  for (int i = 0; i < 3; ++i) {
    pending.push_back(start_send(network, get(url(*backend, "/delay?ms=300")), kBound).second);
  }
  std::set<std::string> connections;
  for (auto& receiver : pending) {
    auto received = receiver.blocking_recv_for(30s);
    ASSERT_TRUE(received.has_value() && received->has_value());
    auto result = std::move(**received);
    ASSERT_TRUE(result.has_value()) << result.error().word();
    EXPECT_EQ(result->head.status, 200);
    EXPECT_EQ(*result->head.header("x-protocol"), "h2");
    connections.insert(*result->head.header("x-connection"));
    EXPECT_EQ(text_of(result->body), "late");
  }
  EXPECT_EQ(connections.size(), 1u);
}

TEST_F(HttpTransportTest, Http11SendsExactlyTheRequestHeadersInOrder) {
  auto backend = loopback::start_backend("127.0.0.2", "public_leaf", "http/1.1");
  ASSERT_TRUE(backend.has_value()) << backend.error().message;
  auto network = make_network({resolve_entry(*backend)});
  HttpRequest request = get(url(*backend, "/api/backend-endpoints"));
  request.headers.set_text("X-Second", "2");
  request.headers.set_text("X-First", "1");
  request.headers.set_text("X-Empty", "");
  auto result = send_and_wait(network, std::move(request), kBound);
  ASSERT_TRUE(result.has_value()) << result.error().word();
  EXPECT_EQ(*result->head.header("x-protocol"), "http/1.1");
  auto log = send_and_wait(network, get(url(*backend, "/_test/requests")), kBound);
  ASSERT_TRUE(log.has_value());
  const std::string raw = text_of(log->body);
  const auto second = raw.find("X-Second: 2");
  const auto first = raw.find("X-First: 1");
  ASSERT_NE(second, std::string::npos) << raw;
  ASSERT_NE(first, std::string::npos) << raw;
  EXPECT_LT(second, first);
  EXPECT_NE(raw.find("X-Empty:"), std::string::npos) << raw;
  EXPECT_EQ(raw.find("Accept:"), std::string::npos) << raw;
  EXPECT_EQ(raw.find("User-Agent"), std::string::npos) << raw;
}

TEST_F(HttpTransportTest, BodyAtItsLimitComesWholeAndOneByteMoreComesWithout) {
  auto backend = loopback::start_backend("127.0.0.2", "public_leaf", "http/1.1");
  ASSERT_TRUE(backend.has_value()) << backend.error().message;
  auto network = make_network({resolve_entry(*backend)});
  struct Case {
    const char* path;
    std::uint64_t limit;
    bool whole;
  };
  const Case cases[] = {
      {"/bytes?n=100000", 100000, true},
      {"/bytes?n=100001", 100000, false},
      {"/bytes?n=0", 0, true},
      {"/bytes?n=1", 0, false},
  };
  for (const auto& c : cases) {
    over_bound_reports_.clear();
    auto result = send_and_wait(network, get(url(*backend, c.path)),
                                BodyBound{"bytes", c.limit, BoundKind::bounded_named});
    ASSERT_TRUE(result.has_value()) << c.path;
    EXPECT_EQ(result->head.status, 200) << c.path;
    EXPECT_EQ(result->body.has_value(), c.whole) << c.path;
    if (c.whole) {
      EXPECT_EQ(result->body->size(), c.limit) << c.path;
    }
    EXPECT_EQ(over_bound_reports_.size(), c.whole ? 0u : 1u) << c.path;
  }
}

TEST_F(HttpTransportTest, RotatesToTheNextProxyAfterAConnectFailure) {
  auto backend = loopback::start_backend("127.0.0.3", "public_leaf");
  ASSERT_TRUE(backend.has_value()) << backend.error().message;
  // The second route's proxy records every destination it is handed, and
  // only it knows where api.tavrin.test is: an answer proves the way.
  auto socks = loopback::start_socks5("127.0.0.6", {"api.tavrin.test=127.0.0.3"});
  ASSERT_TRUE(socks.has_value()) << socks.error().message;
  const auto dead_port = loopback::unused_port("127.0.0.5");
  auto proxies = std::make_shared<ListedProxies>(std::vector<ProxyEntry>{
      {ProxyEntry::Kind::http, dead_port, "127.0.0.5"},
      {ProxyEntry::Kind::socks, socks->port(), socks->address()}});
  auto network = make_network({}, proxies);
  const std::string target = url(*backend, "/delay?ms=0");
  auto first = send_and_wait(network, get(target), kBound);
  ASSERT_FALSE(first.has_value());
  EXPECT_EQ(first.error().kind, TransportErrorKind::connection);
  EXPECT_TRUE(socks->lines().empty());
  auto second = send_and_wait(network, get(target), kBound);
  ASSERT_TRUE(second.has_value()) << second.error().word();
  EXPECT_EQ(text_of(second->body), "late");
  const auto line = socks->wait_for_line("CONNECT ", 30s);
  ASSERT_TRUE(line.has_value());
  EXPECT_EQ(*line, "CONNECT name api.tavrin.test " + std::to_string(backend->port()));
}

// A proxy port that keeps every answer and never gives it.
class SilentProxies final : public ProxyPort {
 public:
  void proxy_for(std::string, ProxyAnswer answer) override {
    std::lock_guard lock(mutex_);
    kept_.push_back(std::move(answer));
  }
  std::vector<ProxyAnswer> kept() {
    std::lock_guard lock(mutex_);
    return kept_;
  }

 private:
  std::mutex mutex_;
  std::vector<ProxyAnswer> kept_;
};

TEST_F(HttpTransportTest, AProxyPortThatNeverAnswersTimesOutWithTheStallInterval) {
  auto proxies = std::make_shared<SilentProxies>();
  auto network = make_network({}, proxies);
  auto [task, receiver] = start_send(network, get("https://api.tavrin.test:1/x"), kBound);
  ASSERT_TRUE(runtime_.clock->wait_for_sleepers(1));
  runtime_.clock->advance(59s);
  EXPECT_EQ(receiver.try_recv().error(), runtime::TryRecvError::empty);
  runtime_.clock->advance(1s);
  auto result = receiver.blocking_recv_for(30s);
  ASSERT_TRUE(result.has_value() && result->has_value());
  ASSERT_FALSE((*result)->has_value());
  EXPECT_EQ((*result)->error().kind, TransportErrorKind::timed_out);
  // The answer that comes after all finds nobody waiting.
  auto kept = proxies->kept();
  ASSERT_EQ(kept.size(), 1u);
  kept[0]({});
}

TEST_F(HttpTransportTest, ServesTasksOfSeveralRuntimesAndOutlivesOrPredeceasesThem) {
  auto backend = loopback::start_backend("127.0.0.2", "public_leaf");
  ASSERT_TRUE(backend.has_value()) << backend.error().message;
  auto network = make_network({resolve_entry(*backend)});
  auto send_on = [&](runtime::testing::TestRuntime& rt) -> SendResult {
    auto [sender, receiver] = runtime::oneshot<SendResult>();
    auto task = rt.handle().spawn(send_into(network, get(url(*backend, "/delay?ms=0")), kBound,
                                            std::move(sender)));
    auto received = receiver.blocking_recv_for(30s);
    if (!received || !*received) return tl::unexpected(TransportError{TransportErrorKind::connection});
    return std::move(**received);
  };
  {
    // The first caller's runtime ends while the transport goes on.
    runtime::testing::TestRuntime first{2, 8, "first-runtime"};
    auto result = send_on(first);
    ASSERT_TRUE(result.has_value()) << result.error().word();
  }
  auto again = send_on(runtime_);
  ASSERT_TRUE(again.has_value()) << again.error().word();
  // Two runtimes at once, on one pooled HTTP/2 connection.
  runtime::testing::TestRuntime second{2, 8, "second-runtime"};
  auto from_second = send_on(second);
  auto from_fixture = send_on(runtime_);
  ASSERT_TRUE(from_second.has_value() && from_fixture.has_value());
  EXPECT_EQ(*from_second->head.header("x-connection"), *from_fixture->head.header("x-connection"));
  // The transport ends before the runtimes that used it.
  network.reset();
}

TEST_F(HttpTransportTest, Socks5hHandsTheHostNameToTheProxy) {
  auto backend = loopback::start_backend("127.0.0.3", "public_leaf");
  ASSERT_TRUE(backend.has_value()) << backend.error().message;
  auto socks = loopback::start_socks5("127.0.0.6", {"api.tavrin.test=127.0.0.3"});
  ASSERT_TRUE(socks.has_value()) << socks.error().message;
  auto proxies = std::make_shared<ListedProxies>(
      std::vector<ProxyEntry>{{ProxyEntry::Kind::socks, socks->port(), socks->address()}});
  auto network = make_network({}, proxies);
  auto result = send_and_wait(network, get(url(*backend, "/delay?ms=0")), kBound);
  ASSERT_TRUE(result.has_value()) << result.error().word();
  const auto line = socks->wait_for_line("CONNECT ", 30s);
  ASSERT_TRUE(line.has_value());
  EXPECT_EQ(*line, "CONNECT name api.tavrin.test " + std::to_string(backend->port()));
}

TEST_F(HttpTransportTest, RefusedCertificatesGiveHostRejected) {
  struct Case {
    const char* leaf;
    bool pinned;
    TrustFailure failure;
  };
  const Case cases[] = {
      {"public_leaf", true, TrustFailure::pin_mismatch},
      {"expired_leaf", false, TrustFailure::certificate_bad_date},
      {"unknown_root_leaf", false, TrustFailure::certificate_unknown_root},
  };
  for (const auto& c : cases) {
    auto backend = loopback::start_backend("127.0.0.2", c.leaf);
    ASSERT_TRUE(backend.has_value()) << backend.error().message;
    SharedPins pins;
    if (c.pinned) {
      auto der_pins = PemRootStore({certs_.pem("pinned_root")}).read();
      pins = std::make_shared<const SpkiPins>(SpkiPins{*spki_sha256(der_pins.certificates.at(0))});
    }
    trust_reports_.clear();
    auto network = make_network({resolve_entry(*backend)}, nullptr, pins);
    auto result = send_and_wait(network, get(url(*backend, "/delay?ms=0")), kBound);
    ASSERT_FALSE(result.has_value()) << c.leaf;
    EXPECT_EQ(result.error().kind, TransportErrorKind::host_rejected) << c.leaf;
    network.reset();
    ASSERT_FALSE(trust_reports_.empty()) << c.leaf;
    EXPECT_EQ(trust_reports_.front().first, "api.tavrin.test");
    EXPECT_EQ(trust_reports_.front().second, c.failure) << c.leaf;
  }
}

TEST_F(HttpTransportTest, PinnedHostPassesThroughItsPinnedIntermediate) {
  auto backend = loopback::start_backend("127.0.0.2", "pinned_leaf");
  ASSERT_TRUE(backend.has_value()) << backend.error().message;
  auto der = PemRootStore({certs_.pem("pinned_intermediate")}).read();
  auto pins = std::make_shared<const SpkiPins>(SpkiPins{*spki_sha256(der.certificates.at(0))});
  auto network = make_network({resolve_entry(*backend)}, nullptr, pins);
  auto result = send_and_wait(network, get(url(*backend, "/delay?ms=0")), kBound);
  ASSERT_TRUE(result.has_value()) << result.error().word();
}

TEST_F(HttpTransportTest, ReplaysAReplayableRequestExactlyOnceAfterAReset) {
  auto backend = loopback::start_backend("127.0.0.2", "public_leaf", "http/1.1");
  ASSERT_TRUE(backend.has_value()) << backend.error().message;
  auto network = make_network({resolve_entry(*backend)});
  HttpRequest replayable = get(url(*backend, "/reset_once?key=a"));
  replayable.replayable = true;
  auto result = send_and_wait(network, std::move(replayable), kBound);
  ASSERT_TRUE(result.has_value()) << result.error().word();
  EXPECT_EQ(text_of(result->body), "replayed");

  // A warm connection in the pool: libcurl itself would re-send a request
  // whose reused HTTP/1.1 connection died before any answer byte, so a
  // request that is not replayable must go out on a fresh one.
  auto warm = send_and_wait(network, get(url(*backend, "/delay?ms=0")), kBound);
  ASSERT_TRUE(warm.has_value());
  auto once = send_and_wait(network, get(url(*backend, "/reset_once?key=b")), kBound);
  ASSERT_FALSE(once.has_value());
  EXPECT_EQ(once.error().kind, TransportErrorKind::connection);

  auto log = send_and_wait(network, get(url(*backend, "/_test/requests")), kBound);
  ASSERT_TRUE(log.has_value());
  const std::string raw = text_of(log->body);
  auto count = [&raw](std::string_view needle) {
    std::size_t n = 0;
    for (auto at = raw.find(needle); at != std::string::npos; at = raw.find(needle, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("key=a"), 2u);
  EXPECT_EQ(count("key=b"), 1u);
}

TEST_F(HttpTransportTest, AnUnansweredRequestTimesOutAfterTheStallIntervalOfTheClock) {
  auto backend = loopback::start_backend("127.0.0.2", "public_leaf", "http/1.1");
  ASSERT_TRUE(backend.has_value()) << backend.error().message;
  auto network = make_network({resolve_entry(*backend)});
  HttpRequest request = get(url(*backend, "/stall"));
  request.replayable = true;
  auto [task, receiver] = start_send(network, std::move(request), kBound);
  ASSERT_TRUE(runtime_.clock->wait_for_sleepers(1));
  runtime::testing::spin_until([&] { return network->active_transfers() == 1; });
  runtime_.clock->advance(59s);
  EXPECT_EQ(receiver.try_recv().error(), runtime::TryRecvError::empty);
  runtime_.clock->advance(1s);
  auto result = receiver.blocking_recv_for(30s);
  ASSERT_TRUE(result.has_value() && result->has_value());
  ASSERT_FALSE((*result)->has_value());
  EXPECT_EQ((*result)->error().kind, TransportErrorKind::timed_out);
  // The stalled transfer left the multi handle with its send.
  runtime::testing::spin_until([&] { return network->active_transfers() == 0; });
}

TEST_F(HttpTransportTest, AnAbortedSendRemovesItsTransfer) {
  auto backend = loopback::start_backend("127.0.0.2", "public_leaf", "http/1.1");
  ASSERT_TRUE(backend.has_value()) << backend.error().message;
  auto network = make_network({resolve_entry(*backend)});
  auto [task, receiver] = start_send(network, get(url(*backend, "/stall")), kBound);
  ASSERT_TRUE(runtime_.clock->wait_for_sleepers(1));
  runtime::testing::spin_until([&] { return network->active_transfers() == 1; });
  task.abort();
  ASSERT_TRUE(task.join_blocking(30s).has_value());
  EXPECT_FALSE(receiver.blocking_recv().has_value());
  runtime::testing::spin_until([&] { return network->active_transfers() == 0; });
}

Async<void> read_streamed(std::shared_ptr<Network> network, HttpRequest request, double stall,
                          std::shared_ptr<runtime::ManualClock> clock,
                          std::chrono::nanoseconds advance_between,
                          std::shared_ptr<std::atomic<std::size_t>> seen,
                          runtime::OneshotSender<std::pair<std::size_t, ChunkRead>> out) {
  StreamingBound bound{1 << 20, kBound};
  auto answer = co_await network->send_streaming(std::move(request), stall, bound);
  if (!answer) {
    (void)std::move(out).send({0, ChunkRead(answer.error())});
    co_return;
  }
  std::size_t bytes = 0;
  for (int step = 0; step < 1000; ++step) {
    ChunkRead read = co_await answer->body->next_chunk();
    if (auto* chunk = std::get_if<std::vector<std::uint8_t>>(&read)) {
      bytes += chunk->size();
      seen->store(bytes);
      clock->advance(advance_between);
      continue;
    }
    (void)std::move(out).send({bytes, std::move(read)});
    co_return;
  }
}

TEST_F(HttpTransportTest, StreamedChunksTimeOutOnlyWhenOneIsLate) {
  auto backend = loopback::start_backend("127.0.0.2", "public_leaf", "http/1.1");
  ASSERT_TRUE(backend.has_value()) << backend.error().message;
  auto network = make_network({resolve_entry(*backend)});
  auto seen = std::make_shared<std::atomic<std::size_t>>(0);
  // Chunks that each come within the interval never time out, however long
  // the body lasts on the clock.
  {
    auto [sender, receiver] = runtime::oneshot<std::pair<std::size_t, ChunkRead>>();
    runtime_.handle().spawn(read_streamed(network, get(url(*backend, "/bytes?n=6&chunk=1&delay_ms=20")),
                                          1.0, runtime_.clock, 900ms, seen, std::move(sender)));
    auto done = receiver.blocking_recv_for(30s);
    ASSERT_TRUE(done.has_value() && done->has_value());
    EXPECT_EQ((*done)->first, 6u);
    EXPECT_TRUE(std::holds_alternative<BodyEnd>((*done)->second));
  }
  // A body that stops fails the step that waits for the late chunk.
  {
    seen->store(0);
    auto [sender, receiver] = runtime::oneshot<std::pair<std::size_t, ChunkRead>>();
    runtime_.handle().spawn(read_streamed(network, get(url(*backend, "/stall_body?n=10")), 1.0,
                                          runtime_.clock, 0ms, seen, std::move(sender)));
    // Once the ten bytes came, the reader parks on the late chunk.
    runtime::testing::spin_until([&] { return seen->load() == 10; });
    ASSERT_TRUE(runtime_.clock->wait_for_sleepers(1));
    runtime_.clock->advance(1s);
    auto done = receiver.blocking_recv_for(30s);
    ASSERT_TRUE(done.has_value() && done->has_value());
    ASSERT_TRUE(std::holds_alternative<TransportError>((*done)->second));
    EXPECT_EQ(std::get<TransportError>((*done)->second).kind, TransportErrorKind::timed_out);
  }
}

TEST_F(HttpTransportTest, RequestsThatCannotBeSentFailBeforeTheNetwork) {
  auto network = make_network({});
  HttpRequest bad_header = get("https://api.tavrin.test:1/x");
  bad_header.headers.set_text("X-Bad", "a\nb");
  auto result = send_and_wait(network, std::move(bad_header), kBound);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, TransportErrorKind::invalid_request);
  result = send_and_wait(network, get("not a url"), kBound);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, TransportErrorKind::invalid_request);
  // A whole-attempt limit of zero has run out before anything is sent.
  HttpRequest no_time = get("https://api.tavrin.test:1/x");
  no_time.timeout_seconds = 0.0;
  result = send_and_wait(network, std::move(no_time), kBound);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, TransportErrorKind::timed_out);
}

TEST(TransportHelpersTest, OriginKeys) {
  EXPECT_EQ(origin_key_of("https://API.example.test/a?b"), "https://api.example.test");
  EXPECT_EQ(origin_key_of("https://api.example.test:443/"), "https://api.example.test");
  EXPECT_EQ(origin_key_of("http://api.example.test:8080/"), "http://api.example.test:8080");
  EXPECT_FALSE(origin_key_of("no url").has_value());
}

}  // namespace
}  // namespace tavrin::client_protocol
