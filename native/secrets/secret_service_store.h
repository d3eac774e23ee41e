#pragma once

// The store of device-only secrets in the session's Secret Service: one item
// per secret in the default collection, of the schema
// "tavrin-desktop.device-only-secret", with the attributes "folder" (the
// secrets folder of the app data folder, so each data folder keeps its own
// secrets) and "name" (the name's hexadecimal form, always valid text).
// Any thread.

#include <string>
#include <string_view>

#include "native/secrets/device_only_secrets.h"
#include "platform/secret-service/secret_service.h"

namespace tavrin::secrets {

inline constexpr std::string_view kSecretSchema = "tavrin-desktop.device-only-secret";

class SecretServiceStore final : public DeviceOnlySecretsPort {
 public:
  // Connects to the Secret Service; fails as `SecretService::connect` does.
  [[nodiscard]] static Expected<std::shared_ptr<const SecretServiceStore>> open(std::string secrets_folder,
                                                                                std::chrono::milliseconds connect_limit,
                                                                                std::chrono::milliseconds call_limit);

  [[nodiscard]] Expected<std::optional<SecretBytes>> read(std::string_view name) const override;
  [[nodiscard]] Expected<void> write(std::string_view name, SecretBytes value) const override;
  [[nodiscard]] Expected<void> remove(std::string_view name) const override;
  [[nodiscard]] StoreKind kind() const override { return StoreKind::secret_service; }

  SecretServiceStore(platform::secret_service::SecretService service, std::string secrets_folder);

 private:
  [[nodiscard]] platform::secret_service::Attributes attributes(std::string_view name) const;

  platform::secret_service::SecretService service_;
  std::string secrets_folder_;
};

}  // namespace tavrin::secrets
