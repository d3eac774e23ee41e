#include "core/client-protocol/signed_document.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

#include <array>
#include <string>

#include "core/base/json_text.h"
#include "core/client-protocol/room_key.h"

namespace tavrin::client_protocol::signed_document {

namespace {

struct PkeyCtxFree {
  void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
struct SigFree {
  void operator()(ECDSA_SIG* sig) const { ECDSA_SIG_free(sig); }
};
struct GroupFree {
  void operator()(EC_GROUP* group) const { EC_GROUP_free(group); }
};

// The order of the P-256 group, read once.
const BIGNUM* p256_order() {
  static const std::unique_ptr<EC_GROUP, GroupFree> group(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1));
  return group ? EC_GROUP_get0_order(group.get()) : nullptr;
}

// A P-256 public key from DER SubjectPublicKeyInfo bytes, with its
// uncompressed point.
std::optional<std::pair<std::shared_ptr<EVP_PKEY>, std::vector<std::uint8_t>>> read_key(
    const std::vector<std::uint8_t>& der) {
  const unsigned char* cursor = der.data();
  std::shared_ptr<EVP_PKEY> key(d2i_PUBKEY(nullptr, &cursor, static_cast<long>(der.size())), EVP_PKEY_free);
  if (!key || cursor != der.data() + der.size() || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_EC) {
    return std::nullopt;
  }
  std::array<char, 64> curve{};
  std::size_t curve_length = 0;
  if (EVP_PKEY_get_utf8_string_param(key.get(), OSSL_PKEY_PARAM_GROUP_NAME, curve.data(), curve.size(),
                                     &curve_length) != 1 ||
      std::string_view(curve.data(), curve_length) != "prime256v1") {
    return std::nullopt;
  }
  std::vector<std::uint8_t> point(65);
  std::size_t point_length = 0;
  if (EVP_PKEY_get_octet_string_param(key.get(), OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size(),
                                      &point_length) != 1 ||
      point_length != 65) {
    return std::nullopt;
  }
  return std::pair{std::move(key), std::move(point)};
}

// A DER ECDSA signature whose r and s lie in 1 .. order - 1.
bool usable_signature(const std::vector<std::uint8_t>& der) {
  const unsigned char* cursor = der.data();
  std::unique_ptr<ECDSA_SIG, SigFree> sig(d2i_ECDSA_SIG(nullptr, &cursor, static_cast<long>(der.size())));
  if (!sig || cursor != der.data() + der.size()) return false;
  const BIGNUM* order = p256_order();
  const BIGNUM* r = ECDSA_SIG_get0_r(sig.get());
  const BIGNUM* s = ECDSA_SIG_get0_s(sig.get());
  if (order == nullptr || r == nullptr || s == nullptr) return false;
  for (const BIGNUM* part : {r, s}) {
    if (BN_is_zero(part) || BN_is_negative(part) || BN_cmp(part, order) >= 0) return false;
  }
  return true;
}

bool verifies(EVP_PKEY* key, const std::vector<std::uint8_t>& signature,
              const std::array<std::uint8_t, SHA256_DIGEST_LENGTH>& digest) {
  std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new(key, nullptr));
  if (!ctx || EVP_PKEY_verify_init(ctx.get()) != 1) return false;
  return EVP_PKEY_verify(ctx.get(), signature.data(), signature.size(), digest.data(), digest.size()) == 1;
}

}  // namespace

Expected<TrustedKeys, KeyListFault> TrustedKeys::read(std::string_view text, std::size_t min_keys,
                                                      std::size_t max_keys) {
  auto parsed = json::parse(text);
  const json::JsonValue* list = parsed && parsed->is_object() ? parsed->get("public_keys") : nullptr;
  const auto* items = list == nullptr ? nullptr : list->as_array();
  if (items == nullptr) return tl::unexpected(KeyListFault::unreadable);
  if (items->size() < min_keys || items->size() > max_keys) return tl::unexpected(KeyListFault::count);
  TrustedKeys out;
  for (const auto& item : *items) {
    const auto encoded = item.as_str();
    if (!encoded) return tl::unexpected(KeyListFault::key);
    const auto der = room_key::base64_decode(*encoded);
    if (!der) return tl::unexpected(KeyListFault::key);
    auto key = read_key(*der);
    if (!key) return tl::unexpected(KeyListFault::key);
    out.keys_.push_back(Key{std::move(key->second), std::move(key->first)});
  }
  return out;
}

std::optional<TrustedKeys> TrustedKeys::from_json(std::string_view text, std::size_t min_keys,
                                                  std::size_t max_keys) {
  auto keys = read(text, min_keys, max_keys);
  if (!keys) return std::nullopt;
  return std::move(*keys);
}

std::optional<std::vector<std::string_view>> read_signatures(const json::JsonValue& document) {
  const json::JsonValue* value = document.get("signatures");
  const auto* items = value == nullptr ? nullptr : value->as_array();
  if (items == nullptr) return std::nullopt;
  std::vector<std::string_view> out;
  out.reserve(items->size());
  for (const auto& item : *items) {
    const auto text = item.as_str();
    if (!text) return std::nullopt;
    out.push_back(*text);
  }
  return out;
}

bool TrustedKeys::has_duplicates() const {
  for (std::size_t i = 0; i < keys_.size(); ++i) {
    for (std::size_t j = i + 1; j < keys_.size(); ++j) {
      if (keys_[i].point == keys_[j].point) return true;
    }
  }
  return false;
}

Expected<std::vector<std::uint8_t>, SignedDocumentFailure> open(std::string_view envelope,
                                                                SignedDocumentProfile profile,
                                                                const TrustedKeys& keys) {
  if (envelope.size() > profile.max_size) return tl::unexpected(SignedDocumentFailure::too_large);
  auto parsed = json::parse(envelope);
  if (!parsed || !parsed->is_object()) return tl::unexpected(SignedDocumentFailure::malformed);

  const auto signatures = read_signatures(*parsed);
  if (!signatures || signatures->empty() || signatures->size() > 8) {
    return tl::unexpected(SignedDocumentFailure::malformed);
  }
  const json::JsonValue* payload_value = parsed->get("payload");
  const auto payload_text = payload_value == nullptr ? std::nullopt : payload_value->as_str();
  if (!payload_text) return tl::unexpected(SignedDocumentFailure::malformed);
  auto payload = room_key::base64_decode(*payload_text);
  if (!payload) return tl::unexpected(SignedDocumentFailure::malformed);

  std::array<std::uint8_t, SHA256_DIGEST_LENGTH> digest{};
  {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> sha(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    unsigned int length = 0;
    if (!sha || EVP_DigestInit_ex(sha.get(), EVP_sha256(), nullptr) != 1 ||
        EVP_DigestUpdate(sha.get(), profile.tag_line.data(), profile.tag_line.size()) != 1 ||
        EVP_DigestUpdate(sha.get(), payload->data(), payload->size()) != 1 ||
        EVP_DigestFinal_ex(sha.get(), digest.data(), &length) != 1) {
      return tl::unexpected(SignedDocumentFailure::signature);
    }
  }

  for (const std::string_view signature : *signatures) {
    const auto der = room_key::base64_decode(signature);
    if (!der || !usable_signature(*der)) continue;
    for (const auto& key : keys.keys_) {
      if (verifies(key.key.get(), *der, digest)) return std::move(*payload);
    }
  }
  return tl::unexpected(SignedDocumentFailure::signature);
}

}  // namespace tavrin::client_protocol::signed_document
