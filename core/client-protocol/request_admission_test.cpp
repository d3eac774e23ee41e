#include "core/client-protocol/request_admission.h"

#include <gtest/gtest.h>

#include <atomic>

#include "core/runtime/oneshot.h"
#include "core/runtime/testing/runtime_fixture.h"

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
  Async<StreamingResult> send_streaming(HttpRequest, double, StreamingBound) override {
    ++started;
    co_return tl::unexpected(TransportError{TransportErrorKind::connection});
  }
  void reset() override {}

  std::atomic<int> started{0};
  std::atomic<int> ended{0};

 private:
  struct DropMark {
    std::atomic<int>* ended;
    ~DropMark() { ++*ended; }
  };
};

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
  std::shared_ptr<ActiveEnvironment> environment_ = ActiveEnvironment::fixed(
      std::make_shared<const EnvironmentRecord>(EnvironmentRecord{"https://api.tavrin.test"}));
  std::shared_ptr<GatedTransport> inner_ = std::make_shared<GatedTransport>();
  std::shared_ptr<Admission> admission_ =
      std::make_shared<Admission>(inner_, environment_, kEndpoints);
  runtime::testing::TestRuntime runtime_{2, 4, "client-runtime"};
};

TEST_F(RequestAdmissionTest, RefusesWhatTheEnvironmentDoesNotAdmitBeforeTheInnerLayer) {
  const HttpRequest refused[] = {
      request_to("https://other.tavrin.test/x"),
      request_to("https://api.tavrin.test:8443/x"),
      request_to("https://api.tavrin.test/api/backend-endpoints/", admission_class::kEndpointsDocument),
      request_to("https://api.tavrin.test/api/backend-endpoint", admission_class::kEndpointsDocument),
      request_to("https://api.tavrin.test/x", 7),
  };
  for (const auto& request : refused) {
    auto result = runtime_.run(admission_->send(request, kBound));
    ASSERT_FALSE(result.has_value()) << request.url;
    EXPECT_EQ(result.error().kind, TransportErrorKind::host_rejected) << request.url;
  }
  EXPECT_EQ(inner_->started.load(), 0);
  EXPECT_TRUE(admission_->admit(request_to(kEndpoints, admission_class::kEndpointsDocument)));
  EXPECT_TRUE(admission_->admit(request_to("https://api.tavrin.test/api/x", 5)));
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
  environment_->publish(
      std::make_shared<const EnvironmentRecord>(EnvironmentRecord{"https://api.tavrin.test"}));
  auto result = receiver.blocking_recv_for(30s);
  ASSERT_TRUE(result.has_value() && result->has_value());
  ASSERT_FALSE((*result)->has_value());
  EXPECT_EQ((*result)->error().kind, TransportErrorKind::environment_document_changed);
  // The inner request was dropped, and the count is back where it was.
  EXPECT_EQ(inner_->ended.load(), 1);
  EXPECT_EQ(outgoing->count(), 0u);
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

}  // namespace
}  // namespace tavrin::client_protocol
