#include "core/client-protocol/account_api_transport.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "core/client-protocol/account_requests.h"
#include "core/client-protocol/answer_status.h"
#include "core/client-protocol/retry_schedule.h"
#include "core/runtime/clock.h"

namespace tavrin::client_protocol {
namespace {

using Settings = std::shared_ptr<const AccountApiTransportSettings>;
using SendOutcome = Expected<HttpAnswer, ApiError>;

constexpr double kBaseDelays[] = {1, 2, 4, 8};
constexpr std::size_t kMaxRetries = 4;

ApiError from_authorization(const AuthorizationError& error) {
  return ApiError(ApiError::Authorization{error.code()});
}

std::optional<std::span<const std::uint8_t>> body_span(const HttpAnswer& answer) {
  if (!answer.body) return std::nullopt;
  return std::span<const std::uint8_t>(*answer.body);
}

// Whether a sending reports to the screen-data listener and the account scope.
enum class Reports : bool { none, all };

using Exchange = Expected<HttpAnswer, AuthorizationError>;

runtime::Async<Exchange> exchange(Settings settings, HttpRequest request, BodyBound bound, Reports reports) {
  auto sent = co_await settings->authorization->send(std::move(request), bound, settings->scope_ended);
  if (!sent || reports == Reports::none) co_return sent;
  HttpAnswer& answer = *sent;

  if (settings->screen_data_changed && answer.is_success()) {
    if (const std::string* value = answer.head.header("screen-data-changed")) {
      std::vector<std::string> names = screen_data_names(*value);
      if (!names.empty()) co_await settings->screen_data_changed(std::move(names));
    }
  }
  if (answer.head.status == 403 && settings->desktop_not_allowed) {
    const ApiError refusal = ApiError::from_status(403, body_span(answer));
    if (std::holds_alternative<ApiError::Rejected>(refusal.value()) && refusal.code() == "desktop_not_allowed") {
      settings->desktop_not_allowed();
    }
  }
  co_return sent;
}

runtime::Async<SendOutcome> send_http(Settings settings, HttpRequest request, BodyBound bound) {
  auto sent = co_await exchange(std::move(settings), std::move(request), bound, Reports::all);
  if (!sent) co_return tl::unexpected(from_authorization(sent.error()));
  co_return std::move(*sent);
}

runtime::Async<Exchange> exchange_with_retry(Settings settings, HttpRequest request, BodyBound bound,
                                             bool stop_on_core_unavailable, Reports reports) {
  for (std::size_t retry = 0;; ++retry) {
    HttpRequest copy = request;
    auto sent = co_await exchange(settings, std::move(copy), bound, reports);
    if (!sent || sent->head.status != 503 || retry >= kMaxRetries) co_return sent;
    const ApiError error = ApiError::from_status(503, body_span(*sent));
    const bool readable = std::holds_alternative<ApiError::Rejected>(error.value());
    const std::string code = error.code();
    std::optional<double> hint;
    if (readable && code == "core_unavailable" && !stop_on_core_unavailable) {
      const std::string* header = sent->head.header("retry-after");
      const double seconds =
          retry_after_seconds(header ? std::optional<std::string_view>(*header) : std::nullopt);
      if (seconds > 0) hint = seconds;
    } else if (!(readable && code == "core_starting")) {
      co_return sent;
    }
    const double jitter = jitter_factor(*settings->random);
    const double wait = core_retry_wait(retry, jitter, hint);
    const auto nanos = std::chrono::duration_cast<runtime::Clock::duration>(std::chrono::duration<double>(wait));
    co_await runtime::sleep_for(nanos);
  }
}

runtime::Async<SendOutcome> send_with_retry_http(Settings settings, HttpRequest request, BodyBound bound,
                                                 bool stop_on_core_unavailable) {
  auto sent = co_await exchange_with_retry(std::move(settings), std::move(request), bound,
                                           stop_on_core_unavailable, Reports::all);
  if (!sent) co_return tl::unexpected(from_authorization(sent.error()));
  co_return std::move(*sent);
}

runtime::Async<Expected<std::vector<std::uint8_t>, ApiError>> request_task(Settings settings, ApiRequest request) {
  HttpRequest http = request.describe();
  auto sent = co_await send_with_retry_http(std::move(settings), std::move(http), request.bound, false);
  if (!sent) co_return tl::unexpected(std::move(sent.error()));
  co_return into_success_body(std::move(*sent));
}

runtime::Async<Expected<std::vector<std::uint8_t>, ApiError>> call_task(Settings settings, HttpMethod method,
                                                                        ApiPath path,
                                                                        std::optional<std::vector<std::uint8_t>> body,
                                                                        BodyBound bound) {
  ApiRequest request;
  request.method = method;
  const std::string origin = settings->origin ? settings->origin() : std::string();
  request.url = path.to_url(origin_without_trailing_slashes(origin));
  request.body = std::move(body);
  request.bound = bound;
  HttpRequest http = request.describe();
  auto sent = co_await send_http(std::move(settings), std::move(http), bound);
  if (!sent) co_return tl::unexpected(std::move(sent.error()));
  co_return into_success_body(std::move(*sent));
}

runtime::Async<Expected<HttpAnswer, ApiFailure>> send_authorized_with_retry_task(Settings settings,
                                                                                 HttpRequest request,
                                                                                 BodyBound bound) {
  auto sent = co_await exchange_with_retry(std::move(settings), std::move(request), bound, false, Reports::none);
  if (!sent) co_return tl::unexpected(api_failure_from_session_failure(sent.error()));
  if (sent->is_success()) co_return std::move(*sent);
  auto mapped = status_failure(std::move(*sent));
  co_return tl::unexpected(std::move(std::get<StatusFailure>(mapped).failure));
}

}  // namespace

ApiFailure api_failure_from_session_failure(const AuthorizationError& error) {
  ApiFailure failure;
  if (const auto* transport = std::get_if<AuthorizationError::Transport>(&error.value())) {
    failure.code = "transport";
    failure.detail = std::string(transport_error_word(transport->kind));
    return failure;
  }
  failure.code = "unauthenticated";
  failure.detail = error.code();
  return failure;
}

HttpRequest ApiRequest::describe() const {
  HttpRequest request;
  request.method = method;
  request.url = url;
  for (const Header& header : headers) request.headers.set(header.name, header.value);
  if (body) {
    request.headers.set_default_text("Content-Type", "application/json");
    request.body = std::make_shared<const std::vector<std::uint8_t>>(*body);
  }
  return request;
}

Expected<std::vector<std::uint8_t>, ApiError> into_success_body(HttpAnswer answer) {
  if (answer.is_success()) {
    if (!answer.body) return tl::unexpected(ApiError(ApiError::BodyOverBound{answer.head.status}));
    return std::move(*answer.body);
  }
  return tl::unexpected(ApiError::from_status(answer.head.status, body_span(answer)));
}

double core_retry_wait(std::size_t retry, double jitter, std::optional<double> hint_seconds) {
  const double base = std::max(0.0, jitter * kBaseDelays[std::min(retry, std::size_t{3})]);
  if (!hint_seconds) return base;
  return std::max(base, server_wait(*hint_seconds, kDefaultServerWaitCap, jitter));
}

runtime::Async<SendOutcome> AccountApiTransport::send(ApiRequest request) const {
  HttpRequest http = request.describe();
  return send_http(settings_, std::move(http), request.bound);
}

runtime::Async<SendOutcome> AccountApiTransport::send_with_retry(ApiRequest request,
                                                                 bool stop_on_core_unavailable) const {
  HttpRequest http = request.describe();
  return send_with_retry_http(settings_, std::move(http), request.bound, stop_on_core_unavailable);
}

runtime::Async<Expected<std::vector<std::uint8_t>, ApiError>> AccountApiTransport::request(ApiRequest request) const {
  return request_task(settings_, std::move(request));
}

runtime::Async<Expected<std::vector<std::uint8_t>, ApiError>> AccountApiTransport::call(
    HttpMethod method, ApiPath path, std::optional<std::vector<std::uint8_t>> body, BodyBound bound) const {
  return call_task(settings_, method, std::move(path), std::move(body), bound);
}

runtime::Async<Expected<HttpAnswer, ApiFailure>> AccountApiTransport::send_authorized_with_retry(
    HttpRequest request, BodyBound bound) const {
  return send_authorized_with_retry_task(settings_, std::move(request), bound);
}

std::string AccountApiTransport::api_origin() const { return settings_->origin ? settings_->origin() : std::string(); }

runtime::Async<SendOutcome> AccountApiTransport::send_with_retry(HttpRequest request, BodyBound bound) {
  return send_with_retry_http(settings_, std::move(request), bound, false);
}

}  // namespace tavrin::client_protocol
