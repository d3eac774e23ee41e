#include "core/client-protocol/host_admission.h"

#include "core/base/ascii.h"
#include "core/client-protocol/host_names.h"
#include "core/client-protocol/trust_telemetry.h"

namespace tavrin::client_protocol {
namespace {

// The host matches suffix S when it is longer than S, ends with "." + S and
// the label part before that "." is not empty; a pinned suffix admits exactly
// one label below it.
bool under_suffix(std::string_view host, std::string_view suffix, bool one_label) {
  if (host.size() <= suffix.size() + 1) return false;
  if (host.substr(host.size() - suffix.size()) != suffix) return false;
  if (host[host.size() - suffix.size() - 1] != '.') return false;
  const std::string_view labels = host.substr(0, host.size() - suffix.size() - 1);
  if (labels.empty()) return false;
  return !one_label || labels.find('.') == std::string_view::npos;
}


}  // namespace

std::string_view server_field_word(ServerField field) {
  switch (field) {
    case ServerField::livekit_url: return "livekit_url";
    case ServerField::live_view_url: return "live_view_url";
    case ServerField::assets_base_url: return "assets_base_url";
    case ServerField::ui_asset_redirect_url: return "ui_asset_redirect_url";
    case ServerField::agent_media_url: return "agent_media_url";
    case ServerField::dictation_url: return "dictation_url";
  }
  return "livekit_url";
}

std::optional<ServerField> server_field_from_byte(std::uint8_t byte) {
  if (byte > 5) return std::nullopt;
  return static_cast<ServerField>(byte);
}

std::optional<AdmittedUrl> admit_url(const EnvironmentEndpoints& entry, std::string_view url) {
  auto parts = split_origin(url);
  if (!parts) return std::nullopt;
  const std::string& scheme = parts->scheme;
  if (entry.is_open()) {
    const bool known = scheme == "ws" || scheme == "wss" || scheme == "http" || scheme == "https";
    if (!known || parts->host.empty()) return std::nullopt;
    return AdmittedUrl{std::string(url), std::move(parts->host)};
  }
  if (scheme != "wss" && scheme != "https") return std::nullopt;
  if (!checked_host_name(parts->host)) return std::nullopt;

  std::uint16_t port = 443;
  if (!parts->rest.empty() && parts->rest.front() == ':') {
    std::string_view port_text = parts->rest.substr(1);
    port_text = port_text.substr(0, port_text.find_first_of("#/?"));
    const auto parsed = parse_port(port_text);
    if (!parsed) return std::nullopt;
    port = *parsed;
  }
  const std::string& host = parts->host;
  const auto admitted = [&]() { return AdmittedUrl{std::string(url), host}; };

  if (host == entry.api_host() && port == 443) return admitted();
  if (const auto found = entry.hosts().find(host); found != entry.hosts().end()) {
    if (found->second.ports.contains(port)) return admitted();
  }
  for (const auto& [suffix, admitted_host] : entry.host_suffixes()) {
    if (!admitted_host.ports.contains(port)) continue;
    if (under_suffix(host, suffix, admitted_host.pinned)) return admitted();
  }
  return std::nullopt;
}

SharedPins pins_for_host(const EnvironmentEndpoints& entry, std::string_view host_text) {
  if (entry.is_open()) return nullptr;
  const std::string host = ascii::lowered(host_text);
  if (host == entry.api_host()) return entry.pins();
  if (const auto found = entry.hosts().find(host); found != entry.hosts().end()) {
    if (found->second.pinned) return entry.pins();
  }
  for (const auto& [suffix, admitted_host] : entry.host_suffixes()) {
    if (admitted_host.pinned && under_suffix(host, suffix, true)) return entry.pins();
  }
  return nullptr;
}

std::optional<AdmittedUrl> admit_server_url(const EnvironmentEndpoints& entry, std::string_view url,
                                            ServerField field, NetworkTrustTelemetry* telemetry) {
  auto admitted = admit_url(entry, url);
  if (admitted && field == ServerField::livekit_url && pins_for_host(entry, admitted->host)) {
    admitted.reset();
  }
  if (admitted) return admitted;
  if (telemetry != nullptr) {
    std::optional<std::string> host;
    if (auto parts = split_origin(url)) host = checked_host_name(parts->host);
    telemetry->server_host_rejected(field, host);
  }
  return std::nullopt;
}

std::optional<std::string> checked_origin(std::string_view text) {
  const auto parts = split_host_port(text);
  if (!parts) return std::nullopt;
  std::uint16_t default_port = 0;
  if (parts->scheme == "https") {
    default_port = 443;
  } else if (parts->scheme == "http") {
    default_port = 80;
  } else {
    return std::nullopt;
  }
  if (!is_origin_host(parts->host)) return std::nullopt;
  if (parts->port && *parts->port == default_port) return std::nullopt;
  return std::string(text);
}

}  // namespace tavrin::client_protocol
