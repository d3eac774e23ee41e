#include "core/client-protocol/image_addresses.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/client-protocol/testing/png_fixture.h"

namespace tavrin::client_protocol {
namespace {

ContentDigest digest_of(std::uint8_t first) {
  ContentDigest digest{};
  for (std::size_t i = 0; i < digest.size(); ++i) digest[i] = static_cast<std::uint8_t>(first + i);
  return digest;
}

const std::string kHex = "abacadaeafb0b1b2b3b4b5b6b7b8b9babbbcbdbebfc0c1c2c3c4c5c6c7c8c9ca";

using testing::png_of;

TEST(ImageAddressTest, PictureAddressJoinsBaseOwnerAndDigest) {
  const ContentDigest digest = digest_of(0xAB);
  const std::string expected = "https://cdn.example.com/media/images/user%20one/" + kHex;
  EXPECT_EQ(image_url({"https://cdn.example.com/media"}, "user one", digest, false), expected);
  EXPECT_EQ(image_url({"https://cdn.example.com/media/"}, "user one", digest, false), expected);
  EXPECT_EQ(image_url({"https://cdn.example.com", "/media/"}, "user one", digest, false), expected);
  EXPECT_EQ(image_url({"https://cdn.example.com"}, "u", digest, false), "https://cdn.example.com/images/u/" + kHex);
  // libcurl writes the escape of "/" in lower case.
  EXPECT_EQ(image_url({"https://cdn.example.com/a/b"}, "x/y", digest, false),
            "https://cdn.example.com/a/b/images/x%2fy/" + kHex);
  EXPECT_EQ(image_url({"http://cdn.example.com"}, "u", digest, true), "http://cdn.example.com/images/u/" + kHex);
}

TEST(ImageAddressTest, RefusedBasesAndOwners) {
  const ContentDigest digest = digest_of(0);
  struct Case {
    ImageBase base;
    std::string owner;
  };
  const std::vector<Case> cases = {
      {{"https://cdn.example.com"}, ""},
      {{"https://cdn.example.com"}, "."},
      {{"https://cdn.example.com"}, ".."},
      {{"https://cdn.example.com/m?x=1"}, "u"},
      {{"https://cdn.example.com/m#top"}, "u"},
      {{"https://me@cdn.example.com/m"}, "u"},
      {{"https://me:pw@cdn.example.com/m"}, "u"},
      {{"http://cdn.example.com/m"}, "u"},
      {{"ftp://cdn.example.com/m"}, "u"},
      {{"cdn.example.com/m"}, "u"},
      {{"not an address"}, "u"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(image_url(c.base, c.owner, digest, false), std::nullopt) << c.base.address << " " << c.owner;
  }
}

TEST(ImageAddressTest, SchemesThatMayBeFetched) {
  EXPECT_TRUE(image_scheme_allowed("https://a.example/x", false));
  EXPECT_FALSE(image_scheme_allowed("http://a.example/x", false));
  EXPECT_TRUE(image_scheme_allowed("http://a.example/x", true));
  EXPECT_FALSE(image_scheme_allowed("file:///etc/passwd", true));
  EXPECT_FALSE(image_scheme_allowed("a.example/x", true));
}

TEST(ImageAddressTest, RedirectsResolveAgainstTheCurrentAddress) {
  const std::string current = "https://cdn.example.com/images/u/abc?v=1";
  EXPECT_EQ(resolve_image_redirect(current, "/other/pic?size=2#frag", false),
            "https://cdn.example.com/other/pic?size=2");
  EXPECT_EQ(resolve_image_redirect(current, "next", false), "https://cdn.example.com/images/u/next");
  EXPECT_EQ(resolve_image_redirect(current, "https://store.example.org/p#x", false), "https://store.example.org/p");
  EXPECT_EQ(resolve_image_redirect(current, "https://me@store.example.org/p", false), std::nullopt);
  EXPECT_EQ(resolve_image_redirect(current, "https://me:pw@store.example.org/p", false), std::nullopt);
  EXPECT_EQ(resolve_image_redirect(current, "http://store.example.org/p", false), std::nullopt);
  EXPECT_EQ(resolve_image_redirect(current, "http://store.example.org/p", true), "http://store.example.org/p");
  EXPECT_EQ(resolve_image_redirect(current, "file:///etc/passwd", true), std::nullopt);
}

TEST(SiteIconAnswerTest, IconWithinItsBounds) {
  const auto small = png_of(128, 128);
  auto icon = site_icon_answer(small);
  ASSERT_TRUE(icon.has_value());
  ASSERT_TRUE(icon->has_value());
  EXPECT_EQ(***icon, small);

  for (const auto& refused : {png_of(129, 129), png_of(16, 129), std::vector<std::uint8_t>{'n', 'o', 'p', 'e'}}) {
    auto answer = site_icon_answer(refused);
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error().code(), "invalid_response");
  }
  // A PNG cut short decodes its header but not its pixels.
  auto cut = png_of(64, 64);
  cut.resize(cut.size() / 2);
  EXPECT_FALSE(site_icon_answer(cut).has_value());

  // One byte past the bound is refused before anything is decoded.
  std::vector<std::uint8_t> big = png_of(8, 8);
  big.resize(kSiteIconMaxBytes + 1, 0);
  EXPECT_EQ(site_icon_image_check(big), std::nullopt);
}

TEST(SiteIconAnswerTest, RefusalsThatMeanNoIcon) {
  auto rejected = [](std::string code, std::uint16_t status) {
    return Expected<std::vector<std::uint8_t>, ApiError>(
        tl::unexpected(ApiError(ApiError::Rejected{std::move(code), status})));
  };
  for (const auto& [code, status] :
       std::vector<std::pair<std::string, std::uint16_t>>{{"not_found", 404}, {"invalid_host", 422}}) {
    auto answer = site_icon_answer(rejected(code, status));
    ASSERT_TRUE(answer.has_value()) << code;
    EXPECT_FALSE(answer->has_value());
  }
  for (const auto& [code, status] : std::vector<std::pair<std::string, std::uint16_t>>{
           {"gone", 404}, {"not_found", 422}, {"invalid_host", 404}, {"core_unavailable", 503}}) {
    auto answer = site_icon_answer(rejected(code, status));
    ASSERT_FALSE(answer.has_value()) << code;
    EXPECT_EQ(answer.error().code(), code);
    EXPECT_EQ(answer.error().status(), status);
  }
  auto local = site_icon_answer(tl::unexpected(ApiError(ApiError::Authorization{"transport"})));
  ASSERT_FALSE(local.has_value());
  EXPECT_EQ(local.error().code(), "transport");
}

TEST(ImageAddressTest, LinkPreviewPicturePaths) {
  EXPECT_EQ(link_preview_image_path(std::nullopt, "https://a.example/p"), std::nullopt);
  // SHA-256 of "abc".
  const std::string name = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad.jpg";
  EXPECT_EQ(link_preview_image_path(std::filesystem::path("/data/previews"), "abc"),
            std::filesystem::path("/data/previews") / name);
  EXPECT_EQ(link_preview_image_path(std::filesystem::path("/other"), "abc")->filename(), name);
}

}  // namespace
}  // namespace tavrin::client_protocol
