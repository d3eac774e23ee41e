#include "core/client-protocol/websocket_channel.h"

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <mutex>
#include <thread>

#include "core/client-protocol/os_root_store.h"
#include "core/runtime/oneshot.h"
#include "core/runtime/testing/runtime_fixture.h"
#include "tests/loopback/loopback_peers.h"

namespace tavrin::client_protocol {
namespace {

namespace loopback = tavrin::tests::loopback;
using runtime::Async;
using Kind = WebSocketError::Kind;
using namespace std::chrono_literals;

// A proxy port that answers every URL with the same entries.
class FixedProxies final : public ProxyPort {
 public:
  explicit FixedProxies(std::vector<ProxyEntry> entries) : entries_(std::move(entries)) {}
  void proxy_for(std::string, ProxyAnswer answer) override { answer(entries_); }

 private:
  std::vector<ProxyEntry> entries_;
};

// The SubjectPublicKeyInfo digest of the first certificate of a PEM file.
std::optional<SpkiDigest> digest_of_pem(const std::string& path) {
  BIO* bio = BIO_new_file(path.c_str(), "r");
  if (bio == nullptr) return std::nullopt;
  X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  if (cert == nullptr) return std::nullopt;
  unsigned char* der = nullptr;
  const int length = i2d_X509(cert, &der);
  X509_free(cert);
  if (length <= 0) return std::nullopt;
  std::string bytes(reinterpret_cast<const char*>(der), static_cast<std::size_t>(length));
  OPENSSL_free(der);
  return spki_sha256(bytes);
}

// What one scripted session with a channel saw.
struct Session {
  std::optional<WebSocketError> open_error;
  std::vector<WebSocketResult<WebSocketMessage>> received;
};

class WebSocketChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto made = loopback::certificates();
    ASSERT_TRUE(made.has_value()) << made.error().message;
    certs_ = *made;
  }

  std::shared_ptr<ServerTrust> make_trust(SharedPins pins = nullptr) {
    ServerTrustPorts ports;
    ports.roots = std::make_shared<PemRootStore>(
        std::vector<std::string>{certs_.pem("public_root"), certs_.pem("pinned_root")});
    ports.pins_for_host = [pins](std::string_view host) -> SharedPins {
      return host == "api.tavrin.test" ? pins : nullptr;
    };
    ports.report = [](std::string_view, TrustFailure) {};
    return std::make_shared<ServerTrust>(std::move(ports));
  }

  std::shared_ptr<WebSocketOpener> make_opener(std::vector<std::string> resolve,
                                               std::shared_ptr<ProxyPort> proxies = nullptr,
                                               SharedPins pins = nullptr) {
    WebSocketSettings settings;
    settings.trust = make_trust(std::move(pins));
    settings.proxies = std::move(proxies);
    settings.resolve = std::move(resolve);
    return std::make_shared<NetworkWebSocketOpener>(std::move(settings));
  }

  static std::string pin(const loopback::PeerProcess& peer) {
    return "api.tavrin.test:" + std::to_string(peer.port()) + ":" + peer.address();
  }
  static std::string wss(const loopback::PeerProcess& peer, std::string_view path = "/") {
    return "wss://api.tavrin.test:" + std::to_string(peer.port()) + std::string(path);
  }

  static WebSocketRequest request(std::string url, std::uint64_t max_message = 1 << 20) {
    WebSocketRequest out;
    out.url = std::move(url);
    out.max_message_size = max_message;
    out.max_frame_size = max_message;
    return out;
  }

  // Opens a channel, sends `outgoing` one by one, receives `receives` results
  // (stopping after the first failure, then receiving once more to see it
  // repeat), and closes (or only drops the channel).
  static Async<Session> script(std::shared_ptr<WebSocketOpener> opener, WebSocketRequest request,
                               std::vector<WebSocketMessage> outgoing, std::size_t receives,
                               bool close) {
    Session session;
    auto opened = co_await opener->open(std::move(request));
    if (!opened) {
      session.open_error = opened.error();
      co_return session;
    }
    WebSocketChannel channel = std::move(*opened);
    for (auto& message : outgoing) {
      auto sent = co_await channel.send(std::move(message));
      if (!sent) {
        session.received.push_back(tl::unexpected(sent.error()));
        break;
      }
    }
    for (std::size_t i = 0; i < receives; ++i) {
      auto received = co_await channel.receive();
      const bool failed = !received.has_value();
      session.received.push_back(std::move(received));
      if (failed) {
        session.received.push_back(co_await channel.receive());
        break;
      }
    }
    if (close) co_await WebSocketChannel::close(std::move(channel));
    co_return session;
  }

  Session run(std::shared_ptr<WebSocketOpener> opener, WebSocketRequest request,
              std::vector<WebSocketMessage> outgoing = {}, std::size_t receives = 0,
              bool close = true) {
    return rt_.run(
        script(std::move(opener), std::move(request), std::move(outgoing), receives, close));
  }

  loopback::Certificates certs_;
  runtime::testing::TestRuntime rt_;
};

TEST_F(WebSocketChannelTest, TextAndBinaryMessagesTravelBothWaysOverTls) {
  auto server = loopback::start_ws_server("127.0.0.2", "public_leaf");
  ASSERT_TRUE(server.has_value()) << server.error().message;
  const std::string binary("\x00\x01\xff\x7f", 4);
  auto session = run(make_opener({pin(*server)}), request(wss(*server, "/chat?x=1")),
                     {WebSocketMessage::text("hello"), WebSocketMessage::binary(binary)}, 2);
  ASSERT_FALSE(session.open_error) << session.open_error->word();
  ASSERT_EQ(session.received.size(), 2u);
  ASSERT_TRUE(session.received[0].has_value()) << session.received[0].error().word();
  EXPECT_EQ(*session.received[0], WebSocketMessage::text("hello"));
  ASSERT_TRUE(session.received[1].has_value()) << session.received[1].error().word();
  EXPECT_EQ(*session.received[1], WebSocketMessage::binary(binary));
}

TEST_F(WebSocketChannelTest, PeerCloseGivesTheSameClosedOnEveryLaterReceive) {
  auto server = loopback::start_ws_server("127.0.0.2");
  ASSERT_TRUE(server.has_value()) << server.error().message;
  const std::string url = "ws://127.0.0.2:" + std::to_string(server->port()) + "/";
  auto session = run(make_opener({}), request(url), {WebSocketMessage::text("close")}, 3);
  ASSERT_FALSE(session.open_error) << session.open_error->word();
  ASSERT_EQ(session.received.size(), 2u);
  for (const auto& received : session.received) {
    ASSERT_FALSE(received.has_value());
    EXPECT_EQ(received.error(), WebSocketError::of_close(1000, "bye"));
  }
}

TEST_F(WebSocketChannelTest, MessageOverTheCallersLimitIsTooLong) {
  auto server = loopback::start_ws_server("127.0.0.2");
  ASSERT_TRUE(server.has_value()) << server.error().message;
  const std::string url = "ws://127.0.0.2:" + std::to_string(server->port()) + "/";
  auto session = run(make_opener({}), request(url, 16),
                     {WebSocketMessage::text("short"), WebSocketMessage::text(std::string(100, 'a'))},
                     2);
  ASSERT_FALSE(session.open_error) << session.open_error->word();
  ASSERT_GE(session.received.size(), 2u);
  ASSERT_TRUE(session.received[0].has_value());
  EXPECT_EQ(session.received[0]->data, "short");
  ASSERT_FALSE(session.received[1].has_value());
  EXPECT_EQ(session.received[1].error().kind, Kind::message_too_long);
}

TEST_F(WebSocketChannelTest, UpgradeAnswersAreCheckedStrictly) {
  auto backend = loopback::start_backend("127.0.0.3", "public_leaf", "http/1.1");
  ASSERT_TRUE(backend.has_value()) << backend.error().message;
  struct Case {
    std::string path;
    std::optional<WebSocketError> error;  // none: the channel opens
  };
  const Case cases[] = {
      {"/ws_mute", std::nullopt},
      {"/ws_mute?connection=keep-alive,%20Upgrade", std::nullopt},
      {"/ws_mute?connection=keep-alive", WebSocketError::of_kind(Kind::handshake)},
      {"/ws_mute?protocol=chat", WebSocketError::of_kind(Kind::handshake)},
      {"/malformed101", WebSocketError::of_kind(Kind::handshake)},
      {"/api/backend-endpoints", WebSocketError::of_status(200)},
      {"/missing", WebSocketError::of_status(404)},
  };
  auto opener = make_opener({pin(*backend)});
  for (const auto& c : cases) {
    // The peer stays mute after its answer: the channel is dropped, not closed.
    auto session = run(opener, request(wss(*backend, c.path)), {}, 0, false);
    if (c.error) {
      ASSERT_TRUE(session.open_error) << c.path;
      EXPECT_EQ(*session.open_error, *c.error) << c.path << " gave " << session.open_error->word();
    } else {
      EXPECT_FALSE(session.open_error) << c.path << " gave " << session.open_error->word();
    }
  }
}

TEST_F(WebSocketChannelTest, UrlsOtherThanWsAreInvalidRequests) {
  for (const char* url : {"https://api.tavrin.test/", "wss://", "not a url", "ftp://x.test/"}) {
    WebSocketRequest bad = request(url);
    auto session = run(make_opener({}), std::move(bad));
    ASSERT_TRUE(session.open_error) << url;
    EXPECT_EQ(*session.open_error, WebSocketError::of_transport(TransportErrorKind::invalid_request))
        << url;
  }
  WebSocketRequest bad_header = request("ws://127.0.0.2:1/");
  bad_header.headers.set_text("Bad Name", "x");
  auto session = run(make_opener({}), std::move(bad_header));
  ASSERT_TRUE(session.open_error);
  EXPECT_EQ(*session.open_error, WebSocketError::of_transport(TransportErrorKind::invalid_request));
}

TEST_F(WebSocketChannelTest, CloseOnAMutePeerReturnsAfterFiveSecondsOfTheClock) {
  auto backend = loopback::start_backend("127.0.0.3", "public_leaf", "http/1.1");
  ASSERT_TRUE(backend.has_value()) << backend.error().message;
  auto opener = make_opener({pin(*backend)});
  auto opened = rt_.run(opener->open(request(wss(*backend, "/ws_mute"))));
  ASSERT_TRUE(opened.has_value()) << opened.error().word();
  auto closing = [](WebSocketChannel channel) -> Async<void> {
    co_await WebSocketChannel::close(std::move(channel));
  };
  auto task = rt_.handle().spawn(closing(std::move(*opened)));
  ASSERT_TRUE(rt_.clock->wait_for_sleepers(1));
  rt_.clock->advance(4999ms);
  // Still waiting for the peer's close frame just before the bound.
  EXPECT_EQ(rt_.clock->sleepers(), 1u);
  EXPECT_FALSE(task.is_finished());
  rt_.clock->advance(1ms);
  auto end = task.join_blocking(20s);
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(*end, runtime::TaskEnd::completed);
}

TEST_F(WebSocketChannelTest, PinnedHostWithAnUnpinnedChainIsRejected) {
  auto server = loopback::start_ws_server("127.0.0.2", "public_leaf");
  ASSERT_TRUE(server.has_value()) << server.error().message;
  const auto pinned_root = digest_of_pem(certs_.pem("pinned_root"));
  ASSERT_TRUE(pinned_root.has_value());
  auto pins = std::make_shared<const SpkiPins>(SpkiPins{*pinned_root});
  auto session = run(make_opener({pin(*server)}, nullptr, pins), request(wss(*server)));
  ASSERT_TRUE(session.open_error);
  EXPECT_EQ(*session.open_error, WebSocketError::of_kind(Kind::host_rejected));
}

TEST_F(WebSocketChannelTest, ThroughAnHttpConnectProxy) {
  // The proxy resolves "localhost" itself; the leaf names it.
  auto server = loopback::start_ws_server("127.0.0.1", "public_leaf");
  ASSERT_TRUE(server.has_value()) << server.error().message;
  auto proxy = loopback::start_http_proxy("127.0.0.4");
  ASSERT_TRUE(proxy.has_value()) << proxy.error().message;
  auto proxies = std::make_shared<FixedProxies>(std::vector<ProxyEntry>{
      {ProxyEntry::Kind::http, proxy->port(), proxy->address()}});
  const std::string url = "wss://localhost:" + std::to_string(server->port()) + "/";
  auto session = run(make_opener({}, proxies), request(url), {WebSocketMessage::text("via")}, 1);
  ASSERT_FALSE(session.open_error) << session.open_error->word();
  ASSERT_EQ(session.received.size(), 1u);
  ASSERT_TRUE(session.received[0].has_value());
  EXPECT_EQ(session.received[0]->data, "via");
}

TEST_F(WebSocketChannelTest, ThroughASocks5ProxyThatIsHandedTheHostName) {
  auto server = loopback::start_ws_server("127.0.0.3", "public_leaf");
  ASSERT_TRUE(server.has_value()) << server.error().message;
  auto socks = loopback::start_socks5("127.0.0.6", {"api.tavrin.test=127.0.0.3"});
  ASSERT_TRUE(socks.has_value()) << socks.error().message;
  auto proxies = std::make_shared<FixedProxies>(std::vector<ProxyEntry>{
      {ProxyEntry::Kind::socks, socks->port(), socks->address()}});
  // No name pin: only the proxy knows where api.tavrin.test is.
  auto session = run(make_opener({}, proxies), request(wss(*server)),
                     {WebSocketMessage::text("socks")}, 1);
  ASSERT_FALSE(session.open_error) << session.open_error->word();
  ASSERT_EQ(session.received.size(), 1u);
  ASSERT_TRUE(session.received[0].has_value());
  EXPECT_EQ(session.received[0]->data, "socks");
  const auto line = socks->wait_for_line("CONNECT ", 30s);
  ASSERT_TRUE(line.has_value());
  EXPECT_EQ(*line, "CONNECT name api.tavrin.test " + std::to_string(server->port()));
}

// Receives once on its own task; the result arrives on the receiver.
Async<void> receive_into(std::shared_ptr<WebSocketChannel> channel,
                         runtime::OneshotSender<WebSocketResult<WebSocketMessage>> out) {
  auto received = co_await channel->receive();
  (void)std::move(out).send(std::move(received));
}

TEST_F(WebSocketChannelTest, APeerThatGoesSilentFailsTheReceiveAfterAnUnansweredPing) {
  auto backend = loopback::start_backend("127.0.0.3", "public_leaf", "http/1.1");
  ASSERT_TRUE(backend.has_value()) << backend.error().message;
  auto opened = rt_.run(make_opener({pin(*backend)})->open(request(wss(*backend, "/ws_mute"))));
  ASSERT_TRUE(opened.has_value()) << opened.error().word();
  auto channel = std::make_shared<WebSocketChannel>(std::move(*opened));
  auto [sender, receiver] = runtime::oneshot<WebSocketResult<WebSocketMessage>>();
  auto task = rt_.handle().spawn(receive_into(channel, std::move(sender)));
  // 20 s of silence send a ping; 20 s more without its pong end the wait.
  ASSERT_TRUE(rt_.clock->wait_for_sleepers(1));
  rt_.clock->advance(20s);
  ASSERT_TRUE(rt_.clock->wait_for_sleepers(1));
  rt_.clock->advance(19'999ms);
  ASSERT_TRUE(rt_.clock->wait_for_sleepers(1));
  EXPECT_EQ(receiver.try_recv().error(), runtime::TryRecvError::empty);
  rt_.clock->advance(1ms);
  auto received = receiver.blocking_recv_for(20s);
  ASSERT_TRUE(received.has_value() && received->has_value());
  ASSERT_FALSE((*received)->has_value());
  EXPECT_EQ((*received)->error(), WebSocketError::of_transport(TransportErrorKind::timed_out));
}

TEST_F(WebSocketChannelTest, AnAnsweredPingKeepsTheChannelOpen) {
  auto backend = loopback::start_backend("127.0.0.3", "public_leaf", "http/1.1");
  ASSERT_TRUE(backend.has_value()) << backend.error().message;
  auto opened = rt_.run(make_opener({pin(*backend)})->open(request(wss(*backend, "/ws_mute?pong=1"))));
  ASSERT_TRUE(opened.has_value()) << opened.error().word();
  auto channel = std::make_shared<WebSocketChannel>(std::move(*opened));
  for (int round = 0; round < 2; ++round) {
    auto [sender, receiver] = runtime::oneshot<WebSocketResult<WebSocketMessage>>();
    auto task = rt_.handle().spawn(receive_into(channel, std::move(sender)));
    ASSERT_TRUE(rt_.clock->wait_for_sleepers(1));
    EXPECT_EQ(receiver.try_recv().error(), runtime::TryRecvError::empty);
    // The peer answers the ping with its pong and a message.
    rt_.clock->advance(20s);
    auto received = receiver.blocking_recv_for(20s);
    ASSERT_TRUE(received.has_value() && received->has_value()) << round;
    ASSERT_TRUE((*received)->has_value()) << (*received)->error().word();
    EXPECT_EQ(**received, WebSocketMessage::text("pinged"));
  }
}

TEST_F(WebSocketChannelTest, FramesOverTheCallersFrameLimitAreTooLong) {
  auto backend = loopback::start_backend("127.0.0.3", "public_leaf", "http/1.1");
  ASSERT_TRUE(backend.has_value()) << backend.error().message;
  struct Case {
    const char* query;
    std::size_t bytes;  // 0: too long
  };
  const Case cases[] = {
      {"frame=1000", 1000},
      {"frame=1001", 0},
      {"frame=70000", 0},
      // The limit is per frame: a message of several frames within it passes.
      {"frame=600&frames=3", 1800},
  };
  auto opener = make_opener({pin(*backend)});
  for (const auto& c : cases) {
    WebSocketRequest limited = request(wss(*backend, std::string("/ws_mute?") + c.query), 1 << 20);
    limited.max_frame_size = 1000;
    auto session = run(opener, std::move(limited), {}, 1, false);
    ASSERT_FALSE(session.open_error) << c.query << " gave " << session.open_error->word();
    ASSERT_FALSE(session.received.empty()) << c.query;
    if (c.bytes != 0) {
      ASSERT_TRUE(session.received[0].has_value()) << c.query << ": " << session.received[0].error().word();
      EXPECT_EQ(session.received[0]->kind, WebSocketMessage::Kind::binary);
      EXPECT_EQ(session.received[0]->data, std::string(c.bytes, 'z')) << c.query;
    } else {
      ASSERT_FALSE(session.received[0].has_value()) << c.query;
      EXPECT_EQ(session.received[0].error().kind, Kind::message_too_long) << c.query;
    }
  }
}

// A proxy port that answers twice at once, or keeps its answer for the test
// to give later from another thread.
class OddProxies final : public ProxyPort {
 public:
  explicit OddProxies(bool twice) : twice_(twice) {}
  void proxy_for(std::string, ProxyAnswer answer) override {
    if (twice_) {
      answer({});
      answer({{ProxyEntry::Kind::http, 1, "127.0.0.9"}});
      return;
    }
    std::lock_guard lock(mutex_);
    kept_ = std::move(answer);
  }
  ProxyAnswer kept() {
    std::lock_guard lock(mutex_);
    return kept_;
  }

 private:
  bool twice_;
  std::mutex mutex_;
  ProxyAnswer kept_;
};

TEST_F(WebSocketChannelTest, TheProxyPortsFirstAnswerCountsAndALateOneIsHarmless) {
  auto server = loopback::start_ws_server("127.0.0.2");
  ASSERT_TRUE(server.has_value()) << server.error().message;
  const std::string url = "ws://127.0.0.2:" + std::to_string(server->port()) + "/";
  // A second answer is ignored: the first (direct) one holds.
  auto session = run(make_opener({}, std::make_shared<OddProxies>(true)), request(url),
                     {WebSocketMessage::text("direct")}, 1);
  ASSERT_FALSE(session.open_error) << session.open_error->word();
  ASSERT_EQ(session.received.size(), 1u);
  ASSERT_TRUE(session.received[0].has_value());
  EXPECT_EQ(session.received[0]->data, "direct");

  // A port that does not answer within the connect timeout fails the open;
  // its answer, coming later from another thread, finds nobody waiting.
  auto late = std::make_shared<OddProxies>(false);
  auto opener = make_opener({}, late);
  auto [sender, receiver] = runtime::oneshot<Session>();
  auto opening = [](std::shared_ptr<WebSocketOpener> o, WebSocketRequest r,
                    runtime::OneshotSender<Session> out) -> Async<void> {
    auto got = co_await script(std::move(o), std::move(r), {}, 0, false);
    (void)std::move(out).send(std::move(got));
  };
  auto task = rt_.handle().spawn(opening(opener, request(url), std::move(sender)));
  ASSERT_TRUE(rt_.clock->wait_for_sleepers(1));
  rt_.clock->advance(60s);
  auto opened = receiver.blocking_recv_for(20s);
  ASSERT_TRUE(opened.has_value() && opened->has_value());
  ASSERT_TRUE((*opened)->open_error);
  EXPECT_EQ(*(*opened)->open_error, WebSocketError::of_transport(TransportErrorKind::timed_out));
  ProxyAnswer answer = late->kept();
  ASSERT_TRUE(answer);
  std::thread([answer] { answer({}); }).join();
}

TEST_F(WebSocketChannelTest, AcceptValueIsTheOneOfTheProtocolsExample) {
  // The example of RFC 6455, section 1.3.
  EXPECT_EQ(websocket_accept_value("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
  const std::string key = "dGhlIHNhbXBsZSBub25jZQ==";
  const std::string accept = websocket_accept_value(key);
  std::vector<Header> good{{"upgrade", "WebSocket"},
                           {"connection", "keep-alive, Upgrade"},
                           {"sec-websocket-accept", accept}};
  EXPECT_TRUE(upgrade_answer_acceptable(good, key));
  auto with = [&](Header extra) {
    auto headers = good;
    headers.push_back(std::move(extra));
    return headers;
  };
  EXPECT_FALSE(upgrade_answer_acceptable(with({"sec-websocket-extensions", "x"}), key));
  EXPECT_FALSE(upgrade_answer_acceptable(with({"sec-websocket-protocol", "chat"}), key));
  EXPECT_FALSE(upgrade_answer_acceptable(good, "b3RoZXIga2V5IGF0IGFsbCE="));
  auto no_upgrade_token = good;
  no_upgrade_token[1].value = "keep-alive, upgraded";
  EXPECT_FALSE(upgrade_answer_acceptable(no_upgrade_token, key));
}

}  // namespace
}  // namespace tavrin::client_protocol
