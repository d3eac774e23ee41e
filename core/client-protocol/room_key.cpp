#include "core/client-protocol/room_key.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/obj_mac.h>
#include <openssl/param_build.h>
#include <openssl/params.h>

#include <memory>
#include <vector>

#include "core/base/cbor_reader.h"

namespace tavrin::client_protocol::room_key {

namespace {

constexpr std::string_view kContextPrefix = "tavrin-room-key-v1\n";
constexpr std::size_t kPointSize = 65;
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;

struct BnFree {
  void operator()(BIGNUM* b) const { BN_clear_free(b); }
};
struct GroupFree {
  void operator()(EC_GROUP* g) const { EC_GROUP_free(g); }
};
struct PointFree {
  void operator()(EC_POINT* p) const { EC_POINT_free(p); }
};
struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct PkeyCtxFree {
  void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
struct KdfFree {
  void operator()(EVP_KDF* k) const { EVP_KDF_free(k); }
};
struct KdfCtxFree {
  void operator()(EVP_KDF_CTX* c) const { EVP_KDF_CTX_free(c); }
};
struct BnCtxFree {
  void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};

// Bytes wiped when they go.
class SecretBytes {
 public:
  explicit SecretBytes(std::size_t size) : bytes_(size) {}
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;
  ~SecretBytes() { OPENSSL_cleanse(bytes_.data(), bytes_.size()); }
  std::uint8_t* data() { return bytes_.data(); }
  [[nodiscard]] std::size_t size() const { return bytes_.size(); }
  void resize(std::size_t size) {
    if (size < bytes_.size()) OPENSSL_cleanse(bytes_.data() + size, bytes_.size() - size);
    bytes_.resize(size);
  }

 private:
  std::vector<std::uint8_t> bytes_;
};

std::unique_ptr<EC_GROUP, GroupFree> p256() {
  return std::unique_ptr<EC_GROUP, GroupFree>(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1));
}

// An EVP key of the group from its private scalar or its public point.
std::unique_ptr<EVP_PKEY, PkeyFree> make_key(const std::uint8_t* point, const BIGNUM* scalar) {
  std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
  if (!ctx || EVP_PKEY_fromdata_init(ctx.get()) <= 0) return nullptr;
  OSSL_PARAM_BLD* builder = OSSL_PARAM_BLD_new();
  if (builder == nullptr) return nullptr;
  bool built = OSSL_PARAM_BLD_push_utf8_string(builder, OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1", 0) == 1 &&
               OSSL_PARAM_BLD_push_octet_string(builder, OSSL_PKEY_PARAM_PUB_KEY, point, kPointSize) == 1;
  if (built && scalar != nullptr) built = OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_PRIV_KEY, scalar) == 1;
  OSSL_PARAM* params = built ? OSSL_PARAM_BLD_to_param(builder) : nullptr;
  OSSL_PARAM_BLD_free(builder);
  if (params == nullptr) return nullptr;
  EVP_PKEY* key = nullptr;
  const int selection = scalar != nullptr ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY;
  const int made = EVP_PKEY_fromdata(ctx.get(), &key, selection, params);
  // The parameter list holds a copy of the scalar: wipe it before it goes.
  if (OSSL_PARAM* secret = OSSL_PARAM_locate(params, OSSL_PKEY_PARAM_PRIV_KEY); secret != nullptr) {
    OPENSSL_cleanse(secret->data, secret->data_size);
  }
  OSSL_PARAM_free(params);
  if (made <= 0) return nullptr;
  return std::unique_ptr<EVP_PKEY, PkeyFree>(key);
}

// The uncompressed public point of a scalar.
bool public_point(const EC_GROUP* group, const BIGNUM* scalar, std::uint8_t* out) {
  std::unique_ptr<BN_CTX, BnCtxFree> bn_ctx(BN_CTX_new());
  std::unique_ptr<EC_POINT, PointFree> point(EC_POINT_new(group));
  if (!bn_ctx || !point) return false;
  if (EC_POINT_mul(group, point.get(), scalar, nullptr, nullptr, bn_ctx.get()) != 1) return false;
  return EC_POINT_point2oct(group, point.get(), POINT_CONVERSION_UNCOMPRESSED, out, kPointSize, bn_ctx.get()) ==
         kPointSize;
}

std::optional<std::vector<std::uint8_t>> member_bytes(const json::JsonValue& answer, std::string_view key) {
  const json::JsonValue* value = answer.get(key);
  if (value == nullptr) return std::nullopt;
  const auto text = value->as_str();
  if (!text) return std::nullopt;
  return base64_decode(*text);
}

bool hkdf_sha256(const std::uint8_t* secret, std::size_t secret_size, std::string_view info, std::uint8_t* out,
                 std::size_t out_size) {
  std::unique_ptr<EVP_KDF, KdfFree> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr));
  if (!kdf) return false;
  std::unique_ptr<EVP_KDF_CTX, KdfCtxFree> ctx(EVP_KDF_CTX_new(kdf.get()));
  if (!ctx) return false;
  char digest[] = "SHA256";
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<std::uint8_t*>(secret), secret_size),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<char*>(info.data()), info.size()),
      OSSL_PARAM_construct_end(),
  };
  return EVP_KDF_derive(ctx.get(), out, out_size, params) == 1;
}

}  // namespace

RequestKey::RequestKey(RequestKey&& other) noexcept
    : scalar_(other.scalar_), public_text_(std::move(other.public_text_)) {
  OPENSSL_cleanse(other.scalar_.data(), other.scalar_.size());
}

RequestKey::~RequestKey() { OPENSSL_cleanse(scalar_.data(), scalar_.size()); }

std::optional<RequestKey> new_request_key(RandomSource& random) {
  auto group = p256();
  if (!group) return std::nullopt;
  const BIGNUM* order = EC_GROUP_get0_order(group.get());
  RequestKey key;
  // A uniformly drawn 32-byte string is a valid scalar with overwhelming
  // odds; the bound only keeps a broken source from looping for ever.
  for (int attempt = 0; attempt < 1024; ++attempt) {
    random.fill(key.scalar_);
    std::unique_ptr<BIGNUM, BnFree> scalar(BN_bin2bn(key.scalar_.data(), static_cast<int>(key.scalar_.size()), nullptr));
    if (!scalar) return std::nullopt;
    if (BN_is_zero(scalar.get()) || BN_cmp(scalar.get(), order) >= 0) continue;
    std::array<std::uint8_t, kPointSize> point{};
    if (!public_point(group.get(), scalar.get(), point.data())) return std::nullopt;
    key.public_text_ = base64_encode(point);
    return key;
  }
  return std::nullopt;
}

Expected<std::string, OpenFailure> open_sealed(const RequestKey& key, const json::JsonValue& answer,
                                               std::string_view identifier) {
  const auto peer = member_bytes(answer, "public_key");
  const auto sealed = member_bytes(answer, "sealed");
  if (!peer || !sealed || peer->size() != kPointSize || (*peer)[0] != 4 ||
      sealed->size() < kNonceSize + kTagSize) {
    return tl::unexpected(OpenFailure::malformed);
  }
  auto group = p256();
  if (!group) return tl::unexpected(OpenFailure::not_opened);
  {
    std::unique_ptr<EC_POINT, PointFree> point(EC_POINT_new(group.get()));
    if (!point || EC_POINT_oct2point(group.get(), point.get(), peer->data(), peer->size(), nullptr) != 1) {
      return tl::unexpected(OpenFailure::not_on_curve);
    }
  }
  std::unique_ptr<BIGNUM, BnFree> scalar(BN_bin2bn(key.scalar_.data(), static_cast<int>(key.scalar_.size()), nullptr));
  std::array<std::uint8_t, kPointSize> own_point{};
  if (!scalar || !public_point(group.get(), scalar.get(), own_point.data())) {
    return tl::unexpected(OpenFailure::not_opened);
  }
  auto own = make_key(own_point.data(), scalar.get());
  auto other = make_key(peer->data(), nullptr);
  if (!own) return tl::unexpected(OpenFailure::not_opened);
  if (!other) return tl::unexpected(OpenFailure::not_on_curve);

  SecretBytes shared(32);
  {
    std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, own.get(), nullptr));
    std::size_t size = shared.size();
    if (!ctx || EVP_PKEY_derive_init(ctx.get()) <= 0 || EVP_PKEY_derive_set_peer(ctx.get(), other.get()) <= 0 ||
        EVP_PKEY_derive(ctx.get(), shared.data(), &size) <= 0 || size != 32) {
      return tl::unexpected(OpenFailure::not_opened);
    }
  }
  std::string context(kContextPrefix);
  context.append(identifier);
  SecretBytes aes_key(32);
  if (!hkdf_sha256(shared.data(), shared.size(), context, aes_key.data(), aes_key.size())) {
    return tl::unexpected(OpenFailure::not_opened);
  }

  const std::uint8_t* nonce = sealed->data();
  const std::uint8_t* cipher = sealed->data() + kNonceSize;
  const std::size_t cipher_size = sealed->size() - kNonceSize - kTagSize;
  const std::uint8_t* tag = sealed->data() + sealed->size() - kTagSize;
  SecretBytes plain(cipher_size + 16);
  std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> cipher_ctx(EVP_CIPHER_CTX_new());
  int written = 0;
  int final_written = 0;
  const bool opened =
      cipher_ctx && EVP_DecryptInit_ex(cipher_ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
      EVP_CIPHER_CTX_ctrl(cipher_ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceSize), nullptr) == 1 &&
      EVP_DecryptInit_ex(cipher_ctx.get(), nullptr, nullptr, aes_key.data(), nonce) == 1 &&
      EVP_DecryptUpdate(cipher_ctx.get(), nullptr, &written, reinterpret_cast<const std::uint8_t*>(context.data()),
                        static_cast<int>(context.size())) == 1 &&
      EVP_DecryptUpdate(cipher_ctx.get(), plain.data(), &written, cipher, static_cast<int>(cipher_size)) == 1 &&
      EVP_CIPHER_CTX_ctrl(cipher_ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize),
                          const_cast<std::uint8_t*>(tag)) == 1 &&
      EVP_DecryptFinal_ex(cipher_ctx.get(), plain.data() + written, &final_written) == 1;
  if (!opened) return tl::unexpected(OpenFailure::not_opened);
  plain.resize(static_cast<std::size_t>(written + final_written));
  const std::span<const std::uint8_t> bytes(plain.data(), plain.size());
  if (!drawing_wire::cbor::is_well_formed_utf8(bytes)) return tl::unexpected(OpenFailure::not_utf8);
  return std::string(reinterpret_cast<const char*>(plain.data()), plain.size());
}

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                                      static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(written));
  return out;
}

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                          c == '/';
    if (c == '=') {
      // Padding only at the end, at most two.
      if (i + 2 < text.size()) return std::nullopt;
      ++padding;
    } else if (!alphabet || padding > 0) {
      return std::nullopt;
    }
  }
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 1);
  const int written = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                      static_cast<int>(text.size()));
  if (written < 0 || static_cast<std::size_t>(written) < padding) return std::nullopt;
  out.resize(static_cast<std::size_t>(written) - padding);
  // Canonical: the unused bits of the last group are zero.
  if (base64_encode(out) != text) return std::nullopt;
  return out;
}

}  // namespace tavrin::client_protocol::room_key
