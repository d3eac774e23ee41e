#include "core/app-binding/definition_delivery.h"

#include <algorithm>
#include <span>

#include "core/client-protocol/api_error.h"
#include "core/client-protocol/retry_schedule.h"
#include "core/client-protocol/url_paths.h"

namespace tavrin::app_binding {

namespace {

using client_protocol::ChunkRead;

bool is_retry_status(std::uint16_t status) {
  return status == 408 || status == 429 || status == 502 || status == 503 || status == 504;
}

}  // namespace

std::string_view definition_path(DefinitionRequestKind kind) {
  switch (kind) {
    case DefinitionRequestKind::Public: return "api/ui-definitions/public";
    case DefinitionRequestKind::Account: return "api/ui-definitions/account";
    case DefinitionRequestKind::SeedKey: return "api/ui-definitions/seed-key";
  }
  return {};
}

std::string_view definition_request_class(DefinitionRequestKind kind) {
  return kind == DefinitionRequestKind::SeedKey ? "account_answer" : "definition_delivery";
}

std::uint64_t definition_body_bound(DefinitionRequestKind kind) {
  return kind == DefinitionRequestKind::SeedKey ? 65'536 : 33'554'432;
}

runtime::Async<void> fetch_definitions(DefinitionRequest request) {
  const auto path = client_protocol::ApiPath::parse(definition_path(request.kind));

  client_protocol::HttpRequest http;
  http.method = client_protocol::HttpMethod::post;
  http.url = request.account ? path.to_url(request.account->api_origin)
                             : request.network.origin() + "/" + path.to_text();
  for (auto& header : request.headers) http.headers.set(header.name, std::move(header.value));
  if (!request.body.empty()) {
    http.headers.set_default("Content-Type", "application/json");
    http.body = std::make_shared<const std::vector<std::uint8_t>>(std::move(request.body));
  }
  if (!request.account) {
    // A header the driver set wins over the client's own.
    for (auto& [name, value] : request.network.client_headers) {
      if (!value.empty()) http.headers.set_default(name, value);
    }
  }
  const double timeout = static_cast<double>(request.timeout_seconds.count()) +
                         static_cast<double>(request.timeout_nanos.count()) / 1e9;
  http.timeout_seconds = std::max(0.0, timeout);

  const std::uint64_t limit = definition_body_bound(request.kind);
  const client_protocol::StreamingBound bound{
      limit, client_protocol::BodyBound{definition_request_class(request.kind), limit,
                                        client_protocol::BoundKind::bounded_named}};
  auto sender = request.account ? request.account->authorized : request.network.http;
  auto sent = co_await sender->send_streaming(std::move(http), -1.0, bound);
  sender.reset();

  DefinitionAnswer answer = DefinitionUnavailable{};
  if (sent) {
    const std::uint16_t status = sent->head.status;
    if (is_retry_status(status)) {
      const std::string* header = sent->head.header("retry-after");
      double seconds = client_protocol::retry_after_seconds(
          header ? std::optional<std::string_view>(*header) : std::nullopt);
      seconds = std::min(seconds, static_cast<double>(kLongestDefinitionRetryAfter.count()));
      answer = DefinitionUnavailable{std::chrono::duration<double>(seconds), status};
    } else {
      std::vector<std::uint8_t> body;
      bool read_whole = false;
      bool refused = false;
      auto stream = std::move(sent->body);
      while (stream) {
        ChunkRead step = co_await stream->next_chunk();
        if (auto* chunk = std::get_if<std::vector<std::uint8_t>>(&step)) {
          if (body.size() + chunk->size() > limit) {
            refused = true;
            break;
          }
          body.insert(body.end(), chunk->begin(), chunk->end());
          continue;
        }
        if (std::holds_alternative<client_protocol::BodyEnd>(step)) read_whole = true;
        if (std::holds_alternative<client_protocol::OverBound>(step)) refused = true;
        break;
      }
      if (refused) {
        answer = DefinitionUnreadable{status};
      } else if (read_whole) {
        bool desktop_not_allowed = false;
        if (request.account && status == 403) {
          const auto error = client_protocol::ApiError::from_error_body(
              status, std::span<const std::uint8_t>(body));
          desktop_not_allowed = error.code() == "desktop_not_allowed";
        }
        if (desktop_not_allowed) {
          if (request.account->scope) request.account->scope->submit_desktop_not_allowed_if_live();
          answer = DefinitionDesktopNotAllowed{};
        } else {
          answer = DefinitionAnswerBody{std::move(body), status};
        }
      }
      // A body stream that failed leaves the answer unavailable, no status.
    }
  }
  std::move(request.responder).respond(std::move(answer));
}

}  // namespace tavrin::app_binding
