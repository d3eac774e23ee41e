#include "core/client-protocol/proxy_port.h"

#include <gtest/gtest.h>

#include <map>

namespace tavrin::client_protocol {
namespace {

EnvironmentLookup vars(std::map<std::string, std::string> values) {
  return [values = std::move(values)](std::string_view name) -> std::optional<std::string> {
    const auto found = values.find(std::string(name));
    if (found == values.end()) return std::nullopt;
    return found->second;
  };
}

ProxyEntry http(std::string host, std::uint16_t port) {
  return ProxyEntry{ProxyEntry::Kind::http, port, std::move(host)};
}

TEST(ProxyEnvironment, VariableChoiceFollowsCurl) {
  struct Case {
    const char* what;
    std::string url;
    std::map<std::string, std::string> env;
    std::vector<ProxyEntry> entries;
  };
  const Case cases[] = {
      {"nothing set", "https://a.b/", {}, {}},
      {"https_proxy", "https://a.b/", {{"https_proxy", "http://p:3128"}}, {http("p", 3128)}},
      {"upper case", "https://a.b/", {{"HTTPS_PROXY", "p:8080"}}, {http("p", 8080)}},
      {"lower wins", "https://a.b/", {{"https_proxy", "l:1"}, {"HTTPS_PROXY", "u:2"}}, {http("l", 1)}},
      {"wss reads https", "wss://a.b/", {{"https_proxy", "p:1"}}, {http("p", 1)}},
      {"ws reads http", "ws://a.b/", {{"http_proxy", "p:1"}}, {http("p", 1)}},
      {"HTTP_PROXY never", "http://a.b/", {{"HTTP_PROXY", "p:1"}}, {}},
      {"all_proxy", "https://a.b/", {{"all_proxy", "socks5h://s:9050"}},
       {ProxyEntry{ProxyEntry::Kind::socks, 9050, "s"}}},
      {"ALL_PROXY", "https://a.b/", {{"ALL_PROXY", "socks5://s"}},
       {ProxyEntry{ProxyEntry::Kind::socks, 1080, "s"}}},
      {"scheme first", "https://a.b/", {{"all_proxy", "x:1"}, {"https_proxy", "y:2"}}, {http("y", 2)}},
      {"empty means none", "https://a.b/", {{"https_proxy", ""}, {"all_proxy", "x:1"}},
       {ProxyEntry::direct()}},
      {"default port", "https://a.b/", {{"https_proxy", "HTTP://P.Corp/"}}, {http("p.corp", 1080)}},
      {"ipv6", "https://a.b/", {{"https_proxy", "http://[::1]:3128"}}, {http("::1", 3128)}},
      {"bad port", "https://a.b/", {{"https_proxy", "p:0"}}, {}},
      {"leading zero port", "https://a.b/", {{"https_proxy", "p:080"}}, {}},
      {"credentials left out", "https://a.b/", {{"https_proxy", "http://u:pw@p:1"}}, {}},
      {"https proxy left out", "https://a.b/", {{"https_proxy", "https://p:1"}}, {}},
      {"socks4 left out", "https://a.b/", {{"https_proxy", "socks4://p:1"}}, {}},
      {"bad url", "not a url", {{"https_proxy", "p:1"}}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resolve_proxy_environment(c.url, vars(c.env)).entries, c.entries) << c.what;
  }
}

TEST(ProxyEnvironment, LeftOutEntriesLeaveANote) {
  auto result = resolve_proxy_environment("https://a.b/", vars({{"HTTPS_PROXY", "socks4://p:1"}}));
  ASSERT_EQ(result.notes.size(), 1u);
  EXPECT_EQ(result.notes[0], "proxy entry_left_out scheme=socks4");
  result = resolve_proxy_environment("https://a.b/", vars({{"all_proxy", "p:99999"}}));
  ASSERT_EQ(result.notes.size(), 1u);
  EXPECT_EQ(result.notes[0], "proxy setting_unreadable variable=all_proxy");
}

TEST(ProxyEnvironment, NoProxyGoesDirect) {
  const auto env = vars({{"https_proxy", "p:1"}, {"NO_PROXY", "localhost, .corp.example 10.0.0.0/8,::1"}});
  EXPECT_EQ(resolve_proxy_environment("https://a.corp.example/", env).entries,
            std::vector<ProxyEntry>{ProxyEntry::direct()});
  EXPECT_EQ(resolve_proxy_environment("https://a.b/", env).entries, std::vector<ProxyEntry>{http("p", 1)});
  // The lower-case variable wins over the upper-case one.
  const auto both = vars({{"https_proxy", "p:1"}, {"no_proxy", "other"}, {"NO_PROXY", "*"}});
  EXPECT_EQ(resolve_proxy_environment("https://a.b/", both).entries, std::vector<ProxyEntry>{http("p", 1)});
}

TEST(ProxyEnvironment, NoProxyMatching) {
  struct Case {
    const char* list;
    const char* host;
    bool matches;
  };
  const Case cases[] = {
      {"*", "anything", true},
      {" * ", "anything", true},
      {"a.*", "a.b", false},
      {"example.com", "example.com", true},
      {"example.com", "www.example.com", true},
      {".example.com", "www.example.com", true},
      {"example.com", "badexample.com", false},
      {"Example.COM", "example.com", true},
      {"example.com.", "example.com.", true},
      {"10.0.0.0/8", "10.2.3.4", true},
      {"10.0.0.0/8", "11.2.3.4", false},
      {"10.0.0.1", "10.0.0.1", true},
      {"10.0.0.1", "10.0.0.2", false},
      {"fe80::/16", "fe80::1", true},
      {"[::1]", "::1", true},
      {"::1", "0:0:0:0:0:0:0:1", true},
      {"10.0.0.0/33", "10.0.0.1", false},
      {"10.0.0.0/x", "10.0.0.1", false},
      {"", "a.b", false},
      {",,", "a.b", false},
      {"b", "a.b", true},
  };
  for (const Case& c : cases) EXPECT_EQ(no_proxy_matches(c.list, c.host), c.matches) << c.list << " " << c.host;
}

}  // namespace
}  // namespace tavrin::client_protocol
