#include "core/client-protocol/identity_provider.h"

#include <openssl/sha.h>

#include <memory>
#include <utility>
#include <vector>

#include "core/client-protocol/http_request.h"
#include "core/client-protocol/jwt_claims.h"
#include "core/client-protocol/url_text.h"

namespace tavrin::client_protocol {
namespace {

constexpr std::size_t kLongestResult = 2048;

// The first parameter of the name in a query, form-decoded.
std::optional<std::string> query_value(const std::string& query, std::string_view name) {
  return url_query_value("?" + query, name);
}

// Unicode scalar values of UTF-8 text: bytes that do not continue a sequence.
std::size_t characters(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string with_query(std::string endpoint, const std::vector<std::pair<std::string_view, std::string_view>>& params) {
  endpoint.push_back('?');
  for (std::size_t i = 0; i < params.size(); ++i) {
    if (i > 0) endpoint.push_back('&');
    endpoint.append(params[i].first);
    endpoint.push_back('=');
    endpoint.append(percent_encode(params[i].second));
  }
  return endpoint;
}

}  // namespace

std::string_view identity_provider_name(IdentityProvider provider) {
  switch (provider) {
    case IdentityProvider::apple: return "apple";
    case IdentityProvider::google: return "google";
    case IdentityProvider::kakao: return "kakao";
    case IdentityProvider::line: return "line";
  }
  return "apple";
}

std::optional<IdentityProvider> parse_identity_provider(std::string_view name) {
  for (auto provider : {IdentityProvider::apple, IdentityProvider::google, IdentityProvider::kakao,
                        IdentityProvider::line}) {
    if (identity_provider_name(provider) == name) return provider;
  }
  return std::nullopt;
}

std::string code_challenge(std::string_view code_verifier) {
  std::vector<std::uint8_t> digest(SHA256_DIGEST_LENGTH);
  SHA256(reinterpret_cast<const unsigned char*>(code_verifier.data()), code_verifier.size(), digest.data());
  return base64url_encode(digest);
}

std::string percent_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
                       byte == '-' || byte == '.' || byte == '_' || byte == '~';
    if (plain) {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0x0F]);
    }
  }
  return out;
}

std::optional<std::string> authorize_url(const IdentityProviderConfig& config, IdentityProvider provider,
                                         std::string_view code_verifier, const std::optional<std::string>& state) {
  const std::string challenge = code_challenge(code_verifier);
  switch (provider) {
    case IdentityProvider::apple:
    case IdentityProvider::google: {
      if (!config.public_token) return std::nullopt;
      const std::string endpoint =
          config.service_base_url + "/v1/public/oauth/" + std::string(identity_provider_name(provider)) + "/start";
      return with_query(endpoint, {{"public_token", *config.public_token},
                                   {"login_redirect_url", config.callback_url},
                                   {"signup_redirect_url", config.callback_url},
                                   {"code_challenge", challenge}});
    }
    case IdentityProvider::kakao:
      if (!config.kakao_client_id || !config.provider_redirect_uri || !state) return std::nullopt;
      return with_query(config.kakao_authorize_url, {{"response_type", "code"},
                                                     {"client_id", *config.kakao_client_id},
                                                     {"redirect_uri", *config.provider_redirect_uri},
                                                     {"scope", "openid"},
                                                     {"state", *state},
                                                     {"nonce", challenge}});
    case IdentityProvider::line:
      if (!config.line_client_id || !config.provider_redirect_uri || !state) return std::nullopt;
      return with_query(config.line_authorize_url, {{"response_type", "code"},
                                                    {"client_id", *config.line_client_id},
                                                    {"redirect_uri", *config.provider_redirect_uri},
                                                    {"scope", "openid"},
                                                    {"state", *state},
                                                    {"code_challenge", challenge},
                                                    {"code_challenge_method", "S256"}});
  }
  return std::nullopt;
}

Expected<std::string, ProviderSignInEnd> read_callback(IdentityProvider provider, std::string_view callback_url,
                                                      const std::optional<std::string>& expected_state,
                                                      std::string_view received_url) {
  const auto failed = tl::unexpected(ProviderSignInEnd::failed);
  const auto expected = UrlText::parse(callback_url);
  const auto received = UrlText::parse(received_url);
  if (!expected || !received) return failed;
  if (expected->scheme() != received->scheme() || expected->user() != received->user() ||
      expected->password() != received->password() || expected->host() != received->host() ||
      expected->port() != received->port() || expected->path() != received->path()) {
    return failed;
  }
  const std::string query = received->query().value_or("");
  auto refusal = [&]() -> std::optional<ProviderSignInEnd> {
    const auto error = query_value(query, "error");
    if (!error) return std::nullopt;
    return equals_ignoring_ascii_case(*error, "access_denied") ? ProviderSignInEnd::cancelled
                                                               : ProviderSignInEnd::failed;
  };
  std::optional<std::string> result;
  if (provider == IdentityProvider::apple || provider == IdentityProvider::google) {
    if (auto end = refusal()) return tl::unexpected(*end);
    if (query_value(query, "stytch_token_type") != "oauth") return failed;
    result = query_value(query, "token");
  } else {
    const auto state = query_value(query, "state");
    if (!expected_state || state != *expected_state) return failed;
    if (auto end = refusal()) return tl::unexpected(*end);
    result = query_value(query, "code");
  }
  if (!result || result->empty() || characters(*result) > kLongestResult) return failed;
  return std::move(*result);
}

}  // namespace tavrin::client_protocol
