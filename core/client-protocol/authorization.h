#pragma once

// `Authorization`, the one place where an account request gets its bearer:
// it adds the client headers where the caller set none, takes the bearer from
// the login-session controller, sends, and after a 401 with a body has the
// controller renew the bearer and sends once more. A 403 "update_required" is
// handed to the controller when the bearer was issued for this client build;
// a bearer of another build is renewed once first. With an account scope's end
// condition, a send that starts after the scope ended sends nothing, and one
// under way is abandoned when it ends; both fail with session ended.
//
// Any status comes back as an answer; only the cases of `AuthorizationError`
// fail. Nothing is retried after a wait. No lock is held across a network
// wait: concurrent sends share only the controller, which starts one refresh
// for all of them.
//
// Any thread may hold it; sends run inside the caller's task.

#include <memory>
#include <optional>
#include <string>

#include "core/base/expected.h"
#include "core/client-protocol/authorization_error.h"
#include "core/client-protocol/http_request.h"
#include "core/client-protocol/http_transport.h"
#include "core/client-protocol/session_controller.h"
#include "core/runtime/async.h"
#include "core/runtime/race.h"

namespace tavrin::client_protocol {

using AuthorizedResult = Expected<HttpAnswer, AuthorizationError>;

struct AuthorizationSettings {
  std::shared_ptr<HttpTransport> http;
  ClientContext client;
  SessionController controller;
  // The account whose bearers alone may be sent; none: unbound.
  std::optional<std::string> account_id;
  // TODO: the account's user-confirmation state, once it is built: with it,
  // the confirmed send answers the backend's confirmation demands (signing the
  // challenge, registering the key first when the backend holds none).
};

class Authorization {
 public:
  explicit Authorization(AuthorizationSettings settings) : settings_(std::move(settings)) {}

  // The authorized send, tied to the scope's end when a condition is given.
  [[nodiscard]] runtime::Async<AuthorizedResult> send(HttpRequest request, BodyBound bound,
                                                      std::shared_ptr<runtime::StopCondition> scope_ended) const;
  // The client headers, then the token send. Confirmation demands come back
  // as answers while no user-confirmation state is attached.
  [[nodiscard]] runtime::Async<AuthorizedResult> send_confirmed(HttpRequest request, BodyBound bound) const;
  // One exchange with a bearer, its renewal after a 401 with a body, and the
  // update demand's handling.
  [[nodiscard]] runtime::Async<AuthorizedResult> send_with_token(HttpRequest request, BodyBound bound) const;
  // Builds the request with the bearer and sends it once.
  [[nodiscard]] runtime::Async<AuthorizedResult> send_once(HttpRequest request, BodyBound bound,
                                                           std::string authorization) const;

  [[nodiscard]] const AuthorizationSettings& settings() const { return settings_; }

 private:
  AuthorizationSettings settings_;
};

}  // namespace tavrin::client_protocol
