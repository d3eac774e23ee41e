#include "core/client-protocol/proxy_routes.h"

#include <gtest/gtest.h>

#include <map>

namespace tavrin::client_protocol {
namespace {

ProxyEntry http(std::string host, std::uint16_t port) {
  return ProxyEntry{ProxyEntry::Kind::http, port, std::move(host)};
}
ProxyEntry socks(std::string host, std::uint16_t port) {
  return ProxyEntry{ProxyEntry::Kind::socks, port, std::move(host)};
}

TEST(ProxyRoutes, RouteTexts) {
  struct Case {
    ProxyEntry entry;
    ProxyRoute::Kind kind;
    std::string url;
  };
  const Case cases[] = {
      {ProxyEntry::direct(), ProxyRoute::Kind::direct, ""},
      {http("proxy.corp", 3128), ProxyRoute::Kind::proxy, "http://proxy.corp:3128"},
      {socks("Proxy.Corp", 1080), ProxyRoute::Kind::proxy, "socks5h://proxy.corp:1080"},
      {http("fe80::1", 8080), ProxyRoute::Kind::proxy, "http://[fe80::1]:8080"},
      {http("10.1.2.3", 80), ProxyRoute::Kind::proxy, "http://10.1.2.3:80"},
      {http("under_score.corp", 80), ProxyRoute::Kind::proxy, "http://under_score.corp:80"},
      {http("fe80::1%eth0", 8080), ProxyRoute::Kind::unusable, ""},
      {http("bad host", 8080), ProxyRoute::Kind::unusable, ""},
      {http("", 8080), ProxyRoute::Kind::unusable, ""},
      {http("h\xC3\xA9.corp", 8080), ProxyRoute::Kind::unusable, ""},
      {http("proxy.corp", 0), ProxyRoute::Kind::unusable, ""},
      {http("127.1", 80), ProxyRoute::Kind::unusable, ""},
      {http("a..b", 80), ProxyRoute::Kind::unusable, ""},
  };
  for (const Case& c : cases) {
    const SharedRoute route = make_proxy_route(c.entry);
    EXPECT_EQ(route->kind, c.kind) << c.entry.host;
    EXPECT_EQ(route->proxy_url, c.url) << c.entry.host;
  }
}

TEST(ProxyRoutes, EmptyAnswerGoesDirect) {
  RouteCache cache;
  EXPECT_EQ(cache.find("https://a.b"), nullptr);
  const SharedRoute route = cache.store("https://a.b", {});
  EXPECT_EQ(route->kind, ProxyRoute::Kind::direct);
  EXPECT_EQ(cache.find("https://a.b"), route);
}

TEST(ProxyRoutes, FailuresRotateInACircleOncePerRoute) {
  RouteCache cache;
  const SharedRoute a = cache.store("https://a.b", {http("a.proxy", 1), socks("b.proxy", 2)});
  EXPECT_EQ(a->proxy_url, "http://a.proxy:1");
  // Two requests failing through A at the same time rotate once.
  cache.fail_over("https://a.b", a);
  cache.fail_over("https://a.b", a);
  const SharedRoute b = cache.find("https://a.b");
  EXPECT_EQ(b->proxy_url, "socks5h://b.proxy:2");
  cache.fail_over("https://a.b", b);
  EXPECT_EQ(cache.find("https://a.b"), a);
  // Another origin is untouched; unknown origins are ignored.
  cache.fail_over("https://other", a);
  EXPECT_EQ(cache.find("https://other"), nullptr);
}

TEST(ProxyRoutes, SingleRouteStaysAndFirstStoreWins) {
  RouteCache cache;
  const SharedRoute only = cache.store("https://a.b", {http("bad host", 1)});
  EXPECT_EQ(only->kind, ProxyRoute::Kind::unusable);
  cache.fail_over("https://a.b", only);
  EXPECT_EQ(cache.find("https://a.b"), only);
  // A second resolution that finishes later keeps the first one's routes.
  EXPECT_EQ(cache.store("https://a.b", {http("p", 2)}), only);
  cache.clear();
  EXPECT_EQ(cache.find("https://a.b"), nullptr);
}

}  // namespace
}  // namespace tavrin::client_protocol
