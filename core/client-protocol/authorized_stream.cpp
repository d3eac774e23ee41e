#include "core/client-protocol/authorized_stream.h"

#include <limits>
#include <optional>
#include <utility>

#include "core/client-protocol/account_requests.h"

namespace tavrin::client_protocol {
namespace {

AuthorizedStreamResult failed(AuthorizationError error) { return tl::unexpected(std::move(error)); }

runtime::Async<AuthorizedStreamResult> open_once(std::shared_ptr<const Authorization> authorization,
                                                 HttpRequest request, double stall_seconds, StreamingBound bound,
                                                 std::string bearer) {
  const AuthorizationSettings& settings = authorization->settings();
  auto built = authorized_http_request(settings.account_id, std::move(request), bearer);
  if (!built) co_return failed(std::move(built.error()));
  auto http = settings.http;
  auto opened = co_await http->send_streaming(std::move(*built), stall_seconds, bound);
  if (!opened) co_return failed(AuthorizationError(AuthorizationError::Transport{opened.error().kind}));
  co_return std::move(*opened);
}

runtime::Async<AuthorizedStreamResult> open_with_token(std::shared_ptr<const Authorization> authorization,
                                                       HttpRequest request, double stall_seconds,
                                                       StreamingBound bound) {
  apply_client_headers(authorization->settings().client, request);
  const SessionController controller = authorization->settings().controller;
  const std::optional<std::int64_t> no_minimum;
  auto token = co_await controller.request_token(no_minimum);
  if (!token) co_return failed(std::move(token.error()));
  HttpRequest first = request;
  auto opened = co_await open_once(authorization, std::move(first), stall_seconds, bound, *token);
  if (!opened || opened->head.status != 401) co_return opened;
  // A refused bearer: the answer is dropped (its connection with it), the
  // bearer renewed once, and the second open is final.
  opened->body.reset();
  auto renewed = co_await controller.report_rejected_token(*token);
  if (!renewed) co_return failed(std::move(renewed.error()));
  auto again = co_await open_once(std::move(authorization), std::move(request), stall_seconds, bound, *renewed);
  co_return again;
}

runtime::Async<ChunkRead> read_chunk(AnswerBody* body) {
  auto chunk = co_await body->next_chunk();
  co_return chunk;
}

}  // namespace

runtime::Async<AuthorizedStreamResult> open_authorized_stream(std::shared_ptr<const Authorization> authorization,
                                                              HttpRequest request, double stall_seconds,
                                                              StreamingBound bound,
                                                              std::shared_ptr<runtime::StopCondition> scope_ended) {
  if (!scope_ended) {
    auto opened = co_await open_with_token(std::move(authorization), std::move(request), stall_seconds, bound);
    co_return opened;
  }
  if (scope_ended->is_stopped()) co_return failed(AuthorizationError(AuthorizationError::SessionEnded{}));
  auto work = open_with_token(std::move(authorization), std::move(request), stall_seconds, bound);
  auto raced = co_await runtime::race_stop(scope_ended, std::move(work));
  if (!raced) co_return failed(AuthorizationError(AuthorizationError::SessionEnded{}));
  if (*raced && (*raced)->body) {
    (*raced)->body = std::make_unique<AuthorizedBody>(std::move((*raced)->body), std::move(scope_ended));
  }
  co_return std::move(*raced);
}

runtime::Async<ChunkRead> AuthorizedBody::next_chunk() {
  const TransportError ended{TransportErrorKind::connection};
  if (!scope_ended_) {
    auto chunk = co_await inner_->next_chunk();
    co_return chunk;
  }
  if (scope_ended_->is_stopped()) co_return ended;
  auto read = read_chunk(inner_.get());
  auto raced = co_await runtime::race_stop(scope_ended_, std::move(read));
  if (!raced) co_return ended;
  co_return std::move(*raced);
}

runtime::Async<Expected<HttpAnswer>> AccountStreamAuthorizer::send(HttpRequest request, BodyBound bound) {
  auto authorization = authorization_;
  auto sent = co_await authorization->send(std::move(request), bound, scope_ended_);
  if (!sent) {
    const std::string code = sent.error().code();
    co_return tl::unexpected(Failure{code, "the authorized send failed: " + code});
  }
  co_return std::move(*sent);
}

runtime::Async<Expected<StreamingAnswer>> AccountStreamAuthorizer::send_streaming(HttpRequest request) {
  StreamingBound bound;
  bound.open_budget = std::numeric_limits<std::uint64_t>::max();
  bound.bound = BodyBound{"event_stream", 0, BoundKind::unbounded};
  auto opened = co_await open_authorized_stream(authorization_, std::move(request), kAuthorizedStreamStallSeconds,
                                                bound, scope_ended_);
  if (!opened) {
    const std::string code = opened.error().code();
    co_return tl::unexpected(Failure{code, "the authorized stream open failed: " + code});
  }
  co_return std::move(*opened);
}

}  // namespace tavrin::client_protocol
