#include "core/client-protocol/authorization.h"

#include <utility>

#include "core/base/json_text.h"
#include "core/client-protocol/account_requests.h"
#include "core/client-protocol/url_paths.h"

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

AuthorizedResult confirmation_failed(const UserConfirmationError& error) {
  return failed(AuthorizationError(AuthorizationError::UserConfirmation{error.code()}));
}

// Signs the challenge with the stored key on the blocking pool, sets the two
// answer headers and sends once more; that outcome is final.
runtime::Async<AuthorizedResult> answer_challenge(AuthorizationSettings settings,
                                                  std::shared_ptr<UserConfirmationState> state, HttpRequest request,
                                                  BodyBound bound, std::string challenge) {
  auto loaded = state->load_key();
  if (!loaded) {
    if (loaded.error().kind == KeyLoadFailure::Kind::unparsed) state->mark_key_registered();
    co_return confirmation_failed(loaded.error().to_error());
  }
  if (!loaded->has_value()) {
    state->mark_key_registered();
    co_return confirmation_failed(UserConfirmationError::KeyLost{});
  }
  auto job = [state, representation = std::move((*loaded)->representation), challenge] {
    return state->sign_challenge(representation, challenge);
  };
  auto signed_challenge = co_await runtime::run_blocking(std::move(job));
  if (!signed_challenge) co_return confirmation_failed(UserConfirmationError::RuntimeClosed{});
  if (!*signed_challenge) {
    const KeyPortError& error = signed_challenge->error();
    if (std::holds_alternative<KeyPortError::Invalidated>(error.value)) state->mark_key_registered();
    co_return confirmation_failed(UserConfirmationError::from_sign(error));
  }
  request.headers.set("X-Tavrin-User-Confirmation-Challenge", std::move(challenge));
  request.headers.set("X-Tavrin-User-Confirmation", std::move(**signed_challenge));
  auto answer = co_await send_with_token_task(std::move(settings), std::move(request), bound);
  co_return answer;
}

runtime::Async<Expected<bool, AuthorizationError>> register_key_task(AuthorizationSettings settings,
                                                                     ConfirmationSettings confirmation,
                                                                     UserConfirmationKey key, BodyBound bound) {
  const std::string origin = confirmation.origin ? confirmation.origin() : std::string();
  const std::string_view base = origin_without_trailing_slashes(origin);
  if (base.empty()) {
    co_return tl::unexpected(AuthorizationError(AuthorizationError::Transport{TransportErrorKind::invalid_request}));
  }
  HttpRequest request;
  request.method = HttpMethod::post;
  request.url = std::string(base) + "/api/login-sessions/user-confirmation-key";
  json::JsonObject body;
  body.insert("public_key", json::JsonValue::from_string(key.public_key_text()));
  request.with_json_body(json::JsonValue::from_object(std::move(body)));
  apply_client_headers(settings.client, request);
  auto answer = co_await send_with_token_task(std::move(settings), std::move(request), bound);
  if (!answer) co_return tl::unexpected(std::move(answer.error()));
  const std::uint16_t status = answer->head.status;
  if (status == 200) co_return true;
  std::optional<std::string> detail;
  if (answer->body) {
    auto parsed = json::parse(std::span<const std::uint8_t>(*answer->body));
    const json::JsonValue* value = parsed && parsed->is_object() ? parsed->get("detail") : nullptr;
    if (auto text = value != nullptr ? value->as_str() : std::nullopt) detail = std::string(*text);
  }
  if (status == 409 && detail == "user_confirmation_key_exists") {
    confirmation.state->mark_key_registered();
    co_return false;
  }
  const UserConfirmationError not_bound(UserConfirmationError::NotBound{status, detail});
  co_return tl::unexpected(AuthorizationError(AuthorizationError::UserConfirmation{not_bound.code()}));
}

// The backend holds no key for this login session: register the stored key,
// or a new one, then send the request again.
runtime::Async<AuthorizedResult> register_and_resend(AuthorizationSettings settings,
                                                     ConfirmationSettings confirmation, HttpRequest request,
                                                     BodyBound bound) {
  const std::shared_ptr<UserConfirmationState> state = confirmation.state;
  if (state->key_registered()) co_return confirmation_failed(UserConfirmationError::KeyLost{});
  auto loaded = state->load_key();
  if (!loaded && loaded.error().kind == KeyLoadFailure::Kind::not_read) {
    co_return confirmation_failed(loaded.error().to_error());
  }
  std::optional<UserConfirmationKey> key;
  if (loaded && loaded->has_value()) key = std::move(**loaded);
  if (!key) {
    auto job = [state] { return state->create_key(); };
    auto created = co_await runtime::run_blocking(std::move(job));
    if (!created) co_return confirmation_failed(UserConfirmationError::RuntimeClosed{});
    if (!*created) co_return confirmation_failed(UserConfirmationError::from_create(created->error()));
    key = std::move(**created);
  }
  auto registered = co_await register_key_task(settings, confirmation, std::move(*key), bound);
  if (!registered) co_return failed(std::move(registered.error()));
  if (!*registered) co_return confirmation_failed(UserConfirmationError::KeyLost{});

  HttpRequest again = request;
  auto answer = co_await send_with_token_task(settings, std::move(again), bound);
  if (!answer) co_return answer;
  ConfirmationDemand demand = read_confirmation_challenge(*answer);
  if (auto* required = std::get_if<ConfirmationRequired>(&demand)) {
    auto signed_answer = co_await answer_challenge(std::move(settings), state, std::move(request), bound,
                                                   std::move(required->challenge));
    co_return signed_answer;
  }
  co_return answer;
}

runtime::Async<AuthorizedResult> send_confirmed_task(AuthorizationSettings settings,
                                                     ConfirmationSettings confirmation, HttpRequest request,
                                                     BodyBound bound) {
  apply_client_headers(settings.client, request);
  HttpRequest first = request;
  auto answer = co_await send_with_token_task(settings, std::move(first), bound);
  if (!answer || !confirmation.state) co_return answer;
  ConfirmationDemand demand = read_confirmation_challenge(*answer);
  if (auto* required = std::get_if<ConfirmationRequired>(&demand)) {
    std::shared_ptr<UserConfirmationState> state = confirmation.state;
    auto signed_answer = co_await answer_challenge(std::move(settings), std::move(state), std::move(request),
                                                   bound, std::move(required->challenge));
    co_return signed_answer;
  }
  if (std::holds_alternative<ConfirmationUnavailable>(demand)) {
    auto resent = co_await register_and_resend(std::move(settings), std::move(confirmation), std::move(request),
                                               bound);
    co_return resent;
  }
  co_return answer;
}

runtime::Async<void> register_at_start_task(AuthorizationSettings settings, ConfirmationSettings confirmation) {
  const std::shared_ptr<UserConfirmationState> state = confirmation.state;
  if (!state || state->key_registered()) co_return;
  auto loaded = state->load_key();
  if (loaded && !loaded->has_value()) co_return;
  if (!loaded) {
    state->report_registration(RegistrationReport{RegistrationReport::Failed{loaded.error().to_error().code()}});
    co_return;
  }
  auto registered = co_await register_key_task(std::move(settings), std::move(confirmation), std::move(**loaded),
                                               kUserConfirmationKeyBound);
  if (!registered) {
    state->report_registration(RegistrationReport{RegistrationReport::Failed{registered.error().code()}});
  } else if (*registered) {
    state->report_registration(RegistrationReport{RegistrationReport::Bound{}});
  } else {
    state->report_registration(RegistrationReport{RegistrationReport::NotBound{}});
  }
}

runtime::Async<AuthorizedResult> send_task(AuthorizationSettings settings, ConfirmationSettings confirmation,
                                           HttpRequest request, BodyBound bound,
                                           std::shared_ptr<runtime::StopCondition> scope_ended) {
  if (!scope_ended) {
    auto answer = co_await send_confirmed_task(std::move(settings), std::move(confirmation), std::move(request),
                                               bound);
    co_return answer;
  }
  auto work = send_confirmed_task(std::move(settings), std::move(confirmation), std::move(request), bound);
  auto raced = co_await runtime::race_stop(std::move(scope_ended), std::move(work));
  if (!raced) co_return failed(AuthorizationError(AuthorizationError::SessionEnded{}));
  co_return std::move(*raced);
}

}  // namespace

runtime::Async<AuthorizedResult> Authorization::send(HttpRequest request, BodyBound bound,
                                                     std::shared_ptr<runtime::StopCondition> scope_ended) const {
  return send_task(settings_, confirmation_, std::move(request), bound, std::move(scope_ended));
}

runtime::Async<AuthorizedResult> Authorization::send_confirmed(HttpRequest request, BodyBound bound) const {
  return send_confirmed_task(settings_, confirmation_, std::move(request), bound);
}

runtime::Async<AuthorizedResult> Authorization::send_with_token(HttpRequest request, BodyBound bound) const {
  return send_with_token_task(settings_, std::move(request), bound);
}

runtime::Async<AuthorizedResult> Authorization::send_once(HttpRequest request, BodyBound bound,
                                                          std::string authorization) const {
  return send_once_task(settings_, std::move(request), bound, std::move(authorization));
}

runtime::Async<Expected<bool, AuthorizationError>> Authorization::register_key(UserConfirmationKey key,
                                                                               BodyBound bound) const {
  return register_key_task(settings_, confirmation_, std::move(key), bound);
}

runtime::Async<void> Authorization::register_key_at_start() const {
  return register_at_start_task(settings_, confirmation_);
}

}  // namespace tavrin::client_protocol
