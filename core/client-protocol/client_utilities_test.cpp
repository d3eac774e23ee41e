#include "core/client-protocol/client_utilities.h"

#include <gtest/gtest.h>

namespace tavrin::client_protocol {
namespace {

TEST(ByteSizeText, UnitsAndRounding) {
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "0 B"},          {1023, "1023 B"},      {1024, "1 KB"},       {1'048'575, "1023 KB"},
      {1'048'576, "1.0 MB"}, {1'101'005, "1.1 MB"}, {1'572'864, "1.5 MB"}, {1'646'264, "1.6 MB"},
  };
  for (const auto& [size, text] : cases) EXPECT_EQ(format_byte_size(size), text) << size;
  // The largest size saturates instead of wrapping.
  EXPECT_EQ(format_byte_size(UINT64_MAX), "879609302220.7 MB");
}

TEST(ChatFileViewKind, ByExtensionSizeAndPermission) {
  struct Case {
    ChatFileFacts file;
    bool web;
    ChatFileView expected;
  };
  const Case cases[] = {
      {{false, std::nullopt, "a/b/notes.MD", 262'144}, false, ChatFileView::markdown},
      {{false, std::nullopt, "a/b/notes.md", 262'145}, false, ChatFileView::other},
      {{false, "page.html", "x.bin", 10}, true, ChatFileView::web_page},
      {{false, "page.htm", "x.bin", 10}, false, ChatFileView::other},
      {{false, "page.html", "x.bin", kWebPageViewLimit + 1}, true, ChatFileView::other},
      {{false, std::nullopt, "dir/photo.JPEG", std::nullopt}, false, ChatFileView::picture_or_text},
      {{false, std::nullopt, "dir/.txt", 1}, false, ChatFileView::other},
      {{false, std::nullopt, "dir/name.", 1}, false, ChatFileView::other},
      {{false, std::nullopt, "dir.d/name", 1}, false, ChatFileView::other},
      {{false, std::nullopt, "clip.mp4", 1}, false, ChatFileView::other},
      {{true, std::nullopt, "photo.png", 1}, true, ChatFileView::none},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(view_kind(c.file, c.web, kWebPageViewLimit), c.expected) << c.file.path;
  }
}

TEST(CharacterRoomKey, PrefixOfTheEnvironmentAndSuffixOfTheUser) {
  EXPECT_TRUE(character_room_key_matches("character_dev_room9_user_u1", "u1", 1));
  EXPECT_FALSE(character_room_key_matches("character_prod_room9_user_u1", "u1", 1));
  EXPECT_FALSE(character_room_key_matches("character_dev_room9_user_u2", "u1", 1));
  // Prefix and suffix may overlap in a short key.
  EXPECT_TRUE(character_room_key_matches("character_local_user_x", "x", 3));
  EXPECT_FALSE(character_room_key_matches("character_dev_room9_user_u1", "u1", 4));
}

TEST(AppBundleName, OnlyValidNamesEndingInApp) {
  EXPECT_EQ(app_bundle_name(std::string("Tavrin.app")), "Tavrin.app");
  EXPECT_EQ(app_bundle_name(std::string("x.app")), "x.app");
  std::string long_name(256, 'a');
  long_name.replace(252, 4, ".app");
  const std::string with_nul("a\0b.app", 7);
  const std::vector<std::string> refused = {".app", "Tavrin.APP", "a/b.app", long_name, with_nul};
  for (const auto& name : refused) {
    EXPECT_FALSE(app_bundle_name(name).has_value()) << name.size();
  }
  EXPECT_FALSE(app_bundle_name(std::nullopt).has_value());
}

TEST(WebLinks, HttpAndHttpsAddressesWithAHost) {
  const struct {
    const char* input;
    const char* text;
    const char* host;
  } taken[] = {
      {"  https://www.example.com/a/b?q=1  ", "https://www.example.com/a/b?q=1", "example.com"},
      {"HTTPS://WWW.EXAMPLE.COM/Path", "HTTPS://WWW.EXAMPLE.COM/Path", "example.com"},
      {"http://wwwexample.com", "http://wwwexample.com", "wwwexample.com"},
      {"https://www.www.example.com", "https://www.www.example.com", "www.example.com"},
      {"\t\xe3\x80\x80https://user@host.test:8443/x\xc2\xa0\n", "https://user@host.test:8443/x", "host.test"},
      {"http://[::1]:8080/", "http://[::1]:8080/", "[::1]"},
  };
  for (const auto& each : taken) {
    const auto link = parse_web_link(each.input);
    ASSERT_TRUE(link.has_value()) << each.input;
    EXPECT_EQ(link->text, each.text);
    EXPECT_EQ(link->display_host, each.host);
  }
  for (const char* refused : {"ftp://example.com", "javascript:alert(1)", "example.com", "https://", "https:///path",
                              "", "   ", "mailto:a@b.c", "https//example.com"}) {
    EXPECT_FALSE(parse_web_link(refused).has_value()) << refused;
  }
}

}  // namespace
}  // namespace tavrin::client_protocol
