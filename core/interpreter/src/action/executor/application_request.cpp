#include "core/interpreter/src/action/executor/application_request.h"

#include "core/interpreter/src/action/executor/agent_action_kind.h"

namespace tavrin::interpreter::action {

std::optional<std::uint8_t> application_class(const ExecutorRequest& request) {
  switch (request.request_case()) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
      return capability::server;
    case 5:
      return capability::os;
    case 6:
      return capability::account;
    case 7:
      return capability::onboarding;
    case 8:
      return capability::secure;
    case 9:
      return capability::connections;
    case 10:
      return capability::chrome;
    case 11:
      return capability::device_owner;
    default:
      return std::nullopt;
  }
}

DispatchResult dispatch(const RequestTarget& target, std::uint64_t pass, std::uint8_t pass_byte,
                        ExecutorRequest request) {
  const auto capability = application_class(request);
  if (!capability) return DispatchResult{false, 255, std::nullopt};
  const DispatchResult unhandled{false, *capability, request.waiting_id()};
  const DispatchResult delivered{true, *capability, std::nullopt};

  if (const auto* receiver = std::get_if<std::shared_ptr<SecurePort>>(&target.value)) {
    auto* run = std::get_if<SecureRunRequest>(&request.value);
    if (run == nullptr || !*receiver) return unhandled;
    (*receiver)->run(std::move(*run));
    return delivered;
  }
  const auto& set = std::get<RequestTarget::Ports>(target.value);
  if (!set.ports) return unhandled;
  const ApplicationPorts& ports = *set.ports;
  const DispatchContext context{set.context, pass, pass_byte};
  auto& value = request.value;
  switch (*capability) {
    case capability::server: {
      if (!ports.server) return unhandled;
      if (auto* r = std::get_if<SystemActionRequest>(&value)) {
        ports.server->system_action(std::move(*r), context);
      } else if (auto* s = std::get_if<ServerActionRequest>(&value)) {
        ports.server->server_action(std::move(*s));
      } else if (auto* m = std::get_if<MessageRequest>(&value)) {
        ports.server->message(std::move(*m));
      } else if (auto* a = std::get_if<AnswerCardRequest>(&value)) {
        ports.server->answer_card(std::move(*a));
      } else {
        ports.server->prompt(std::move(std::get<PromptRequest>(value)));
      }
      return delivered;
    }
    case capability::os:
      if (!ports.os) return unhandled;
      ports.os->take(std::move(std::get<OsRequest>(value)), context);
      return delivered;
    case capability::account:
      if (!ports.account) return unhandled;
      ports.account->take(std::move(std::get<AccountRequest>(value)), context);
      return delivered;
    case capability::onboarding:
      if (!ports.onboarding) return unhandled;
      ports.onboarding->take(std::move(std::get<OnboardingRequest>(value)));
      return delivered;
    case capability::secure:
      if (!ports.secure) return unhandled;
      ports.secure->run(std::move(std::get<SecureRunRequest>(value)));
      return delivered;
    case capability::connections:
      if (!ports.connections) return unhandled;
      ports.connections->take(std::move(std::get<ConnectionRequest>(value)), context);
      return delivered;
    case capability::chrome:
      if (!ports.chrome) return unhandled;
      ports.chrome->take(std::move(std::get<ChromeRequest>(value)), context);
      return delivered;
    default:
      if (!ports.device_owner) return unhandled;
      ports.device_owner->take(std::move(std::get<DeviceOwnerRequest>(value)), context);
      return delivered;
  }
}

}  // namespace tavrin::interpreter::action
