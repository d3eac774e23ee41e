#pragma once

// Strict readers of host names, ports and origins taken from settings, signed
// documents and server answers, and the maker of short random tokens. Only the
// plain ASCII, lower-case form of a DNS name passes. The readers never say why
// a text was refused: the reader of the enclosing document decides what a
// refusal means.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/client-protocol/random_source.h"

namespace tavrin::client_protocol {

// A host name of two or more lower-case labels whose last label is not all
// digits (so dotted IPv4 addresses are refused). Internationalized labels pass.
[[nodiscard]] bool is_host_name(std::string_view text);

// A host name of two or more lower-case labels, no label beginning with "xn--";
// an all-digit last label is accepted. Gives a copy of the text.
[[nodiscard]] std::optional<std::string> checked_host_name(std::string_view text);

// A plain origin host: a host name of at most 253 bytes whose labels are
// lower-case, none beginning with "xn--", and whose last label begins with a
// letter (a single label such as localhost counts), or a dotted IPv4 address of
// four decimal parts without leading zeros, each at most 255.
[[nodiscard]] bool is_origin_host(std::string_view text);

// 1 to 5 ASCII digits, no leading "0", at most 65535.
[[nodiscard]] std::optional<std::uint16_t> parse_port(std::string_view text);

struct OriginParts {
  std::string scheme;     // ASCII lower-cased
  std::string host;       // ASCII lower-cased; may be empty
  std::string_view rest;  // from the character that ended the host, unchanged
};

// Splits "scheme://host<rest>" at the first "://"; the host ends before the
// first "/", "?", "#" or ":". Nothing is validated: callers check every part.
// The rest views into `text`.
[[nodiscard]] std::optional<OriginParts> split_origin(std::string_view text);

struct HostPort {
  std::string_view scheme;  // as written
  std::string_view host;
  std::optional<std::uint16_t> port;
};

// Splits "scheme://host[:port]": the scheme as written before the first "://",
// the host up to the first ":" (or the end), and after a ":" the whole
// remaining text as a port. No "://" or a refused port gives nothing.
[[nodiscard]] std::optional<HostPort> split_host_port(std::string_view text);

// The origin of an absolute URL: the lower-cased scheme, the lower-cased host
// (an IPv6 literal without its brackets), and the port (the scheme's default
// for http, https, ws and wss when none is written). User information before
// an "@" is skipped. Nothing for a URL without "://", a scheme that is not
// letters, digits, "+", "-" and ".", an empty host, an IPv6 literal that does
// not parse, a refused port, or a missing port of another scheme.
struct UrlOrigin {
  std::string scheme;
  std::string host;
  bool ipv6 = false;
  std::uint16_t port = 0;
  bool default_port = true;  // the port is the scheme's default

  // "scheme://host" with ":port" when not the default; IPv6 hosts in brackets.
  [[nodiscard]] std::string key() const;
};
[[nodiscard]] std::optional<UrlOrigin> url_origin(std::string_view url);

// 16 random bytes as 22 characters of unpadded URL-safe Base64.
[[nodiscard]] std::string random_token(RandomSource& random);

}  // namespace tavrin::client_protocol
