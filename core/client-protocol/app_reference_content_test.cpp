#include "core/client-protocol/app_reference_content.h"

#include <gtest/gtest.h>

#include "core/client-protocol/testing/parsed_json.h"

namespace tavrin::client_protocol::relations {
namespace {

using testing::parsed_json;

AppReference reference(std::string kind, std::optional<std::string> inline_text, std::optional<std::string> stored_text,
                       std::optional<std::string> target = std::nullopt) {
  AppReference out;
  out.kind = std::move(kind);
  out.target = std::move(target);
  if (inline_text) out.inline_data = parsed_json(*inline_text);
  if (stored_text) out.stored_data = parsed_json(*stored_text);
  return out;
}

TEST(AppReferenceContentTest, DataObjectChoice) {
  const std::string stored = R"({"profile":{"user_id":"u1"}})";
  EXPECT_EQ(AppReferenceContent::read(reference("user", "null", stored)), std::nullopt);
  auto from_store = AppReferenceContent::read(reference("user", std::nullopt, stored));
  ASSERT_TRUE(from_store.has_value());
  EXPECT_EQ(std::get<UserContent>(from_store->value).profile->user_id, "u1");
  auto over_text = AppReferenceContent::read(reference("user", R"("text")", stored));
  ASSERT_TRUE(over_text.has_value());
  EXPECT_EQ(std::get<UserContent>(over_text->value).profile->user_id, "u1");
  auto inline_first = AppReferenceContent::read(reference("user", R"({"profile":"x"})", stored));
  ASSERT_TRUE(inline_first.has_value());
  EXPECT_EQ(std::get<UserContent>(inline_first->value).profile, std::nullopt);
  EXPECT_EQ(AppReferenceContent::read(reference("user", std::nullopt, "[1]")), std::nullopt);
}

TEST(AppReferenceContentTest, KindsThatShowPeople) {
  auto levels = AppReferenceContent::read(
      reference("sharing", R"({"share_strangers":"intro","share_friends":"everyday"})", std::nullopt));
  ASSERT_TRUE(levels.has_value());
  EXPECT_EQ(std::get<SharingLevelsContent>(levels->value).levels,
            std::make_optional(std::make_pair(ShareLevel::intro, ShareLevel::everyday)));
  auto one_level = AppReferenceContent::read(
      reference("sharing", R"({"share_strangers":"intro","share_friends":"all"})", std::nullopt));
  ASSERT_TRUE(one_level.has_value());
  EXPECT_EQ(std::get<SharingLevelsContent>(one_level->value).levels, std::nullopt);
  auto sharing_user =
      AppReferenceContent::read(reference("sharing", R"({"profile":{"user_id":"u2"}})", std::nullopt, "u2"));
  ASSERT_TRUE(sharing_user.has_value());
  EXPECT_EQ(std::get<SharingUserContent>(sharing_user->value).profile->user_id, "u2");

  auto members = AppReferenceContent::read(
      reference("chat", R"({"members":[{"user_id":"a"},"x",{"user_id":"c","kind":"character"}]})", std::nullopt));
  ASSERT_TRUE(members.has_value());
  const auto& list = std::get<MembersContent>(members->value).members;
  ASSERT_EQ(list.size(), 2u);
  EXPECT_TRUE(list[1].character);

  for (const char* kind : {"mini-app", "call", "world", "friends"}) {
    EXPECT_EQ(AppReferenceContent::read(reference(kind, R"({"profile":{"avatar_url":"https://a"}})", std::nullopt)),
              std::nullopt);
    EXPECT_TRUE(
        AppReferenceContent::picture_urls(reference(kind, R"({"profile":{"avatar_url":"https://a"}})", std::nullopt))
            .empty());
  }
  auto draft = reference("profile-draft", R"({"state":"draft","bio":"b"})", std::nullopt);
  ASSERT_TRUE(draft.profile_draft().has_value());
  EXPECT_EQ(draft.profile_draft()->bio, "b");
  EXPECT_EQ(reference("user", R"({"state":"draft"})", std::nullopt).profile_draft(), std::nullopt);
}

TEST(AppReferenceContentTest, PictureAddressesOnceEach) {
  auto chat = reference("chat",
                        R"({"members":[{"user_id":"a","avatar_url":"https://img.example/1",)"
                        R"("character_avatar_url":"HTTPS://img.example/c"},)"
                        R"({"user_id":"b","avatar_url":"https://img.example/1"},)"
                        R"({"user_id":"d","avatar_url":"ftp://img.example/2","character_avatar_url":"http://x/3"}]})",
                        std::nullopt);
  using Scheme = PictureReference::Scheme;
  EXPECT_EQ(AppReferenceContent::picture_urls(chat),
            (std::vector<PictureReference>{{Scheme::https, "https://img.example/1"},
                                           {Scheme::https, "HTTPS://img.example/c"},
                                           {Scheme::http, "http://x/3"}}));
}

}  // namespace
}  // namespace tavrin::client_protocol::relations
