#include "core/client-protocol/text_checks.h"

#include <unicode/utf8.h>

#include <cstdint>

#include "core/client-protocol/identifiers.h"

namespace tavrin::client_protocol {
namespace {

bool is_white_space(char32_t c) {
  if ((c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680) return true;
  if (c >= 0x2000 && c <= 0x200A) return true;
  return c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

bool is_blank_draft(std::string_view text, const std::optional<std::string>& reply) {
  if (reply) return false;
  // ICU's header-only UTF-8 stepping: an ill-formed sequence gives a
  // negative value, which is no white space.
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t at = 0;
  while (at < length) {
    UChar32 scalar = 0;
    U8_NEXT(bytes, at, length, scalar);
    if (scalar < 0 || !is_white_space(static_cast<char32_t>(scalar))) return false;
  }
  return true;
}

bool is_uuid_text(std::string_view text) { return parse_uuid_text(text).has_value(); }

}  // namespace tavrin::client_protocol
