#include "core/interpreter/src/bundle/fetcher/binding_seed_keys.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>

namespace tavrin::interpreter::fetcher {
namespace {

// A protected value store in memory.
class MemoryValues final : public app_binding::ProtectedValueStore {
 public:
  Expected<std::optional<app_binding::ProtectedBytes>> read(std::string_view name) const override {
    std::lock_guard lock(mutex_);
    auto it = values_.find(std::string(name));
    if (it == values_.end()) return std::optional<app_binding::ProtectedBytes>();
    return std::optional(app_binding::ProtectedBytes::from_text(it->second));
  }
  Expected<void> write(std::string_view name, app_binding::ProtectedBytes value) const override {
    std::lock_guard lock(mutex_);
    values_[std::string(name)] = std::string(value.text());
    return {};
  }
  Expected<void> remove(std::string_view name) const override {
    std::lock_guard lock(mutex_);
    values_.erase(std::string(name));
    return {};
  }
  std::map<std::string, std::string> snapshot() const {
    std::lock_guard lock(mutex_);
    return values_;
  }

 private:
  mutable std::mutex mutex_;
  mutable std::map<std::string, std::string> values_;
};

class NoLog final : public app_binding::LogSink {
 public:
  void write_line(std::string) override {}
};

TEST(BindingSeedKeys, RecordsRoundTripThroughTheSeedKeyStore) {
  auto values = std::make_shared<MemoryValues>();
  auto store = std::make_shared<app_binding::SeedKeyStore>("local", values, std::make_shared<NoLog>());
  BindingSeedKeys keys(store);
  EXPECT_EQ(keys.load(), std::nullopt);
  bundle::SeedKeyRecord record{"user-1", "seed-9", {}};
  for (std::size_t i = 0; i < record.key.bytes.size(); ++i) record.key.bytes[i] = static_cast<std::uint8_t>(i * 7);
  keys.save(record);
  // The stored form is the seed key store's: user id, seed id and the key
  // in padded Base64, under the environment's name.
  const auto stored = values->snapshot();
  ASSERT_EQ(stored.size(), 1U);
  EXPECT_EQ(stored.begin()->first, "ui-definitions.seed_key.local");
  EXPECT_EQ(stored.begin()->second,
            R"({"user_id":"user-1","seed_id":"seed-9","key":"AAcOFRwjKjE4P0ZNVFtiaXB3foWMk5qhqK+2vcTL0tk="})");
  EXPECT_EQ(keys.load(), record);
  keys.forget();
  EXPECT_EQ(keys.load(), std::nullopt);
  EXPECT_TRUE(values->snapshot().empty());
}

}  // namespace
}  // namespace tavrin::interpreter::fetcher
