#include "core/interpreter/src/expression/link.h"

#include <gtest/gtest.h>

namespace tavrin::interpreter::link {
namespace {

const WebLink* web(const std::optional<Link>& link) { return link ? std::get_if<WebLink>(&*link) : nullptr; }
const MailLink* mail(const std::optional<Link>& link) { return link ? std::get_if<MailLink>(&*link) : nullptr; }

TEST(LinkParse, WebLinks) {
  auto secure = parse("HTTPS://h/a b");
  ASSERT_TRUE(web(secure));
  EXPECT_TRUE(web(secure)->secure);
  EXPECT_EQ(web(secure)->host, (LinkHost{"h", LinkHost::Kind::Domain}));
  EXPECT_EQ(web(secure)->path, "/a%20b");

  auto port = parse("http://h:8080");
  ASSERT_TRUE(web(port));
  EXPECT_EQ(web(port)->port, "8080");
  EXPECT_EQ(web(port)->path, "");
  EXPECT_EQ(web(parse("http://h:"))->port, "");
  EXPECT_EQ(web(parse("http://h"))->port, std::nullopt);

  auto tail = parse("https://example.com/p?q#f");
  EXPECT_EQ(web(tail)->path, "/p");
  EXPECT_EQ(web(tail)->query, "q");
  EXPECT_EQ(web(tail)->fragment, "f");
  auto fragment_first = parse("https://example.com/p#f?q");
  EXPECT_EQ(web(fragment_first)->query, std::nullopt);
  EXPECT_EQ(web(fragment_first)->fragment, "f?q");
  EXPECT_EQ(web(parse("https://e.com/%41"))->path, "/%41");
  EXPECT_EQ(web(parse("https://e.com/%"))->path, "/%25");
  EXPECT_EQ(web(parse("https://e.com/\xC3\xA9"))->path, "/%C3%A9");

  for (const char* refused : {"http:h", "ftp://h/", "https://user@h/", "https:///x", "http://h:80a", "h",
                              "https://[::1]/", "https://a..b/", "https://a b/", "https://a!b/", ""}) {
    EXPECT_FALSE(parse(refused)) << refused;
  }
}

TEST(LinkParse, Hosts) {
  const std::pair<const char*, const char*> domains[] = {
      {"B\xC3\xBC" "cher.example", "xn--bcher-kva.example"},
      {"EXAMPLE.com.", "example.com."},
      {"a_b.example", "a_b.example"},
      {"-lead.example", "-lead.example"},
      {"xn--bcher-kva.example", "xn--bcher-kva.example"},
      {"fa\xC3\x9F.de", "xn--fa-hia.de"},
      {"%65xample.com", "example.com"},
  };
  for (const auto& [host, ascii] : domains) {
    auto parsed = parse_host(host);
    ASSERT_TRUE(parsed) << host;
    EXPECT_EQ(parsed->text, ascii);
    EXPECT_EQ(parsed->kind, LinkHost::Kind::Domain);
  }
  const std::pair<const char*, const char*> addresses[] = {
      {"127.0.0.1", "127.0.0.1"}, {"0x7f.1", "127.0.0.1"}, {"2130706433", "127.0.0.1"}, {"017.0.0.1", "15.0.0.1"},
      {"1.2.3.4.", "1.2.3.4"}};
  for (const auto& [host, ascii] : addresses) {
    auto parsed = parse_host(host);
    ASSERT_TRUE(parsed) << host;
    EXPECT_EQ(parsed->text, ascii);
    EXPECT_EQ(parsed->kind, LinkHost::Kind::Ipv4);
  }
  for (const char* refused : {"256.0.0.1", "1.2.3.4.5", "example.09", "[::1]", "", "a..b", "..", "ex ample",
                              "\xFF", "a%2Fb", "xn--a.example"}) {
    EXPECT_FALSE(parse_host(refused)) << refused;
  }
  EXPECT_EQ(host_of("b\xC3\xBC" "cher.example:81/x?y"), (LinkHost{"xn--bcher-kva.example", LinkHost::Kind::Domain}));
  EXPECT_FALSE(host_of("u@h/x"));
}

TEST(LinkParse, MailLinks) {
  auto hello = parse("mailto:a@b.c?subject=Hi%20there&body=x");
  ASSERT_TRUE(mail(hello));
  EXPECT_EQ(mail(hello)->authority.kind, MailAuthority::Kind::None);
  EXPECT_EQ(mail(hello)->subject, "Hi there");
  EXPECT_EQ(mail(hello)->body, "x");
  EXPECT_EQ(mail(parse("mailto:a@b?SUBJECT=s"))->subject, "s");
  EXPECT_EQ(mail(parse("mailto:a@b?subject="))->subject, std::nullopt);
  EXPECT_EQ(mail(parse("mailto://"))->authority.kind, MailAuthority::Kind::Empty);
  EXPECT_EQ(mail(parse("mailto://h.example/x"))->authority.kind, MailAuthority::Kind::Host);
  for (const char* refused : {"mailto:a@b?subject=a%0Ab", "mailto:a@b?subject=a%0Db", "mailto:a@b?subject=1&subject=2",
                              "mailto:a@b?subject=&Subject=2", "mailto:a@b?body=%FF", "mailto://u@h/"}) {
    EXPECT_FALSE(parse(refused)) << refused;
  }
  EXPECT_EQ(mail_query_key("%73ubject"), 0);
  EXPECT_EQ(mail_query_key("Body"), 1);
  EXPECT_EQ(mail_query_key("cc"), 2);
  EXPECT_EQ(mail_query_key("%FF"), 2);
}

TEST(LinkParse, CheckMail) {
  auto sendable = [](const char* text) {
    auto link = parse(text);
    return link ? check_mail(*link) : std::nullopt;
  };
  EXPECT_EQ(sendable("mailto:a@b.c,d@e.f?subject=x&body=y"), "a@b.c,d@e.f");
  EXPECT_EQ(sendable("mailto:a@b@c"), std::nullopt);
  EXPECT_EQ(sendable("mailto:a@b.c,"), std::nullopt);
  EXPECT_EQ(sendable("mailto:"), std::nullopt);
  EXPECT_EQ(sendable("mailto://h.example/a@b"), std::nullopt);
  EXPECT_EQ(sendable("mailto:a@b#f"), std::nullopt);
  EXPECT_EQ(sendable("mailto:a@b?cc=x"), std::nullopt);
  EXPECT_EQ(sendable("mailto:a@b?body=x%26y"), std::nullopt);
  EXPECT_EQ(sendable("mailto:a%20x@b"), std::nullopt);
  EXPECT_FALSE(check_mail(*parse("https://h/")));
}

TEST(LinkParse, FixedOriginAndVisibleWords) {
  EXPECT_FALSE(has_fixed_origin("https://host"));
  EXPECT_TRUE(has_fixed_origin("https://host/"));
  EXPECT_TRUE(has_fixed_origin("HTTP://host?x"));
  EXPECT_TRUE(has_fixed_origin("http://host#x"));
  EXPECT_FALSE(has_fixed_origin("mailto://host/"));
  EXPECT_FALSE(has_fixed_origin("https:host/"));
  EXPECT_TRUE(text::is_visible_word("abc"));
  EXPECT_FALSE(text::is_visible_word(""));
  EXPECT_FALSE(text::is_visible_word("a b"));
  EXPECT_FALSE(text::is_visible_word("a\xE3\x80\x80" "b"));
  EXPECT_FALSE(text::is_visible_word("a\x01"));
  EXPECT_TRUE(text::is_visible_word("\xC3\xA9"));
}

}  // namespace
}  // namespace tavrin::interpreter::link

namespace tavrin::interpreter::link {
namespace {

TEST(LinkText, WrittenBack) {
  for (const char* text : {"https://xn--bcher-kva.example:8080/a%20b?q=1#f", "http://127.0.0.1/", "https://h"}) {
    auto link = parse(text);
    ASSERT_TRUE(link) << text;
    EXPECT_EQ(web_text(std::get<WebLink>(*link)).first, text);
  }
  EXPECT_EQ(web_text(std::get<WebLink>(*parse("HTTPS://h/x"))), (std::pair<std::string, std::uint8_t>{"https://h/x", 1}));
  EXPECT_EQ(web_text(std::get<WebLink>(*parse("http://h?"))).first, "http://h?");
  for (const char* text : {"mailto:a@b.c?subject=x", "mailto://", "mailto://h.example:25/p#f"}) {
    auto link = parse(text);
    ASSERT_TRUE(link) << text;
    EXPECT_EQ(mail_text(std::get<MailLink>(*link)), (std::pair<std::string, std::uint8_t>{text, 2}));
  }
}

}  // namespace
}  // namespace tavrin::interpreter::link

#include "core/interpreter/src/expression/api_url.h"

namespace tavrin::interpreter {
namespace {

TEST(ApiUrlClassify, PathsAndUrls) {
  EXPECT_EQ(api_url::classify("/"), (ApiUrl{ApiUrl::Kind::Path, "/"}));
  EXPECT_EQ(api_url::classify("/api/ui-assets"), (ApiUrl{ApiUrl::Kind::Path, "/api/ui-assets"}));
  EXPECT_EQ(api_url::classify("//cdn.example/x").error(), "a path under the api origin must start with one /");
  EXPECT_EQ(api_url::classify("/x?y").error(), "a path under the api origin must not carry a query or a fragment");
  EXPECT_EQ(api_url::classify("/x#y").error(), "a path under the api origin must not carry a query or a fragment");
  auto url = api_url::classify("https://cdn.example/assets");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->kind, ApiUrl::Kind::Url);
  EXPECT_EQ(url->text, "https://cdn.example/assets");
  EXPECT_EQ(api_url::classify("mailto:a@b").error(), "must be a URL that paths stand under");
  EXPECT_EQ(api_url::classify("data:text/plain,x").error(), "must be a URL that paths stand under");
  auto relative = api_url::classify("assets/x");
  ASSERT_FALSE(relative);
  EXPECT_TRUE(relative.error().starts_with("must be an absolute URL or a path under the api origin: ")) << relative.error();
}

}  // namespace
}  // namespace tavrin::interpreter
