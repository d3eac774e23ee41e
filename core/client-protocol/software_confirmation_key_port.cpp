#include "core/client-protocol/software_confirmation_key_port.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>

namespace tavrin::client_protocol {
namespace {

struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

KeyPortError platform(std::string_view step) { return KeyPortError{KeyPortError::Platform{std::string(step) + ":0"}}; }

// The name when the bytes are one of this port's key names.
std::optional<std::string_view> key_name(std::span<const std::uint8_t> representation) {
  const std::string_view name(reinterpret_cast<const char*>(representation.data()), representation.size());
  if (name.size() <= kConfirmationKeyPrefix.size() || !name.starts_with(kConfirmationKeyPrefix)) return std::nullopt;
  return name;
}

std::string new_key_name() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto nanos = std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::nanoseconds>(since).count());
  return std::string(kConfirmationKeyPrefix) + std::to_string(nanos) + "-" + std::to_string(::getpid());
}

// DER bytes of `write(key, &out)`, wiped by the caller when secret.
template <class Write>
std::optional<std::vector<std::uint8_t>> der_of(const EVP_PKEY* key, Write write) {
  const int length = write(key, nullptr);
  if (length <= 0) return std::nullopt;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
  unsigned char* out = bytes.data();
  if (write(key, &out) != length) return std::nullopt;
  return bytes;
}

}  // namespace

Expected<CreatedKey, KeyPortError> SoftwareConfirmationKeyPort::create() const {
  Pkey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<std::size_t>(2048)));
  if (!key) return tl::unexpected(platform("create"));
  auto public_key = der_of(key.get(), [](const EVP_PKEY* k, unsigned char** out) { return i2d_PUBKEY(k, out); });
  auto private_key =
      der_of(key.get(), [](const EVP_PKEY* k, unsigned char** out) { return i2d_PrivateKey(k, out); });
  if (!public_key || !private_key) return tl::unexpected(platform("public_key"));
  const std::string name = new_key_name();
  auto stored = secrets_->write(name, *private_key);
  OPENSSL_cleanse(private_key->data(), private_key->size());
  if (!stored) return tl::unexpected(platform("create"));
  return CreatedKey{std::vector<std::uint8_t>(name.begin(), name.end()), std::move(*public_key)};
}

Expected<std::vector<std::uint8_t>, KeyPortError> SoftwareConfirmationKeyPort::sign(
    std::span<const std::uint8_t> representation, std::string_view message, std::string_view /*reason*/) const {
  const auto name = key_name(representation);
  if (!name) return tl::unexpected(KeyPortError{KeyPortError::Invalidated{}});
  auto stored = secrets_->read(*name);
  if (!stored) return tl::unexpected(platform("open"));
  if (!stored->has_value()) return tl::unexpected(KeyPortError{KeyPortError::Invalidated{}});
  std::vector<std::uint8_t>& der = **stored;
  const unsigned char* in = der.data();
  Pkey key(d2i_PrivateKey(EVP_PKEY_RSA, nullptr, &in, static_cast<long>(der.size())));
  OPENSSL_cleanse(der.data(), der.size());
  if (!key) return tl::unexpected(KeyPortError{KeyPortError::Invalidated{}});
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  std::size_t length = 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(message.data());
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1 ||
      EVP_DigestSign(ctx.get(), nullptr, &length, bytes, message.size()) != 1) {
    return tl::unexpected(platform("sign"));
  }
  std::vector<std::uint8_t> signature(length);
  if (EVP_DigestSign(ctx.get(), signature.data(), &length, bytes, message.size()) != 1) {
    return tl::unexpected(platform("sign"));
  }
  signature.resize(length);
  return signature;
}

Expected<void, KeyPortError> SoftwareConfirmationKeyPort::remove(std::span<const std::uint8_t> representation) const {
  const auto name = key_name(representation);
  if (!name) return {};
  if (!secrets_->remove(*name)) return tl::unexpected(platform("delete"));
  return {};
}

}  // namespace tavrin::client_protocol
