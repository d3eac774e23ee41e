#include "core/client-protocol/authorization.h"

#include <utility>

#include "core/client-protocol/account_requests.h"

namespace tavrin::client_protocol {
namespace {

AuthorizedResult failed(AuthorizationError error) { return tl::unexpected(std::move(error)); }

runtime::Async<AuthorizedResult> send_once_task(AuthorizationSettings settings, HttpRequest request,
                                                BodyBound bound, std::string authorization) {
  auto built = authorized_http_request(settings.account_id, std::move(request), authorization);
  if (!built) co_return failed(std::move(built.error()));
  auto sent = co_await settings.http->send(std::move(*built), bound);
  if (!sent) co_return failed(AuthorizationError(AuthorizationError::Transport{sent.error().kind}));
  co_return std::move(*sent);
}

runtime::Async<AuthorizedResult> send_with_token_task(AuthorizationSettings settings, HttpRequest request,
                                                      BodyBound bound) {
  const SessionController& controller = settings.controller;
  const std::optional<std::int64_t> no_minimum;
  auto token = co_await controller.request_token(no_minimum);
  if (!token) co_return failed(std::move(token.error()));
  HttpRequest first = request;
  auto answer = co_await send_once_task(settings, std::move(first), bound, *token);
  if (!answer) co_return answer;

  if (is_update_required(*answer)) {
    if (issued_for_this_client(settings.client, *token)) {
      controller.note_authorization(*token);
      co_return answer;
    }
    // A bearer of an older build: renew it once and ask again.
    auto renewed = co_await controller.report_rejected_token(*token);
    if (!renewed) co_return failed(std::move(renewed.error()));
    auto again = co_await send_once_task(settings, std::move(request), bound, *renewed);
    if (!again || !is_update_required(*again)) co_return again;
    if (issued_for_this_client(settings.client, *renewed)) {
      controller.note_authorization(*renewed);
      co_return again;
    }
    co_return failed(AuthorizationError(AuthorizationError::Unavailable{}));
  }

  if (answer->head.status == 401 && has_body(*answer)) {
    auto renewed = co_await controller.report_rejected_token(*token);
    if (!renewed) co_return failed(std::move(renewed.error()));
    auto again = co_await send_once_task(settings, std::move(request), bound, *renewed);
    co_return again;
  }
  co_return answer;
}

runtime::Async<AuthorizedResult> send_confirmed_task(AuthorizationSettings settings, HttpRequest request,
                                                     BodyBound bound) {
  apply_client_headers(settings.client, request);
  auto answer = co_await send_with_token_task(settings, std::move(request), bound);
  co_return answer;
}

runtime::Async<AuthorizedResult> send_task(AuthorizationSettings settings, HttpRequest request, BodyBound bound,
                                           std::shared_ptr<runtime::StopCondition> scope_ended) {
  if (!scope_ended) {
    auto answer = co_await send_confirmed_task(std::move(settings), std::move(request), bound);
    co_return answer;
  }
  auto work = send_confirmed_task(std::move(settings), std::move(request), bound);
  auto raced = co_await runtime::race_stop(std::move(scope_ended), std::move(work));
  if (!raced) co_return failed(AuthorizationError(AuthorizationError::SessionEnded{}));
  co_return std::move(*raced);
}

}  // namespace

runtime::Async<AuthorizedResult> Authorization::send(HttpRequest request, BodyBound bound,
                                                     std::shared_ptr<runtime::StopCondition> scope_ended) const {
  return send_task(settings_, std::move(request), bound, std::move(scope_ended));
}

runtime::Async<AuthorizedResult> Authorization::send_confirmed(HttpRequest request, BodyBound bound) const {
  return send_confirmed_task(settings_, std::move(request), bound);
}

runtime::Async<AuthorizedResult> Authorization::send_with_token(HttpRequest request, BodyBound bound) const {
  return send_with_token_task(settings_, std::move(request), bound);
}

runtime::Async<AuthorizedResult> Authorization::send_once(HttpRequest request, BodyBound bound,
                                                          std::string authorization) const {
  return send_once_task(settings_, std::move(request), bound, std::move(authorization));
}

}  // namespace tavrin::client_protocol
