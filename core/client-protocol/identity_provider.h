#pragma once

// The addresses of sign-in through an outside identity provider: the page to
// open (the authentication service's start route for Apple and Google, an
// OpenID Connect authorization request for Kakao and LINE) and the reading of
// the callback address the page ends at. The code challenge is the SHA-256 of
// the attempt's code verifier in base64url (the "S256" method).
//
// Readers of outside text: they never fail other than by value. Pure
// functions; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/expected.h"

namespace tavrin::client_protocol {

enum class IdentityProvider : std::uint8_t { apple = 0, google = 1, kakao = 2, line = 3 };
// "apple", "google", "kakao" or "line".
[[nodiscard]] std::string_view identity_provider_name(IdentityProvider provider);
[[nodiscard]] std::optional<IdentityProvider> parse_identity_provider(std::string_view name);

struct IdentityProviderConfig {
  // The address the page must end at.
  std::string callback_url;
  // The authentication service's base (Apple, Google).
  std::string service_base_url;
  std::optional<std::string> public_token;
  // The providers' authorization endpoints and their client settings.
  std::string kakao_authorize_url;
  std::string line_authorize_url;
  std::optional<std::string> provider_redirect_uri;
  std::optional<std::string> kakao_client_id;
  std::optional<std::string> line_client_id;
};

// base64url of the SHA-256 of the verifier's bytes.
[[nodiscard]] std::string code_challenge(std::string_view code_verifier);

// Every byte but ASCII letters, digits, "-", ".", "_" and "~" as "%XX".
[[nodiscard]] std::string percent_encode(std::string_view text);

// The page to open; none when a value the provider needs is missing.
[[nodiscard]] std::optional<std::string> authorize_url(const IdentityProviderConfig& config,
                                                       IdentityProvider provider, std::string_view code_verifier,
                                                       const std::optional<std::string>& state);

// How a provider sign-in ended without a result: the user refused
// ("cancelled", 0) or anything else went wrong ("failed", 3).
enum class ProviderSignInEnd : std::uint8_t { cancelled = 0, failed = 3 };

// The token (Apple, Google) or authorization code (Kakao, LINE) of a callback
// address: it must match the configured callback in scheme, user, password,
// host, port and path; Kakao and LINE must return the expected state; an
// "error" of "access_denied" (any case) is the user's refusal.
[[nodiscard]] Expected<std::string, ProviderSignInEnd> read_callback(IdentityProvider provider,
                                                                    std::string_view callback_url,
                                                                    const std::optional<std::string>& expected_state,
                                                                    std::string_view received_url);

}  // namespace tavrin::client_protocol
