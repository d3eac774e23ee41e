#include "native/secrets/device_only_secrets.h"

#include "core/base/diagnostic_log.h"
#include "native/secrets/sealed_file_store.h"
#include "native/secrets/secret_service_store.h"

namespace tavrin::secrets {

std::optional<SecretBytes> DeviceOnlySecretsReader::read(std::string_view name) const {
  auto value = port_->read(name);
  if (!value) {
    diagnostic_log::log("native", "device_only_secrets read_failed " + std::string(failure_text(value.error())));
    return std::nullopt;
  }
  return *std::move(value);
}

SecretsPlaces secrets_places(std::string_view app_data_folder) {
  const std::string folder(app_data_folder);
  return SecretsPlaces{folder + "/device-only-secrets", folder + "/device-only-secrets-key"};
}

std::string secret_file_name(std::string_view name) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(name.size() * 2);
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    hex.push_back(kDigits[byte >> 4]);
    hex.push_back(kDigits[byte & 0x0F]);
  }
  return hex;
}

std::shared_ptr<const DeviceOnlySecretsPort> open_device_only_secrets(std::string_view app_data_folder) {
  SecretsPlaces places = secrets_places(app_data_folder);
  auto keyring = SecretServiceStore::open(places.secrets_folder, kConnectLimit, kCallLimit);
  if (keyring) {
    diagnostic_log::log("native", "device_only_secrets store=secret_service");
    return *std::move(keyring);
  }
  diagnostic_log::log("native", "device_only_secrets store=sealed_file reason=" + keyring.error().code + ": " +
                                    keyring.error().message);
  return std::make_shared<const SealedFileStore>(std::move(places));
}

Failure step_failure(std::string_view step, std::int64_t code, std::string_view detail) {
  return Failure{std::string(step), std::string(step) + ":" + std::to_string(code) + " " + std::string(detail)};
}

std::string_view failure_text(const Failure& failure) {
  const std::string_view message = failure.message;
  return message.substr(0, message.find(' '));
}

}  // namespace tavrin::secrets
