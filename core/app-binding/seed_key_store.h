#pragma once

// The seed key store: the one place where the key that opens the account's
// UI seed is kept between runs. It stores one compact JSON object
//   {"user_id":"…","seed_id":"…","key":"<44 characters of padded Base64>"}
// under "ui-definitions.seed_key." followed by the backend environment's name,
// in the app core's protected value store.
//
// Nothing fails towards the caller: a store failure is logged as one line
// ("definitions seed_key unreadable: ", "… not_written: ", "… not_removed: "
// followed by the failure's platform text) and reads as absent or is lost. A
// stored value that does not parse reads as absent without a log line and
// stays stored until the next write or remove. The store applies no rule of
// its own about whose key it keeps; the delivery driver decides.
//
// Any thread; each call runs on the calling thread (and may block in the
// protected store) and takes no lock of its own. The key never reaches a log:
// its types print "<redacted>".

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/app-binding/log_sink.h"
#include "core/base/expected.h"

namespace tavrin::app_binding {

// Bytes of a protected value (they may hold a key): move only, wiped when
// they go, printed as "<redacted>".
class ProtectedBytes {
 public:
  ProtectedBytes() = default;
  explicit ProtectedBytes(std::vector<std::uint8_t>&& bytes) : bytes_(std::move(bytes)) {}
  explicit ProtectedBytes(std::span<const std::uint8_t> bytes) : bytes_(bytes.begin(), bytes.end()) {}
  [[nodiscard]] static ProtectedBytes from_text(std::string_view text);

  ProtectedBytes(ProtectedBytes&& other) noexcept;
  ProtectedBytes& operator=(ProtectedBytes&& other) noexcept;
  ProtectedBytes(const ProtectedBytes&) = delete;
  ProtectedBytes& operator=(const ProtectedBytes&) = delete;
  ~ProtectedBytes() { wipe(); }

  [[nodiscard]] std::span<const std::uint8_t> bytes() const { return bytes_; }
  [[nodiscard]] std::string_view text() const {
    return {reinterpret_cast<const char*>(bytes_.data()), bytes_.size()};
  }

  friend bool operator==(const ProtectedBytes& a, const ProtectedBytes& b) { return a.bytes_ == b.bytes_; }
  friend std::ostream& operator<<(std::ostream& out, const ProtectedBytes&) { return out << "<redacted>"; }

 private:
  void wipe();
  std::vector<std::uint8_t> bytes_;
};

// The app core's protected value store, as the binding uses it: named byte
// values that stay on this device. A failure's `message` is the store's
// platform failure text: the OS error number as a signed decimal where it has
// one, else a short word; it is never logged as it is (see
// `text::parse_signed_integer`).
// TODO: native/secrets adapts `DeviceOnlySecretsPort` to this port, one call
// per operation, handing on the signed number after the step of the native
// failure text ("read:13" gives "13").
class ProtectedValueStore {
 public:
  virtual ~ProtectedValueStore() = default;
  // The value, or none when nothing is stored under the name.
  [[nodiscard]] virtual Expected<std::optional<ProtectedBytes>> read(std::string_view name) const = 0;
  // Stores the value under the name, replacing any earlier one.
  [[nodiscard]] virtual Expected<void> write(std::string_view name, ProtectedBytes value) const = 0;
  // Removes the named value; a value that does not exist counts as removed.
  [[nodiscard]] virtual Expected<void> remove(std::string_view name) const = 0;
};

// The 32 bytes that open an account seed. Wiped when it goes; printed as
// "<redacted>"; copied only by `clone`.
class SeedKeyMaterial {
 public:
  static constexpr std::size_t kSize = 32;
  SeedKeyMaterial() { bytes_.fill(0); }
  explicit SeedKeyMaterial(std::span<const std::uint8_t, kSize> bytes);
  SeedKeyMaterial(SeedKeyMaterial&& other) noexcept;
  SeedKeyMaterial& operator=(SeedKeyMaterial&& other) noexcept;
  SeedKeyMaterial(const SeedKeyMaterial&) = delete;
  SeedKeyMaterial& operator=(const SeedKeyMaterial&) = delete;
  ~SeedKeyMaterial() { wipe(); }

  [[nodiscard]] SeedKeyMaterial clone() const { return SeedKeyMaterial(std::span<const std::uint8_t, kSize>(bytes_)); }
  [[nodiscard]] std::span<const std::uint8_t, kSize> bytes() const { return bytes_; }

  friend bool operator==(const SeedKeyMaterial& a, const SeedKeyMaterial& b) { return a.bytes_ == b.bytes_; }
  friend std::ostream& operator<<(std::ostream& out, const SeedKeyMaterial&) { return out << "<redacted>"; }

 private:
  void wipe();
  std::array<std::uint8_t, kSize> bytes_;
};

// The record the store keeps: the account the key belongs to, the account
// seed it opens, and the key.
struct SeedKey {
  std::string user_id;
  std::string seed_id;
  SeedKeyMaterial key;

  [[nodiscard]] SeedKey clone() const { return SeedKey{user_id, seed_id, key.clone()}; }
  friend bool operator==(const SeedKey&, const SeedKey&) = default;
  // "SeedKey { user_id: \"…\", seed_id: \"…\", key: <redacted> }".
  friend std::ostream& operator<<(std::ostream& out, const SeedKey& key);
};

// The stored form: compact JSON, members "user_id", "seed_id", "key" in this
// order, the key in standard Base64 with padding.
[[nodiscard]] std::string seed_key_json(const SeedKey& key);
// The record of a stored form; none when it is not one JSON object with the
// three members as texts and a key of exactly 32 canonically encoded bytes.
// Other members are ignored.
[[nodiscard]] std::optional<SeedKey> parse_seed_key_json(std::string_view text);

// The three operations as the delivery driver holds them.
class SeedKeyAccess {
 public:
  virtual ~SeedKeyAccess() = default;
  // Never fails: every failure reads as absent.
  [[nodiscard]] virtual std::optional<SeedKey> read() const = 0;
  // A failure is logged, not returned.
  virtual void write(const SeedKey& key) const = 0;
  // A failure is logged, not returned.
  virtual void remove() const = 0;
};

class SeedKeyStore final : public SeedKeyAccess {
 public:
  // `environment` is the backend environment's name: "prod", "dev", "alpha"
  // or "local".
  SeedKeyStore(std::string_view environment, std::shared_ptr<const ProtectedValueStore> store,
               std::shared_ptr<LogSink> log);

  // "ui-definitions.seed_key.<environment>".
  [[nodiscard]] static std::string storage_key_for(std::string_view environment);
  [[nodiscard]] const std::string& storage_key() const { return storage_key_; }

  std::optional<SeedKey> read() const override;
  void write(const SeedKey& key) const override;
  void remove() const override;

 private:
  std::string storage_key_;
  std::shared_ptr<const ProtectedValueStore> store_;
  std::shared_ptr<LogSink> log_;
};

namespace text {

// The log text of a platform failure text: "platform_code=" followed by the
// integer when the text is one (an optional "+" or "-", then decimal digits,
// within a signed 64-bit number), else by the text itself when it is a
// log-safe word (1 to 32 characters "a".."z" or "_", the first a letter),
// else by "unknown len=" and its length in characters. The text itself never
// reaches the log otherwise.
[[nodiscard]] std::string parse_signed_integer(std::string_view failure_text);

}  // namespace text

// Standard Base64 (RFC 4648 section 4) with "=" padding.
[[nodiscard]] std::string base64_encode_padded(std::span<const std::uint8_t> bytes);
// The bytes of canonical padded Base64: a length that is a multiple of 4,
// padding only at the end, unused bits zero. None for anything else.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> base64_decode_padded(std::string_view text);

}  // namespace tavrin::app_binding
