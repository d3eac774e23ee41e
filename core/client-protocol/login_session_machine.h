#pragma once

// The login session as one pure machine: which user is signed in, the
// login-session token and JWT, what is known of each JWT received (when it
// came and how long it lives), and the token requests waiting for the one
// refresh in flight. `step` feeds one input at the current wall time and
// returns the effects its owner carries out in order; it performs no I/O.
//
// A bearer is usable while it is fresh (less than its lifetime has passed on
// the local clock since the request that brought it was sent) and more than
// 30 s of that lifetime is left; otherwise a token request starts a refresh,
// and every request that comes while it is in flight joins its waiting list.
// The generation grows whenever a session is adopted or ended; a refresh
// result of an older generation is dropped.
//
// Owner: the login-session controller, under its mutex.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "core/base/expected.h"
#include "core/client-protocol/authorization_error.h"
#include "core/client-protocol/login_answers.h"

namespace tavrin::client_protocol::login_session {

struct NotLoaded {
  friend bool operator==(const NotLoaded&, const NotLoaded&) = default;
};
struct SignedOut {
  friend bool operator==(const SignedOut&, const SignedOut&) = default;
};
struct SignedIn {
  std::string user_id;
  friend bool operator==(const SignedIn&, const SignedIn&) = default;
};
using UserState = std::variant<NotLoaded, SignedOut, SignedIn>;

// "Bearer " and the JWT, or the failure.
using TokenAnswer = Expected<std::string, AuthorizationError>;

// The least lifetime a bearer must have left to be handed out, in ms.
inline constexpr std::int64_t kMinRemainingMillis = 30'001;

struct KnownBearer {
  std::string jwt;
  std::int64_t sent_at = 0;
  std::int64_t expiry = 0;    // "exp", seconds
  std::int64_t lifetime = 0;  // ms
  [[nodiscard]] bool fresh_at(std::int64_t now) const;
};

struct SessionState {
  UserState user = NotLoaded{};
  std::string login_session_token;
  std::string login_session_jwt;
  std::vector<KnownBearer> known_bearers;
  // Present exactly while a refresh is in flight.
  std::optional<std::vector<std::uint64_t>> waiting;
  std::uint64_t generation = 0;
};

// Inputs.
struct StoredSession {
  std::string user_id;
  std::string login_session_token;
  std::string login_session_jwt;
};
struct ReadFailed {};
struct NothingStored {};
struct Loaded {
  std::variant<ReadFailed, NothingStored, StoredSession> read;
};
struct Adopt {
  LoginAnswer answer;
};
struct SignOut {};
struct ForgetLocally {};
struct TokenRequest {
  std::optional<std::int64_t> min_expiry;
  std::uint64_t number = 0;
};
struct RejectedToken {
  std::string value;
  std::uint64_t number = 0;
};
struct Refreshed {
  LoginSessionTokens tokens;
  std::uint64_t generation = 0;
};
struct RefreshFailure {
  LoginRouteFailure failure;
  std::uint64_t generation = 0;
};
struct RestoreToken {
  std::optional<std::string> previous_token;
  std::uint64_t generation = 0;
};
using SessionInput = std::variant<Loaded, Adopt, SignOut, ForgetLocally, TokenRequest, RejectedToken,
                                  Refreshed, RefreshFailure, RestoreToken>;

// Effects.
struct Persist {
  std::uint64_t generation = 0;
  std::optional<std::string> previous_token;
  std::string user_id;
  std::string login_session_token;
  std::string login_session_jwt;
};
struct Forget {};
struct StartRefresh {
  std::uint64_t generation = 0;
  std::string login_session_token;
};
struct Revoke {
  std::string login_session_token;
};
struct Answer {
  std::uint64_t number = 0;
  TokenAnswer answer;
};
struct PublishUser {
  UserState user;
};
using SessionEffect = std::variant<Persist, Forget, StartRefresh, Revoke, Answer, PublishUser>;

// Feeds one input at wall time `now` (ms since 1970).
[[nodiscard]] std::vector<SessionEffect> step(SessionState& state, SessionInput input, std::int64_t now);

// Joins the refresh in flight, or starts one for this request.
void wait_for_refresh(SessionState& state, std::uint64_t number, std::vector<SessionEffect>& effects);
// Drops the bearers no longer fresh, then records the JWT when its claims give
// a lifetime.
void record_bearer(SessionState& state, const std::string& jwt, std::int64_t sent_at, std::int64_t now);

// Whether a refresh failure means the session is gone: the backend itself
// answered 401 or "session_not_found" with a code of its own.
[[nodiscard]] bool ends_session(const LoginRouteFailure& failure);

}  // namespace tavrin::client_protocol::login_session

namespace tavrin::client_protocol {

// The stored item: compact JSON {"user_id", "login_session_token",
// "login_session_jwt"} in this order.
[[nodiscard]] std::vector<std::uint8_t> login_session_item(std::string_view user_id, std::string_view token,
                                                          std::string_view jwt);
// A stored item's session: a JSON object holding all three as texts (other
// members ignored); anything else reads as nothing stored.
[[nodiscard]] std::optional<login_session::StoredSession> read_login_session_item(
    std::span<const std::uint8_t> bytes);

}  // namespace tavrin::client_protocol
