#pragma once

// The failure of an authorized account request and of a bearer request to the
// login-session controller.
//
// Plain values; no thread affinity.

#include <cstdint>
#include <iosfwd>
#include <string>
#include <variant>

#include "core/client-protocol/http_request.h"
#include "core/client-protocol/login_answers.h"

namespace tavrin::client_protocol {

class AuthorizationError {
 public:
  // The refresh after a rejection failed; carries the refresh's failure.
  struct RefreshFailed {
    LoginRouteFailure failure;
  };
  // No signed-in session, the session changed, or the bearer belongs to
  // another user than the account.
  struct SessionEnded {};
  // The stored session could not be read, or the build refusal persisted
  // after a renewal.
  struct Unavailable {};
  // The request could not be sent or no answer came.
  struct Transport {
    TransportErrorKind kind = TransportErrorKind::connection;
  };
  // A user-confirmation step failed; carries that failure's code text
  // (`UserConfirmationError::code`: "user_confirmation_..." with its detail
  // after a ":" where it has one), which is all its callers read.
  struct UserConfirmation {
    std::string code;
  };
  using Case = std::variant<RefreshFailed, SessionEnded, Unavailable, Transport, UserConfirmation>;

  AuthorizationError(Case value) : case_(std::move(value)) {}  // NOLINT(runtime/explicit)

  [[nodiscard]] const Case& value() const { return case_; }
  template <class T>
  [[nodiscard]] bool is() const {
    return std::holds_alternative<T>(case_);
  }
  // "refresh_failed", "session_ended", "unavailable", the transport kind's
  // word, or the user-confirmation code.
  [[nodiscard]] std::string code() const;

  friend bool operator==(const AuthorizationError& a, const AuthorizationError& b) { return a.code() == b.code(); }

 private:
  Case case_;
};
std::ostream& operator<<(std::ostream& out, const AuthorizationError& error);

}  // namespace tavrin::client_protocol
