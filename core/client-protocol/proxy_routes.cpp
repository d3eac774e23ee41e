#include "core/client-protocol/proxy_routes.h"

#include <array>

#include <arpa/inet.h>
#include <netinet/in.h>

namespace tavrin::client_protocol {
namespace {

SharedRoute unusable() {
  auto route = std::make_shared<ProxyRoute>();
  route->kind = ProxyRoute::Kind::unusable;
  return route;
}

std::optional<std::string> canonical_ipv6(const std::string& host) {
  in6_addr address{};
  if (inet_pton(AF_INET6, host.c_str(), &address) != 1) return std::nullopt;
  std::array<char, INET6_ADDRSTRLEN> text{};
  if (inet_ntop(AF_INET6, &address, text.data(), text.size()) == nullptr) return std::nullopt;
  return std::string(text.data());
}

bool is_dotted_quad(const std::string& host) {
  in_addr address{};
  return inet_pton(AF_INET, host.c_str(), &address) == 1;
}

// A name whose last label is numeric would be read as an IPv4 address by URL
// parsers; only a proper dotted quad is taken as one.
bool ends_in_number(std::string_view host) {
  const std::size_t dot = host.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? host : host.substr(dot + 1);
  if (last.empty()) return false;
  if (last.size() > 1 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X')) return true;
  for (char c : last) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::optional<std::string> host_text(const std::string& host) {
  if (host.empty() || host.find('%') != std::string::npos) return std::nullopt;
  if (auto v6 = canonical_ipv6(host)) return "[" + *v6 + "]";
  if (is_dotted_quad(host)) return host;
  if (ends_in_number(host)) return std::nullopt;
  std::string out;
  out.reserve(host.size());
  for (char c : host) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
    if (!ok) return std::nullopt;
    out += c;
  }
  if (out.front() == '.' || out.find("..") != std::string::npos) return std::nullopt;
  return out;
}

}  // namespace

SharedRoute make_proxy_route(const ProxyEntry& entry) {
  if (entry.kind == ProxyEntry::Kind::direct) return std::make_shared<ProxyRoute>();
  if (entry.port == 0) return unusable();
  const auto host = host_text(entry.host);
  if (!host) return unusable();
  auto route = std::make_shared<ProxyRoute>();
  route->kind = ProxyRoute::Kind::proxy;
  route->proxy_url = std::string(entry.kind == ProxyEntry::Kind::http ? "http" : "socks5h") + "://" +
                     *host + ":" + std::to_string(entry.port);
  return route;
}

RouteList make_route_list(const std::vector<ProxyEntry>& entries) {
  RouteList list;
  if (entries.empty()) {
    list.current = std::make_shared<ProxyRoute>();
    return list;
  }
  list.current = make_proxy_route(entries.front());
  for (std::size_t i = 1; i < entries.size(); ++i) list.alternatives.push_back(make_proxy_route(entries[i]));
  return list;
}

SharedRoute RouteCache::find(std::string_view origin_key) const {
  std::lock_guard lock(mutex_);
  const auto found = routes_.find(origin_key);
  return found == routes_.end() ? nullptr : found->second.current;
}

SharedRoute RouteCache::store(std::string_view origin_key, const std::vector<ProxyEntry>& entries) {
  RouteList made = make_route_list(entries);
  std::lock_guard lock(mutex_);
  const auto [it, inserted] = routes_.try_emplace(std::string(origin_key), std::move(made));
  return it->second.current;
}

void RouteCache::fail_over(std::string_view origin_key, const SharedRoute& failed) {
  std::lock_guard lock(mutex_);
  const auto found = routes_.find(origin_key);
  if (found == routes_.end()) return;
  RouteList& list = found->second;
  if (list.current != failed || list.alternatives.empty()) return;
  list.current = std::move(list.alternatives.front());
  list.alternatives.pop_front();
  list.alternatives.push_back(failed);
}

void RouteCache::clear() {
  std::lock_guard lock(mutex_);
  routes_.clear();
}

}  // namespace tavrin::client_protocol
