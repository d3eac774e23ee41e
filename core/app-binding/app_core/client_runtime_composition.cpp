#include "core/app-binding/app_core/client_runtime_composition.h"

#include "core/app-binding/app_core/chosen_region.h"
#include "core/app-binding/client_runtime.h"
#include "core/client-protocol/active_environment.h"
#include "core/client-protocol/client_runtime.h"
#include "core/client-protocol/device_secrets_port.h"
#include "core/client-protocol/http_transport.h"
#include "core/client-protocol/identifiers.h"
#include "core/client-protocol/os_root_store.h"
#include "core/client-protocol/proxy_port.h"
#include "core/client-protocol/server_trust.h"
#include "core/client-protocol/session_driver.h"
#include "core/client-protocol/keyed_values.h"
#include "core/client-protocol/storage_paths.h"
#include "core/client-protocol/telemetry.h"
#include "core/runtime/block_on.h"
#include "core/runtime/clock.h"

#include <cstdlib>
#include <filesystem>
#include <ctime>

namespace tavrin::app_core {

using app_binding::AccountEntry;
using app_binding::AccountEntryNone;
using app_binding::AccountEntrySession;
using app_binding::AccountStateRecord;
using app_binding::AgentTurnRecord;
namespace {

bool is_port(std::string_view text) {
  if (text.empty() || text.size() > 5 || text.front() == '0') return false;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value >= 1 && value <= 65535;
}

bool is_loopback_v4(std::string_view host) {
  unsigned parts[4] = {};
  std::size_t index = 0;
  std::size_t digits = 0;
  for (char c : host) {
    if (c == '.') {
      if (digits == 0 || ++index > 3) return false;
      digits = 0;
      continue;
    }
    if (c < '0' || c > '9' || ++digits > 3) return false;
    if (digits > 1 && parts[index] == 0) return false;  // no leading zero
    parts[index] = parts[index] * 10 + static_cast<unsigned>(c - '0');
    if (parts[index] > 255) return false;
  }
  return index == 3 && digits > 0 && parts[0] == 127;
}

}  // namespace

bool is_loopback_backend(std::string_view address) {
  if (address.starts_with("http://")) address.remove_prefix(7);
  if (const auto slash = address.find('/'); slash != std::string_view::npos) {
    if (address.substr(slash) != "/") return false;
    address = address.substr(0, slash);
  }
  std::string_view host = address;
  std::string_view port;
  if (address.starts_with("[")) {
    const auto close = address.find(']');
    if (close == std::string_view::npos) return false;
    host = address.substr(1, close - 1);
    const auto rest = address.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return false;
      port = rest.substr(1);
      if (!is_port(port)) return false;
    }
    return host == "::1";
  }
  if (const auto colon = address.rfind(':'); colon != std::string_view::npos) {
    host = address.substr(0, colon);
    port = address.substr(colon + 1);
    if (!is_port(port)) return false;
  }
  return host == "localhost" || is_loopback_v4(host);
}

namespace {

// The platform failure text of a secrets failure: the signed number after
// the step of "<step>:<code> ...", else "unknown".
std::string platform_failure_text(const Failure& failure) {
  std::string_view text = failure.message;
  text = text.substr(0, text.find(' '));
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return "unknown";
  const std::string_view number = text.substr(colon + 1);
  std::string_view digits = number;
  if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) digits.remove_prefix(1);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return "unknown";
  return std::string(number);
}

Failure store_failure(const Failure& failure) { return Failure{failure.code, platform_failure_text(failure)}; }

class DeviceSecretsValues final : public app_binding::ProtectedValueStore {
 public:
  explicit DeviceSecretsValues(std::shared_ptr<const client_protocol::DeviceOnlySecretsPort> secrets)
      : secrets_(std::move(secrets)) {}

  Expected<std::optional<app_binding::ProtectedBytes>> read(std::string_view name) const override {
    auto value = secrets_->read(name);
    if (!value) return tl::unexpected(store_failure(value.error()));
    if (!*value) return std::optional<app_binding::ProtectedBytes>{};
    return std::optional<app_binding::ProtectedBytes>(app_binding::ProtectedBytes(std::move(**value)));
  }
  Expected<void> write(std::string_view name, app_binding::ProtectedBytes value) const override {
    const auto bytes = value.bytes();
    auto written = secrets_->write(name, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    if (!written) return tl::unexpected(store_failure(written.error()));
    return {};
  }
  Expected<void> remove(std::string_view name) const override {
    auto removed = secrets_->remove(name);
    if (!removed) return tl::unexpected(store_failure(removed.error()));
    return {};
  }

 private:
  std::shared_ptr<const client_protocol::DeviceOnlySecretsPort> secrets_;
};

std::string environment_name_of(const std::optional<std::string>& local_backend,
                                std::optional<std::uint8_t> build_channel) {
  if (local_backend) return "local";
  switch (build_channel.value_or(0)) {
    case 1: return "dev";
    case 2: return "alpha";
    default: return "prod";
  }
}

}  // namespace

std::shared_ptr<const app_binding::ProtectedValueStore> protected_values_over(
    std::shared_ptr<const client_protocol::DeviceOnlySecretsPort> secrets) {
  if (!secrets) return nullptr;
  return std::make_shared<DeviceSecretsValues>(std::move(secrets));
}

app_binding::DefinitionNetwork ClientBackend::definition_network() const {
  app_binding::DefinitionNetwork network;
  if (!environment || !http) return network;
  network.http = http;
  network.origin = [environment = environment] { return environment->api_origin(); };
  client_protocol::ClientContext client;
  client.platform = "windows";
  client_protocol::OsRandomSource random;
  client.launch_id = client_protocol::uuid_v4(random);
  network.client_headers = client_protocol::client_identity_headers(client);
  return network;
}

std::shared_ptr<const app_binding::SeedKeyAccess> ClientBackend::seed_keys(
    std::shared_ptr<app_binding::LogSink> log) const {
  auto values = protected_values_over(device_secrets);
  if (!values) return nullptr;
  return std::make_shared<app_binding::SeedKeyStore>(environment_name, std::move(values), std::move(log));
}

std::variant<ComposedClient, CompositionFailure> compose_client_runtime(
    const std::optional<std::string>& local_backend, const std::string& data_folder,
    const runtime::RuntimeHandle& runtime_handle, ClientCompositionPorts ports,
    std::optional<std::uint8_t> build_channel) {
  if (local_backend && !is_loopback_backend(*local_backend)) return CompositionFailure{2, "local_address"};
  ComposedClient composed;
  composed.chosen_region = read_chosen_region(data_folder);
  ClientBackend& backend = composed.backend;
  backend.environment_name = environment_name_of(local_backend, build_channel);
  backend.device_secrets = std::move(ports.device_secrets);
  if (local_backend) {
    // A local backend is one open environment at its own origin.
    std::string origin = *local_backend;
    if (!origin.starts_with("http://")) origin = "http://" + origin;
    if (origin.ends_with('/')) origin.pop_back();
    client_protocol::EnvironmentRecord record;
    record.api_origin = std::move(origin);
    backend.environment =
        client_protocol::ActiveEnvironment::fixed(std::make_shared<const client_protocol::EnvironmentRecord>(record));
  }
  // The core session's one network.
  client_protocol::ServerTrustPorts trust;
  if (backend.environment) {
    trust.pins_for_host = [environment = backend.environment](std::string_view host) {
      return environment->pins_for_host(host);
    };
  }
  trust.roots = ports.roots ? std::move(ports.roots)
                            : std::make_shared<client_protocol::PemRootStore>(std::vector<std::string>{});
  trust.now_seconds = [] { return static_cast<std::int64_t>(std::time(nullptr)); };
  client_protocol::NetworkSettings settings;
  settings.trust = std::make_shared<client_protocol::ServerTrust>(std::move(trust));
  settings.proxies = std::move(ports.proxies);
  settings.environment = backend.environment;
  auto network = client_protocol::Network::create(std::move(settings));
  if (!network) return CompositionFailure{1, "network: " + network.error().message};
  backend.http = *std::move(network);

  auto runtime = std::make_shared<ClientRuntime>();
  // The core session's telemetry queue, on the core's clock.
  // TODO: the telemetry uploader drains it once the account's uploads run
  // in the client runtime; until then recorded events wait in the queue.
  auto telemetry = std::make_shared<client_protocol::Telemetry>(
      [clock = runtime_handle.clock()] { return std::chrono::nanoseconds(clock->now().time_since_epoch()); });
  runtime->attach_telemetry(telemetry);
  client_protocol::client_runtime::RuntimeConfig config;
  config.data_folder = data_folder;
  config.telemetry = std::move(telemetry);
  config.http = backend.http;
  config.environment = backend.environment;
  config.device_secrets = backend.device_secrets;
  config.screen_data_target = std::move(ports.screen_data);
  runtime->attach(client_protocol::client_runtime::RuntimeHandle::start(std::move(config), runtime_handle));
  // The device values, read once here on the runtime while this thread
  // waits; without a data folder they stay in memory.
  std::optional<std::filesystem::path> device_file;
  if (!data_folder.empty()) {
    device_file = client_protocol::storage::paths::device_values_file(
        client_protocol::storage::paths::client_folder(data_folder));
  }
  auto device_values =
      runtime::block_on(runtime_handle, client_protocol::storage::KeyedValues::open(std::move(device_file)));
  runtime->attach_device_values(std::make_shared<const client_protocol::storage::KeyedValues>(
      device_values ? *std::move(device_values) : client_protocol::storage::KeyedValues()));
  // No login session store exists yet: nobody can be signed in.
  runtime->login().send(app_binding::LoginState::signed_out);
  composed.runtime = std::move(runtime);
  return composed;
}

namespace {

// Follows one watched state and writes "{label} {name}" whenever the name of
// the state changes.
template <class T, class Name>
runtime::Async<void> follow_state_names(runtime::WatchReceiver<T> receiver, std::shared_ptr<CoreLogPort> log,
                                        std::string label, Name name) {
  std::string last(name(*receiver.borrow_and_update()));
  while (co_await receiver.changed()) {
    std::string now(name(*receiver.borrow_and_update()));
    if (now == last) continue;
    last = std::move(now);
    log->write_line(label + " " + last);
  }
}

std::string_view login_state_name(app_binding::LoginState state) {
  switch (state) {
    case app_binding::LoginState::signed_out: return "signed_out";
    case app_binding::LoginState::signed_in: return "signed_in";
    case app_binding::LoginState::not_known: break;
  }
  return "not_known";
}

}  // namespace

std::string_view session_phase_name(std::uint8_t phase) {
  static constexpr std::string_view kNames[] = {
      "blocked_update_required", "blocked_onboarding_required", "idle",        "suspended",     "standby",
      "waiting_for_network",     "requesting",                  "connecting",  "backing_off",   "awaiting_agent",
      "established",             "awaiting_removal_reason",     "superseded",
  };
  return phase < std::size(kNames) ? kNames[phase] : "unknown";
}

void spawn_diagnostics_watchers(const app_binding::Tasks& tasks, const ComposedClient& composed,
                                std::shared_ptr<CoreLogPort> log) {
  if (!composed.runtime) return;
  (void)tasks.spawn(follow_state_names(composed.runtime->login().subscribe(), log, "login", login_state_name));
  if (const auto backend = composed.runtime->backend()) {
    (void)tasks.spawn(follow_state_names(backend->watch_session_status(), log, "session",
                                         [](const client_protocol::session::SessionStatus& status) {
                                           return session_phase_name(static_cast<std::uint8_t>(status.phase));
                                         }));
  }
}

}  // namespace tavrin::app_core
