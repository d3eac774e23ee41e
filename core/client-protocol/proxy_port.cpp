#include "core/client-protocol/proxy_port.h"

#include <array>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>

#include "core/base/ascii.h"
#include "core/client-protocol/host_names.h"

namespace tavrin::client_protocol {
namespace {

constexpr std::uint16_t kDefaultProxyPort = 1080;


std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

// An IP address as 4 or 16 bytes; nothing for a name.
struct IpAddress {
  int family = 0;
  std::array<std::uint8_t, 16> bytes{};
};

std::optional<IpAddress> parse_ip(std::string_view text) {
  const std::string copy(text);
  IpAddress out;
  if (inet_pton(AF_INET, copy.c_str(), out.bytes.data()) == 1) {
    out.family = AF_INET;
    return out;
  }
  if (inet_pton(AF_INET6, copy.c_str(), out.bytes.data()) == 1) {
    out.family = AF_INET6;
    return out;
  }
  return std::nullopt;
}

bool prefix_equal(const IpAddress& a, const IpAddress& b, unsigned bits) {
  const unsigned whole = bits / 8;
  if (std::memcmp(a.bytes.data(), b.bytes.data(), whole) != 0) return false;
  const unsigned rest = bits % 8;
  if (rest == 0) return true;
  const auto mask = static_cast<std::uint8_t>(0xFF << (8 - rest));
  return (a.bytes[whole] & mask) == (b.bytes[whole] & mask);
}

bool token_matches_ip(std::string_view token, const IpAddress& host) {
  std::string_view address = token;
  std::optional<unsigned> bits;
  if (const std::size_t slash = token.find('/'); slash != std::string_view::npos) {
    address = token.substr(0, slash);
    const std::string_view bits_text = token.substr(slash + 1);
    if (bits_text.empty() || bits_text.size() > 3) return false;
    unsigned value = 0;
    for (char c : bits_text) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + static_cast<unsigned>(c - '0');
    }
    bits = value;
  }
  if (address.size() >= 2 && address.front() == '[' && address.back() == ']') {
    address = address.substr(1, address.size() - 2);
  }
  const auto parsed = parse_ip(address);
  if (!parsed || parsed->family != host.family) return false;
  const unsigned width = host.family == AF_INET ? 32 : 128;
  if (bits && *bits > width) return false;
  return prefix_equal(*parsed, host, bits.value_or(width));
}

bool token_matches_name(std::string_view token, std::string_view host) {
  if (!token.empty() && token.front() == '.') token.remove_prefix(1);
  if (!token.empty() && token.back() == '.') token.remove_suffix(1);
  if (token.empty()) return false;
  const std::string lower = ascii::lowered(token);
  if (host == lower) return true;
  return host.size() > lower.size() && host.substr(host.size() - lower.size()) == lower &&
         host[host.size() - lower.size() - 1] == '.';
}

struct ParsedProxy {
  std::string scheme;
  std::string host;
  std::uint16_t port = kDefaultProxyPort;
  bool credentials = false;
};

std::optional<ParsedProxy> parse_proxy_value(std::string_view value) {
  ParsedProxy out;
  out.scheme = "http";
  if (const std::size_t marker = value.find("://"); marker != std::string_view::npos) {
    out.scheme = ascii::lowered(value.substr(0, marker));
    value = value.substr(marker + 3);
  }
  // A trailing path (usually a lone "/") is ignored, as curl does.
  value = value.substr(0, value.find('/'));
  if (const std::size_t at = value.rfind('@'); at != std::string_view::npos) {
    out.credentials = true;
    value = value.substr(at + 1);
  }
  std::string_view port_text;
  bool has_port = false;
  if (!value.empty() && value.front() == '[') {
    const std::size_t close = value.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    out.host = ascii::lowered(value.substr(1, close - 1));
    const auto ip = parse_ip(out.host);
    if (!ip || ip->family != AF_INET6) return std::nullopt;
    const std::string_view after = value.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      port_text = after.substr(1);
      has_port = true;
    }
  } else {
    const std::size_t colon = value.find(':');
    out.host = ascii::lowered(value.substr(0, colon));
    if (colon != std::string_view::npos) {
      port_text = value.substr(colon + 1);
      has_port = true;
    }
  }
  if (out.host.empty()) return std::nullopt;
  if (has_port) {
    const auto port = parse_port(port_text);
    if (!port) return std::nullopt;
    out.port = *port;
  }
  return out;
}

}  // namespace

bool no_proxy_matches(std::string_view no_proxy, std::string_view host) {
  no_proxy = trim(no_proxy);
  if (no_proxy == "*") return true;
  if (host.empty()) return false;
  if (host.back() == '.') host.remove_suffix(1);
  const auto ip = parse_ip(host);
  std::size_t start = 0;
  while (start < no_proxy.size()) {
    std::size_t end = start;
    while (end < no_proxy.size() && no_proxy[end] != ',' && !is_space(no_proxy[end])) ++end;
    const std::string_view token = no_proxy.substr(start, end - start);
    start = end + 1;
    if (token.empty()) continue;
    if (ip ? token_matches_ip(token, *ip) : token_matches_name(token, host)) return true;
  }
  return false;
}

ProxyResolution resolve_proxy_environment(std::string_view url, const EnvironmentLookup& environment) {
  ProxyResolution out;
  const auto origin = url_origin(url);
  if (!origin) return out;

  std::optional<std::string> no_proxy = environment("no_proxy");
  if (!no_proxy) no_proxy = environment("NO_PROXY");
  if (no_proxy && no_proxy_matches(*no_proxy, origin->host)) {
    out.entries.push_back(ProxyEntry::direct());
    return out;
  }

  std::string scheme = origin->scheme;
  if (scheme == "ws") scheme = "http";
  if (scheme == "wss") scheme = "https";
  const std::string lower_name = scheme + "_proxy";
  std::string variable = lower_name;
  std::optional<std::string> value = environment(lower_name);
  if (!value && scheme != "http") {
    variable = ascii_upper(lower_name);
    value = environment(variable);
  }
  if (!value) {
    variable = "all_proxy";
    value = environment(variable);
  }
  if (!value) {
    variable = "ALL_PROXY";
    value = environment(variable);
  }
  if (!value) return out;
  const std::string_view text = trim(*value);
  if (text.empty()) {
    out.entries.push_back(ProxyEntry::direct());
    return out;
  }

  const auto parsed = parse_proxy_value(text);
  if (!parsed) {
    out.notes.push_back("proxy setting_unreadable variable=" + variable);
    return out;
  }
  if (parsed->credentials) {
    out.notes.push_back("proxy entry_left_out credentials variable=" + variable);
    return out;
  }
  ProxyEntry entry;
  entry.host = parsed->host;
  entry.port = parsed->port;
  if (parsed->scheme == "http") {
    entry.kind = ProxyEntry::Kind::http;
  } else if (parsed->scheme == "socks5" || parsed->scheme == "socks5h") {
    entry.kind = ProxyEntry::Kind::socks;
  } else {
    // The scheme comes from a local setting and is only letters in practice;
    // anything outside a plain word is not echoed.
    bool plain = !parsed->scheme.empty() && parsed->scheme.size() <= 16;
    for (char c : parsed->scheme) plain = plain && ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'));
    out.notes.push_back("proxy entry_left_out scheme=" + (plain ? parsed->scheme : std::string("other")));
    return out;
  }
  out.entries.push_back(std::move(entry));
  return out;
}

}  // namespace tavrin::client_protocol
