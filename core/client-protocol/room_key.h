#pragma once

// The room key of a session answer, sealed by the backend to a key pair the
// client made for that one request: an ephemeral P-256 ECDH key, HKDF-SHA-256
// without salt, and AES-256-GCM. The context text "tavrin-room-key-v1\n"
// followed by the caller's identifier is both the derivation's info and the
// additional authenticated data. Secret bytes are wiped after use.
//
// Plain values; no thread affinity. Nothing is logged.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/expected.h"
#include "core/base/json_value.h"
#include "core/client-protocol/random_source.h"

namespace tavrin::client_protocol::room_key {

// Failure codes of `open_sealed`.
enum class OpenFailure : std::uint8_t {
  // "public_key" or "sealed" missing, not a base64 string, "public_key" not
  // 65 bytes beginning with 4, or "sealed" shorter than 28 bytes.
  malformed = 0,
  // "public_key" is not a point of the curve.
  not_on_curve = 1,
  // Key agreement or derivation failed, or the ciphertext did not
  // authenticate.
  not_opened = 2,
  // The opened bytes are not UTF-8.
  not_utf8 = 3,
};

// A request key: the secret scalar (wiped when the key goes) and its public
// point's text, standard padded base64 of the 65-byte uncompressed point.
class RequestKey {
 public:
  RequestKey(const RequestKey&) = delete;
  RequestKey& operator=(const RequestKey&) = delete;
  RequestKey(RequestKey&& other) noexcept;
  RequestKey& operator=(RequestKey&&) = delete;
  ~RequestKey();

  [[nodiscard]] const std::string& public_text() const { return public_text_; }

 private:
  friend std::optional<RequestKey> new_request_key(RandomSource& random);
  friend Expected<std::string, OpenFailure> open_sealed(const RequestKey& key, const json::JsonValue& answer,
                                                        std::string_view identifier);
  RequestKey() = default;
  std::array<std::uint8_t, 32> scalar_{};
  std::string public_text_;
};

// Draws 32-byte strings from `random` until one is a valid scalar. Nothing
// only when the cryptographic library fails.
[[nodiscard]] std::optional<RequestKey> new_request_key(RandomSource& random);

// Opens the answer object's "public_key" and "sealed" members.
[[nodiscard]] Expected<std::string, OpenFailure> open_sealed(const RequestKey& key, const json::JsonValue& answer,
                                                             std::string_view identifier);

// Standard base64 with padding (RFC 4648 section 4), through the
// cryptographic library.
[[nodiscard]] std::string base64_encode(std::span<const std::uint8_t> bytes);
// Canonical padded standard base64; nothing for any other text.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text);

}  // namespace tavrin::client_protocol::room_key
