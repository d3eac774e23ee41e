#pragma once

// Hands the application-side requests of the action executor (the server,
// os, account, onboarding, secure, connection, chrome and device-owner
// requests) to the port of the application side that serves their capability
// class, or reports them unhandled so that the kernel finishes a waiting id
// as "unprovided".
//
// Owner: the kernel's thread; the ports are the application side's shared
// objects and accept calls from it.

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>

#include "core/interpreter/src/action/executor/executor_requests.h"

namespace tavrin::interpreter::action {

// The kernel's pass-through values and the target's own context value,
// handed on unchanged.
struct DispatchContext {
  std::uint64_t target = 0;
  std::uint64_t pass = 0;
  std::uint8_t pass_byte = 0;
};

class ServerPort {
 public:
  virtual ~ServerPort() = default;
  virtual void system_action(SystemActionRequest request, const DispatchContext& context) = 0;
  virtual void server_action(ServerActionRequest request) = 0;
  virtual void message(MessageRequest request) = 0;
  virtual void answer_card(AnswerCardRequest request) = 0;
  virtual void prompt(PromptRequest request) = 0;
};
class OsPort {
 public:
  virtual ~OsPort() = default;
  virtual void take(OsRequest request, const DispatchContext& context) = 0;
};
class AccountPort {
 public:
  virtual ~AccountPort() = default;
  virtual void take(AccountRequest request, const DispatchContext& context) = 0;
};
class OnboardingPort {
 public:
  virtual ~OnboardingPort() = default;
  virtual void take(OnboardingRequest request) = 0;
};
class SecurePort {
 public:
  virtual ~SecurePort() = default;
  virtual void run(SecureRunRequest request) = 0;
};
class ConnectionsPort {
 public:
  virtual ~ConnectionsPort() = default;
  virtual void take(ConnectionRequest request, const DispatchContext& context) = 0;
};
class ChromePort {
 public:
  virtual ~ChromePort() = default;
  virtual void take(ChromeRequest request, const DispatchContext& context) = 0;
};
class DeviceOwnerPort {
 public:
  virtual ~DeviceOwnerPort() = default;
  virtual void take(DeviceOwnerRequest request, const DispatchContext& context) = 0;
};

// The ports the application side registered, one per capability class.
struct ApplicationPorts {
  std::shared_ptr<ServerPort> server;
  std::shared_ptr<OsPort> os;
  std::shared_ptr<AccountPort> account;
  std::shared_ptr<OnboardingPort> onboarding;
  std::shared_ptr<SecurePort> secure;
  std::shared_ptr<ConnectionsPort> connections;
  std::shared_ptr<ChromePort> chrome;
  std::shared_ptr<DeviceOwnerPort> device_owner;
};

// Where requests go: a port set with its context value, or a receiver that
// takes secure runs only.
struct RequestTarget {
  struct Ports {
    std::shared_ptr<const ApplicationPorts> ports;
    std::uint64_t context = 0;
  };
  std::variant<Ports, std::shared_ptr<SecurePort>> value;
};

struct DispatchResult {
  bool delivered = false;
  // For an unhandled request: its capability class and its id, if any.
  std::uint8_t capability = 0;
  std::optional<std::uint64_t> id;
};

// The capability class of an application-side request; none for the
// requests the kernel serves itself (screens, overlays, settles, reloads,
// delays, abandons).
[[nodiscard]] std::optional<std::uint8_t> application_class(const ExecutorRequest& request);

// Hands the request to its port. A request the kernel serves itself answers
// unhandled with class 255.
[[nodiscard]] DispatchResult dispatch(const RequestTarget& target, std::uint64_t pass, std::uint8_t pass_byte,
                                      ExecutorRequest request);

}  // namespace tavrin::interpreter::action
