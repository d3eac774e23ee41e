#pragma once

// The device-only secrets store (Secret Service, else sealed files) as the
// backend client's secrets port: one store call per operation. Values handed
// in are wiped after the store took them.
//
// Any thread; each call blocks as the store's own call does.

#include <memory>

#include "core/client-protocol/device_secrets_port.h"
#include "native/secrets/device_only_secrets.h"

namespace tavrin::secrets {

class ClientProtocolSecrets final : public client_protocol::DeviceOnlySecretsPort {
 public:
  explicit ClientProtocolSecrets(std::shared_ptr<const secrets::DeviceOnlySecretsPort> store) : store_(std::move(store)) {}

  [[nodiscard]] Expected<std::optional<std::vector<std::uint8_t>>> read(std::string_view name) const override;
  [[nodiscard]] Expected<void> write(std::string_view name, std::vector<std::uint8_t> value) const override;
  [[nodiscard]] Expected<void> remove(std::string_view name) const override;

 private:
  std::shared_ptr<const secrets::DeviceOnlySecretsPort> store_;
};

}  // namespace tavrin::secrets
