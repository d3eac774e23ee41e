#include "core/client-protocol/request_admission.h"

#include <gtest/gtest.h>

#include <atomic>

#include "core/client-protocol/os_root_store.h"
#include "core/client-protocol/trust_telemetry.h"
#include "core/runtime/oneshot.h"
#include "core/runtime/testing/runtime_fixture.h"
#include "tests/loopback/loopback_peers.h"

namespace tavrin::client_protocol {
namespace {

using namespace std::chrono_literals;

// An inner layer whose sends wait until the test lets them answer 200.
class GatedTransport final : public HttpTransport {
 public:
  Async<SendResult> send(HttpRequest, BodyBound) override {
    ++started;
    DropMark mark{&ended};
    co_await runtime::sleep_for(std::chrono::hours(1));
    co_return HttpAnswer{AnswerHead{200, {}}, std::vector<std::uint8_t>{}};
  }
  // Fails, or with `streams` set answers 200 with a body whose first chunk
  // comes at once and whose second never does.
  Async<StreamingResult> send_streaming(HttpRequest, double, StreamingBound) override {
    ++started;
    if (!streams) co_return tl::unexpected(TransportError{TransportErrorKind::connection});
    co_return StreamingAnswer{AnswerHead{200, {}}, std::make_unique<SlowBody>()};
  }
  void reset() override {}

  std::atomic<int> started{0};
  std::atomic<int> ended{0};
  bool streams = false;

 private:
  class SlowBody final : public AnswerBody {
   public:
    Async<ChunkRead> next_chunk() override {
      if (chunks_++ > 0) co_await runtime::sleep_for(std::chrono::hours(1));
      co_return std::vector<std::uint8_t>{'a'};
    }

   private:
    int chunks_ = 0;
  };

  struct DropMark {
    std::atomic<int>* ended;
    ~DropMark() { ++*ended; }
  };
};

// An opener whose opens wait until the test process ends; it counts them.
class GatedOpener final : public WebSocketOpener {
 public:
  runtime::Async<WebSocketResult<WebSocketChannel>> open(WebSocketRequest) override {
    ++started;
    co_await runtime::sleep_for(std::chrono::hours(1));
    co_return tl::unexpected(WebSocketError::of_kind(WebSocketError::Kind::protocol));
  }
  std::atomic<int> started{0};
};

// The listed environment of these tests: the API host, an unpinned files host
// and a pinned rtc host, each on 443.
SharedEnvironmentRecord listed_record() {
  AdmittedHosts hosts{{"files.tavrin.test", AdmittedHost{false, {443}}},
                      {"rtc.tavrin.test", AdmittedHost{true, {443}}}};
  auto pins = std::make_shared<const SpkiPins>(SpkiPins{SpkiDigest{}});
  return std::make_shared<const EnvironmentRecord>(EnvironmentRecord::of(EnvironmentEndpoints::make(
      "https://api.tavrin.test", "api.tavrin.test", std::move(hosts), {}, std::move(pins))));
}

constexpr BodyBound kBound{"test", 1024, BoundKind::bounded_named};
const char* const kEndpoints = "https://api.tavrin.test/api/backend-endpoints";

HttpRequest request_to(std::string url, std::uint8_t admission = admission_class::kBackend) {
  HttpRequest request;
  request.url = std::move(url);
  request.admission_class = admission;
  return request;
}

class RequestAdmissionTest : public ::testing::Test {
 protected:
  std::shared_ptr<Telemetry> queue_ =
      std::make_shared<Telemetry>([] { return std::chrono::nanoseconds{0}; });
  std::shared_ptr<ActiveEnvironment> environment_ =
      ActiveEnvironment::fixed(listed_record(), std::make_shared<NetworkTrustTelemetry>(queue_));
  std::shared_ptr<GatedTransport> inner_ = std::make_shared<GatedTransport>();
  std::shared_ptr<GatedOpener> opener_ = std::make_shared<GatedOpener>();
  std::shared_ptr<Admission> admission_ =
      std::make_shared<Admission>(inner_, environment_, kEndpoints, opener_);
  runtime::testing::TestRuntime runtime_{2, 4, "client-runtime"};

  std::vector<std::string> rejected_hosts() {
    std::vector<std::string> out;
    for (const auto& event : queue_->take_batch(100).events) {
      if (event.name != "server_host_rejected") continue;
      std::string line;
      for (const auto& field : event.fields) {
        if (field.key != "count") line += *field.value.as_text() + (field.key == "field" ? " " : "");
      }
      out.push_back(line);
    }
    return out;
  }
};

TEST_F(RequestAdmissionTest, AdmitsByAdmissionClass) {
  constexpr std::uint8_t kLiveKit = 0, kLiveView = 1, kDictation = 5;
  struct Case {
    const char* url;
    std::uint8_t admission;
    bool admitted;
  };
  const Case cases[] = {
      {"https://api.tavrin.test/api/x", admission_class::kBackend, true},
      {"https://files.tavrin.test/f", admission_class::kBackend, true},
      {"https://rtc.tavrin.test/f", admission_class::kBackend, true},
      {"https://other.tavrin.test/x", admission_class::kBackend, false},
      {"https://api.tavrin.test:8443/x", admission_class::kBackend, false},
      {"http://api.tavrin.test/x", admission_class::kBackend, false},
      {"wss://rtc.tavrin.test/room", kLiveKit, false},
      {"wss://rtc.tavrin.test/room", kLiveView, true},
      {"wss://files.tavrin.test/room", kLiveKit, true},
      {"wss://files.tavrin.test/dictate", kDictation, true},
      {"wss://other.tavrin.test/dictate", kDictation, false},
      {kEndpoints, admission_class::kEndpointsDocument, true},
      {"https://api.tavrin.test/api/backend-endpoints/", admission_class::kEndpointsDocument, false},
      {"https://api.tavrin.test/api/backend-endpoint", admission_class::kEndpointsDocument, false},
      {"https://API.tavrin.test/api/backend-endpoints", admission_class::kEndpointsDocument, false},
      {"https://api.tavrin.test/x", 7, false},
      {"https://api.tavrin.test/x", 255, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(admission_->admit(c.url, c.admission).has_value(), c.admitted)
        << c.url << " class " << int(c.admission);
  }
  // Only refusals of server fields are reported.
  EXPECT_EQ(rejected_hosts(), (std::vector<std::string>{"livekit_url rtc.tavrin.test",
                                                        "dictation_url other.tavrin.test"}));
}

TEST_F(RequestAdmissionTest, RefusesWhatTheEnvironmentDoesNotAdmitBeforeTheInnerLayer) {
  const HttpRequest refused[] = {
      request_to("https://other.tavrin.test/x"),
      request_to("https://api.tavrin.test:8443/x"),
      request_to("https://rtc.tavrin.test/x", 0),
      request_to("https://api.tavrin.test/api/backend-endpoints/", admission_class::kEndpointsDocument),
      request_to("https://api.tavrin.test/x", 7),
  };
  StreamingBound bound{1024, kBound};
  for (const auto& request : refused) {
    auto result = runtime_.run(admission_->send(request, kBound));
    ASSERT_FALSE(result.has_value()) << request.url;
    EXPECT_EQ(result.error().kind, TransportErrorKind::host_rejected) << request.url;
    auto streamed = runtime_.run(admission_->send_streaming(request, 1.0, bound));
    ASSERT_FALSE(streamed.has_value()) << request.url;
    EXPECT_EQ(streamed.error().kind, TransportErrorKind::host_rejected) << request.url;
  }
  EXPECT_EQ(inner_->started.load(), 0);
}

TEST_F(RequestAdmissionTest, RefusesAChannelTheEnvironmentDoesNotAdmitBeforeOpening) {
  WebSocketRequest request;
  request.url = "wss://rtc.tavrin.test/room";
  request.admission_class = 0;  // livekit_url on a pinned host
  auto opened = runtime_.run(admission_->open(request));
  ASSERT_FALSE(opened.has_value());
  // The same failure a refused server certificate gives.
  EXPECT_EQ(opened.error(), WebSocketError::of_kind(WebSocketError::Kind::host_rejected));
  EXPECT_EQ(opener_->started.load(), 0);
  EXPECT_EQ(rejected_hosts(), (std::vector<std::string>{"livekit_url rtc.tavrin.test"}));
}

Async<void> open_into(std::shared_ptr<WebSocketOpener> opener, WebSocketRequest request,
                      runtime::OneshotSender<std::optional<WebSocketError>> out) {
  auto opened = co_await opener->open(std::move(request));
  std::optional<WebSocketError> error;
  if (!opened) error = opened.error();
  (void)std::move(out).send(std::move(error));
}

TEST_F(RequestAdmissionTest, AChangedEnvironmentAbandonsAPendingOpen) {
  WebSocketRequest request;
  request.url = "wss://files.tavrin.test/dictate";
  request.admission_class = 5;
  auto [sender, receiver] = runtime::oneshot<std::optional<WebSocketError>>();
  runtime_.handle().spawn(open_into(admission_, std::move(request), std::move(sender)));
  runtime::testing::spin_until([&] { return opener_->started.load() == 1; });
  environment_->publish(listed_record());
  auto result = receiver.blocking_recv_for(30s);
  ASSERT_TRUE(result.has_value() && result->has_value() && result->value().has_value());
  EXPECT_EQ(*result->value(),
            WebSocketError::of_transport(TransportErrorKind::environment_document_changed));
}

Async<void> send_into(std::shared_ptr<HttpTransport> transport, HttpRequest request,
                      runtime::OneshotSender<SendResult> out) {
  auto result = co_await transport->send(std::move(request), kBound);
  (void)std::move(out).send(std::move(result));
}

TEST_F(RequestAdmissionTest, AChangedEnvironmentAbandonsThePendingRequestAndEndsItsCount) {
  auto outgoing = std::make_shared<Outgoing>();
  auto counting = std::make_shared<Counting>(admission_, outgoing);
  auto [sender, receiver] = runtime::oneshot<SendResult>();
  runtime_.handle().spawn(send_into(counting, request_to("https://api.tavrin.test/x"), std::move(sender)));
  runtime::testing::spin_until([&] { return inner_->started.load() == 1; });
  EXPECT_EQ(outgoing->count(), 1u);
  environment_->publish(listed_record());  // equal contents, another record
  auto result = receiver.blocking_recv_for(30s);
  ASSERT_TRUE(result.has_value() && result->has_value());
  ASSERT_FALSE((*result)->has_value());
  EXPECT_EQ((*result)->error().kind, TransportErrorKind::environment_document_changed);
  // The inner request was dropped, and the count is back where it was.
  EXPECT_EQ(inner_->ended.load(), 1);
  EXPECT_EQ(outgoing->count(), 0u);
}

Async<void> read_two_chunks(std::shared_ptr<HttpTransport> transport, HttpRequest request,
                            std::shared_ptr<std::atomic<bool>> first_read,
                            runtime::OneshotSender<std::optional<ChunkRead>> out) {
  StreamingBound bound{1024, kBound};
  auto answer = co_await transport->send_streaming(std::move(request), 30.0, bound);
  if (!answer) {
    (void)std::move(out).send(std::nullopt);
    co_return;
  }
  auto first = co_await answer->body->next_chunk();
  first_read->store(std::holds_alternative<std::vector<std::uint8_t>>(first));
  auto second = co_await answer->body->next_chunk();
  (void)std::move(out).send(std::move(second));
}

TEST_F(RequestAdmissionTest, AChangedEnvironmentAbandonsAStreamedBodyOnItsNextChunk) {
  inner_->streams = true;
  auto first_read = std::make_shared<std::atomic<bool>>(false);
  auto [sender, receiver] = runtime::oneshot<std::optional<ChunkRead>>();
  runtime_.handle().spawn(read_two_chunks(admission_, request_to("https://files.tavrin.test/big"),
                                          first_read, std::move(sender)));
  runtime::testing::spin_until([&] { return first_read->load(); });
  environment_->publish(listed_record());
  auto result = receiver.blocking_recv_for(30s);
  ASSERT_TRUE(result.has_value() && result->has_value() && result->value().has_value());
  const auto* error = std::get_if<TransportError>(&*result->value());
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->kind, TransportErrorKind::environment_document_changed);
}

TEST_F(RequestAdmissionTest, CountsRefusedAndFailedRequestsOnlyWhileTheyRun) {
  auto outgoing = std::make_shared<Outgoing>();
  Counting counting(admission_, outgoing);
  auto refused = runtime_.run(counting.send(request_to("https://other.tavrin.test/x"), kBound));
  EXPECT_FALSE(refused.has_value());
  StreamingBound bound{1024, kBound};
  auto failed = runtime_.run(counting.send_streaming(request_to("https://api.tavrin.test/x"), 1.0, bound));
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().kind, TransportErrorKind::connection);
  EXPECT_EQ(outgoing->count(), 0u);
  outgoing->end();  // never below zero
  EXPECT_EQ(outgoing->count(), 0u);
}

// A real channel to the loopback echo server, opened through admission under
// an open environment: it echoes until the environment changes, then every
// send and receive is abandoned, and it can still be closed.
struct ChannelSession {
  std::optional<WebSocketError> open_error;
  std::optional<std::string> echoed;
  std::optional<WebSocketError> receive_after_change;
  std::optional<WebSocketError> send_after_change;
  bool closed = false;
};

Async<void> run_channel(std::shared_ptr<Admission> admission, std::string url,
                        std::shared_ptr<std::atomic<bool>> echoed,
                        runtime::OneshotReceiver<bool> changed,
                        runtime::OneshotSender<ChannelSession> out) {
  ChannelSession session;
  WebSocketRequest request;
  request.url = std::move(url);
  request.max_message_size = 1 << 16;
  request.max_frame_size = 1 << 16;
  auto opened = co_await admission->open(std::move(request));
  if (!opened) {
    session.open_error = opened.error();
    (void)std::move(out).send(std::move(session));
    co_return;
  }
  WebSocketChannel channel = std::move(*opened);
  auto message = WebSocketMessage::text("hello");
  auto sent = co_await channel.send(std::move(message));
  if (sent) {
    auto received = co_await channel.receive();
    if (received) session.echoed = received->data;
  }
  echoed->store(true);
  // The echo server sends nothing more: this receive waits until the change.
  auto received = co_await channel.receive();
  if (!received) session.receive_after_change = received.error();
  (void)co_await changed.recv();
  auto again = WebSocketMessage::text("again");
  auto sent_again = co_await channel.send(std::move(again));
  if (!sent_again) session.send_after_change = sent_again.error();
  co_await WebSocketChannel::close(std::move(channel));
  session.closed = true;
  (void)std::move(out).send(std::move(session));
}

TEST(RequestAdmissionChannel, AChangedEnvironmentAbandonsAnOpenChannelWhichStillCloses) {
  auto server = tests::loopback::start_ws_server("127.0.0.2");
  ASSERT_TRUE(server.has_value()) << server.error().message;
  auto environment = ActiveEnvironment::fixed(
      std::make_shared<const EnvironmentRecord>(EnvironmentRecord{"https://api.tavrin.test"}));
  WebSocketSettings settings;
  ServerTrustPorts ports;
  ports.pins_for_host = pins_source(environment);
  ports.roots = std::make_shared<PemRootStore>(std::vector<std::string>{});
  ports.report = [](std::string_view, TrustFailure) {};
  settings.trust = std::make_shared<ServerTrust>(std::move(ports));
  auto admission = std::make_shared<Admission>(std::make_shared<GatedTransport>(), environment,
                                               kEndpoints,
                                               std::make_shared<NetworkWebSocketOpener>(settings));
  runtime::testing::TestRuntime runtime{2, 4, "client-runtime"};
  auto echoed = std::make_shared<std::atomic<bool>>(false);
  auto [changed_sender, changed_receiver] = runtime::oneshot<bool>();
  auto [sender, receiver] = runtime::oneshot<ChannelSession>();
  runtime.handle().spawn(run_channel(admission, "ws://" + server->authority() + "/", echoed,
                                     std::move(changed_receiver), std::move(sender)));
  runtime::testing::spin_until([&] { return echoed->load(); });
  environment->publish(
      std::make_shared<const EnvironmentRecord>(EnvironmentRecord{"https://api.tavrin.test"}));
  (void)std::move(changed_sender).send(true);
  auto result = receiver.blocking_recv_for(30s);
  ASSERT_TRUE(result.has_value() && result->has_value());
  const ChannelSession& session = **result;
  ASSERT_FALSE(session.open_error) << session.open_error->word();
  EXPECT_EQ(session.echoed, "hello");
  const auto changed = WebSocketError::of_transport(TransportErrorKind::environment_document_changed);
  EXPECT_EQ(session.receive_after_change, changed);
  EXPECT_EQ(session.send_after_change, changed);
  EXPECT_TRUE(session.closed);
}

}  // namespace
}  // namespace tavrin::client_protocol
