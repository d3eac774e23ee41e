#pragma once

// The interpreter's own link reader: only web links ("http", "https") that
// name a host and mail links ("mailto") are links. Hosts follow the WHATWG
// URL host rules for domains (UTS #46 to ASCII) and IPv4 addresses, with
// labels of ASCII letters, digits, "-" and "_" only; IPv6 literals and user
// information are refused. Path, query and fragment stay escaped; a mail
// link's subject and body are kept decoded. Pure functions; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tavrin::interpreter::link {

struct LinkHost {
  enum class Kind : std::uint8_t { Domain = 0, Ipv4 = 1 };
  // ASCII form: the domain's A-labels, or the dotted IPv4 address.
  std::string text;
  Kind kind = Kind::Domain;
  friend bool operator==(const LinkHost&, const LinkHost&) = default;
};

struct WebLink {
  bool secure = false;
  LinkHost host;
  std::optional<std::string> port;
  std::string path;
  std::optional<std::string> query;
  std::optional<std::string> fragment;
  friend bool operator==(const WebLink&, const WebLink&) = default;
};

struct MailAuthority {
  enum class Kind : std::uint8_t { None, Empty, Host };
  Kind kind = Kind::None;
  std::optional<LinkHost> host;
  std::optional<std::string> port;
  friend bool operator==(const MailAuthority&, const MailAuthority&) = default;
};

struct MailLink {
  MailAuthority authority;
  std::string path;
  std::optional<std::string> query;
  std::optional<std::string> fragment;
  std::optional<std::string> subject;
  std::optional<std::string> body;
  friend bool operator==(const MailLink&, const MailLink&) = default;
};

using Link = std::variant<WebLink, MailLink>;

struct Tail {
  std::string path;
  std::optional<std::string> query;
  std::optional<std::string> fragment;
  friend bool operator==(const Tail&, const Tail&) = default;
};

// 0 "http", 1 "https", 2 "mailto", ignoring ASCII case.
[[nodiscard]] std::optional<std::uint8_t> scheme_code(std::string_view scheme);
[[nodiscard]] std::optional<Link> parse(std::string_view text);
[[nodiscard]] std::optional<std::pair<LinkHost, std::optional<std::string>>> parse_authority(std::string_view authority);
[[nodiscard]] Tail split_tail(std::string_view text);
// 0 "subject", 1 "body", 2 anything else (the key is percent-decoded first).
[[nodiscard]] std::uint8_t mail_query_key(std::string_view key);
// The path of a mail link that can be sent.
[[nodiscard]] std::optional<std::string> check_mail(const Link& link);
[[nodiscard]] std::optional<LinkHost> host_of(std::string_view text);
[[nodiscard]] bool has_fixed_origin(std::string_view text);

// Links written back as text: "host[:port]", "path[?query][#fragment]",
// "http(s)://authority tail" with kind 0/1, "mailto:[//authority]tail" with kind 2.
[[nodiscard]] std::string authority_text(const LinkHost& host, const std::optional<std::string>& port);
[[nodiscard]] std::string tail_text(std::string_view path, const std::optional<std::string>& query,
                                    const std::optional<std::string>& fragment);
[[nodiscard]] std::pair<std::string, std::uint8_t> web_text(const WebLink& link);
[[nodiscard]] std::pair<std::string, std::uint8_t> mail_text(const MailLink& link);

// The host reader: a domain to its ASCII form, or a dotted IPv4 address.
[[nodiscard]] std::optional<LinkHost> parse_host(std::string_view host);
// %XX sequences decoded; none when the result is not valid UTF-8.
[[nodiscard]] std::optional<std::string> percent_decode(std::string_view text);
// Keeps unreserved and sub-delimiting characters and valid %XX; escapes the rest.
[[nodiscard]] std::string escape_component(std::string_view text);

}  // namespace tavrin::interpreter::link

namespace tavrin::interpreter::text {

// Not empty, no character below U+0020 and no white space.
[[nodiscard]] bool is_visible_word(std::string_view text);

}  // namespace tavrin::interpreter::text
