#pragma once

// What the login routes make of the backend's answers: the failure value of
// every exchange without a bearer, and the typed readings of the login-session
// and sign-in request answers. Readers of outside bytes: they never fail other
// than by value.
//
// Login-session tokens and JWTs are secrets: these records print them as
// "<redacted>" and nothing here logs them.
//
// Pure functions and plain values; no thread affinity.

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/base/expected.h"
#include "core/base/json_value.h"
#include "core/client-protocol/http_request.h"

namespace tavrin::client_protocol {

// The answer bound of every login route.
inline constexpr BodyBound kLoginAnswerBound{"login_answer", 65'536, BoundKind::bounded_named};

// The failure of a login route and of everything built on the login routes.
struct LoginRouteFailure {
  // "transport", "body_over_bound", the backend's "detail" text, "http_" and
  // the decimal status, or "invalid_response".
  std::string code;
  std::optional<std::uint16_t> status;
  std::optional<std::string> method;  // the backend's "method"
  std::optional<std::string> reason;  // the backend's "reason"
  // Set for a failure without an answer.
  std::optional<TransportErrorKind> transport;
  // Set when the answer's body passed the route's bound.
  bool body_over_bound = false;

  // code "invalid_response", status 200, nothing else.
  [[nodiscard]] static LoginRouteFailure invalid_response();
  // True when the backend answered "not_found" or "request_closed" itself:
  // a status is present, no transport failure, and the code is one of those.
  [[nodiscard]] bool is_request_gone() const;
  // True when the backend named no code of its own: the code is exactly
  // "http_" and the status.
  [[nodiscard]] bool is_unexplained() const;

  friend bool operator==(const LoginRouteFailure&, const LoginRouteFailure&) = default;
};
std::ostream& operator<<(std::ostream& out, const LoginRouteFailure& failure);

// A 2xx answer of a login route: its JSON object (empty when the body was
// empty, not JSON or not an object) and, for exchanges made through the
// session client, the wall time read just before the request was handed to
// the transport.
struct LoginRouteAnswer {
  json::JsonObject object;
  std::int64_t sent_at = 0;
};

using LoginRouteOutcome = Expected<LoginRouteAnswer, LoginRouteFailure>;

// Maps one exchange's result: no answer gives "transport" with its kind; an
// over-bound body gives "body_over_bound" with the status; a 2xx answer gives
// its object; any other status gives the "detail" text (even an empty one),
// else "http_<status>", with "method" and "reason" when they are non-empty
// texts.
[[nodiscard]] LoginRouteOutcome map_login_answer(const Expected<HttpAnswer, TransportError>& result);

enum class SecondFactorMethod : std::uint8_t { totp, sms, recovery_code, sign_in_request, passkey };
// The exact names "totp", "sms", "recovery_code", "sign_in_request", "passkey".
[[nodiscard]] std::optional<SecondFactorMethod> parse_second_factor_method(std::string_view name);
[[nodiscard]] std::string_view second_factor_method_name(SecondFactorMethod method);

// An issued login session.
struct LoginAnswer {
  std::string user_id;
  std::string login_session_token;
  std::string login_session_jwt;
  std::int64_t sent_at = 0;

  friend bool operator==(const LoginAnswer&, const LoginAnswer&) = default;
};
std::ostream& operator<<(std::ostream& out, const LoginAnswer& answer);

// A refreshed login session.
struct LoginSessionTokens {
  std::string login_session_jwt;
  std::string login_session_token;
  std::int64_t sent_at = 0;

  friend bool operator==(const LoginSessionTokens&, const LoginSessionTokens&) = default;
};
std::ostream& operator<<(std::ostream& out, const LoginSessionTokens& tokens);

// The credential of POST "/api/login-sessions".
struct LoginGrant {
  struct PhoneCode {
    std::string pending_id;
    std::string code;
  };
  struct SecondFactor {
    std::string challenge_id;
    std::string method;  // "totp", "sms" or "recovery_code"
    std::string code;
  };
  struct AuthorizationCode {
    std::string provider;  // "apple", "google", "kakao" or "line"
    std::string code;
    std::string code_verifier;
  };
  std::variant<PhoneCode, SecondFactor, AuthorizationCode> value;

  // "kind" first, then the kind's keys in their fixed order; all strings.
  [[nodiscard]] json::JsonObject to_json() const;
};

struct PhoneVerificationRequired {
  std::string identity_ticket;
};
struct SecondFactorRequired {
  std::vector<SecondFactorMethod> methods;  // never empty
  std::string challenge_id;
  std::optional<std::string> phone;
};
using LoginSessionOutcome = std::variant<LoginAnswer, PhoneVerificationRequired, SecondFactorRequired>;

// The answer of opening a sign-in request.
struct SignInRequestAnswer {
  std::string request_id;  // ASCII letters, digits and "-" only
  std::string request_token;
  std::optional<std::string> wait_text;
};

// "user_id", "login_session_token" and "login_session_jwt" as non-empty texts.
[[nodiscard]] Expected<LoginAnswer, LoginRouteFailure> read_issued_session(const json::JsonObject& answer,
                                                                          std::int64_t sent_at);
// The answer of POST "/api/login-sessions" by its exact "status".
[[nodiscard]] Expected<LoginSessionOutcome, LoginRouteFailure> read_login_session_outcome(
    const LoginRouteAnswer& answer);
// "login_session_jwt" and "login_session_token" as non-empty texts.
[[nodiscard]] Expected<LoginSessionTokens, LoginRouteFailure> read_refreshed_tokens(
    const LoginRouteAnswer& answer);
[[nodiscard]] Expected<SignInRequestAnswer, LoginRouteFailure> read_sign_in_request_answer(
    const json::JsonObject& answer);
// The backend's state of a sign-in request, by the "state" text of its
// reading: "pending", "approved", "matured", "denied", "cancelled",
// "expired", "redeemed" (0 to 6).
enum class SignInRequestState : std::uint8_t {
  pending = 0,
  approved = 1,
  matured = 2,
  denied = 3,
  cancelled = 4,
  expired = 5,
  redeemed = 6,
};
// The exact names; any other text gives none.
[[nodiscard]] std::optional<SignInRequestState> parse_sign_in_request_state(std::string_view name);
// The "state" text of a request's reading; anything else "invalid_response".
[[nodiscard]] Expected<SignInRequestState, LoginRouteFailure> read_sign_in_request_state(
    const json::JsonObject& answer);

// "challenge_id" when it is a non-empty text.
[[nodiscard]] std::optional<std::string> read_challenge_id(const json::JsonObject& answer);

}  // namespace tavrin::client_protocol
