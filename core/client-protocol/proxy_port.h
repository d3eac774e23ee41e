#pragma once

// The proxy resolution port: for one request URL, the proxies the operating
// system prescribes, in preference order. It never fails: a resolution that
// cannot be made answers the empty list, which callers take as a direct route.
//
// On this platform the prescription is the standard proxy environment
// variables in curl's reading; `resolve_proxy_environment` is that reading as a
// pure function of the variables, and the native port feeds it the process
// environment.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::client_protocol {

struct ProxyEntry {
  enum class Kind : std::uint16_t { direct = 0, http = 1, socks = 2 };

  Kind kind = Kind::direct;
  std::uint16_t port = 0;
  std::string host;  // IPv6 addresses without brackets

  [[nodiscard]] static ProxyEntry direct() { return {}; }
  friend bool operator==(const ProxyEntry&, const ProxyEntry&) = default;
};

// Answered exactly once, possibly on another thread.
using ProxyAnswer = std::function<void(std::vector<ProxyEntry>)>;

// Any thread. Implementations bound their own waits (30 s at most) and
// answer the empty list on every failure.
class ProxyPort {
 public:
  virtual ~ProxyPort() = default;
  virtual void proxy_for(std::string url, ProxyAnswer answer) = 0;
};

// A reader of one environment variable by its exact name; nothing when unset.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;

struct ProxyResolution {
  std::vector<ProxyEntry> entries;
  // Log lines for the native diagnostic log: variables or entries that were
  // left out, for example "proxy entry_left_out scheme=socks4".
  std::vector<std::string> notes;
};

// curl's reading of the proxy variables for `url`:
// 1. "no_proxy" (else "NO_PROXY"): "*" alone matches every host; otherwise a
//    list separated by commas or white space of names (a leading "." ignored;
//    a name matches itself and every host below it), IP addresses and CIDR
//    ranges. A match gives a direct route.
// 2. "<scheme>_proxy" for the URL's scheme (ws reads as http, wss as https),
//    then its upper-case form except "HTTP_PROXY" (never read, as in curl),
//    then "all_proxy" and "ALL_PROXY". The first variable that is set decides;
//    a set but empty variable means no proxy.
// 3. Its value "[scheme://][user:password@]host[:port][/]": scheme "http"
//    (the default) and "socks5"/"socks5h" are used; the port defaults to 1080.
//    Other schemes, credentials (which the route could not send) and
//    unreadable values leave the entry out with a note, so the route is direct.
// A URL without a readable origin gives the empty list.
[[nodiscard]] ProxyResolution resolve_proxy_environment(std::string_view url,
                                                        const EnvironmentLookup& environment);

// Whether `host` (lower-case; IPv6 without brackets) matches a no_proxy value.
[[nodiscard]] bool no_proxy_matches(std::string_view no_proxy, std::string_view host);

}  // namespace tavrin::client_protocol
