#pragma once

// Signed documents from the backend: a JSON envelope holding the document as
// a base64 "payload" and one to eight base64 DER ECDSA "signatures" over
// SHA-256 of the profile's tag line followed by the payload. The tag line is
// never in the envelope; it only enters the digest, so a document signed
// under one profile never opens under another. One signature verifying under
// any one trusted P-256 key opens the document; nothing in the payload is
// looked at here.
//
// Pure: no state, no logging; any thread.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "core/base/expected.h"
#include "core/base/json_value.h"

struct evp_pkey_st;

namespace tavrin::client_protocol::signed_document {

struct SignedDocumentProfile {
  std::string_view tag_line;
  std::uint64_t max_size = 0;
};

inline constexpr SignedDocumentProfile kEnvironmentDocument{"tavrin-environment-document-v1\n", 16'384};
inline constexpr SignedDocumentProfile kUpdateFeed{"tavrin-update-feed-v1\n", 65'536};

// 0 the envelope is longer than the profile's maximum, 1 the envelope or a
// member is malformed, 2 no signature verifies under any trusted key.
enum class SignedDocumentFailure : std::uint8_t { too_large = 0, malformed = 1, signature = 2 };

// Why a built-in key list was refused: 0 not JSON or no "public_keys" array,
// 1 a key count outside the bounds, 2 an entry that is not the standard
// base64 of a P-256 SubjectPublicKeyInfo.
enum class KeyListFault : std::uint8_t { unreadable = 0, count = 1, key = 2 };

// An ordered list of P-256 public keys.
class TrustedKeys {
 public:
  // Reads {"public_keys": [base64 DER SubjectPublicKeyInfo, ...]} with a key
  // count from `min_keys` to `max_keys`, in list order.
  [[nodiscard]] static Expected<TrustedKeys, KeyListFault> read(std::string_view text, std::size_t min_keys,
                                                                std::size_t max_keys);
  // Reads {"public_keys": [base64 DER SubjectPublicKeyInfo, ...]} with a key
  // count from `min_keys` to `max_keys`; nothing for anything else (a key
  // that is not on P-256 included).
  [[nodiscard]] static std::optional<TrustedKeys> from_json(std::string_view text, std::size_t min_keys,
                                                            std::size_t max_keys);
  // True when two entries are the same key.
  [[nodiscard]] bool has_duplicates() const;
  [[nodiscard]] std::size_t size() const { return keys_.size(); }

 private:
  friend Expected<std::vector<std::uint8_t>, SignedDocumentFailure> open(std::string_view, SignedDocumentProfile,
                                                                         const TrustedKeys&);
  struct Key {
    std::vector<std::uint8_t> point;  // the uncompressed affine point
    std::shared_ptr<evp_pkey_st> key;
  };
  std::vector<Key> keys_;
};

// The texts of a signed document's "signatures" array, in order (views into
// the document); none when it is missing, not an array, or holds a
// non-string.
[[nodiscard]] std::optional<std::vector<std::string_view>> read_signatures(const json::JsonValue& document);

// The payload bytes of an envelope, or the first failing step's code.
[[nodiscard]] Expected<std::vector<std::uint8_t>, SignedDocumentFailure> open(std::string_view envelope,
                                                                              SignedDocumentProfile profile,
                                                                              const TrustedKeys& keys);

}  // namespace tavrin::client_protocol::signed_document
