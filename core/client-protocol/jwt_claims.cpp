#include "core/client-protocol/jwt_claims.h"

#include <array>
#include <cmath>
#include <limits>

#include "core/base/json_text.h"

namespace tavrin::client_protocol {
namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

int sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '-') return 62;
  if (c == '_') return 63;
  return -1;
}

// A JSON number that is a whole number from 0 to 2^63 - 1.
std::optional<std::int64_t> whole_non_negative(const json::JsonValue* value) {
  if (value == nullptr) return std::nullopt;
  const auto number = value->as_number();
  if (!number || !std::isfinite(*number) || *number < 0 || std::trunc(*number) != *number) {
    return std::nullopt;
  }
  // 2^63 itself is the first double out of range.
  if (*number >= 9223372036854775808.0) return std::nullopt;
  return static_cast<std::int64_t>(*number);
}

}  // namespace

std::string base64url_encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve((bytes.size() * 4 + 2) / 3);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t n = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    out.push_back(kAlphabet[(n >> 18) & 63]);
    out.push_back(kAlphabet[(n >> 12) & 63]);
    out.push_back(kAlphabet[(n >> 6) & 63]);
    out.push_back(kAlphabet[n & 63]);
  }
  const std::size_t rest = bytes.size() - i;
  if (rest == 1) {
    const std::uint32_t n = std::uint32_t{bytes[i]} << 16;
    out.push_back(kAlphabet[(n >> 18) & 63]);
    out.push_back(kAlphabet[(n >> 12) & 63]);
  } else if (rest == 2) {
    const std::uint32_t n = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8);
    out.push_back(kAlphabet[(n >> 18) & 63]);
    out.push_back(kAlphabet[(n >> 12) & 63]);
    out.push_back(kAlphabet[(n >> 6) & 63]);
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> base64url_decode(std::string_view text) {
  if (text.size() % 4 == 1) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(text.size() * 3 / 4);
  std::uint32_t buffer = 0;
  int bits = 0;
  for (const char c : text) {
    const int value = sextet(c);
    if (value < 0) return std::nullopt;
    buffer = (buffer << 6) | static_cast<std::uint32_t>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>((buffer >> bits) & 0xFF));
    }
  }
  // The bits left over must be zero: "QQ" and "QR" would otherwise both read "A".
  if (bits > 0 && (buffer & ((1u << bits) - 1)) != 0) return std::nullopt;
  return out;
}

std::optional<json::JsonObject> jwt_claims(std::string_view jwt) {
  const auto first = jwt.find('.');
  if (first == std::string_view::npos) return std::nullopt;
  const auto second = jwt.find('.', first + 1);
  if (second == std::string_view::npos || jwt.find('.', second + 1) != std::string_view::npos) {
    return std::nullopt;
  }
  const auto payload = base64url_decode(jwt.substr(first + 1, second - first - 1));
  if (!payload) return std::nullopt;
  auto parsed = json::parse(std::span<const std::uint8_t>(*payload));
  if (!parsed) return std::nullopt;
  const json::JsonObject* object = parsed->as_object();
  if (object == nullptr) return std::nullopt;
  return *object;
}

std::optional<std::string> jwt_subject(const json::JsonObject& claims) {
  const json::JsonValue* sub = claims.get("sub");
  if (sub == nullptr || !sub->is_string()) return std::nullopt;
  return std::string(*sub->as_str());
}

std::optional<JwtLifetime> jwt_lifetime(const json::JsonObject& claims) {
  const auto exp = whole_non_negative(claims.get("exp"));
  const auto iat = whole_non_negative(claims.get("iat"));
  if (!exp || !iat || *iat >= *exp) return std::nullopt;
  const std::int64_t seconds = *exp - *iat;
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  const std::int64_t millis = seconds > kMax / 1000 ? kMax : seconds * 1000;
  return JwtLifetime{*exp, millis};
}

std::optional<std::string_view> bearer_jwt(std::string_view authorization) {
  constexpr std::string_view kBearer = "Bearer ";
  if (authorization.substr(0, kBearer.size()) != kBearer) return std::nullopt;
  return authorization.substr(kBearer.size());
}

}  // namespace tavrin::client_protocol
