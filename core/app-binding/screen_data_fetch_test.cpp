#include "core/app-binding/screen_data_fetch.h"

#include <gtest/gtest.h>

#include <atomic>

#include "core/app-binding/testing/binding_fakes.h"
#include "core/base/json_text.h"
#include "core/runtime/testing/runtime_fixture.h"

namespace tavrin::app_binding {
namespace {

using client_protocol::ApiError;
using client_protocol::HttpAnswer;
using runtime::testing::spin_until;
using runtime::testing::TestRuntime;
using testing::FakeKernel;
using testing::FakeUiThread;
using testing::RecordingLog;

HttpAnswer answer_of(std::uint16_t status, std::vector<client_protocol::Header> headers,
                     std::optional<std::string> body) {
  HttpAnswer answer;
  answer.head.status = status;
  for (auto& h : headers) answer.head.add_received(h.name, h.value);
  if (body) answer.body = std::vector<std::uint8_t>(body->begin(), body->end());
  return answer;
}

// Answers every send with its script; holds sends while `hold` is set.
class FakeApiTransport final : public client_protocol::ApiTransport {
 public:
  std::string api_origin() const override { return "https://api.tavrin.test"; }
  runtime::Async<Expected<HttpAnswer, ApiError>> send_with_retry(
      client_protocol::HttpRequest request, client_protocol::BodyBound bound) override {
    {
      std::lock_guard lock(mutex);
      requests.push_back(std::move(request));
      bounds.push_back(bound.limit);
    }
    if (hold) {
      ++parked;
      co_await runtime::pending();
    }
    co_return script;
  }

  std::mutex mutex;
  std::vector<client_protocol::HttpRequest> requests;
  std::vector<std::uint64_t> bounds;
  Expected<HttpAnswer, ApiError> script = answer_of(200, {}, "{}");
  std::atomic<bool> hold{false};
  std::atomic<int> parked{0};
};

struct Fixture {
  Fixture()
      : tasks(rt.handle()),
        ui(std::make_shared<FakeUiThread>()),
        kernel(std::make_shared<FakeKernel>()),
        link(std::make_shared<KernelLink>(kernel)),
        log(std::make_shared<RecordingLog>()),
        api(std::make_shared<FakeApiTransport>()),
        transport(std::make_unique<AccountScreenDataTransport>(api, tasks, KernelDelivery(link, ui),
                                                               log)) {}

  // Waits until `count` answer jobs are queued, then takes them.
  void take_answers(std::size_t count) {
    spin_until([&] { return ui->queued() >= count; });
    ui->take();
  }

  TestRuntime rt;
  Tasks tasks;
  std::shared_ptr<FakeUiThread> ui;
  std::shared_ptr<FakeKernel> kernel;
  std::shared_ptr<KernelLink> link;
  std::shared_ptr<RecordingLog> log;
  std::shared_ptr<FakeApiTransport> api;
  std::unique_ptr<AccountScreenDataTransport> transport;
};

ScreenDataRequest request_of(std::optional<std::string> tag) {
  return ScreenDataRequest{"home", "api/screens/home", {{"tab", "a b"}}, "ko", std::move(tag)};
}

TEST(ScreenDataFetch, AnswerCasesAndLogLines) {
  struct Case {
    const char* name;
    std::optional<std::string> tag;
    HttpAnswer answer;
    std::size_t index;  // the ScreenDataAnswer alternative
    std::string code;
    std::optional<std::uint16_t> status;
    std::string line;
  };
  const Case cases[] = {
      {"fresh", "\"t1\"", answer_of(200, {{"ETag", "\"t2\""}, {"Screen-Data-Device-Copy", "allow; max-age=60"}}, R"({"a":1})"),
       0, "", std::nullopt, "screen_data answer kind=home result=fresh"},
      {"not modified", "\"t1\"", answer_of(304, {{"screen-data-device-copy", "no-store"}}, ""),
       1, "", std::nullopt, "screen_data answer kind=home result=not_modified"},
      {"304 without a tag", std::nullopt, answer_of(304, {}, ""),
       3, "transport", 304, "screen_data answer kind=home result=failed code=transport status=304"},
      {"rejected", std::nullopt, answer_of(404, {}, R"({"error":"screen_gone"})"),
       2, "screen_gone", 404, "screen_data answer kind=home result=rejected code=screen_gone status=404"},
      {"server failure", std::nullopt, answer_of(500, {}, "oops"),
       3, "transport", 500, "screen_data answer kind=home result=failed code=transport status=500"},
      {"over bound", std::nullopt, answer_of(403, {}, std::nullopt),
       2, "body_over_bound", 403, "screen_data answer kind=home result=rejected code=body_over_bound status=403"},
      {"not json", std::nullopt, answer_of(200, {}, "<html>"),
       3, "invalid_response", std::nullopt, "screen_data answer kind=home result=failed code=invalid_response"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.api->script = c.answer;
    f.transport->start(7, request_of(c.tag));
    f.take_answers(1);
    ASSERT_EQ(f.kernel->answers.size(), 1u);
    const auto& [key, answer] = f.kernel->answers[0];
    EXPECT_EQ(key, 7u);
    ASSERT_EQ(answer.index(), c.index);
    if (const auto* rejected = std::get_if<ScreenDataRejected>(&answer)) {
      EXPECT_EQ(rejected->code, c.code);
      EXPECT_EQ(rejected->status, *c.status);
    }
    if (const auto* failed = std::get_if<ScreenDataFailed>(&answer)) {
      EXPECT_EQ(failed->code, c.code);
      EXPECT_EQ(failed->status, c.status);
    }
    EXPECT_EQ(f.log->lines(), std::vector<std::string>{c.line});
    EXPECT_EQ(f.transport->in_flight(), 0u);
  }
}

TEST(ScreenDataFetch, FreshCarriesTagDeviceCopyDocumentAndBody) {
  Fixture f;
  f.api->script = answer_of(200, {{"ETag", "\"v2\""}, {"Screen-Data-Device-Copy", " Allow ; MAX-AGE=60"}},
                            R"({"a":1})");
  f.transport->start(1, request_of("\"v1\""));
  f.take_answers(1);
  const auto& fresh = std::get<ScreenDataFresh>(f.kernel->answers.at(0).second);
  EXPECT_EQ(fresh.entity_tag, std::optional<std::string>("\"v2\""));
  EXPECT_EQ(fresh.device_copy, (DeviceCopy{DeviceCopy::State::allowed, 60}));
  EXPECT_EQ(json::to_text(fresh.document), R"({"a":1})");
  EXPECT_EQ(std::string(fresh.body->begin(), fresh.body->end()), R"({"a":1})");

  std::lock_guard lock(f.api->mutex);
  const auto& sent = f.api->requests.at(0);
  EXPECT_EQ(sent.url, "https://api.tavrin.test/api/screens/home?tab=a%20b");
  EXPECT_EQ(sent.headers.entries(),
            (std::vector<client_protocol::Header>{{"X-Tavrin-Language", "ko"}, {"If-None-Match", "\"v1\""}}));
  EXPECT_EQ(f.api->bounds.at(0), 16'777'216u);
}

TEST(ScreenDataFetch, FreshWithoutEtagHasNoTag) {
  Fixture f;
  f.api->script = answer_of(200, {}, "[]");
  f.transport->start(1, request_of(std::nullopt));
  f.take_answers(1);
  const auto& fresh = std::get<ScreenDataFresh>(f.kernel->answers.at(0).second);
  EXPECT_FALSE(fresh.entity_tag);
  EXPECT_EQ(fresh.device_copy.state, DeviceCopy::State::absent);
  std::lock_guard lock(f.api->mutex);
  EXPECT_EQ(f.api->requests.at(0).headers.size(), 1u);  // no If-None-Match
}

TEST(ScreenDataFetch, RefusedPathsAreUnsentWithoutARequest) {
  for (const std::string path : {"api/./x", "api/../x", "", "/api/x", "api/a b", "api/a%2fb"}) {
    SCOPED_TRACE(path);
    Fixture f;
    auto request = request_of(std::nullopt);
    request.path = path;
    f.transport->start(3, std::move(request));
    f.take_answers(1);
    EXPECT_EQ(f.log->lines(), std::vector<std::string>{"screen_data unsent kind=home code=invalid_params"});
    const auto& failed = std::get<ScreenDataFailed>(f.kernel->answers.at(0).second);
    EXPECT_EQ(failed.code, "invalid_params");
    EXPECT_FALSE(failed.status);
    EXPECT_TRUE(f.api->requests.empty());
    EXPECT_EQ(f.transport->in_flight(), 0u);
  }
}

TEST(ScreenDataFetch, GoneAccountTransportAndNoAccountAreUnsentTransport) {
  Fixture f;
  f.api.reset();
  f.transport->start(4, request_of(std::nullopt));
  NoAccountScreenDataTransport none(KernelDelivery(f.link, f.ui), f.log);
  none.start(5, request_of(std::nullopt));
  none.cancel(5);
  f.take_answers(2);
  ASSERT_EQ(f.kernel->answers.size(), 2u);
  for (const auto& [key, answer] : f.kernel->answers) {
    EXPECT_EQ(std::get<ScreenDataFailed>(answer).code, "transport");
  }
  EXPECT_EQ(f.log->lines(), (std::vector<std::string>{"screen_data unsent kind=home code=transport",
                                                      "screen_data unsent kind=home code=transport"}));
}

TEST(ScreenDataFetch, CancelAbortsTheFetchAndNothingIsPosted) {
  Fixture f;
  f.api->hold = true;
  f.transport->start(8, request_of(std::nullopt));
  spin_until([&] { return f.api->parked.load() == 1; });
  f.transport->cancel(8);
  f.transport->cancel(8);   // already removed: nothing
  f.transport->cancel(99);  // never started: nothing
  EXPECT_EQ(f.transport->in_flight(), 0u);
  // The aborted task ends; a later fetch's answer is the only one delivered.
  f.api->hold = false;
  f.transport->start(9, request_of(std::nullopt));
  f.take_answers(1);
  ASSERT_EQ(f.kernel->answers.size(), 1u);
  EXPECT_EQ(f.kernel->answers[0].first, 9u);
  EXPECT_EQ(f.log->lines().size(), 1u);
}

TEST(ScreenDataFetch, DroppingTheTransportAbortsEveryFetch) {
  Fixture f;
  f.api->hold = true;
  f.transport->start(1, request_of(std::nullopt));
  f.transport->start(2, request_of(std::nullopt));
  spin_until([&] { return f.api->parked.load() == 2; });
  auto taken = f.tasks.take_all();
  f.transport.reset();
  for (auto& task : taken) {
    auto end = task.join_blocking(std::chrono::seconds(20));
    ASSERT_TRUE(end);
    EXPECT_EQ(*end, runtime::TaskEnd::aborted);
  }
  EXPECT_EQ(f.ui->queued(), 0u);
  EXPECT_TRUE(f.log->lines().empty());
}

TEST(ScreenDataFetch, QueuedAnswerReachesTheKernelAfterCancelButNotAfterClose) {
  Fixture f;
  f.transport->start(1, request_of(std::nullopt));
  spin_until([&] { return f.ui->queued() == 1; });
  f.transport->cancel(1);  // the answer job is already queued: it still arrives
  f.transport->start(2, request_of(std::nullopt));
  spin_until([&] { return f.ui->queued() == 2; });
  f.ui->take();
  EXPECT_EQ(f.kernel->answers.size(), 2u);

  f.transport->start(3, request_of(std::nullopt));
  spin_until([&] { return f.ui->queued() == 1; });
  f.kernel->closed = true;
  f.ui->take();
  EXPECT_EQ(f.kernel->answers.size(), 2u);
}

TEST(ScreenDataFetch, DeviceCopyReadings) {
  using S = DeviceCopy::State;
  struct Case {
    std::optional<std::string> text;
    DeviceCopy copy;
  };
  const Case cases[] = {
      {std::nullopt, {S::absent, std::nullopt}},
      {"allow", {S::allowed, std::nullopt}},
      {" ALLOW ", {S::allowed, std::nullopt}},
      {"allow;max-age=300", {S::allowed, 300}},
      {"allow; max-age=3x", {S::allowed, std::nullopt}},
      {"deny", {S::refused, std::nullopt}},
      {"", {S::refused, std::nullopt}},
      {"max-age=5; allow", {S::refused, std::nullopt}},
  };
  for (const auto& c : cases) EXPECT_EQ(DeviceCopy::parse(c.text), c.copy) << c.text.value_or("<none>");
}

TEST(ScreenDataWaits, NumbersSendersAndRemoval) {
  auto waits = std::make_shared<ScreenDataWaits<std::uint8_t>>();
  auto first = waits->add();
  auto second = waits->add();
  EXPECT_EQ(first.number, 0u);
  EXPECT_EQ(second.number, 1u);
  EXPECT_TRUE(waits->contains(1));
  auto sender = waits->remove(0);
  ASSERT_TRUE(sender);
  EXPECT_TRUE(std::move(*sender).send(5));
  EXPECT_EQ(first.receiver.try_recv().value(), 5);
  EXPECT_FALSE(waits->remove(0));  // the waiter finds nothing when the completer took it
  EXPECT_FALSE(waits->contains(0));
}

}  // namespace
}  // namespace tavrin::app_binding
