#include "core/interpreter/src/bundle/fetcher/binding_seed_keys.h"

#include <algorithm>

namespace tavrin::interpreter::fetcher {

std::optional<bundle::SeedKeyRecord> BindingSeedKeys::load() {
  auto stored = access_->read();
  if (!stored) return std::nullopt;
  bundle::SeedKeyRecord record{stored->user_id, stored->seed_id, {}};
  const auto bytes = stored->key.bytes();
  std::copy(bytes.begin(), bytes.end(), record.key.bytes.begin());
  return record;
}

void BindingSeedKeys::save(const bundle::SeedKeyRecord& record) {
  access_->write(app_binding::SeedKey{record.account, record.seed_id,
                                      app_binding::SeedKeyMaterial(std::span<const std::uint8_t, 32>(record.key.bytes))});
}

void BindingSeedKeys::forget() { access_->remove(); }

}  // namespace tavrin::interpreter::fetcher
