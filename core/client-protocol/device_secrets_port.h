#pragma once

// The device-only secrets as the backend client sees them: small named byte
// values that never leave this device (the login session, the sign-in
// request). Values are never written in the clear and never logged.
//
// Any thread may call it; each call may block briefly on the disk or the
// session bus, and is made directly (the login-session controller calls it
// under its mutex).
//
// The native side's `secrets::ClientProtocolSecrets` puts the device-only
// secrets store (Secret Service, else sealed files) behind this port; the
// native host hands it over in the OS ports record, and the app core's
// composition gives it to the client runtime (`RuntimeConfig::device_secrets`).

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/base/expected.h"

namespace tavrin::client_protocol {

class DeviceOnlySecretsPort {
 public:
  virtual ~DeviceOnlySecretsPort() = default;
  // The value; none when nothing is stored under the name; a failure when a
  // value exists but cannot be read or opened.
  [[nodiscard]] virtual Expected<std::optional<std::vector<std::uint8_t>>> read(std::string_view name) const = 0;
  // Replaces any earlier value.
  [[nodiscard]] virtual Expected<void> write(std::string_view name, std::vector<std::uint8_t> value) const = 0;
  // A value that does not exist counts as removed.
  [[nodiscard]] virtual Expected<void> remove(std::string_view name) const = 0;
};

// The backend environment an item belongs to: 0 "prod", 1 "dev", 2 "alpha",
// 3 "local".
enum class EnvironmentIndex : std::uint8_t { prod = 0, dev = 1, alpha = 2, local = 3 };
[[nodiscard]] std::string_view environment_name(EnvironmentIndex index);

}  // namespace tavrin::client_protocol
