#pragma once

// Links the program is handed (by the operating system, a second launch or
// a tapped notification), read into the places they name. The app's own
// scheme is "tavrin": "tavrin://" followed by a host, optionally "/" and a
// remainder, and optionally "?" and a query. Ids (room and user ids) are 1 to
// 200 ASCII letters, digits, "-" and "_".
//
// Pure functions; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavrin::app_binding::links {

struct AppLink {
  enum class Kind : std::uint8_t { chat, friends, user, account, account_protection, mini_app, call };
  Kind kind = Kind::chat;
  // The chat's room id (optional), the user's id, or the mini-app's target.
  std::optional<std::string> id;
  friend bool operator==(const AppLink&, const AppLink&) = default;
};

// The link's place, or none when it is unreadable. `further_scheme` is a
// second scheme taken besides "tavrin" (empty: none).
// TODO: https links on the product's web hosts (the web-link reader) and
// "tavrin://mini-app" links (the client's link reader) read once those
// readers are built; until then both are unreadable.
[[nodiscard]] std::optional<AppLink> parse(std::string_view link, std::string_view further_scheme);

// The percent-decoded value of the first pair of the query whose key is
// `key`; none when no pair has it. A "%" not followed by two hexadecimal
// digits stays; invalid UTF-8 becomes U+FFFD.
[[nodiscard]] std::optional<std::string> query_value(std::string_view query, std::string_view key);

// Whether the link's scheme is "tavrin", in any letter case.
[[nodiscard]] bool is_app_scheme(std::string_view link);

// 1 to 200 ASCII letters, digits, "-" and "_".
[[nodiscard]] bool is_link_identifier(std::string_view text);

}  // namespace tavrin::app_binding::links
