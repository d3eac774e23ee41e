#include "core/client-protocol/environment_proxy_port.h"

#include <gtest/gtest.h>

#include <map>

namespace tavrin::client_protocol {
namespace {

TEST(EnvironmentProxyPortTest, AnswersTheEnvironmentsReadingAtOnce) {
  struct Case {
    std::map<std::string, std::string> variables;
    std::vector<ProxyEntry> expected;
  };
  const Case cases[] = {
      {{}, {}},
      {{{"https_proxy", "http://127.0.0.4:3128"}},
       {{ProxyEntry::Kind::http, 3128, "127.0.0.4"}}},
      {{{"all_proxy", "socks5h://127.0.0.6"}}, {{ProxyEntry::Kind::socks, 1080, "127.0.0.6"}}},
      {{{"https_proxy", "http://127.0.0.4:3128"}, {"no_proxy", "tavrin.test"}}, {ProxyEntry::direct()}},
      // Credentials could not be sent: the entry is left out (with a note).
      {{{"https_proxy", "http://user:secret@127.0.0.4:3128"}}, {}},
  };
  for (const auto& c : cases) {
    EnvironmentProxyPort port([&c](std::string_view name) -> std::optional<std::string> {
      auto it = c.variables.find(std::string(name));
      if (it == c.variables.end()) return std::nullopt;
      return it->second;
    });
    std::optional<std::vector<ProxyEntry>> answer;
    port.proxy_for("https://api.tavrin.test/x", [&](std::vector<ProxyEntry> entries) {
      answer = std::move(entries);
    });
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, c.expected);
  }
}

}  // namespace
}  // namespace tavrin::client_protocol
