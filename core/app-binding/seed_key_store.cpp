#include "core/base/log_words.h"
#include "core/app-binding/seed_key_store.h"

#include <string.h>

#include <charconv>
#include <limits>
#include <utility>

#include "core/base/json_text.h"
#include "core/base/json_value.h"
#include "core/base/panic.h"

namespace tavrin::app_binding {
namespace {

constexpr std::string_view kStorageKeyPrefix = "ui-definitions.seed_key.";
constexpr std::string_view kBase64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

void wipe_text(std::string& text) {
  if (!text.empty()) ::explicit_bzero(text.data(), text.size());
  text.clear();
}

void wipe_bytes(std::vector<std::uint8_t>& bytes) {
  if (!bytes.empty()) ::explicit_bzero(bytes.data(), bytes.size());
  bytes.clear();
}

int base64_index(char c) {
  const std::size_t at = kBase64Alphabet.find(c);
  return at == std::string_view::npos ? -1 : static_cast<int>(at);
}



bool is_known_environment(std::string_view environment) {
  return environment == "prod" || environment == "dev" || environment == "alpha" || environment == "local";
}

}  // namespace

ProtectedBytes ProtectedBytes::from_text(std::string_view text) {
  return ProtectedBytes(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

ProtectedBytes::ProtectedBytes(ProtectedBytes&& other) noexcept : bytes_(std::move(other.bytes_)) {
  other.bytes_.clear();
}

ProtectedBytes& ProtectedBytes::operator=(ProtectedBytes&& other) noexcept {
  if (this != &other) {
    wipe();
    bytes_ = std::move(other.bytes_);
    other.bytes_.clear();
  }
  return *this;
}

void ProtectedBytes::wipe() { wipe_bytes(bytes_); }

SeedKeyMaterial::SeedKeyMaterial(std::span<const std::uint8_t, kSize> bytes) {
  std::copy(bytes.begin(), bytes.end(), bytes_.begin());
}

SeedKeyMaterial::SeedKeyMaterial(SeedKeyMaterial&& other) noexcept : bytes_(other.bytes_) { other.wipe(); }

SeedKeyMaterial& SeedKeyMaterial::operator=(SeedKeyMaterial&& other) noexcept {
  if (this != &other) {
    bytes_ = other.bytes_;
    other.wipe();
  }
  return *this;
}

void SeedKeyMaterial::wipe() { ::explicit_bzero(bytes_.data(), bytes_.size()); }

std::ostream& operator<<(std::ostream& out, const SeedKey& key) {
  return out << "SeedKey { user_id: \"" << key.user_id << "\", seed_id: \"" << key.seed_id
             << "\", key: " << key.key << " }";
}

std::string base64_encode_padded(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t at = 0;
  for (; at + 3 <= bytes.size(); at += 3) {
    const std::uint32_t group = (std::uint32_t{bytes[at]} << 16) | (std::uint32_t{bytes[at + 1]} << 8) | bytes[at + 2];
    out += kBase64Alphabet[(group >> 18) & 63];
    out += kBase64Alphabet[(group >> 12) & 63];
    out += kBase64Alphabet[(group >> 6) & 63];
    out += kBase64Alphabet[group & 63];
  }
  const std::size_t rest = bytes.size() - at;
  if (rest == 1) {
    const std::uint32_t group = std::uint32_t{bytes[at]} << 16;
    out += kBase64Alphabet[(group >> 18) & 63];
    out += kBase64Alphabet[(group >> 12) & 63];
    out += "==";
  } else if (rest == 2) {
    const std::uint32_t group = (std::uint32_t{bytes[at]} << 16) | (std::uint32_t{bytes[at + 1]} << 8);
    out += kBase64Alphabet[(group >> 18) & 63];
    out += kBase64Alphabet[(group >> 12) & 63];
    out += kBase64Alphabet[(group >> 6) & 63];
    out += '=';
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> base64_decode_padded(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t at = 0; at < text.size(); at += 4) {
    const bool last = at + 4 == text.size();
    std::size_t padding = 0;
    if (last && text[at + 3] == '=') padding = text[at + 2] == '=' ? 2 : 1;
    std::uint32_t group = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      if (i >= 4 - padding) {
        group <<= 6;
        continue;
      }
      const int index = base64_index(text[at + i]);
      if (index < 0) {
        wipe_bytes(out);
        return std::nullopt;
      }
      group = (group << 6) | static_cast<std::uint32_t>(index);
    }
    // Canonical form: the bits under the padding are zero.
    if ((padding == 1 && (group & 0xFF) != 0) || (padding == 2 && (group & 0xFFFF) != 0)) {
      wipe_bytes(out);
      return std::nullopt;
    }
    out.push_back(static_cast<std::uint8_t>(group >> 16));
    if (padding < 2) out.push_back(static_cast<std::uint8_t>(group >> 8));
    if (padding < 1) out.push_back(static_cast<std::uint8_t>(group));
  }
  return out;
}

std::string seed_key_json(const SeedKey& key) {
  // Written by hand so that the key's Base64 lives only in buffers this
  // function can wipe; the text equals the JSON writer's compact form.
  std::string encoded = base64_encode_padded(key.key.bytes());
  std::string out = "{\"user_id\":";
  out += json::to_text(json::JsonValue::from_str(key.user_id));
  out += ",\"seed_id\":";
  out += json::to_text(json::JsonValue::from_str(key.seed_id));
  out += ",\"key\":\"";
  out += encoded;
  out += "\"}";
  wipe_text(encoded);
  return out;
}

std::optional<SeedKey> parse_seed_key_json(std::string_view text) {
  auto parsed = json::parse(text);
  if (!parsed) return std::nullopt;
  const json::JsonObject* object = parsed->as_object();
  if (object == nullptr) return std::nullopt;
  const json::JsonValue* user_id = object->get("user_id");
  const json::JsonValue* seed_id = object->get("seed_id");
  const json::JsonValue* key = object->get("key");
  if (user_id == nullptr || seed_id == nullptr || key == nullptr) return std::nullopt;
  const auto user_text = user_id->as_str();
  const auto seed_text = seed_id->as_str();
  const auto key_text = key->as_str();
  if (!user_text || !seed_text || !key_text) return std::nullopt;
  auto decoded = base64_decode_padded(*key_text);
  if (!decoded) return std::nullopt;
  if (decoded->size() != SeedKeyMaterial::kSize) {
    wipe_bytes(*decoded);
    return std::nullopt;
  }
  SeedKey record{std::string(*user_text), std::string(*seed_text),
                 SeedKeyMaterial(std::span<const std::uint8_t, SeedKeyMaterial::kSize>(decoded->data(),
                                                                                        SeedKeyMaterial::kSize))};
  wipe_bytes(*decoded);
  return record;
}

SeedKeyStore::SeedKeyStore(std::string_view environment, std::shared_ptr<const ProtectedValueStore> store,
                           std::shared_ptr<LogSink> log)
    : storage_key_(storage_key_for(environment)), store_(std::move(store)), log_(std::move(log)) {
  TAVRIN_CHECK(is_known_environment(environment));
  TAVRIN_CHECK(store_ != nullptr);
  TAVRIN_CHECK(log_ != nullptr);
}

std::string SeedKeyStore::storage_key_for(std::string_view environment) {
  std::string key(kStorageKeyPrefix);
  key += environment;
  return key;
}

std::optional<SeedKey> SeedKeyStore::read() const {
  auto stored = store_->read(storage_key_);
  if (!stored) {
    log_->write_line("definitions seed_key unreadable: " + text::parse_signed_integer(stored.error().message));
    return std::nullopt;
  }
  if (!stored->has_value()) return std::nullopt;
  return parse_seed_key_json((*stored)->text());
}

void SeedKeyStore::write(const SeedKey& key) const {
  std::string stored = seed_key_json(key);
  auto value = ProtectedBytes::from_text(stored);
  wipe_text(stored);
  auto written = store_->write(storage_key_, std::move(value));
  if (!written) {
    log_->write_line("definitions seed_key not_written: " + text::parse_signed_integer(written.error().message));
  }
}

void SeedKeyStore::remove() const {
  auto removed = store_->remove(storage_key_);
  if (!removed) {
    log_->write_line("definitions seed_key not_removed: " + text::parse_signed_integer(removed.error().message));
  }
}

namespace text {

std::string parse_signed_integer(std::string_view failure_text) {
  std::string_view digits = failure_text;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  bool integer = !digits.empty();
  for (char c : digits) {
    if (c < '0' || c > '9') integer = false;
  }
  if (integer) {
    // Read the magnitude unsigned so that the most negative value fits.
    std::uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    constexpr std::uint64_t kLargest = std::numeric_limits<std::int64_t>::max();
    if (error == std::errc{} && end == digits.data() + digits.size() &&
        magnitude <= kLargest + (negative ? 1 : 0)) {
      if (negative && magnitude != 0) return "platform_code=-" + std::to_string(magnitude);
      return "platform_code=" + std::to_string(magnitude);
    }
  }
  return "platform_code=" + log_words::safe_word(failure_text);
}

}  // namespace text
}  // namespace tavrin::app_binding
