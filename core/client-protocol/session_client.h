#pragma once

// The login routes and the session client: every exchange of the core with
// the backend that carries no bearer (sign-in, login-session create, refresh
// and revoke, sign-in requests of another device). Each exchange is one
// request with the client identity, language, region, flow and time zone
// headers, sent once (never retried, never replayed) under the
// "login_answer" bound, and read into an answer object or a
// `LoginRouteFailure` (login_answers.h).
//
// Every operation is an `Async` run by a task of the core's runtime; it holds
// no lock, and dropping it abandons the request. `SessionClient` is a record
// of shared handles, copied by value into each user.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/base/json_value.h"
#include "core/client-protocol/http_request.h"
#include "core/client-protocol/http_transport.h"
#include "core/client-protocol/login_answers.h"
#include "core/runtime/async.h"
#include "core/runtime/clock.h"

namespace tavrin::client_protocol {

inline constexpr std::string_view kSignInFlowVersion = "3";
inline constexpr std::string_view kOnboardingFlowVersion = "4";
inline constexpr std::string_view kSignInRequestTokenHeader = "X-Tavrin-Sign-In-Request-Token";

struct SessionClient {
  // The backend API origin, asked at the time of each call; paths are
  // appended to it directly.
  std::function<std::string()> origin;
  std::shared_ptr<HttpTransport> http;
  // Identity, language, region and the locale source (time zone).
  ClientContext client;
  // Read once per exchange, for `sent_at`.
  std::shared_ptr<runtime::Clock> clock;
  std::optional<std::string> device_model;

  // One POST through the login routes; a 2xx outcome carries the wall time
  // read just before the request was handed to the transport.
  [[nodiscard]] runtime::Async<LoginRouteOutcome> perform(std::string path, json::JsonObject body) const;
  // POST "/api/login-sessions" with the grant's body.
  [[nodiscard]] runtime::Async<Expected<LoginSessionOutcome, LoginRouteFailure>> create_login_session(
      json::JsonObject grant) const;
  [[nodiscard]] runtime::Async<Expected<LoginSessionTokens, LoginRouteFailure>> refresh_login_session(
      std::string login_session_token) const;
  // The outcome, whatever it is, is dropped.
  [[nodiscard]] runtime::Async<void> revoke_login_session(std::string login_session_token) const;
  [[nodiscard]] runtime::Async<Expected<void, LoginRouteFailure>> cancel_sign_in_request(
      std::string request_id, std::string request_token) const;
  // GET "/api/sign-in-requests/<id>" with the request token in its header;
  // the answer's "state".
  [[nodiscard]] runtime::Async<Expected<SignInRequestState, LoginRouteFailure>> poll_sign_in_request(
      std::string request_id, std::string request_token) const;
};

// The request of one login route: URL (origin + path), method, the JSON body
// with "Content-Type", the client identity, language and region headers, the
// flow versions, "X-Client-Timezone", "X-Client-Device-Model" when known,
// then the extra header.
[[nodiscard]] HttpRequest build_login_request(const SessionClient& client, HttpMethod method,
                                              std::string_view path, const json::JsonObject* body,
                                              const std::optional<Header>& extra);

namespace login_routes {
// The general exchange.
[[nodiscard]] runtime::Async<LoginRouteOutcome> request(SessionClient client, HttpMethod method, std::string path,
                                                        std::optional<json::JsonObject> body,
                                                        std::optional<Header> extra);
[[nodiscard]] runtime::Async<LoginRouteOutcome> post(SessionClient client, std::string path,
                                                     json::JsonObject body);
[[nodiscard]] runtime::Async<LoginRouteOutcome> get(SessionClient client, std::string path,
                                                    std::string header_name, std::string header_value);
}  // namespace login_routes

}  // namespace tavrin::client_protocol
