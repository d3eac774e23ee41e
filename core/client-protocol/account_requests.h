#pragma once

// The pure rules of authorized account requests: the client headers a
// request gets where its caller set none, the bearer set on it (refused when
// the bearer's subject is not the bound account), and the readings of the
// backend's answers that the authorized send acts on (update demand,
// user-confirmation demand, changed screen-data names).
//
// Readers of outside bytes: they never fail other than by value. Pure
// functions; no thread affinity.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/base/expected.h"
#include "core/client-protocol/authorization_error.h"
#include "core/client-protocol/http_request.h"

namespace tavrin::client_protocol {

// Adds each client identity, language and region header that the request does
// not carry yet (names compared ASCII case-insensitively): a caller's header
// wins.
void apply_client_headers(const ClientContext& client, HttpRequest& request);

// Sets "Authorization" to the value unchanged. With an account id, the value
// after one leading "Bearer " must be a JWT whose "sub" equals the account id
// byte for byte; otherwise the request is not built (session ended), so that a
// bearer of another account is never sent.
[[nodiscard]] Expected<HttpRequest, AuthorizationError> authorized_http_request(
    const std::optional<std::string>& account_id, HttpRequest request, std::string_view authorization);

// Status 403 with a JSON object body whose "detail" is "update_required".
[[nodiscard]] bool is_update_required(const HttpAnswer& answer);

// Whether the bearer's "abd" claim is "<platform>:<build>" of this client.
[[nodiscard]] bool issued_for_this_client(const ClientContext& client, std::string_view authorization);

struct NoDemand {};
struct ConfirmationUnavailable {};
struct ConfirmationRequired {
  std::string challenge;
};
using ConfirmationDemand = std::variant<NoDemand, ConfirmationUnavailable, ConfirmationRequired>;
// Only a 403 whose body is a JSON object with a text "detail" demands
// anything: "user_confirmation_unavailable", or "user_confirmation_required"
// with a text "challenge".
[[nodiscard]] ConfirmationDemand read_confirmation_challenge(const HttpAnswer& answer);

// The names of a "Screen-Data-Changed" value: split at ",", each piece trimmed
// of white space, empty pieces dropped.
[[nodiscard]] std::vector<std::string> screen_data_names(std::string_view value);

// Whether an answer has a body: a kept non-empty body, or one that passed its
// bound.
[[nodiscard]] bool has_body(const HttpAnswer& answer);

}  // namespace tavrin::client_protocol
