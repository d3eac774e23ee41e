#include "core/client-protocol/transport_helpers.h"

#include "core/client-protocol/host_names.h"

namespace tavrin::client_protocol {
namespace {

constexpr std::string_view kScheme = "https://";

// The code points after which no space is added.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The last code point of a UTF-8 text (the text's own bytes are trusted to be
// UTF-8; a broken tail reads as its last byte).
char32_t last_code_point(std::string_view text) {
  std::size_t start = text.size() - 1;
  while (start > 0 && text.size() - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  const auto lead = static_cast<unsigned char>(text[start]);
  std::size_t length = 1;
  char32_t value = lead;
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    value = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    value = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    value = lead & 0x07;
  }
  if (start + length != text.size()) return static_cast<unsigned char>(text.back());
  for (std::size_t i = start + 1; i < text.size(); ++i) value = (value << 6) | (text[i] & 0x3F);
  return value;
}

}  // namespace

std::optional<std::string> parse_https_origin(std::string_view text) {
  if (text.size() < kScheme.size() || text.substr(0, kScheme.size()) != kScheme) return std::nullopt;
  const std::string_view rest = text.substr(kScheme.size());
  const std::size_t colon = rest.find(':');
  if (colon == std::string_view::npos) {
    if (!is_host_name(rest)) return std::nullopt;
  } else {
    if (!is_host_name(rest.substr(0, colon))) return std::nullopt;
    if (!parse_port(rest.substr(colon + 1))) return std::nullopt;
  }
  return std::string(text);
}

bool is_interruption_code(std::string_view code) {
  return code == "chat_response_interrupted" || code == "chat_turn_incomplete";
}

std::string ApiFailure::failure_word() const {
  bool plain = code.size() <= 64;
  for (char c : code) {
    if (!plain) break;
    plain = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ':' || c == '_';
  }
  std::string word = plain ? code : "http_" + std::to_string(status.value_or(0));
  if (detail) {
    word.push_back('.');
    word += *detail;
  }
  return word;
}

std::string join_with_space(std::string_view first, std::string_view second) {
  if (second.empty()) return std::string(first);
  std::string out(first);
  if (!first.empty() && !is_white_space(last_code_point(first))) out.push_back(' ');
  out += second;
  return out;
}

void PhoneSignInTexts::apply(Update update) {
  std::visit(
      [this](auto&& u) {
        using U = std::decay_t<decltype(u)>;
        if constexpr (std::is_same_v<U, ClearSecond>) {
          second.reset();
        } else if constexpr (std::is_same_v<U, SetFirst>) {
          first = std::move(u.text);
        } else if constexpr (std::is_same_v<U, SecondFromResult>) {
          if (u.kind == 9) second = std::move(u.text);
        } else if constexpr (std::is_same_v<U, ClearFirst>) {
          first.reset();
        } else {
          if (u.status == 5 || u.status == 6) first.reset();
        }
      },
      std::move(update));
}

}  // namespace tavrin::client_protocol
