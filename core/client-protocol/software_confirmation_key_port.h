#pragma once

// The user-confirmation key port of this build: an RSA-2048 key made in the
// process, signing with PKCS#1 v1.5 over SHA-256, its public key given as DER
// SubjectPublicKeyInfo. The private key's DER bytes are kept only in the
// device-only secrets store, under the key's name; the name is the
// representation the core stores.
//
// Key name: "tavrin-desktop-user-confirmation-key-", the nanoseconds since
// 1970 by the system clock, "-" and the process id. Sign and remove refuse to
// touch a name without that prefix (sign: invalidated; remove: done).
//
// Any thread; every operation blocks on the secrets store.

#include <memory>
#include <string_view>

#include "core/client-protocol/device_secrets_port.h"
#include "core/client-protocol/user_confirmation_key_port.h"

namespace tavrin::client_protocol {

inline constexpr std::string_view kConfirmationKeyPrefix = "tavrin-desktop-user-confirmation-key-";

class SoftwareConfirmationKeyPort final : public UserConfirmationKeyPort {
 public:
  explicit SoftwareConfirmationKeyPort(std::shared_ptr<const DeviceOnlySecretsPort> secrets)
      : secrets_(std::move(secrets)) {}

  [[nodiscard]] Expected<CreatedKey, KeyPortError> create() const override;
  [[nodiscard]] Expected<std::vector<std::uint8_t>, KeyPortError> sign(std::span<const std::uint8_t> representation,
                                                                       std::string_view message,
                                                                       std::string_view reason) const override;
  [[nodiscard]] Expected<void, KeyPortError> remove(std::span<const std::uint8_t> representation) const override;

 private:
  std::shared_ptr<const DeviceOnlySecretsPort> secrets_;
};

}  // namespace tavrin::client_protocol
