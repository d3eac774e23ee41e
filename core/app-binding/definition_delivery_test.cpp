#include "core/app-binding/definition_delivery.h"

#include <gtest/gtest.h>

#include <deque>

#include "core/runtime/testing/runtime_fixture.h"

namespace tavrin::app_binding {
namespace {

using client_protocol::ChunkRead;
using runtime::testing::TestRuntime;

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

class ScriptedBody final : public client_protocol::AnswerBody {
 public:
  explicit ScriptedBody(std::deque<ChunkRead> steps, std::shared_ptr<int> reads)
      : steps_(std::move(steps)), reads_(std::move(reads)) {}
  runtime::Async<ChunkRead> next_chunk() override {
    ++*reads_;
    ChunkRead step = std::move(steps_.front());
    steps_.pop_front();
    co_return step;
  }

 private:
  std::deque<ChunkRead> steps_;
  std::shared_ptr<int> reads_;
};

// Answers with a scripted status, headers and chunked body; or fails.
class ScriptedTransport final : public client_protocol::HttpTransport {
 public:
  runtime::Async<client_protocol::SendResult> send(client_protocol::HttpRequest,
                                                   client_protocol::BodyBound) override {
    co_return tl::unexpected(client_protocol::TransportError{});
  }
  runtime::Async<client_protocol::StreamingResult> send_streaming(
      client_protocol::HttpRequest request, double, client_protocol::StreamingBound bound) override {
    sent.push_back(std::move(request));
    bounds.push_back(bound.open_budget);
    if (unreachable) co_return tl::unexpected(client_protocol::TransportError{});
    client_protocol::StreamingAnswer answer;
    answer.head.status = status;
    for (auto& [name, value] : headers) answer.head.add_received(name, value);
    answer.body = std::make_unique<ScriptedBody>(chunks, reads);
    co_return answer;
  }
  void reset() override {}

  std::uint16_t status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::deque<ChunkRead> chunks{ChunkRead(client_protocol::BodyEnd{})};
  bool unreachable = false;
  std::vector<client_protocol::HttpRequest> sent;
  std::vector<std::uint64_t> bounds;
  std::shared_ptr<int> reads = std::make_shared<int>(0);
};

class RecordingScope final : public AccountScopeHandle {
 public:
  void submit_desktop_not_allowed_if_live() override { ++told; }
  int told = 0;
};

struct Outcome {
  std::optional<DefinitionAnswer> answer;
  std::shared_ptr<ScriptedTransport> transport;
  std::shared_ptr<RecordingScope> scope;
};

Outcome run_fetch(std::shared_ptr<ScriptedTransport> transport, DefinitionRequestKind kind,
                  bool with_account, std::vector<client_protocol::Header> headers = {}) {
  TestRuntime rt;
  Outcome outcome{std::nullopt, transport, std::make_shared<RecordingScope>()};
  DefinitionRequest request;
  request.kind = kind;
  request.headers = std::move(headers);
  request.body = bytes("{}");
  request.timeout_seconds = std::chrono::seconds(15);
  if (with_account) {
    request.account = DefinitionAccountContext{transport, "https://api.tavrin.test", outcome.scope};
  }
  request.network = DefinitionNetwork{transport, [] { return std::string("https://public.tavrin.test"); },
                                      {{"X-Client-Version", "1.2"}, {"X-Client-Build", ""},
                                       {"X-Client-Platform", "windows"}}};
  request.responder = DefinitionResponder([&](DefinitionAnswer a) { outcome.answer = std::move(a); });
  rt.run(fetch_definitions(std::move(request)));
  return outcome;
}

std::shared_ptr<ScriptedTransport> answering(std::uint16_t status, std::string body,
                                             std::vector<std::pair<std::string, std::string>> headers = {}) {
  auto t = std::make_shared<ScriptedTransport>();
  t->status = status;
  t->headers = std::move(headers);
  t->chunks = {ChunkRead(bytes(body.substr(0, body.size() / 2))),
               ChunkRead(bytes(body.substr(body.size() / 2))), ChunkRead(client_protocol::BodyEnd{})};
  return t;
}

TEST(DefinitionFetch, RetryStatusesGiveUnavailableWithTheClampedWaitAndReadNoBody) {
  struct Case {
    std::uint16_t status;
    std::optional<std::string> retry_after;
    double seconds;
  };
  const Case cases[] = {
      {503, "12", 12.0},   {429, std::nullopt, 0.0}, {429, "soon", 0.0}, {429, "-3", 0.0},
      {429, "0", 0.0},     {502, "1.5", 1.5},        {504, "86400", 30.0}, {408, "1e400", 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    std::vector<std::pair<std::string, std::string>> headers;
    if (c.retry_after) headers.emplace_back("retry-after", *c.retry_after);
    auto outcome = run_fetch(answering(c.status, "{}", headers), DefinitionRequestKind::Public, false);
    const auto& unavailable = std::get<DefinitionUnavailable>(*outcome.answer);
    EXPECT_DOUBLE_EQ(unavailable.retry_after.count(), c.seconds);
    EXPECT_EQ(unavailable.status, std::optional<std::uint16_t>(c.status));
    EXPECT_EQ(*outcome.transport->reads, 0);
  }
}

TEST(DefinitionFetch, OtherStatusesAnswerWithTheWholeBody) {
  for (const std::uint16_t status : {200, 404, 500}) {
    auto outcome = run_fetch(answering(status, R"({"defs":[1,2]})"), DefinitionRequestKind::Public, false);
    const auto& body = std::get<DefinitionAnswerBody>(*outcome.answer);
    EXPECT_EQ(body.status, status);
    EXPECT_EQ(body.body, bytes(R"({"defs":[1,2]})"));
  }
}

TEST(DefinitionFetch, DesktopNotAllowedOnlyForAccountRequests) {
  const std::string refusal = R"({"error":"desktop_not_allowed"})";
  auto bound = run_fetch(answering(403, refusal), DefinitionRequestKind::Account, true);
  EXPECT_TRUE(std::holds_alternative<DefinitionDesktopNotAllowed>(*bound.answer));
  EXPECT_EQ(bound.scope->told, 1);

  auto open = run_fetch(answering(403, refusal), DefinitionRequestKind::Public, false);
  EXPECT_EQ(std::get<DefinitionAnswerBody>(*open.answer).status, 403);

  auto other = run_fetch(answering(403, R"({"error":"banned"})"), DefinitionRequestKind::Account, true);
  EXPECT_EQ(std::get<DefinitionAnswerBody>(*other.answer).status, 403);
  EXPECT_EQ(other.scope->told, 0);
}

TEST(DefinitionFetch, NoAnswerOrFailedBodyIsUnavailableWithoutStatus) {
  auto unreachable = std::make_shared<ScriptedTransport>();
  unreachable->unreachable = true;
  auto failing = answering(200, "{}");
  failing->chunks = {ChunkRead(bytes("{")), ChunkRead(client_protocol::TransportError{})};
  for (auto& transport : {unreachable, failing}) {
    auto outcome = run_fetch(transport, DefinitionRequestKind::Public, false);
    const auto& unavailable = std::get<DefinitionUnavailable>(*outcome.answer);
    EXPECT_EQ(unavailable.retry_after.count(), 0.0);
    EXPECT_FALSE(unavailable.status);
  }
}

TEST(DefinitionFetch, BodiesPastTheirBoundAreUnreadable) {
  auto seed = answering(200, std::string(65'537, 'k'));
  auto outcome = run_fetch(seed, DefinitionRequestKind::SeedKey, true);
  EXPECT_EQ(std::get<DefinitionUnreadable>(*outcome.answer).status, 200);
  EXPECT_EQ(seed->bounds.at(0), 65'536u);

  auto refused = answering(200, "");
  refused->chunks = {ChunkRead(client_protocol::OverBound{})};
  auto refused_outcome = run_fetch(refused, DefinitionRequestKind::Public, false);
  EXPECT_EQ(std::get<DefinitionUnreadable>(*refused_outcome.answer).status, 200);
  EXPECT_EQ(refused->bounds.at(0), 33'554'432u);
}

TEST(DefinitionFetch, UrlsAndHeaders) {
  auto open = run_fetch(answering(200, "{}"), DefinitionRequestKind::Public, false,
                        {{"x-client-version", "driver"}, {"X-Seed", "s"}});
  const auto& sent = open.transport->sent.at(0);
  EXPECT_EQ(sent.url, "https://public.tavrin.test/api/ui-definitions/public");
  EXPECT_EQ(sent.headers.entries(),
            (std::vector<client_protocol::Header>{{"x-client-version", "driver"},
                                                  {"X-Seed", "s"},
                                                  {"Content-Type", "application/json"},
                                                  {"X-Client-Platform", "windows"}}));
  EXPECT_EQ(sent.timeout_seconds, std::optional<double>(15.0));

  auto bound = run_fetch(answering(200, "{}"), DefinitionRequestKind::SeedKey, true);
  EXPECT_EQ(bound.transport->sent.at(0).url, "https://api.tavrin.test/api/ui-definitions/seed-key");
  EXPECT_EQ(bound.transport->sent.at(0).headers.size(), 1u);  // the authorized layer adds its own
}

}  // namespace
}  // namespace tavrin::app_binding
