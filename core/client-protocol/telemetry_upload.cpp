#include "core/client-protocol/telemetry_upload.h"

#include <utility>

#include "core/client-protocol/account_api_transport.h"

namespace tavrin::client_protocol {

UploadVerdict telemetry_verdict(std::optional<std::uint16_t> status) {
  if (!status) return UploadVerdict::kept;
  if (*status >= 200 && *status <= 299) return UploadVerdict::accepted;
  if (*status == 401) return UploadVerdict::kept;
  if (*status >= 400 && *status <= 499) return UploadVerdict::dropped;
  return UploadVerdict::kept;
}

runtime::Async<UploadVerdict> send_telemetry_batch(TelemetryUploadSettings settings, std::vector<std::uint8_t> batch) {
  HttpRequest request;
  request.method = HttpMethod::post;
  request.url = (settings.origin ? settings.origin() : std::string()) + "/api/telemetry";
  request.headers.set_text("Content-Type", "application/json");
  request.body = std::make_shared<const std::vector<std::uint8_t>>(std::move(batch));
  const BodyBound bound = kAccountAnswerBound;
  std::optional<std::uint16_t> status;
  if (settings.holds_login_session && settings.holds_login_session() && settings.authorization) {
    auto authorization = settings.authorization;
    auto sent = co_await authorization->send(std::move(request), bound, nullptr);
    if (sent) status = sent->head.status;
  } else {
    for (auto& [name, value] : client_identity_headers(settings.client)) request.headers.set(name, std::move(value));
    for (auto& [name, value] : region_headers(settings.client)) request.headers.set(name, std::move(value));
    auto http = settings.http;
    auto sent = co_await http->send(std::move(request), bound);
    if (sent) status = sent->head.status;
  }
  co_return telemetry_verdict(status);
}

}  // namespace tavrin::client_protocol
