#include "core/app-binding/app_core/sign_in_steps.h"

#include "core/app-binding/client_runtime.h"

#include <gtest/gtest.h>

#include <thread>

#include "core/app-binding/app_core/test_support.h"

namespace tavrin::app_core {

using app_binding::AccountEntry;
using app_binding::AccountEntryNone;
using app_binding::AccountEntrySession;
using app_binding::AccountStateRecord;
using app_binding::AgentTurnRecord;
namespace {

using testing::CapturedLog;
using testing::ScriptedKernel;

JsonObject args(std::initializer_list<std::pair<const char*, const char*>> members) {
  JsonObject object;
  for (const auto& [key, value] : members) object.insert(key, JsonValue::from_str(value));
  return object;
}

class SignInStepsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    client->login().send(LoginState::signed_out);
    owner = std::make_shared<RootOwner>(log, client, std::nullopt, 0);
    capability = SignInCapability::start(owner, log, false);
    capability->set_task_starter([this](SignInTaskRequest request, ActionCompletion completion) {
      started.push_back(request);
      finish_action(kernel, std::move(completion), ActionOutcome::success());
    });
  }
  void open_challenge(std::vector<std::uint8_t> methods) {
    capability->second_factor_required(kernel, "ch-1", std::move(methods), std::nullopt, 4);
  }
  void sign_in() {
    client->root_state().send(std::make_shared<AccountRuntime>(5, AccountStateRecord{}));
    client->login().send(LoginState::signed_in);
  }
  ActionCompletion completion(std::uint64_t id) {
    ActionCompletion c;
    c.action = id;
    c.callbacks.push_back([this](const ActionOutcome& outcome) { callback_outcomes.push_back(outcome); });
    return c;
  }
  std::optional<std::string> refusal_of(std::uint64_t id) const {
    for (const auto& [action, outcome] : kernel.finished) {
      if (action == id) return outcome.refused;
    }
    return "unfinished";
  }

  std::shared_ptr<CapturedLog> log = std::make_shared<CapturedLog>();
  std::shared_ptr<ClientRuntime> client = std::make_shared<ClientRuntime>();
  std::shared_ptr<RootOwner> owner;
  std::shared_ptr<SignInCapability> capability;
  ScriptedKernel kernel;
  std::vector<SignInTaskRequest> started;
  std::vector<ActionOutcome> callback_outcomes;
};

TEST_F(SignInStepsTest, EachRefusalCodeOfTheSteps) {
  // code_expired: no challenge is open.
  capability->second_factor_verify(kernel, args({{"method", "sms"}, {"code", "1"}}), completion(1));
  EXPECT_EQ(refusal_of(1), "code_expired");
  open_challenge({1, 4});
  // invalid_params: "passkey" is no verify method even when listed.
  capability->second_factor_verify(kernel, args({{"method", "passkey"}, {"code", "1"}}), completion(2));
  EXPECT_EQ(refusal_of(2), "invalid_params");
  // unavailable: no passkey port on this device.
  capability->passkey_sign_in(kernel, completion(3));
  EXPECT_EQ(refusal_of(3), "unavailable");
  // signed_in, checked before any argument is read.
  sign_in();
  capability->second_factor_verify(kernel, JsonObject{}, completion(4));
  EXPECT_EQ(refusal_of(4), "signed_in");
  capability->passkey_sign_in(kernel, completion(5));
  EXPECT_EQ(refusal_of(5), "signed_in");
  // invalid_params before signed_in for an empty challenge id.
  capability->sign_in_request_open(kernel, args({{"challenge_id", ""}}), completion(6));
  EXPECT_EQ(refusal_of(6), "invalid_params");
  const auto lines = log->lines();
  for (const char* line : {"sign_in second_factor_verify refused=code_expired",
                           "sign_in second_factor_verify refused=invalid_params",
                           "sign_in passkey_sign_in refused=unavailable", "sign_in second_factor_verify refused=signed_in",
                           "sign_in sign_in_request_open refused=invalid_params"}) {
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
  }
  EXPECT_EQ(callback_outcomes.size(), 6u);
  EXPECT_TRUE(started.empty());
}

TEST_F(SignInStepsTest, ArgumentsThatStartTheirTasks) {
  capability->sign_in_request_redeem(kernel, args({{"approval_code", "   "}}), completion(1));
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].values, (std::vector<std::optional<std::string>>{std::nullopt}));
  capability->phone_request(kernel, args({{"phone", "+1 555"}, {"region", "US"}}), completion(2));
  ASSERT_EQ(started.size(), 2u);
  EXPECT_EQ(started[1].values[2], std::nullopt);
  capability->phone_request(kernel, args({{"phone", "+1 555"}}), completion(3));
  EXPECT_EQ(refusal_of(3), "invalid_params");
  open_challenge({3});
  capability->sign_in_request_open(kernel, args({{"challenge_id", "other"}}), completion(4));
  EXPECT_EQ(refusal_of(4), "code_expired");
  capability->sign_in_request_open(kernel, args({{"challenge_id", "ch-1"}}), completion(5));
  EXPECT_EQ(refusal_of(5), std::nullopt);
}

TEST_F(SignInStepsTest, SecondFactorRequiredNamesItsMethods) {
  open_challenge({1, 2});
  EXPECT_EQ(log->lines().front(), "second_factor required first=phone methods=sms,recovery_code");
  const auto state = std::get<SignedOutState>(owner->flow_state());
  EXPECT_EQ(state.challenge->challenge_id, "ch-1");
  capability->second_factor_cancelled(kernel, completion(9));
  EXPECT_FALSE(std::get<SignedOutState>(owner->flow_state()).challenge);
  EXPECT_EQ(refusal_of(9), std::nullopt);
}

TEST_F(SignInStepsTest, WithoutATaskStarterTheActionIsNotAvailable) {
  capability->set_task_starter(nullptr);
  capability->phone_not_received(kernel, completion(1));
  EXPECT_EQ(refusal_of(1), "unavailable");
  EXPECT_EQ(log->lines().back(), "sign_in phone_not_received task=not_built");
}

TEST_F(SignInStepsTest, AnotherThreadEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(std::thread([this] { capability->phone_not_received(kernel, completion(1)); }).join(),
               "the core takes SignInCapability::phone_not_received on the thread that started it: "
               "SignInCapability belongs to thread");
  EXPECT_DEATH(std::thread([this] { capability->set_task_starter({}); }).join(),
               "the core takes SignInCapability::set_task_starter on the thread that started it");
}

}  // namespace
}  // namespace tavrin::app_core
