#include "core/interpreter/src/bundle/fetcher/binding_requests.h"

#include <gtest/gtest.h>

#include <future>

#include "core/interpreter/testing/definitions_backend.h"

namespace tavrin::interpreter::fetcher {
namespace {

using namespace std::chrono_literals;

TEST(BindingRequests, FetchAnswersAsTheDeliveryReadsThem) {
  using namespace app_binding;
  struct Case {
    DefinitionAnswer fetched;
    BackendAnswer expected;
  };
  const Case cases[] = {
      {DefinitionAnswerBody{{'o', 'k'}, 200}, AnswerResponse{200, "ok"}},
      {DefinitionAnswerBody{{}, 204}, AnswerResponse{204, ""}},
      {DefinitionUnavailable{std::chrono::duration<double>(1.5), 503}, AnswerRetryLater{1500ms, 503}},
      {DefinitionUnavailable{std::chrono::duration<double>(0), 429}, AnswerRetryLater{0s, 429}},
      // No status: nothing answered, or the body failed on the way.
      {DefinitionUnavailable{std::chrono::duration<double>(0), std::nullopt}, AnswerTransportFailure{}},
      {DefinitionDesktopNotAllowed{}, AnswerRefused{}},
      {DefinitionUnreadable{200}, AnswerTransportFailure{200}},
  };
  for (const auto& c : cases) EXPECT_EQ(answer_of_fetch(c.fetched), c.expected);
}

DefinitionRequest request_to(RequestEndpoint endpoint,
                             std::string body = R"({"generation":null,"order":null,"have":[]})") {
  DefinitionRequest request;
  request.headers = {{"Content-Type", "application/json"},
                     {"X-Tavrin-Vocabulary", "0123456789abcdef"},
                     {"X-Client-Platform", "windows"}};
  request.body = std::move(body);
  request.endpoint = endpoint;
  return request;
}

BackendAnswer exchange(RequestSender& sender, DefinitionRequest request) {
  auto promise = std::make_shared<std::promise<BackendAnswer>>();
  auto answer = promise->get_future();
  sender.send(std::move(request), [promise](BackendAnswer a) { promise->set_value(std::move(a)); });
  EXPECT_EQ(answer.wait_for(60s), std::future_status::ready);
  return answer.get();
}

const std::string kManifest =
    R"({"generation":"1111111111111111111111111111111111111111111111111111111111111111","tier":"public","chunks":[]})";

TEST(BindingRequestsLoopback, SendsTheRequestAndReadsTheAnswer) {
  testing::DefinitionsBackend backend;
  backend.control("_test/ui_definitions/bundle?tier=public", kManifest + "\nchunk-one\n");
  auto sender = backend.sender();
  EXPECT_EQ(exchange(*sender, request_to(RequestEndpoint::Public)),
            BackendAnswer(AnswerResponse{200, kManifest + "\nchunk-one\n"}));
  const std::string held =
      R"({"generation":"1111111111111111111111111111111111111111111111111111111111111111","order":null,"have":[]})";
  EXPECT_EQ(exchange(*sender, request_to(RequestEndpoint::Public, held)), BackendAnswer(AnswerResponse{204, ""}));

  const auto recorded = backend.requests("/api/ui-definitions/public");
  ASSERT_EQ(recorded.size(), 2u);
  EXPECT_EQ(recorded[0].get("body")->as_str(), R"({"generation":null,"order":null,"have":[]})");
  const auto* headers = recorded[0].get("headers");
  EXPECT_EQ(headers->get("content-type")->as_str(), "application/json");
  EXPECT_EQ(headers->get("x-tavrin-vocabulary")->as_str(), "0123456789abcdef");
  // The delivery's platform header wins over the client's own.
  EXPECT_EQ(headers->get("x-client-platform")->as_str(), "windows");
  EXPECT_EQ(headers->get("x-client-version")->as_str(), "1.0");
}

TEST(BindingRequestsLoopback, FailuresAndWaits) {
  testing::DefinitionsBackend backend;
  backend.control("_test/ui_definitions/key?key=AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8%3D");
  auto sender = backend.sender();
  struct Case {
    const char* plan;
    RequestEndpoint endpoint;
    BackendAnswer expected;
  };
  const Case cases[] = {
      {"endpoint=public&mode=status&status=503&retry_after=7", RequestEndpoint::Public, AnswerRetryLater{7s, 503}},
      {"endpoint=public&mode=status&status=429&retry_after=99999", RequestEndpoint::Public,
       AnswerRetryLater{30s, 429}},
      {"endpoint=public&mode=status&status=500", RequestEndpoint::Public, AnswerResponse{500, "{}"}},
      {"endpoint=public&mode=cut", RequestEndpoint::Public, AnswerTransportFailure{}},
      {"endpoint=seed-key&mode=over", RequestEndpoint::SeedKey, AnswerTransportFailure{200}},
      {"endpoint=public&mode=slow&delay_ms=300", RequestEndpoint::Public, AnswerResponse{204, ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plan);
    backend.control(std::string("_test/ui_definitions/plan?") + c.plan);
    EXPECT_EQ(exchange(*sender, request_to(c.endpoint)), c.expected);
  }
  auto key = exchange(*sender, request_to(RequestEndpoint::SeedKey));
  ASSERT_TRUE(std::holds_alternative<AnswerResponse>(key));
  EXPECT_TRUE(parse_seed_key_answer(std::get<AnswerResponse>(key).body).has_value());
}

}  // namespace
}  // namespace tavrin::interpreter::fetcher
