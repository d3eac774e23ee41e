#pragma once

// The store of device-only secrets when no Secret Service answers: one file
// per secret, holding the value sealed with AES-256-GCM.
//
// Sealed value: the version byte 1, a random 12-byte nonce, the ciphertext,
// the 16-byte tag; the additional data is "tavrin-device-only-secret-v1", a
// zero byte and the name's bytes, so a file copied under another name does
// not open.
// Key file: exactly 32 random bytes, a regular file of this user with no
// access for group or others; made at the first write when missing, and
// never replaced once it stands (racing makers agree on the first one).
//
// Any thread; the key, once loaded, is kept under a mutex. Files are written
// under a temporary name unique to the writer, flushed, then renamed into
// place; no path is ever followed through a symbolic link.

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "native/secrets/device_only_secrets.h"

namespace tavrin::secrets {

class SealedFileStore final : public DeviceOnlySecretsPort {
 public:
  explicit SealedFileStore(SecretsPlaces places);
  ~SealedFileStore() override;

  [[nodiscard]] Expected<std::optional<SecretBytes>> read(std::string_view name) const override;
  [[nodiscard]] Expected<void> write(std::string_view name, SecretBytes value) const override;
  [[nodiscard]] Expected<void> remove(std::string_view name) const override;
  [[nodiscard]] StoreKind kind() const override { return StoreKind::sealed_file; }

  // The sealing of one value under `key_bytes`, for the store and its tests.
  [[nodiscard]] static Expected<std::vector<std::uint8_t>> seal(std::span<const std::uint8_t> key_bytes,
                                                                std::string_view name,
                                                                std::span<const std::uint8_t> value);
  [[nodiscard]] static Expected<SecretBytes> unseal(std::span<const std::uint8_t> key_bytes, std::string_view name,
                                                    std::span<const std::uint8_t> sealed);

 private:
  class Key;
  enum class KeyUse : std::uint8_t { read_only, make_when_missing };
  // The key, loaded (or made) once; none when reading finds no key file.
  [[nodiscard]] Expected<std::shared_ptr<const Key>> key(KeyUse use) const;

  SecretsPlaces places_;
  mutable std::mutex key_mutex_;
  mutable std::shared_ptr<const Key> key_;  // guarded by key_mutex_
};

}  // namespace tavrin::secrets
