#pragma once

// Identifier and digest texts of the backend client: lower-case hexadecimal
// (two digits per byte), SHA-256 digests, version-4 UUID texts in 8-4-4-4-12
// form, and the check of UUID texts that come back from the server or a file.
// Random bytes always come from a source the caller passes in; `OsRandomSource`
// is the operating system's (getrandom).
//
// Free functions without shared state; any thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/client-protocol/random_source.h"

namespace tavrin::client_protocol {

// Two lower-case digits per byte, in byte order.
[[nodiscard]] std::string hex_lower(std::span<const std::uint8_t> bytes);
[[nodiscard]] std::string hex_lower(std::string_view bytes);

// 2n lower-case digits of n random bytes; n = 0 asks the source for nothing.
[[nodiscard]] std::string random_hex(RandomSource& random, std::size_t count);

// The SHA-256 digest of the bytes as 64 lower-case digits.
[[nodiscard]] std::string sha256_hex(std::span<const std::uint8_t> bytes);
[[nodiscard]] std::string sha256_hex(std::string_view bytes);

// A version-4 UUID text of 36 characters from 16 random bytes.
[[nodiscard]] std::string uuid_v4(RandomSource& random);

// A lower-cased copy when the text is 36 bytes of hexadecimal digits with "-"
// at positions 8, 13, 18 and 23 (version and variant digits play no part).
[[nodiscard]] std::optional<std::string> parse_uuid_text(std::string_view text);

// The kernel's random source (getrandom). A source that cannot deliver is a
// broken invariant: the process ends.
class OsRandomSource final : public RandomSource {
 public:
  void fill(std::span<std::uint8_t> buffer) override;
};

}  // namespace tavrin::client_protocol
