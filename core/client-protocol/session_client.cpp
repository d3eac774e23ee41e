#include "core/client-protocol/session_client.h"

#include <utility>

#include "core/base/json_text.h"

namespace tavrin::client_protocol {
namespace {

json::JsonObject token_body(std::string_view key, std::string token) {
  json::JsonObject body;
  body.insert(std::string(key), json::JsonValue::from_string(std::move(token)));
  return body;
}

runtime::Async<LoginRouteOutcome> perform_task(SessionClient client, std::string path, json::JsonObject body) {
  HttpRequest request = build_login_request(client, HttpMethod::post, path, &body, std::nullopt);
  const std::int64_t sent_at = client.clock->now_millis();
  auto sent = co_await client.http->send(std::move(request), kLoginAnswerBound);
  auto outcome = map_login_answer(sent);
  if (outcome) outcome->sent_at = sent_at;
  co_return outcome;
}

runtime::Async<Expected<LoginSessionOutcome, LoginRouteFailure>> create_task(SessionClient client,
                                                                             json::JsonObject grant) {
  std::string path = "/api/login-sessions";
  auto outcome = co_await perform_task(client, std::move(path), std::move(grant));
  if (!outcome) co_return tl::unexpected(std::move(outcome.error()));
  co_return read_login_session_outcome(*outcome);
}

runtime::Async<Expected<LoginSessionTokens, LoginRouteFailure>> refresh_task(SessionClient client,
                                                                             std::string token) {
  json::JsonObject body = token_body("login_session_token", std::move(token));
  std::string path = "/api/login-sessions/refresh";
  auto outcome = co_await perform_task(client, std::move(path), std::move(body));
  if (!outcome) co_return tl::unexpected(std::move(outcome.error()));
  co_return read_refreshed_tokens(*outcome);
}

runtime::Async<void> revoke_task(SessionClient client, std::string token) {
  json::JsonObject body = token_body("login_session_token", std::move(token));
  std::string path = "/api/login-sessions/revoke";
  auto outcome = co_await perform_task(client, std::move(path), std::move(body));
  (void)outcome;
}

runtime::Async<Expected<void, LoginRouteFailure>> cancel_task(SessionClient client, std::string id,
                                                              std::string token) {
  json::JsonObject body = token_body("request_token", std::move(token));
  std::string path = "/api/sign-in-requests/" + id + "/cancel";
  auto outcome = co_await login_routes::post(std::move(client), std::move(path), std::move(body));
  if (!outcome) co_return tl::unexpected(std::move(outcome.error()));
  co_return Expected<void, LoginRouteFailure>{};
}

runtime::Async<Expected<SignInRequestState, LoginRouteFailure>> poll_task(SessionClient client, std::string id,
                                                                           std::string token) {
  std::string path = "/api/sign-in-requests/" + id;
  std::string header(kSignInRequestTokenHeader);
  auto outcome = co_await login_routes::get(std::move(client), std::move(path), std::move(header), std::move(token));
  if (!outcome) co_return tl::unexpected(std::move(outcome.error()));
  co_return read_sign_in_request_state(outcome->object);
}

}  // namespace

HttpRequest build_login_request(const SessionClient& client, HttpMethod method, std::string_view path,
                                const json::JsonObject* body, const std::optional<Header>& extra) {
  HttpRequest request;
  request.url = (client.origin ? client.origin() : std::string()) + std::string(path);
  request.method = method;
  if (body != nullptr) request.with_json_body(json::JsonValue::from_object(*body));
  for (auto& [name, value] : client_and_language_headers(client.client)) {
    request.headers.set(name, std::move(value));
  }
  request.headers.set_text("X-Tavrin-Sign-In-Flow", kSignInFlowVersion);
  request.headers.set_text("X-Tavrin-Onboarding-Flow", kOnboardingFlowVersion);
  request.headers.set("X-Client-Timezone", client.client.time_zone());
  if (client.device_model) request.headers.set("X-Client-Device-Model", *client.device_model);
  if (extra) request.headers.set(extra->name, extra->value);
  return request;
}

namespace login_routes {

runtime::Async<LoginRouteOutcome> request(SessionClient client, HttpMethod method, std::string path,
                                          std::optional<json::JsonObject> body, std::optional<Header> extra) {
  HttpRequest built = build_login_request(client, method, path, body ? &*body : nullptr, extra);
  auto sent = co_await client.http->send(std::move(built), kLoginAnswerBound);
  co_return map_login_answer(sent);
}

runtime::Async<LoginRouteOutcome> post(SessionClient client, std::string path, json::JsonObject body) {
  return request(std::move(client), HttpMethod::post, std::move(path), std::move(body), std::nullopt);
}

runtime::Async<LoginRouteOutcome> get(SessionClient client, std::string path, std::string header_name,
                                      std::string header_value) {
  return request(std::move(client), HttpMethod::get, std::move(path), std::nullopt,
                 Header{std::move(header_name), std::move(header_value)});
}

}  // namespace login_routes

runtime::Async<LoginRouteOutcome> SessionClient::perform(std::string path, json::JsonObject body) const {
  return perform_task(*this, std::move(path), std::move(body));
}

runtime::Async<Expected<LoginSessionOutcome, LoginRouteFailure>> SessionClient::create_login_session(
    json::JsonObject grant) const {
  return create_task(*this, std::move(grant));
}

runtime::Async<Expected<LoginSessionTokens, LoginRouteFailure>> SessionClient::refresh_login_session(
    std::string login_session_token) const {
  return refresh_task(*this, std::move(login_session_token));
}

runtime::Async<void> SessionClient::revoke_login_session(std::string login_session_token) const {
  return revoke_task(*this, std::move(login_session_token));
}

runtime::Async<Expected<void, LoginRouteFailure>> SessionClient::cancel_sign_in_request(
    std::string request_id, std::string request_token) const {
  return cancel_task(*this, std::move(request_id), std::move(request_token));
}

runtime::Async<Expected<SignInRequestState, LoginRouteFailure>> SessionClient::poll_sign_in_request(
    std::string request_id, std::string request_token) const {
  return poll_task(*this, std::move(request_id), std::move(request_token));
}

}  // namespace tavrin::client_protocol
