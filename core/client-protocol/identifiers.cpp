#include "core/client-protocol/identifiers.h"

#include <openssl/sha.h>
#include <sys/random.h>

#include <array>
#include <cerrno>
#include <vector>

#include "core/base/ascii.h"
#include "core/base/panic.h"

namespace tavrin::client_protocol {
namespace {

constexpr char kDigits[] = "0123456789abcdef";

void append_hex(std::string& out, std::span<const std::uint8_t> bytes) {
  for (std::uint8_t byte : bytes) {
    out.push_back(kDigits[byte >> 4]);
    out.push_back(kDigits[byte & 0x0F]);
  }
}

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

std::string hex_lower(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  append_hex(out, bytes);
  return out;
}

std::string hex_lower(std::string_view bytes) {
  return hex_lower(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::string random_hex(RandomSource& random, std::size_t count) {
  if (count == 0) return {};
  std::vector<std::uint8_t> buffer(count, 0);
  random.fill(buffer);
  return hex_lower(buffer);
}

std::string sha256_hex(std::span<const std::uint8_t> bytes) {
  std::array<std::uint8_t, SHA256_DIGEST_LENGTH> digest{};
  SHA256(bytes.data(), bytes.size(), digest.data());
  return hex_lower(digest);
}

std::string sha256_hex(std::string_view bytes) {
  return sha256_hex(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::string uuid_v4(RandomSource& random) {
  std::array<std::uint8_t, 16> bytes{};
  random.fill(bytes);
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
  std::string out;
  out.reserve(36);
  const std::span<const std::uint8_t> all(bytes);
  append_hex(out, all.subspan(0, 4));
  out.push_back('-');
  append_hex(out, all.subspan(4, 2));
  out.push_back('-');
  append_hex(out, all.subspan(6, 2));
  out.push_back('-');
  append_hex(out, all.subspan(8, 2));
  out.push_back('-');
  append_hex(out, all.subspan(10, 6));
  return out;
}

std::optional<std::string> parse_uuid_text(std::string_view text) {
  if (text.size() != 36) return std::nullopt;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool dash_place = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash_place ? text[i] != '-' : !is_hex_digit(text[i])) return std::nullopt;
  }
  return ascii::lowered(text);
}

void OsRandomSource::fill(std::span<std::uint8_t> buffer) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    const ssize_t got = ::getrandom(buffer.data() + done, buffer.size() - done, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      base::panic("getrandom failed: errno " + std::to_string(errno));
    }
    done += static_cast<std::size_t>(got);
  }
}

}  // namespace tavrin::client_protocol
