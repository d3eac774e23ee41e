#pragma once

// The upload of one telemetry batch: POST "<origin>/api/telemetry" with the
// batch as its JSON body. While a login session is held it goes through the
// account's authorized send; otherwise it carries only the client identity
// and region headers, straight over the HTTP transport, without a bearer.
// Never retried here: every outcome is a verdict for the uploader.
//
// Runs inside the caller's task; no thread affinity.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/client-protocol/authorization.h"
#include "core/client-protocol/http_transport.h"
#include "core/runtime/async.h"

namespace tavrin::client_protocol {

enum class UploadVerdict : std::uint8_t {
  dropped = 0,   // refused for good
  kept = 1,      // send again later
  accepted = 2,
};

// None: the exchange failed (kept). 2xx accepted; 401 kept; other 4xx dropped;
// everything else kept.
[[nodiscard]] UploadVerdict telemetry_verdict(std::optional<std::uint16_t> status);

struct TelemetryUploadSettings {
  std::shared_ptr<const Authorization> authorization;
  std::shared_ptr<HttpTransport> http;
  ClientContext client;
  // The active environment's API origin, as it is.
  std::function<std::string()> origin;
  // Whether the client holds a login session now.
  std::function<bool()> holds_login_session;
};

[[nodiscard]] runtime::Async<UploadVerdict> send_telemetry_batch(TelemetryUploadSettings settings,
                                                                 std::vector<std::uint8_t> batch);

}  // namespace tavrin::client_protocol
