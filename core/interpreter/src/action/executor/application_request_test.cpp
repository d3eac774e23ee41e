#include "core/interpreter/src/action/executor/application_request.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavrin::interpreter::action {
namespace {

// Records which operation took a request.
class Recorder final : public ServerPort, public OsPort, public ChromePort, public SecurePort {
 public:
  std::vector<std::string> taken;
  DispatchContext last;
  void system_action(SystemActionRequest request, const DispatchContext& context) override {
    taken.push_back("system_action " + request.kind);
    last = context;
  }
  void server_action(ServerActionRequest request) override { taken.push_back("server_action " + request.name); }
  void message(MessageRequest request) override { taken.push_back("message " + request.text); }
  void answer_card(AnswerCardRequest request) override { taken.push_back("answer_card " + request.result); }
  void prompt(PromptRequest request) override { taken.push_back("prompt " + request.text); }
  void take(OsRequest request, const DispatchContext&) override {
    taken.push_back("os " + std::to_string(request.request_case));
  }
  void take(ChromeRequest request, const DispatchContext&) override {
    taken.push_back("chrome " + std::to_string(request.value.index()));
  }
  void run(SecureRunRequest request) override { taken.push_back("secure " + request.procedure); }
};

TEST(ApplicationRequests, EachClassReachesItsPortOrIsUnhandled) {
  auto recorder = std::make_shared<Recorder>();
  auto ports = std::make_shared<ApplicationPorts>();
  ports->server = recorder;
  ports->os = recorder;
  const RequestTarget target{RequestTarget::Ports{ports, 77}};

  auto result = dispatch(target, 5, 6, ExecutorRequest{SystemActionRequest{3, "copy_text", {}, 11}});
  EXPECT_TRUE(result.delivered);
  EXPECT_EQ(recorder->last.target, 77u);
  EXPECT_EQ(recorder->last.pass, 5u);
  EXPECT_EQ(recorder->last.pass_byte, 6u);
  EXPECT_TRUE(dispatch(target, 0, 0, ExecutorRequest{PromptRequest{"t", "l", "o", std::nullopt, 12}}).delivered);
  EXPECT_TRUE(dispatch(target, 0, 0, ExecutorRequest{OsRequest{8, std::monostate{}}}).delivered);
  EXPECT_EQ(recorder->taken, (std::vector<std::string>{"system_action copy_text", "prompt t", "os 8"}));

  struct Case {
    ExecutorRequest request;
    std::uint8_t capability;
    std::optional<std::uint64_t> id;
  };
  const Case unhandled[] = {
      {ExecutorRequest{ChromeRequest{ChromeRequest::SearchStep{1}}}, 6, std::nullopt},
      {ExecutorRequest{ChromeRequest{ChromeRequest::HangUp{21}}}, 6, 21},
      {ExecutorRequest{AccountRequest{6, 0, std::nullopt}}, 2, std::nullopt},
      {ExecutorRequest{AccountRequest{4, 22, std::nullopt}}, 2, 22},
      {ExecutorRequest{OnboardingRequest{OnboardingRequest::Back{23}}}, 3, 23},
      {ExecutorRequest{DeviceOwnerRequest{1, 24}}, 7, std::nullopt},
      {ExecutorRequest{DeviceOwnerRequest{0, 25}}, 7, 25},
      {ExecutorRequest{DelayRequest{26, 0, 0}}, 255, std::nullopt},
  };
  for (const auto& row : unhandled) {
    const auto answer = dispatch(target, 0, 0, row.request);
    EXPECT_FALSE(answer.delivered) << row.request.request_case();
    EXPECT_EQ(answer.capability, row.capability) << row.request.request_case();
    EXPECT_EQ(answer.id, row.id) << row.request.request_case();
  }

  // A message for a set without a server port is unhandled with its id.
  const RequestTarget bare{RequestTarget::Ports{std::make_shared<ApplicationPorts>(), 0}};
  result = dispatch(bare, 0, 0, ExecutorRequest{MessageRequest{"hi", {}, {}, true, 31}});
  EXPECT_FALSE(result.delivered);
  EXPECT_EQ(result.capability, 0u);
  EXPECT_EQ(result.id, 31u);
}

TEST(ApplicationRequests, ASecureReceiverTakesSecureRunsOnly) {
  auto recorder = std::make_shared<Recorder>();
  const RequestTarget target{std::shared_ptr<SecurePort>(recorder)};
  EXPECT_TRUE(dispatch(target, 0, 0, ExecutorRequest{SecureRunRequest{"p", {}, 4}}).delivered);
  const auto answer = dispatch(target, 0, 0, ExecutorRequest{OnboardingRequest{OnboardingRequest::Advance{{}, 5}}});
  EXPECT_FALSE(answer.delivered);
  EXPECT_EQ(answer.capability, 3u);
  EXPECT_EQ(answer.id, 5u);
  EXPECT_EQ(recorder->taken, std::vector<std::string>{"secure p"});
}

}  // namespace
}  // namespace tavrin::interpreter::action
