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

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/base/expected.h"
#include "core/client-protocol/authorization_error.h"
#include "core/client-protocol/http_request.h"
#include "core/client-protocol/http_transport.h"
#include "core/client-protocol/session_controller.h"
#include "core/client-protocol/user_confirmation.h"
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
};

// The account's part in user confirmation. Without a state, confirmation
// demands come back as answers.
struct ConfirmationSettings {
  std::shared_ptr<UserConfirmationState> state;
  // The active API origin, the base of the key registration's URL.
  std::function<std::string()> origin;
};

// The bound of the key registration made when an account starts.
inline constexpr BodyBound kUserConfirmationKeyBound{"user_confirmation_key", 16'384, BoundKind::bounded_named};

class Authorization {
 public:
  explicit Authorization(AuthorizationSettings settings) : settings_(std::move(settings)) {}
  Authorization(AuthorizationSettings settings, ConfirmationSettings confirmation)
      : settings_(std::move(settings)), confirmation_(std::move(confirmation)) {}

  // The authorized send, tied to the scope's end when a condition is given.
  [[nodiscard]] runtime::Async<AuthorizedResult> send(HttpRequest request, BodyBound bound,
                                                      std::shared_ptr<runtime::StopCondition> scope_ended) const;
  // The client headers, then the token send; with a user-confirmation state,
  // a 403 "user_confirmation_required" is answered once with the challenge
  // signed by the account's key, and a 403 "user_confirmation_unavailable"
  // first registers the key (making one when none is stored), then sends
  // again. A request is sent at most three times, each with one renewal.
  [[nodiscard]] runtime::Async<AuthorizedResult> send_confirmed(HttpRequest request, BodyBound bound) const;
  // One exchange with a bearer, its renewal after a 401 with a body, and the
  // update demand's handling.
  [[nodiscard]] runtime::Async<AuthorizedResult> send_with_token(HttpRequest request, BodyBound bound) const;
  // Builds the request with the bearer and sends it once.
  [[nodiscard]] runtime::Async<AuthorizedResult> send_once(HttpRequest request, BodyBound bound,
                                                           std::string authorization) const;

  // POST "/api/login-sessions/user-confirmation-key" with the key's public
  // key: true when the backend took it; false when it already holds a key for
  // this login session (the key is then marked registered); other answers
  // fail as not bound.
  [[nodiscard]] runtime::Async<Expected<bool, AuthorizationError>> register_key(UserConfirmationKey key,
                                                                              BodyBound bound) const;
  // The registration of the stored key when an account starts: nothing
  // without a state, a registered mark or a stored key (no key is made
  // here); every outcome ends in one registration event.
  [[nodiscard]] runtime::Async<void> register_key_at_start() const;

  [[nodiscard]] const AuthorizationSettings& settings() const { return settings_; }
  [[nodiscard]] const ConfirmationSettings& confirmation() const { return confirmation_; }

 private:
  AuthorizationSettings settings_;
  ConfirmationSettings confirmation_;
};

}  // namespace tavrin::client_protocol
