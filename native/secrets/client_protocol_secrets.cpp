#include "native/secrets/client_protocol_secrets.h"

#include <utility>

namespace tavrin::secrets {

Expected<std::optional<std::vector<std::uint8_t>>> ClientProtocolSecrets::read(std::string_view name) const {
  auto stored = store_->read(name);
  if (!stored) return tl::unexpected(std::move(stored.error()));
  if (!stored->has_value()) return std::optional<std::vector<std::uint8_t>>();
  const auto bytes = (*stored)->bytes();
  return std::optional<std::vector<std::uint8_t>>(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

Expected<void> ClientProtocolSecrets::write(std::string_view name, std::vector<std::uint8_t> value) const {
  return store_->write(name, SecretBytes(std::move(value)));
}

Expected<void> ClientProtocolSecrets::remove(std::string_view name) const { return store_->remove(name); }

}  // namespace tavrin::secrets
