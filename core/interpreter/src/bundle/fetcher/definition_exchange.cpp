#include "core/interpreter/src/bundle/fetcher/definition_exchange.h"

#include "core/base/json_text.h"

namespace tavrin::interpreter::fetcher {

std::optional<std::string> decode_base64_strict(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  auto value_of = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t at = 0; at < text.size(); at += 4) {
    const bool last = at + 4 == text.size();
    std::size_t padding = 0;
    if (last) {
      if (text[at + 3] == '=') padding = text[at + 2] == '=' ? 2 : 1;
    }
    std::uint32_t bits = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      int v = 0;
      if (k >= 4 - padding) {
        v = 0;
      } else {
        v = value_of(text[at + k]);
        if (v < 0) return std::nullopt;
      }
      bits = (bits << 6) | static_cast<std::uint32_t>(v);
    }
    // Canonical form: the bits under the padding are zero.
    if (padding == 1 && (bits & 0xFFu) != 0) return std::nullopt;
    if (padding == 2 && (bits & 0xFFFFu) != 0) return std::nullopt;
    out.push_back(static_cast<char>((bits >> 16) & 0xFFu));
    if (padding < 2) out.push_back(static_cast<char>((bits >> 8) & 0xFFu));
    if (padding < 1) out.push_back(static_cast<char>(bits & 0xFFu));
  }
  return out;
}

std::optional<std::array<std::uint8_t, 32>> parse_seed_key_answer(std::string_view body) {
  auto value = json::parse(body);
  if (!value || value->as_object() == nullptr) return std::nullopt;
  const json::JsonValue* key = value->get("key");
  if (key == nullptr) return std::nullopt;
  auto text = key->as_str();
  if (!text) return std::nullopt;
  auto bytes = decode_base64_strict(*text);
  if (!bytes || bytes->size() != 32) return std::nullopt;
  std::array<std::uint8_t, 32> out{};
  for (std::size_t k = 0; k < 32; ++k) out[k] = static_cast<std::uint8_t>((*bytes)[k]);
  return out;
}

}  // namespace tavrin::interpreter::fetcher
