#pragma once

// Host admission of one environment entry: whether a URL may be requested at
// all, whether a TLS server host must end at a pinned certificate authority,
// and whether a text is an acceptable plain origin. Pure functions over the
// immutable entry; callable from any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/client-protocol/endpoints_document.h"

namespace tavrin::client_protocol {

class NetworkTrustTelemetry;

// An admitted URL: owned copies of the URL and of its lower-cased host.
struct AdmittedUrl {
  std::string url;
  std::string host;

  friend bool operator==(const AdmittedUrl&, const AdmittedUrl&) = default;
};

// The fields of server answers whose URLs are admitted by field.
enum class ServerField : std::uint8_t {
  livekit_url = 0,
  live_view_url = 1,
  assets_base_url = 2,
  ui_asset_redirect_url = 3,
  agent_media_url = 4,
  dictation_url = 5,
};

// "livekit_url", "live_view_url", "assets_base_url", "ui_asset_redirect_url",
// "agent_media_url", "dictation_url".
[[nodiscard]] std::string_view server_field_word(ServerField field);
// The field of an admission class byte 0..5; nothing for any other byte.
[[nodiscard]] std::optional<ServerField> server_field_from_byte(std::uint8_t byte);

// Whether the entry admits the URL. A listed entry admits only https and wss
// URLs to its API host on 443, its listed hosts on their ports and hosts under
// its suffixes (one label below a pinned suffix, any depth below an unpinned
// one); the open entry admits ws, wss, http and https URLs with a host.
[[nodiscard]] std::optional<AdmittedUrl> admit_url(const EnvironmentEndpoints& entry,
                                                   std::string_view url);

// The entry's pins when connections to `host` must end at a pinned authority.
[[nodiscard]] SharedPins pins_for_host(const EnvironmentEndpoints& entry, std::string_view host);

// Admission of a URL taken from a field of a server answer. As admit_url, and
// for livekit_url a pinned host is refused too: that client cannot check pinned
// authorities, so a host that would need them is refused like a host outside
// the list, with the same answer and the same report. On refusal
// "server_host_rejected" is reported with the field and the URL's host (when
// it is a checked host name; otherwise no host). `telemetry` may be null.
[[nodiscard]] std::optional<AdmittedUrl> admit_server_url(const EnvironmentEndpoints& entry,
                                                          std::string_view url, ServerField field,
                                                          NetworkTrustTelemetry* telemetry);

// A plain origin "https://host[:port]" or "http://host[:port]": the scheme as
// written, an origin host (is_origin_host), no path, no explicit default port.
[[nodiscard]] std::optional<std::string> checked_origin(std::string_view text);

}  // namespace tavrin::client_protocol
