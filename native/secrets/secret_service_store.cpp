#include "native/secrets/secret_service_store.h"


namespace tavrin::secrets {
namespace {

namespace ss = platform::secret_service;

}  // namespace

Expected<std::shared_ptr<const SecretServiceStore>> SecretServiceStore::open(std::string secrets_folder,
                                                                             std::chrono::milliseconds connect_limit,
                                                                             std::chrono::milliseconds call_limit) {
  TAVRIN_TRY_ASSIGN(auto service, ss::SecretService::connect(std::string(kSecretSchema), {"folder", "name"},
                                                             connect_limit, call_limit));
  return std::make_shared<const SecretServiceStore>(std::move(service), std::move(secrets_folder));
}

SecretServiceStore::SecretServiceStore(ss::SecretService service, std::string secrets_folder)
    : service_(std::move(service)), secrets_folder_(std::move(secrets_folder)) {}

ss::Attributes SecretServiceStore::attributes(std::string_view name) const {
  return {{"folder", secrets_folder_}, {"name", secret_file_name(name)}};
}

Expected<std::optional<SecretBytes>> SecretServiceStore::read(std::string_view name) const {
  std::optional<SecretBytes> value;
  auto found = service_.lookup(attributes(name), [&value](std::span<const std::uint8_t> bytes) {
    value.emplace(bytes);
  });
  if (!found) return fail(step_failure("read", -1, "the Secret Service item was not read: " + found.error().message));
  return value;
}

Expected<void> SecretServiceStore::write(std::string_view name, SecretBytes value) const {
  if (value.size() > kMaxSecretLength || name.size() > kMaxSecretLength) {
    return fail(step_failure("length", 0, "the value or the name is too long to store"));
  }
  const std::string hex = secret_file_name(name);
  auto stored = service_.store(attributes(name), "tavrin-desktop device-only secret " + hex, value.bytes());
  if (!stored) {
    return fail(step_failure("write", -1, "the Secret Service item was not stored: " + stored.error().message));
  }
  return ok();
}

Expected<void> SecretServiceStore::remove(std::string_view name) const {
  auto cleared = service_.clear(attributes(name));
  if (!cleared) {
    return fail(step_failure("delete", -1, "the Secret Service item was not removed: " + cleared.error().message));
  }
  return ok();
}

}  // namespace tavrin::secrets
