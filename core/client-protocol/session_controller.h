#pragma once

// `SessionController` keeps the account's login session on this device: the
// user id, the login-session token and the JWT, stored together as one
// device-only secret ("client-protocol.login_session.<environment>"). It
// answers every request for the current bearer, renews the JWT through one
// shared refresh when it is about to run out or the backend rejected it,
// raises the build refusal, and ends the session on sign-out (revoking it at
// the backend) or locally.
//
// All state sits behind one mutex around the pure login-session machine
// (login_session_machine.h); each operation takes the lock, loads the stored
// session if it has not been read yet, feeds one input and carries out the
// effects in order. The secrets port is called under the lock; network work
// runs in the refresh and revoke tasks, which take the lock only to hand in
// their result. Token requests wait for their answer outside the lock.
//
// Any thread may call every operation; refresh and revoke tasks run on the
// given runtime, in the controller's task set. Copies of the handle share one
// controller. Lock order: the controller's mutex, then the watches' and the
// user-confirmation state's own locks.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <span>
#include <string_view>
#include <vector>

#include "core/client-protocol/device_secrets_port.h"
#include "core/client-protocol/login_confirmation_link.h"
#include "core/client-protocol/login_session_machine.h"
#include "core/client-protocol/session_client.h"
#include "core/client-protocol/tasks.h"
#include "core/runtime/async.h"
#include "core/runtime/oneshot.h"
#include "core/runtime/runtime.h"
#include "core/runtime/watch.h"

namespace tavrin::client_protocol {

struct SessionControllerSettings {
  SessionClient client;
  std::shared_ptr<const DeviceOnlySecretsPort> secrets;
  std::shared_ptr<runtime::Clock> clock;
  EnvironmentIndex environment = EnvironmentIndex::prod;
  Tasks tasks;
  runtime::RuntimeHandle runtime;
};

// "client-protocol.login_session." and the environment's name.
[[nodiscard]] std::string login_session_item_name(EnvironmentIndex environment);
class SessionController {
 public:
  using TokenAnswer = login_session::TokenAnswer;
  using UserState = login_session::UserState;

  // Reads nothing yet: the stored session is loaded by the first operation.
  [[nodiscard]] static SessionController create(SessionControllerSettings settings);

  // "Bearer " and a JWT that is fresh, has more than 30 s left and, with a
  // minimum, expires after it (seconds); else waits for the shared refresh.
  [[nodiscard]] runtime::Async<TokenAnswer> request_token(std::optional<std::int64_t> min_expiry) const;
  // After the backend refused `value`: the current bearer when `value` is an
  // older bearer of the same user, the refreshed one when it is the current.
  [[nodiscard]] runtime::Async<TokenAnswer> report_rejected_token(std::string value) const;
  // The backend refused the client build for this bearer: raises the build
  // refusal when the bearer's subject is the signed-in user.
  void note_authorization(std::string_view value) const;
  void clear_build_refusal() const;
  // Ends the session without revoking it (the account was deleted).
  void forget_locally() const;
  // Ends the session and revokes it; the signal fires when the revoke ended,
  // whatever its outcome. None when no revoke started.
  [[nodiscard]] std::optional<runtime::OneshotReceiver<bool>> sign_out() const;
  // A completed sign-in: stores and publishes it.
  void adopt_login_answer(LoginAnswer answer) const;
  void attach_confirmation_state(std::shared_ptr<LoginConfirmationLink> state) const;

  [[nodiscard]] runtime::WatchReceiver<UserState> user_state() const;
  [[nodiscard]] runtime::WatchReceiver<bool> build_refusal() const;

  struct Shared;

 private:
  explicit SessionController(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
  std::shared_ptr<Shared> shared_;
};

}  // namespace tavrin::client_protocol
