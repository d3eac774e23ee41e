#include "core/app-binding/app_links.h"

#include "core/base/ascii.h"
#include "core/client-protocol/utf8_lossy.h"

namespace tavrin::app_binding::links {
namespace {

constexpr std::string_view kAppScheme = "tavrin";

}  // namespace

bool is_link_identifier(std::string_view text) {
  if (text.empty() || text.size() > 200) return false;
  for (const char c : text) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool digit = c >= '0' && c <= '9';
    if (!letter && !digit && c != '-' && c != '_') return false;
  }
  return true;
}

std::optional<std::string> query_value(std::string_view query, std::string_view key) {
  while (true) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    const std::size_t equals = pair.find('=');
    const std::string_view name = pair.substr(0, equals);
    if (name == key) {
      const std::string_view value = equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1);
      std::string bytes;
      for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '%' && i + 2 < value.size() && ascii::hex_value(value[i + 1]) >= 0 && ascii::hex_value(value[i + 2]) >= 0) {
          bytes += static_cast<char>(ascii::hex_value(value[i + 1]) * 16 + ascii::hex_value(value[i + 2]));
          i += 2;
        } else {
          bytes += value[i];
        }
      }
      return client_protocol::utf8_lossy(bytes);
    }
    if (amp == std::string_view::npos) return std::nullopt;
    query.remove_prefix(amp + 1);
  }
}

bool is_app_scheme(std::string_view link) {
  const std::size_t separator = link.find("://");
  return separator != std::string_view::npos && ascii::equals_ignoring_case(link.substr(0, separator), kAppScheme);
}

std::optional<AppLink> parse(std::string_view link, std::string_view further_scheme) {
  const std::size_t separator = link.find("://");
  if (separator == std::string_view::npos) return std::nullopt;
  const std::string_view scheme = link.substr(0, separator);
  const bool ours =
      ascii::equals_ignoring_case(scheme, kAppScheme) || (!further_scheme.empty() && ascii::equals_ignoring_case(scheme, further_scheme));
  if (!ours) return std::nullopt;
  const std::string_view rest = link.substr(separator + 3);
  const std::size_t question = rest.find('?');
  const std::string_view path = rest.substr(0, question);
  const std::optional<std::string_view> query =
      question == std::string_view::npos ? std::nullopt : std::optional<std::string_view>(rest.substr(question + 1));
  const std::size_t slash = path.find('/');
  const std::string_view host = path.substr(0, slash);
  const std::string_view remainder = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  const auto value_of = [&](std::string_view key) {
    return query ? query_value(*query, key) : std::nullopt;
  };
  using Kind = AppLink::Kind;
  if (host == "chat") {
    auto room = value_of("room_id");
    if (!room || room->empty()) return AppLink{Kind::chat, std::nullopt};
    if (!is_link_identifier(*room)) return std::nullopt;
    return AppLink{Kind::chat, std::move(room)};
  }
  if (host == "user") {
    auto user = value_of("user_id");
    if (!user || !is_link_identifier(*user)) return std::nullopt;
    return AppLink{Kind::user, std::move(user)};
  }
  if (host == "call") return AppLink{Kind::call, std::nullopt};
  if (host == "friends") {
    if (remainder.empty() || remainder == "requests") return AppLink{Kind::friends, std::nullopt};
    return std::nullopt;
  }
  if (host == "account") return AppLink{Kind::account, std::nullopt};
  if (host == "account-protection") return AppLink{Kind::account_protection, std::nullopt};
  return std::nullopt;
}

}  // namespace tavrin::app_binding::links
