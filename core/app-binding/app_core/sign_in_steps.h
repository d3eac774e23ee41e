#pragma once

// The sign-in steps: the synchronous half of each sign-in action. A step
// reads the flow through the root owner, checks the action's arguments, and
// either finishes the action at once with a refusal code or hands it to the
// step's task. Refusals are logged "sign_in {step} refused={code}".
//
// Owner: the core's thread (the steps are called with the kernel); every
// public entry checks it, and on another thread the process ends.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/app-binding/app_core/root_owner.h"
#include "core/base/json_value.h"
#include "core/base/owner_thread.h"

namespace tavrin::app_core {

using json::JsonObject;
using json::JsonValue;

// The refusal codes, in the order the steps index them.
enum class SignInRefusal : std::uint8_t {
  signed_in = 0,
  invalid_params = 1,
  code_expired = 2,
  invalid_input = 3,
  transport = 4,
  unavailable = 5,
  storage = 6,
};
[[nodiscard]] std::string_view refusal_code(SignInRefusal refusal);

// An action's end: its id and up to two completion callbacks.
struct ActionCompletion {
  std::uint64_t action = 0;
  std::vector<std::function<void(const ActionOutcome&)>> callbacks;
};

// Ends an action: each callback with the outcome, then the kernel.
void finish_action(Kernel& kernel, ActionCompletion completion, const ActionOutcome& outcome);

// What a step hands to its task.
struct SignInTaskRequest {
  std::string step;
  std::vector<std::optional<std::string>> values;
};

class SignInCapability final : public ShellListener {
 public:
  static std::shared_ptr<SignInCapability> start(std::shared_ptr<RootOwner> root_owner,
                                                 std::shared_ptr<CoreLogPort> log, bool has_passkey_port);

  void shell_started(Kernel&, std::uint64_t, std::shared_ptr<AccountRuntime>) override {}

  void second_factor_cancelled(Kernel& kernel, ActionCompletion completion);
  void second_factor_verify(Kernel& kernel, const JsonObject& args, ActionCompletion completion);
  void second_factor_send(Kernel& kernel, ActionCompletion completion);
  void sign_in_request_open(Kernel& kernel, const JsonObject& args, ActionCompletion completion);
  void sign_in_request_cancel(Kernel& kernel, ActionCompletion completion);
  void sign_in_request_redeem(Kernel& kernel, const JsonObject& args, ActionCompletion completion);
  void recovery_code_sign_in(Kernel& kernel, const JsonObject& args, ActionCompletion completion);
  void phone_request(Kernel& kernel, const JsonObject& args, ActionCompletion completion);
  void phone_verify(Kernel& kernel, const JsonObject& args, ActionCompletion completion);
  void phone_not_received(Kernel& kernel, ActionCompletion completion);
  void passkey_sign_in(Kernel& kernel, ActionCompletion completion);

  // Names each method, joins them with ",", logs "second_factor required
  // first={} methods={}" and stores the challenge in the flow.
  void second_factor_required(Kernel& kernel, std::string challenge_id, std::vector<std::uint8_t> methods,
                              std::optional<std::string> phone, std::uint8_t first);

  // The tasks' starter; tests look at what was handed over.
  void set_task_starter(std::function<void(SignInTaskRequest, ActionCompletion)> starter);

 private:
  SignInCapability(std::shared_ptr<RootOwner> root_owner, std::shared_ptr<CoreLogPort> log, bool passkeys);
  void refuse(Kernel& kernel, std::string_view step, SignInRefusal refusal, ActionCompletion completion);
  void start_task(Kernel& kernel, SignInTaskRequest request, ActionCompletion completion);

  // Weak: the root owner keeps this capability as a shell listener.
  std::weak_ptr<RootOwner> root_owner_;
  [[nodiscard]] std::shared_ptr<RootOwner> owner() const;
  std::shared_ptr<CoreLogPort> log_;
  bool has_passkey_port_;
  std::function<void(SignInTaskRequest, ActionCompletion)> task_starter_;
  base::OwnerThread owner_thread_{"SignInCapability"};
};

}  // namespace tavrin::app_core
