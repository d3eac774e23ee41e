#pragma once

// Proxy routes per origin. The routes of an origin are asked from the proxy
// port once, kept in a `RouteCache` and used in order: the current route serves
// every request to that origin until a connection through it fails, then the
// next one takes over, and the routes go round in a circle.
//
// The cache is pure bookkeeping: the transport asks `find`, and on a miss asks
// the proxy port itself (without any lock held) and hands the answer to
// `store`; several tasks may resolve one origin at once, the first to store
// wins. Any thread; one lock guards the map, never held across a wait.

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/client-protocol/proxy_port.h"

namespace tavrin::client_protocol {

// Shared and immutable once made.
struct ProxyRoute {
  enum class Kind : std::uint8_t { direct, proxy, unusable };

  Kind kind = Kind::direct;
  // For a proxy route, "http://host:port" or "socks5h://host:port" (the SOCKS
  // proxy resolves names itself); the route key of the transport's client
  // cache. Empty for the other kinds.
  std::string proxy_url;
};
using SharedRoute = std::shared_ptr<const ProxyRoute>;

// The route of one port entry. An IPv6 host is written in brackets; any other
// host must be a dotted IPv4 address or an ASCII name of letters, digits, "-",
// "." and "_" (lower-cased); a "%", any other byte or port 0 makes the route
// unusable. Names outside ASCII are unusable too: no IDNA conversion is made.
[[nodiscard]] SharedRoute make_proxy_route(const ProxyEntry& entry);

// The current route and the alternatives, first in first out.
struct RouteList {
  SharedRoute current;
  std::deque<SharedRoute> alternatives;
};

// An empty answer gives a single direct route; otherwise the first entry is
// current and the rest are the alternatives, in order.
[[nodiscard]] RouteList make_route_list(const std::vector<ProxyEntry>& entries);

class RouteCache {
 public:
  // The current route of an origin key (`UrlOrigin::key`), or null when the
  // origin has no routes yet.
  [[nodiscard]] SharedRoute find(std::string_view origin_key) const;

  // Stores the routes made from the port's answer unless another task stored
  // routes for the origin in the meantime; gives the stored current route.
  SharedRoute store(std::string_view origin_key, const std::vector<ProxyEntry>& entries);

  // Moves the origin to its next route, only when `failed` is still its current
  // route (so two failures through one route rotate once) and an alternative
  // exists; the failed route goes to the end of the queue.
  void fail_over(std::string_view origin_key, const SharedRoute& failed);

  // Forgets every origin's routes.
  void clear();

 private:
  mutable std::mutex mutex_;
  std::map<std::string, RouteList, std::less<>> routes_;
};

}  // namespace tavrin::client_protocol
