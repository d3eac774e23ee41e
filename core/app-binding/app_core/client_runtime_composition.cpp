#include "core/app-binding/app_core/client_runtime_composition.h"

#include "core/app-binding/client_runtime.h"
#include "core/client-protocol/client_runtime.h"

#include <cstdlib>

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

std::variant<std::shared_ptr<ClientRuntime>, CompositionFailure> compose_client_runtime(
    const std::optional<std::string>& local_backend, const std::string& data_folder,
    const runtime::RuntimeHandle& runtime_handle) {
  if (local_backend && !is_loopback_backend(*local_backend)) return CompositionFailure{2, "local_address"};
  auto runtime = std::make_shared<ClientRuntime>();
  client_protocol::client_runtime::RuntimeConfig config;
  config.data_folder = data_folder;
  runtime->attach(client_protocol::client_runtime::RuntimeHandle::start(std::move(config), runtime_handle));
  // No login session store exists yet: nobody can be signed in.
  runtime->login().send(app_binding::LoginState::signed_out);
  return runtime;
}

}  // namespace tavrin::app_core
