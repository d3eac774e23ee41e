#include "core/app-binding/picture_reference.h"

#include <gtest/gtest.h>

#include <set>

namespace tavrin::app_binding {
namespace {

TEST(PictureReference, ReadsTextsIntoKinds) {
  struct Case {
    std::string text;
    PictureKind kind;
    std::string kept;
  };
  const std::string id = "0123abcd-0123-4567-89AB-0123456789ab";
  const std::vector<Case> cases = {
      {"character_avatar", PictureKind::CharacterAvatar, ""},
      {"profile_avatar", PictureKind::ProfileAvatar, ""},
      {"screenshot_capture", PictureKind::ScreenshotCapture, ""},
      {"site_icon/example.com", PictureKind::SiteIcon, "example.com"},
      {"vault_login_icon/mail.example.com", PictureKind::SiteIcon, "mail.example.com"},
      {"site_icon/localhost", PictureKind::UnknownPicture, ""},
      {"site_icon/Example.com", PictureKind::UnknownPicture, ""},
      {"site_icon/-a.com", PictureKind::UnknownPicture, ""},
      {"site_icon/a..com", PictureKind::UnknownPicture, ""},
      {"site_icon/" + std::string(64, 'a') + ".com", PictureKind::UnknownPicture, ""},
      {"site_icon/" + std::string(63, 'a') + ".com", PictureKind::SiteIcon, std::string(63, 'a') + ".com"},
      {"https://a.test/p.png", PictureKind::WebPicture, "https://a.test/p.png"},
      {"HTTP://A.test", PictureKind::WebPicture, "HTTP://A.test"},
      {"ftp://a.test", PictureKind::UnknownPicture, ""},
      {id, PictureKind::StoredPicture, id},
      {"0123abcd-0123-4567-89AB-0123456789aG", PictureKind::UnknownPicture, ""},
      {"0123abcdx0123-4567-89AB-0123456789ab", PictureKind::UnknownPicture, ""},
      {"attachments/x", PictureKind::StoredPicture, "attachments/x"},
      {"attachments/", PictureKind::UnknownPicture, ""},
      {"attachments_queue/", PictureKind::UnknownPicture, ""},
      {"attachments_queue/q", PictureKind::AttachmentsQueuePicture, ""},
      {"issue_attachments_queue/7", PictureKind::IssueAttachmentsQueuePicture, "7"},
      {"mini_app_icon/notes", PictureKind::MiniAppIcon, "notes"},
      {"mini_app_icon/", PictureKind::UnknownPicture, ""},
      {"contact_thumbnail/c", PictureKind::ContactThumbnail, ""},
      {"unknown_prefix/x", PictureKind::UnknownPicture, ""},
      {"bare", PictureKind::UnknownPicture, ""},
      {"", PictureKind::UnknownPicture, ""},
      {"https://" + std::string(4096 - 8, 'a'), PictureKind::WebPicture, "https://" + std::string(4096 - 8, 'a')},
      {"https://" + std::string(4097 - 8, 'a'), PictureKind::UnknownPicture, ""},
  };
  for (const auto& c : cases) {
    const PictureRead read = read_picture_text(c.text);
    EXPECT_EQ(read.kind, c.kind) << c.text.substr(0, 60);
    EXPECT_EQ(read.kept, c.kept) << c.text.substr(0, 60);
  }
}

TEST(PictureReference, AHostOfMoreThan253BytesIsRefused) {
  std::string host;
  while (host.size() < 250) host += "abcdefghi.";
  host += "com";  // 253 bytes
  ASSERT_EQ(host.size(), 253u);
  EXPECT_TRUE(is_site_icon_host(host));
  EXPECT_FALSE(is_site_icon_host("a" + host));
}

TEST(PictureReference, ChangesOrderFolderPicturesFirstThenTextsBytewise) {
  const std::set<PictureReference> set = {
      PictureReference{std::string("b")},
      PictureReference{std::string("\xC3\xA9")},
      PictureReference{std::string("ab")},
      PictureReference{std::string("a")},
      PictureReference{FolderPictureRef{"id", std::pair<std::string, std::string>{"a", "a"}, "s"}},
      PictureReference{FolderPictureRef{"id", std::nullopt, "z"}},
      PictureReference{FolderPictureRef{"a", std::nullopt, "z"}},
      PictureReference{std::string("a")},
  };
  const std::vector<PictureReference> expected = {
      FolderPictureRef{"a", std::nullopt, "z"},
      FolderPictureRef{"id", std::nullopt, "z"},
      FolderPictureRef{"id", std::pair<std::string, std::string>{"a", "a"}, "s"},
      std::string("a"),
      std::string("ab"),
      std::string("b"),
      std::string("\xC3\xA9"),
  };
  EXPECT_EQ(std::vector<PictureReference>(set.begin(), set.end()), expected);
}

}  // namespace
}  // namespace tavrin::app_binding
