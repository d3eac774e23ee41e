#include "core/app-binding/app_core/sign_in_steps.h"

#include <algorithm>
#include <cctype>

#include "core/base/panic.h"

namespace tavrin::app_core {
namespace {

// A JSON string argument; any other kind counts as missing.
std::optional<std::string> text_arg(const JsonObject& args, std::string_view key) {
  const JsonValue* value = args.get(key);
  if (value == nullptr) return std::nullopt;
  auto text = value->as_str();
  if (!text) return std::nullopt;
  return std::string(*text);
}

std::optional<std::string> non_empty(std::optional<std::string> text) {
  if (!text || text->empty()) return std::nullopt;
  return text;
}

std::optional<std::string> trimmed_non_empty(std::optional<std::string> text) {
  if (!text) return std::nullopt;
  auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  auto first = std::find_if_not(text->begin(), text->end(), blank);
  auto last = std::find_if_not(text->rbegin(), text->rend(), blank).base();
  if (first >= last) return std::nullopt;
  return std::string(first, last);
}

struct ChallengeRead {
  bool signed_in = false;
  std::optional<std::string> challenge_id;
  std::uint8_t first = 5;
  bool lists_sign_in_request = false;
  std::optional<std::string> ticket;
};

ChallengeRead read_challenge(const FlowState& state) {
  ChallengeRead read;
  read.signed_in = signed_in(state);
  const SecondFactorChallenge* challenge = nullptr;
  if (const auto* out = std::get_if<SignedOutState>(&state)) {
    if (out->challenge) challenge = &*out->challenge;
    if (out->phone_request) read.ticket = out->phone_request->ticket;
  } else if (const auto* registering = std::get_if<RegisteringState>(&state)) {
    if (registering->challenge) challenge = &*registering->challenge;
  }
  if (challenge != nullptr) {
    read.challenge_id = challenge->challenge_id;
    read.first = challenge->first;
    read.lists_sign_in_request =
        std::find(challenge->methods.begin(), challenge->methods.end(), 3) != challenge->methods.end();
  }
  return read;
}

}  // namespace

std::string_view refusal_code(SignInRefusal refusal) {
  switch (refusal) {
    case SignInRefusal::signed_in:
      return "signed_in";
    case SignInRefusal::invalid_params:
      return "invalid_params";
    case SignInRefusal::code_expired:
      return "code_expired";
    case SignInRefusal::invalid_input:
      return "invalid_input";
    case SignInRefusal::transport:
      return "transport";
    case SignInRefusal::unavailable:
      return "unavailable";
    case SignInRefusal::storage:
      return "storage";
  }
  return "invalid_params";
}

void finish_action(Kernel& kernel, ActionCompletion completion, const ActionOutcome& outcome) {
  for (auto& callback : completion.callbacks) {
    if (callback) callback(outcome);
  }
  kernel.finish_action(completion.action, outcome);
}

SignInCapability::SignInCapability(std::shared_ptr<RootOwner> root_owner, std::shared_ptr<CoreLogPort> log,
                                   bool passkeys)
    : root_owner_(std::move(root_owner)), log_(std::move(log)), has_passkey_port_(passkeys) {}

std::shared_ptr<SignInCapability> SignInCapability::start(std::shared_ptr<RootOwner> root_owner,
                                                          std::shared_ptr<CoreLogPort> log, bool has_passkey_port) {
  // TODO: the login-rejection watcher, the account-deletion watcher and the
  // sign-out request handler start here once the client runtime is built.
  return std::shared_ptr<SignInCapability>(
      new SignInCapability(std::move(root_owner), std::move(log), has_passkey_port));
}

std::shared_ptr<RootOwner> SignInCapability::owner() const {
  auto owner = root_owner_.lock();
  TAVRIN_CHECK(owner != nullptr);  // the root owner outlives its listeners' calls
  return owner;
}

void SignInCapability::set_task_starter(std::function<void(SignInTaskRequest, ActionCompletion)> starter) {
  owner_thread_.check("SignInCapability::set_task_starter");
  task_starter_ = std::move(starter);
}

void SignInCapability::refuse(Kernel& kernel, std::string_view step, SignInRefusal refusal,
                              ActionCompletion completion) {
  log_->write_line("sign_in " + std::string(step) + " refused=" + std::string(refusal_code(refusal)));
  finish_action(kernel, std::move(completion), ActionOutcome::refusal(std::string(refusal_code(refusal))));
}

void SignInCapability::start_task(Kernel& kernel, SignInTaskRequest request, ActionCompletion completion) {
  if (task_starter_) {
    task_starter_(std::move(request), std::move(completion));
    return;
  }
  // TODO: the sign-in tasks that talk to the backend come with the client
  // runtime; until then the action ends as not available on this device.
  log_->write_line("sign_in " + request.step + " task=not_built");
  finish_action(kernel, std::move(completion), ActionOutcome::refusal("unavailable"));
}

void SignInCapability::second_factor_cancelled(Kernel& kernel, ActionCompletion completion) {
  owner_thread_.check("SignInCapability::second_factor_cancelled");
  owner()->update_flow(kernel, "second_factor cancelled", false,
                           [](FlowState state, const std::vector<OnboardingStep>&) -> FlowState {
                             if (std::holds_alternative<SignedOutState>(state)) return SignedOutState{};
                             if (auto* registering = std::get_if<RegisteringState>(&state)) {
                               registering->challenge.reset();
                             }
                             return state;
                           });
  finish_action(kernel, std::move(completion), ActionOutcome::success());
}

void SignInCapability::second_factor_verify(Kernel& kernel, const JsonObject& args, ActionCompletion completion) {
  owner_thread_.check("SignInCapability::second_factor_verify");
  constexpr std::string_view kStep = "second_factor_verify";
  const auto read = owner()->read_flow(kernel, [](const FlowState& s, const auto&) { return read_challenge(s); });
  if (read.signed_in) return refuse(kernel, kStep, SignInRefusal::signed_in, std::move(completion));
  if (!read.challenge_id) return refuse(kernel, kStep, SignInRefusal::code_expired, std::move(completion));
  const auto method = text_arg(args, "method");
  const auto code = trimmed_non_empty(text_arg(args, "code"));
  if (!method || (*method != "totp" && *method != "sms" && *method != "recovery_code") || !code) {
    return refuse(kernel, kStep, SignInRefusal::invalid_params, std::move(completion));
  }
  start_task(kernel, {std::string(kStep), {read.challenge_id, std::to_string(read.first), method, code}},
             std::move(completion));
}

void SignInCapability::second_factor_send(Kernel& kernel, ActionCompletion completion) {
  owner_thread_.check("SignInCapability::second_factor_send");
  constexpr std::string_view kStep = "second_factor_send";
  const auto read = owner()->read_flow(kernel, [](const FlowState& s, const auto&) { return read_challenge(s); });
  if (!read.challenge_id) return refuse(kernel, kStep, SignInRefusal::code_expired, std::move(completion));
  start_task(kernel, {std::string(kStep), {read.challenge_id}}, std::move(completion));
}

void SignInCapability::sign_in_request_open(Kernel& kernel, const JsonObject& args, ActionCompletion completion) {
  owner_thread_.check("SignInCapability::sign_in_request_open");
  constexpr std::string_view kStep = "sign_in_request_open";
  const auto challenge_id = non_empty(text_arg(args, "challenge_id"));
  if (!challenge_id) return refuse(kernel, kStep, SignInRefusal::invalid_params, std::move(completion));
  const auto read = owner()->read_flow(kernel, [](const FlowState& s, const auto&) { return read_challenge(s); });
  if (read.signed_in) return refuse(kernel, kStep, SignInRefusal::signed_in, std::move(completion));
  if (!read.lists_sign_in_request || read.challenge_id != challenge_id) {
    return refuse(kernel, kStep, SignInRefusal::code_expired, std::move(completion));
  }
  start_task(kernel, {std::string(kStep), {challenge_id}}, std::move(completion));
}

void SignInCapability::sign_in_request_cancel(Kernel& kernel, ActionCompletion completion) {
  owner_thread_.check("SignInCapability::sign_in_request_cancel");
  start_task(kernel, {"sign_in_request_cancel", {}}, std::move(completion));
}

void SignInCapability::sign_in_request_redeem(Kernel& kernel, const JsonObject& args, ActionCompletion completion) {
  owner_thread_.check("SignInCapability::sign_in_request_redeem");
  constexpr std::string_view kStep = "sign_in_request_redeem";
  const bool in = owner()->read_flow(kernel, [](const FlowState& s, const auto&) { return signed_in(s); });
  if (in) return refuse(kernel, kStep, SignInRefusal::signed_in, std::move(completion));
  start_task(kernel, {std::string(kStep), {trimmed_non_empty(text_arg(args, "approval_code"))}},
             std::move(completion));
}

void SignInCapability::recovery_code_sign_in(Kernel& kernel, const JsonObject& args, ActionCompletion completion) {
  owner_thread_.check("SignInCapability::recovery_code_sign_in");
  constexpr std::string_view kStep = "recovery_code_sign_in";
  const bool in = owner()->read_flow(kernel, [](const FlowState& s, const auto&) { return signed_in(s); });
  if (in) return refuse(kernel, kStep, SignInRefusal::signed_in, std::move(completion));
  const auto phone = non_empty(text_arg(args, "phone"));
  const auto code = non_empty(text_arg(args, "code"));
  if (!phone || !code) return refuse(kernel, kStep, SignInRefusal::invalid_params, std::move(completion));
  start_task(kernel, {std::string(kStep), {phone, code}}, std::move(completion));
}

void SignInCapability::phone_request(Kernel& kernel, const JsonObject& args, ActionCompletion completion) {
  owner_thread_.check("SignInCapability::phone_request");
  constexpr std::string_view kStep = "phone_request";
  const auto read = owner()->read_flow(kernel, [](const FlowState& s, const auto&) { return read_challenge(s); });
  if (read.signed_in) return refuse(kernel, kStep, SignInRefusal::signed_in, std::move(completion));
  const auto phone = non_empty(text_arg(args, "phone"));
  const auto region = non_empty(text_arg(args, "region"));
  if (!phone || !region) return refuse(kernel, kStep, SignInRefusal::invalid_params, std::move(completion));
  start_task(kernel, {std::string(kStep), {phone, region, non_empty(text_arg(args, "carrier")), read.ticket}},
             std::move(completion));
}

void SignInCapability::phone_verify(Kernel& kernel, const JsonObject& args, ActionCompletion completion) {
  owner_thread_.check("SignInCapability::phone_verify");
  constexpr std::string_view kStep = "phone_verify";
  const bool in = owner()->read_flow(kernel, [](const FlowState& s, const auto&) { return signed_in(s); });
  if (in) return refuse(kernel, kStep, SignInRefusal::signed_in, std::move(completion));
  const auto code = non_empty(text_arg(args, "code"));
  if (!code) return refuse(kernel, kStep, SignInRefusal::invalid_params, std::move(completion));
  start_task(kernel, {std::string(kStep), {code}}, std::move(completion));
}

void SignInCapability::phone_not_received(Kernel& kernel, ActionCompletion completion) {
  owner_thread_.check("SignInCapability::phone_not_received");
  constexpr std::string_view kStep = "phone_not_received";
  const bool in = owner()->read_flow(kernel, [](const FlowState& s, const auto&) { return signed_in(s); });
  if (in) return refuse(kernel, kStep, SignInRefusal::signed_in, std::move(completion));
  start_task(kernel, {std::string(kStep), {}}, std::move(completion));
}

void SignInCapability::passkey_sign_in(Kernel& kernel, ActionCompletion completion) {
  owner_thread_.check("SignInCapability::passkey_sign_in");
  constexpr std::string_view kStep = "passkey_sign_in";
  const auto read = owner()->read_flow(kernel, [](const FlowState& s, const auto&) { return read_challenge(s); });
  if (read.signed_in) return refuse(kernel, kStep, SignInRefusal::signed_in, std::move(completion));
  if (!has_passkey_port_) return refuse(kernel, kStep, SignInRefusal::unavailable, std::move(completion));
  const std::uint8_t first = read.challenge_id ? read.first : 5;
  start_task(kernel, {std::string(kStep), {read.challenge_id, std::to_string(first)}}, std::move(completion));
}

void SignInCapability::second_factor_required(Kernel& kernel, std::string challenge_id,
                                              std::vector<std::uint8_t> methods, std::optional<std::string> phone,
                                              std::uint8_t first) {
  owner_thread_.check("SignInCapability::second_factor_required");
  std::string joined;
  for (std::uint8_t method : methods) {
    if (!joined.empty()) joined += ',';
    joined += method_name(method);
  }
  log_->write_line("second_factor required first=" + std::string(first_factor_name(first)) + " methods=" + joined);
  SecondFactorChallenge challenge{std::move(challenge_id), std::move(methods), std::move(phone), std::nullopt, false,
                                  first};
  // TODO: posted to the core-thread executor with the action's end (the
  // completion jobs of the system actions); here it runs on the caller's
  // thread, which is the core's.
  owner()->update_flow(kernel, "second_factor required", false,
                           [challenge](FlowState state, const std::vector<OnboardingStep>&) -> FlowState {
                             if (auto* out = std::get_if<SignedOutState>(&state)) {
                               out->challenge = challenge;
                               if (out->phone_request && challenge.first == 4) out->phone_request->ticket.reset();
                             }
                             return state;
                           });
}

}  // namespace tavrin::app_core
