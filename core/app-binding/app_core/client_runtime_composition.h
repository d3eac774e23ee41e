#pragma once

// The composition of the client runtime from the host's configuration.
// Failures: kind 2 with the failing field ("local_address", ...) when the
// environment choice is refused, kind 1 with the runtime's own text when it
// does not start.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "core/app-binding/app_core/core_log_port.h"
#include "core/app-binding/client_runtime_fwd.h"
#include "core/app-binding/definition_delivery.h"
#include "core/app-binding/seed_key_store.h"
#include "core/app-binding/tasks.h"
#include "core/runtime/runtime.h"

namespace tavrin::client_protocol::client_runtime {
class ScreenDataTarget;
}  // namespace tavrin::client_protocol::client_runtime
namespace tavrin::client_protocol {
class ActiveEnvironment;
class DeviceOnlySecretsPort;
class OsRootsPort;
class ProxyPort;
}  // namespace tavrin::client_protocol

namespace tavrin::app_core {

using app_binding::ClientRuntime;

struct CompositionFailure {
  std::uint8_t kind = 2;
  std::string message;
};

// A local backend address is taken only for a loopback host: 127.0.0.0/8,
// ::1 or localhost, with an optional port of 1..65535 without a leading
// zero and an optional "http://" scheme.
[[nodiscard]] bool is_loopback_backend(std::string_view address);

// What the composition takes from the OS ports; empty ports are allowed
// (tests): no roots trust no server, no proxy port goes direct, no secrets
// keep nothing between runs.
struct ClientCompositionPorts {
  std::shared_ptr<const client_protocol::DeviceOnlySecretsPort> device_secrets;
  std::shared_ptr<client_protocol::OsRootsPort> roots;
  std::shared_ptr<client_protocol::ProxyPort> proxies;
  // Where the accounts' changed screen-data keys go; none drops them.
  std::shared_ptr<client_protocol::client_runtime::ScreenDataTarget> screen_data;
};

// The backend access the composition built, for the core's other backend
// clients (the UI-definition delivery).
struct ClientBackend {
  // The one HTTP transport of the core session.
  std::shared_ptr<client_protocol::HttpTransport> http;
  // The environment requests go to; none while no environment is known.
  std::shared_ptr<client_protocol::ActiveEnvironment> environment;
  // "prod", "dev", "alpha" or "local".
  std::string environment_name;
  std::shared_ptr<const client_protocol::DeviceOnlySecretsPort> device_secrets;

  // The public requests' network: the transport and the environment's API
  // origin with the client identity headers; without an environment it
  // holds no transport, so nothing is asked of a backend.
  [[nodiscard]] app_binding::DefinitionNetwork definition_network() const;
  // The seed key store of this environment over the device-only secrets;
  // none without secrets.
  [[nodiscard]] std::shared_ptr<const app_binding::SeedKeyAccess> seed_keys(
      std::shared_ptr<app_binding::LogSink> log) const;
};

struct ComposedClient {
  std::shared_ptr<ClientRuntime> runtime;
  ClientBackend backend;
  // The region the user chose (`read_chosen_region`).
  std::optional<std::string> chosen_region;
};


// The device-only secrets as the app core's protected value store: one call
// per operation; a failure's message is the signed number after the step of
// the secrets' failure text ("read:13 ..." gives "13"), else "unknown".
[[nodiscard]] std::shared_ptr<const app_binding::ProtectedValueStore> protected_values_over(
    std::shared_ptr<const client_protocol::DeviceOnlySecretsPort> secrets);

// The diagnostics watchers: long-running tasks in `tasks`, each following
// one state of the composed runtime and writing one line per change of the
// state's name: "login {not_known|signed_out|signed_in}" and "session
// {phase}" with the session driver's published phase ("idle",
// "established", ...). A state that changes but keeps its name writes
// nothing. They end when the runtime's state closes or the task set stops.
// TODO: the "call {}" and "room {}" watchers of the call session and the
// call controller's room join once the call stack is built.
void spawn_diagnostics_watchers(const app_binding::Tasks& tasks, const ComposedClient& composed,
                                std::shared_ptr<CoreLogPort> log);

// The name of a published session phase.
[[nodiscard]] std::string_view session_phase_name(std::uint8_t phase);

// Composes the client runtime: checks the environment choice, builds the
// core session's network (failure kind 1 when it cannot be built) and the
// environment of a local backend, and starts the backend client's runtime
// (its session driver and session room) on `runtime` over the data folder
// with the device-only secrets. `build_channel` (0 prod, 1 dev, 2 alpha)
// names the environment when no local backend is chosen.
// TODO: the built-in signed environment document and its resolver give the
// environment when no local backend is chosen; the call stack's room
// connector and the chat mirror store join here once they are built. Until
// then room connects fail, and the runtime holds no account and reports
// nobody signed in.
[[nodiscard]] std::variant<ComposedClient, CompositionFailure> compose_client_runtime(
    const std::optional<std::string>& local_backend, const std::string& data_folder,
    const runtime::RuntimeHandle& runtime, ClientCompositionPorts ports = {},
    std::optional<std::uint8_t> build_channel = std::nullopt);

}  // namespace tavrin::app_core
