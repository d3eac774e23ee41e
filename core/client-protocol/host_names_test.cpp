#include "core/client-protocol/host_names.h"

#include <gtest/gtest.h>

#include <string>

namespace tavrin::client_protocol {
namespace {

TEST(HostNames, IsHostNameTable) {
  struct Case {
    std::string text;
    bool expected;
  };
  const Case cases[] = {
      {"api.alpha.beta", true},          {"localhost", false},
      {"Api.alpha.beta", false},         {"a-.alpha.beta", false},
      {"-a.alpha.beta", false},          {"a_b.alpha.beta", false},
      {"alpha.beta.", false},            {"10.0.0.1", false},
      {"alpha.123a", true},              {"xn--bcher-kva.alpha", true},
      {"a..b", false},                   {"", false},
      {std::string(63, 'a') + ".b", true}, {std::string(64, 'a') + ".b", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_host_name(c.text), c.expected) << c.text;
}

TEST(HostNames, CheckedHostNameRefusesPunycodeAndLengthButAcceptsNumbers) {
  EXPECT_FALSE(checked_host_name("xn--bcher-kva.alpha"));
  EXPECT_EQ(checked_host_name("10.0.0.1"), "10.0.0.1");
  EXPECT_FALSE(checked_host_name(std::string(64, 'a') + ".beta"));
  // 253 bytes pass, 254 do not.
  std::string long_name;
  while (long_name.size() < 250) long_name += "abcdefghi.";
  long_name = long_name.substr(0, 250) + "abc";
  ASSERT_EQ(long_name.size(), 253u);
  ASSERT_NE(long_name.back(), '.');
  EXPECT_TRUE(checked_host_name(long_name));
  EXPECT_FALSE(checked_host_name(long_name + "d"));
}

TEST(HostNames, IsOriginHost) {
  EXPECT_TRUE(is_origin_host("localhost"));
  EXPECT_TRUE(is_origin_host("api.alpha.beta"));
  EXPECT_TRUE(is_origin_host("127.0.0.1"));
  EXPECT_TRUE(is_origin_host("255.255.255.255"));
  EXPECT_FALSE(is_origin_host("256.0.0.1"));
  EXPECT_FALSE(is_origin_host("01.0.0.1"));
  EXPECT_FALSE(is_origin_host("1.2.3"));
  EXPECT_FALSE(is_origin_host("alpha.9beta"));
  EXPECT_FALSE(is_origin_host("xn--abc.beta"));
  EXPECT_FALSE(is_origin_host("Localhost"));
  EXPECT_FALSE(is_origin_host(""));
}

TEST(HostNames, ParsePortTable) {
  EXPECT_EQ(parse_port("1"), 1);
  EXPECT_EQ(parse_port("443"), 443);
  EXPECT_EQ(parse_port("65535"), 65535);
  for (const char* text : {"0", "080", "65536", "123456", "", "+80", "8a", "99999"}) {
    EXPECT_FALSE(parse_port(text)) << text;
  }
}

TEST(HostNames, SplitOrigin) {
  auto parts = split_origin("WSS://Api.Alpha.Beta:8443/path");
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->scheme, "wss");
  EXPECT_EQ(parts->host, "api.alpha.beta");
  EXPECT_EQ(parts->rest, ":8443/path");

  parts = split_origin("wss://host?x");
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->host, "host");
  EXPECT_EQ(parts->rest, "?x");

  EXPECT_FALSE(split_origin("alpha.beta"));
  parts = split_origin("://");
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->scheme, "");
  EXPECT_EQ(parts->host, "");
}

TEST(HostNames, SplitHostPort) {
  auto parts = split_host_port("http://localhost:8080");
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->scheme, "http");
  EXPECT_EQ(parts->host, "localhost");
  EXPECT_EQ(parts->port, 8080);
  EXPECT_FALSE(split_host_port("http://localhost:08080"));
  EXPECT_FALSE(split_host_port("http://localhost:80/x"));
  EXPECT_FALSE(split_host_port("localhost"));
}

TEST(HostNames, UrlOrigin) {
  auto origin = url_origin("HTTPS://User:pw@Api.Alpha.Beta/x?y#z");
  ASSERT_TRUE(origin);
  EXPECT_EQ(origin->key(), "https://api.alpha.beta");
  EXPECT_EQ(origin->port, 443);

  origin = url_origin("wss://[FE80::1]:8443/s");
  ASSERT_TRUE(origin);
  EXPECT_TRUE(origin->ipv6);
  EXPECT_EQ(origin->host, "fe80::1");
  EXPECT_EQ(origin->key(), "wss://[fe80::1]:8443");

  origin = url_origin("http://h:80/");
  ASSERT_TRUE(origin);
  EXPECT_EQ(origin->key(), "http://h");

  for (const char* url : {"h/x", "https:///x", "https://h:0/", "https://[zz]/", "ftp://h/",
                          "https://h:65536", "ht tp://h/"}) {
    EXPECT_FALSE(url_origin(url)) << url;
  }
}

class CountingSource : public RandomSource {
 public:
  void fill(std::span<std::uint8_t> buffer) override {
    for (auto& b : buffer) b = next_++;
  }

 private:
  std::uint8_t next_ = 0xF8;
};

TEST(HostNames, RandomTokenIsUrlSafeBase64Of16Bytes) {
  CountingSource source;
  const std::string token = random_token(source);
  ASSERT_EQ(token.size(), 22u);
  // Bytes f8 f9 fa fb ... 07: the URL-safe alphabet shows "-" and "_" here.
  EXPECT_EQ(token, "-Pn6-_z9_v8AAQIDBAUGBw");
  EXPECT_EQ(token.find_first_of("=+/"), std::string::npos);
}

}  // namespace
}  // namespace tavrin::client_protocol
