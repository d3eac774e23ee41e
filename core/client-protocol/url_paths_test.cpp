#include "core/client-protocol/url_paths.h"

#include <gtest/gtest.h>

namespace tavrin::client_protocol {
namespace {

TEST(UrlPaths, SegmentEscaping) {
  struct Case {
    std::string segment;
    std::string written;
  };
  const Case cases[] = {
      {"a b/c%", "a%20b%2Fc%25"},
      {"\xC3\xBC", "%C3%BC"},
      {":@!$&'()*+,;=", ":@!$&'()*+,;="},
      {"a-._~Z9", "a-._~Z9"},
      {std::string("\x00\x1F\x7F", 3), "%00%1F%7F"},
      {"\"#<>?[\\]^`{|}", "%22%23%3C%3E%3F%5B%5C%5D%5E%60%7B%7C%7D"},
  };
  for (const auto& c : cases) EXPECT_EQ(escape_path_segment(c.segment), c.written) << c.segment;
}

TEST(UrlPaths, QueryEscapingKeepsOnlyUnreserved) {
  EXPECT_EQ(escape_query_component("a b&c=d"), "a%20b%26c%3Dd");
  EXPECT_EQ(escape_query_component("k~"), "k~");
  EXPECT_EQ(escape_query_component("+"), "%2B");
}

TEST(UrlPaths, ToUrlJoinsOriginSegmentsAndQuery) {
  const ApiPath path = ApiPath::parse("api/screens/a b");
  EXPECT_EQ(path.to_url("https://api.example"), "https://api.example/api/screens/a%20b");
  EXPECT_EQ(path.to_url("https://api.example", {{"a", "1"}, {"a", "2"}}),
            "https://api.example/api/screens/a%20b?a=1&a=2");
}

TEST(UrlPaths, ParseCanonical) {
  struct Case {
    std::string text;
    bool accepted;
  };
  const Case cases[] = {
      {"api/screens/home", true},
      {"a%20b/c", true},
      {"a/", true},         // a trailing empty segment is kept
      {"a b/c", false},     // a raw space is not canonical
      {"a%2fb", false},     // lower-case hexadecimal digits
      {"a%41", false},      // a needless escape
      {"/api/x", false},    // empty first segment
      {"", false},          // empty path
      {"api/./x", false},   // dot segments
      {"api/../x", false},
      {"api/%2E%2E/x", false},
      {"api/%FF", false},   // not UTF-8 once decoded
      {"%C3%BC", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ApiPath::parse_canonical(c.text).has_value(), c.accepted) << c.text;
  }
  const auto path = ApiPath::parse_canonical("a%20b/c");
  ASSERT_TRUE(path);
  EXPECT_EQ(path->segments(), (std::vector<std::string>{"a b", "c"}));
}

TEST(UrlPaths, SegmentBuilding) {
  EXPECT_FALSE(ApiPath::push_segment(ApiPath::parse("api"), "."));
  EXPECT_FALSE(ApiPath::push_segment(ApiPath::parse("api"), ".."));
  EXPECT_FALSE(ApiPath::with_segment(ApiPath::parse("api"), ""));
  const auto pushed = ApiPath::push_segment(ApiPath::parse("api"), "");
  ASSERT_TRUE(pushed);
  EXPECT_EQ(pushed->to_text(), "api/");
  const auto with = ApiPath::with_segment(ApiPath::parse("api"), "x/y");
  ASSERT_TRUE(with);
  EXPECT_EQ(with->to_text(), "api/x%2Fy");
}

TEST(UrlPaths, OriginWithoutTrailingSlashes) {
  EXPECT_EQ(origin_without_trailing_slashes("https://a.example///"), "https://a.example");
  EXPECT_EQ(origin_without_trailing_slashes("///"), "");
}

}  // namespace
}  // namespace tavrin::client_protocol
