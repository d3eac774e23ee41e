#include "core/client-protocol/host_names.h"

#include <array>

#include <arpa/inet.h>
#include <netinet/in.h>

#include "core/base/ascii.h"

namespace tavrin::client_protocol {
namespace {

constexpr std::size_t kMaxHostBytes = 253;
constexpr std::size_t kMaxLabelBytes = 63;

bool is_label_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}


std::string lower_copy(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii::lower(c);
  return out;
}

bool is_label(std::string_view label) {
  if (label.empty() || label.size() > kMaxLabelBytes) return false;
  if (label.front() == '-' || label.back() == '-') return false;
  for (char c : label) {
    if (!is_label_char(c)) return false;
  }
  return true;
}

bool is_punycode_label(std::string_view label) {
  return label.size() >= 4 && label.substr(0, 4) == "xn--";
}

// Walks the labels of `text`; `visit` sees each label and whether it is last.
template <class Visit>
bool for_each_label(std::string_view text, Visit visit) {
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    const bool last = dot == std::string_view::npos;
    const std::string_view label = text.substr(start, last ? std::string_view::npos : dot - start);
    if (!visit(label, last)) return false;
    if (last) return true;
    start = dot + 1;
  }
}

// The shared steps of the two host name checks: length, at least two labels,
// every label well formed.
bool is_dns_name(std::string_view text) {
  if (text.size() > kMaxHostBytes) return false;
  if (text.find('.') == std::string_view::npos) return false;
  return for_each_label(text, [](std::string_view label, bool) { return is_label(label); });
}

bool last_label_all_digits(std::string_view text) {
  const std::size_t dot = text.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? text : text.substr(dot + 1);
  for (char c : last) {
    if (!ascii::is_digit(c)) return false;
  }
  return true;
}

bool is_dotted_ipv4(std::string_view text) {
  int parts = 0;
  const bool shaped = for_each_label(text, [&parts](std::string_view part, bool) {
    ++parts;
    if (part.empty() || part.size() > 3) return false;
    if (part.size() > 1 && part.front() == '0') return false;
    int value = 0;
    for (char c : part) {
      if (!ascii::is_digit(c)) return false;
      value = value * 10 + (c - '0');
    }
    return value <= 255;
  });
  return shaped && parts == 4;
}

constexpr std::string_view kUrlSafeAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

}  // namespace

bool is_host_name(std::string_view text) {
  return is_dns_name(text) && !last_label_all_digits(text);
}

std::optional<std::string> checked_host_name(std::string_view text) {
  if (!is_dns_name(text)) return std::nullopt;
  const bool plain = for_each_label(
      text, [](std::string_view label, bool) { return !is_punycode_label(label); });
  if (!plain) return std::nullopt;
  return std::string(text);
}

bool is_origin_host(std::string_view text) {
  if (is_dotted_ipv4(text)) return true;
  if (text.empty() || text.size() > kMaxHostBytes) return false;
  return for_each_label(text, [](std::string_view label, bool last) {
    if (!is_label(label) || is_punycode_label(label)) return false;
    return !last || (label.front() >= 'a' && label.front() <= 'z');
  });
}

std::optional<std::uint16_t> parse_port(std::string_view text) {
  if (text.empty() || text.size() > 5 || text.front() == '0') return std::nullopt;
  std::uint32_t value = 0;
  for (char c : text) {
    if (!ascii::is_digit(c)) return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  if (value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

std::optional<OriginParts> split_origin(std::string_view text) {
  const std::size_t marker = text.find("://");
  if (marker == std::string_view::npos) return std::nullopt;
  const std::string_view after = text.substr(marker + 3);
  // The stop characters are ASCII, so a byte walk stops exactly where a walk
  // over UTF-8 characters would.
  std::size_t end = after.find_first_of("/?#:");
  if (end == std::string_view::npos) end = after.size();
  return OriginParts{lower_copy(text.substr(0, marker)), lower_copy(after.substr(0, end)),
                     after.substr(end)};
}

std::optional<HostPort> split_host_port(std::string_view text) {
  const std::size_t marker = text.find("://");
  if (marker == std::string_view::npos) return std::nullopt;
  HostPort out;
  out.scheme = text.substr(0, marker);
  const std::string_view after = text.substr(marker + 3);
  const std::size_t colon = after.find(':');
  out.host = after.substr(0, colon);
  if (colon != std::string_view::npos) {
    out.port = parse_port(after.substr(colon + 1));
    if (!out.port) return std::nullopt;
  }
  return out;
}

std::optional<UrlOrigin> url_origin(std::string_view url) {
  const std::size_t marker = url.find("://");
  if (marker == std::string_view::npos || marker == 0) return std::nullopt;
  UrlOrigin out;
  out.scheme = lower_copy(url.substr(0, marker));
  for (char c : out.scheme) {
    const bool ok = (c >= 'a' && c <= 'z') || ascii::is_digit(c) || c == '+' || c == '-' || c == '.';
    if (!ok) return std::nullopt;
  }
  std::string_view authority = url.substr(marker + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    authority = authority.substr(at + 1);
  }
  std::string_view port_text;
  bool has_port = false;
  if (!authority.empty() && authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    out.host = lower_copy(authority.substr(1, close - 1));
    out.ipv6 = true;
    in6_addr address{};
    if (inet_pton(AF_INET6, out.host.c_str(), &address) != 1) return std::nullopt;
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      port_text = after.substr(1);
      has_port = true;
    }
  } else {
    const std::size_t colon = authority.find(':');
    out.host = lower_copy(authority.substr(0, colon));
    if (colon != std::string_view::npos) {
      port_text = authority.substr(colon + 1);
      has_port = true;
    }
  }
  if (out.host.empty()) return std::nullopt;

  std::uint16_t default_port = 0;
  if (out.scheme == "http" || out.scheme == "ws") default_port = 80;
  if (out.scheme == "https" || out.scheme == "wss") default_port = 443;
  // An empty port text ("host:") stands for the default port.
  if (has_port && !port_text.empty()) {
    const auto port = parse_port(port_text);
    if (!port) return std::nullopt;
    out.port = *port;
  } else {
    if (default_port == 0) return std::nullopt;
    out.port = default_port;
  }
  out.default_port = out.port == default_port;
  return out;
}

std::string UrlOrigin::key() const {
  std::string out = scheme + "://";
  out += ipv6 ? "[" + host + "]" : host;
  if (!default_port) out += ":" + std::to_string(port);
  return out;
}

std::string random_token(RandomSource& random) {
  std::array<std::uint8_t, 16> bytes{};
  random.fill(bytes);
  std::string out;
  out.reserve(22);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t group = (std::uint32_t{bytes[i]} << 16) |
                                (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    out += kUrlSafeAlphabet[(group >> 18) & 63];
    out += kUrlSafeAlphabet[(group >> 12) & 63];
    out += kUrlSafeAlphabet[(group >> 6) & 63];
    out += kUrlSafeAlphabet[group & 63];
  }
  // 16 = 5 * 3 + 1: one byte remains, written as two characters without padding.
  const std::uint32_t tail = std::uint32_t{bytes[i]} << 16;
  out += kUrlSafeAlphabet[(tail >> 18) & 63];
  out += kUrlSafeAlphabet[(tail >> 12) & 63];
  return out;
}

}  // namespace tavrin::client_protocol
