#pragma once

// The bundle store's keeper of the account seed's key over the app core's
// seed key store: the store keeps (account, seed id, key) records, the seed
// key store keeps them in the protected value store as (user id, seed id,
// key). Failures are the seed key store's: they read as absent and are
// logged there.
//
// Any thread (the store calls it on the definition worker).

#include <memory>

#include "core/app-binding/seed_key_store.h"
#include "core/interpreter/src/bundle/store/bundle_store.h"

namespace tavrin::interpreter::fetcher {

class BindingSeedKeys final : public bundle::SeedKeyKeeper {
 public:
  explicit BindingSeedKeys(std::shared_ptr<const app_binding::SeedKeyAccess> access) : access_(std::move(access)) {}

  std::optional<bundle::SeedKeyRecord> load() override;
  void save(const bundle::SeedKeyRecord& record) override;
  void forget() override;

 private:
  std::shared_ptr<const app_binding::SeedKeyAccess> access_;
};

}  // namespace tavrin::interpreter::fetcher
