#include "core/client-protocol/address_checks.h"

#include "core/client-protocol/transport_helpers.h"

namespace tavrin::client_protocol {
namespace {

bool is_ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool is_plain_path_char(char c) {
  if (is_ascii_alnum(c)) return true;
  switch (c) {
    case '%':
    case '&':
    case '-':
    case '.':
    case '/':
    case '=':
    case '?':
    case '_':
    case '~':
      return true;
    default:
      return false;
  }
}

}  // namespace

std::optional<std::string> check_update_feed_address(std::string_view text) {
  constexpr std::string_view kScheme = "https://";
  if (!text.starts_with(kScheme)) return std::nullopt;
  const std::size_t slash = text.find('/', kScheme.size());
  if (slash == std::string_view::npos) return std::nullopt;
  if (!parse_https_origin(text.substr(0, slash))) return std::nullopt;
  for (const char c : text.substr(slash)) {
    if (!is_plain_path_char(c)) return std::nullopt;
  }
  return std::string(text);
}

std::optional<std::string> check_build_number(std::string_view text) {
  if (text.empty() || text.size() > 20 || text.front() == '0') return std::nullopt;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  return std::string(text);
}

std::optional<std::string> check_id_segment(std::string_view text) {
  if (text.empty() || text.size() > 200) return std::nullopt;
  for (const char c : text) {
    if (!is_ascii_alnum(c) && c != '-' && c != '_') return std::nullopt;
  }
  return std::string(text);
}

}  // namespace tavrin::client_protocol
