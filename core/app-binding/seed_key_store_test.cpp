#include "core/app-binding/seed_key_store.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <sstream>

#include "core/app-binding/testing/binding_fakes.h"

namespace tavrin::app_binding {
namespace {

// A protected store in memory; each operation fails with its set text.
class MemoryProtectedStore final : public ProtectedValueStore {
 public:
  Expected<std::optional<ProtectedBytes>> read(std::string_view name) const override {
    std::lock_guard lock(mutex_);
    if (read_failure) return fail("read", *read_failure);
    auto found = values_.find(std::string(name));
    if (found == values_.end()) return std::optional<ProtectedBytes>();
    return std::optional<ProtectedBytes>(ProtectedBytes::from_text(found->second));
  }
  Expected<void> write(std::string_view name, ProtectedBytes value) const override {
    std::lock_guard lock(mutex_);
    if (write_failure) return fail("write", *write_failure);
    values_[std::string(name)] = std::string(value.text());
    return {};
  }
  Expected<void> remove(std::string_view name) const override {
    std::lock_guard lock(mutex_);
    if (remove_failure) return fail("delete", *remove_failure);
    values_.erase(std::string(name));
    return {};
  }

  void put(std::string name, std::string value) {
    std::lock_guard lock(mutex_);
    values_[std::move(name)] = std::move(value);
  }
  std::map<std::string, std::string> values() const {
    std::lock_guard lock(mutex_);
    return values_;
  }

  std::optional<std::string> read_failure;
  std::optional<std::string> write_failure;
  std::optional<std::string> remove_failure;

 private:
  mutable std::mutex mutex_;
  mutable std::map<std::string, std::string> values_;
};

SeedKeyMaterial key_of(std::uint8_t first) {
  std::array<std::uint8_t, 32> bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(first + i);
  return SeedKeyMaterial(std::span<const std::uint8_t, 32>(bytes));
}

// Base64 of 32 bytes 0x00..0x1f.
constexpr std::string_view kKey32 = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=";
// 31 bytes 0x00..0x1e, and 33 bytes 0x00..0x20.
constexpr std::string_view kKey31 = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHg==";
constexpr std::string_view kKey33 = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8g";

struct Fixture {
  std::shared_ptr<MemoryProtectedStore> port = std::make_shared<MemoryProtectedStore>();
  std::shared_ptr<testing::RecordingLog> log = std::make_shared<testing::RecordingLog>();
  SeedKeyStore store{"dev", port, log};
};

TEST(SeedKeyStoreTest, StorageKeyNamesTheEnvironment) {
  EXPECT_EQ(SeedKeyStore::storage_key_for("prod"), "ui-definitions.seed_key.prod");
  EXPECT_EQ(SeedKeyStore::storage_key_for("local"), "ui-definitions.seed_key.local");
  Fixture f;
  EXPECT_EQ(f.store.storage_key(), "ui-definitions.seed_key.dev");
}

TEST(SeedKeyStoreTest, ReadsStoredFormsSilently) {
  struct Case {
    std::string name;
    std::string stored;
    bool present;
  };
  const std::string key32(kKey32);
  const std::vector<Case> cases = {
      {"whole record", R"({"user_id":"u1","seed_id":"s1","key":")" + key32 + R"("})", true},
      {"members in another order, extra ignored",
       R"({"extra":[1],"key":")" + key32 + R"(","seed_id":"s1","user_id":"u1"})", true},
      {"key of 31 bytes", R"({"user_id":"u1","seed_id":"s1","key":")" + std::string(kKey31) + R"("})", false},
      {"key of 33 bytes", R"({"user_id":"u1","seed_id":"s1","key":")" + std::string(kKey33) + R"("})", false},
      {"no seed id", R"({"user_id":"u1","key":")" + key32 + R"("})", false},
      {"user id a number", R"({"user_id":7,"seed_id":"s1","key":")" + key32 + R"("})", false},
      {"key not padded", R"({"user_id":"u1","seed_id":"s1","key":")" + key32.substr(0, 43) + R"("})", false},
      {"key url-safe alphabet",
       R"({"user_id":"u1","seed_id":"s1","key":"AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh-="})", false},
      {"key with stray bits",
       R"({"user_id":"u1","seed_id":"s1","key":"AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh9="})", false},
      {"not json", "{\"user_id\":", false},
      {"an array", "[]", false},
      {"empty", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.port->put("ui-definitions.seed_key.dev", c.stored);
    auto read = f.store.read();
    ASSERT_EQ(read.has_value(), c.present);
    if (c.present) {
      EXPECT_EQ(*read, (SeedKey{"u1", "s1", key_of(0)}));
    }
    EXPECT_TRUE(f.log->lines().empty());
    // A form that does not parse stays stored.
    EXPECT_EQ(f.port->values().size(), 1u);
  }
}

TEST(SeedKeyStoreTest, NothingStoredReadsAbsent) {
  Fixture f;
  f.port->put("ui-definitions.seed_key.prod", R"({"user_id":"u1","seed_id":"s1","key":")" + std::string(kKey32) +
                                                  R"("})");
  EXPECT_EQ(f.store.read(), std::nullopt);
  EXPECT_TRUE(f.log->lines().empty());
}

TEST(SeedKeyStoreTest, WriteThenReadGivesTheRecordInItsStoredForm) {
  Fixture f;
  const SeedKey key{"user-\"7\"", "seed-1", key_of(0)};
  f.store.write(key);
  EXPECT_EQ(f.port->values().at("ui-definitions.seed_key.dev"),
            R"({"user_id":"user-\"7\"","seed_id":"seed-1","key":")" + std::string(kKey32) + R"("})");
  EXPECT_EQ(f.store.read(), key);

  const SeedKey other{"u2", "s2", key_of(200)};
  f.store.write(other);
  EXPECT_EQ(f.store.read(), other);
  f.store.remove();
  EXPECT_EQ(f.store.read(), std::nullopt);
  EXPECT_TRUE(f.port->values().empty());
  EXPECT_TRUE(f.log->lines().empty());
}

TEST(SeedKeyStoreTest, StoreFailuresAreLoggedWithTheirPlatformText) {
  struct Case {
    std::string failure;
    std::string platform_text;
  };
  const std::vector<Case> cases = {
      {"-2147024891", "platform_code=-2147024891"},
      {"13", "platform_code=13"},
      {"+13", "platform_code=13"},
      {"-9223372036854775808", "platform_code=-9223372036854775808"},
      {"9223372036854775807", "platform_code=9223372036854775807"},
      {"9223372036854775808", "platform_code=unknown len=19"},
      {"ACCESS_DENIED", "platform_code=unknown len=13"},
      {"locked", "platform_code=locked"},
      {"no_keyring_here", "platform_code=no_keyring_here"},
      {"_locked", "platform_code=unknown len=7"},
      {"read:13", "platform_code=unknown len=7"},
      {"-", "platform_code=unknown len=1"},
      {"", "platform_code=unknown len=0"},
      {std::string(33, 'a'), "platform_code=unknown len=33"},
      {"caf\xC3\xA9", "platform_code=unknown len=4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failure);
    EXPECT_EQ(text::parse_signed_integer(c.failure), c.platform_text);

    Fixture f;
    f.port->put("ui-definitions.seed_key.dev", "{}");
    f.port->read_failure = c.failure;
    f.port->write_failure = c.failure;
    f.port->remove_failure = c.failure;
    EXPECT_EQ(f.store.read(), std::nullopt);
    f.store.write(SeedKey{"u1", "s1", key_of(0)});
    f.store.remove();
    EXPECT_EQ(f.log->lines(), (std::vector<std::string>{
                                  "definitions seed_key unreadable: " + c.platform_text,
                                  "definitions seed_key not_written: " + c.platform_text,
                                  "definitions seed_key not_removed: " + c.platform_text,
                              }));
    EXPECT_EQ(f.port->values().at("ui-definitions.seed_key.dev"), "{}");
  }
}

TEST(SeedKeyStoreTest, TheKeyPrintsRedacted) {
  const SeedKey key{"u1", "s1", key_of(0)};
  std::ostringstream out;
  out << key;
  EXPECT_EQ(out.str(), "SeedKey { user_id: \"u1\", seed_id: \"s1\", key: <redacted> }");
  std::ostringstream bytes;
  bytes << ProtectedBytes::from_text(seed_key_json(key));
  EXPECT_EQ(bytes.str(), "<redacted>");
}

TEST(SeedKeyStoreTest, Base64RoundTripsEveryLength) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  // RFC 4648 section 10.
  const std::vector<Case> cases = {
      {"", ""},           {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::vector<std::uint8_t> bytes(c.bytes.begin(), c.bytes.end());
    EXPECT_EQ(base64_encode_padded(bytes), c.text);
    EXPECT_EQ(base64_decode_padded(c.text), bytes);
  }
  for (std::string_view bad : {"Zg", "Zg=", "Zh==", "Zm9=", "Z===", "Zg==Zg==", "Zm9v!A==", "Zm8=\n"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(base64_decode_padded(bad), std::nullopt);
  }
}

}  // namespace
}  // namespace tavrin::app_binding
