#pragma once

// Reading the claims of a login-session JWT and the base64url form of binary
// values inside JSON documents and headers. The JWT's signature is never
// checked here: the backend checks it; the client reads "sub", "iat", "exp"
// and "abd" only to decide when to renew and whom a bearer belongs to.
//
// Pure functions; no thread affinity.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/json_value.h"

namespace tavrin::client_protocol {

// Base64 with the URL-safe alphabet ("-" and "_" for 62 and 63) and no "="
// padding.
[[nodiscard]] std::string base64url_encode(std::span<const std::uint8_t> bytes);
// The strict reader: only the URL-safe alphabet, no padding, no white space,
// and no length of 1 modulo 4; the unused low bits of the last character must
// be zero, so every text has exactly one reading.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> base64url_decode(std::string_view text);

// The JWT's payload: exactly three "."-separated parts whose middle one is
// base64url without padding of a JSON object.
[[nodiscard]] std::optional<json::JsonObject> jwt_claims(std::string_view jwt);

// The "sub" member when it is a string.
[[nodiscard]] std::optional<std::string> jwt_subject(const json::JsonObject& claims);

struct JwtLifetime {
  std::int64_t expiry_seconds = 0;   // "exp"
  std::int64_t lifetime_millis = 0;  // ("exp" - "iat") * 1000, saturating
};
// Present when "exp" and "iat" are both whole numbers of at least 0 and "iat"
// is less than "exp".
[[nodiscard]] std::optional<JwtLifetime> jwt_lifetime(const json::JsonObject& claims);

// The JWT after a leading "Bearer " (exactly those seven bytes), or nothing
// when the value does not begin with it.
[[nodiscard]] std::optional<std::string_view> bearer_jwt(std::string_view authorization);

}  // namespace tavrin::client_protocol
