#include "core/client-protocol/user_profile.h"

#include <gtest/gtest.h>

#include <string>

#include "core/base/json_text.h"
#include "core/client-protocol/testing/parsed_json.h"

namespace tavrin::client_protocol::relations {
namespace {

json::JsonValue parsed(std::string_view text) { return testing::parsed_json(text); }

StoredProfiles stored_profiles() {
  StoredProfiles stored;
  UserProfile u1;
  u1.user_id = "u1";
  u1.handle = "ann";
  u1.display_name = "Ann";
  u1.character_name = "Pip";
  u1.character_avatar_url = "https://img.example/pip";
  stored.emplace("u1", u1);
  return stored;
}

TEST(UserProfileTest, ReadsNonEmptyTextsOnly) {
  auto profile = UserProfile::from_json(
      parsed(R"({"user_id":"u1","handle":"","display_name":7,"avatar_url":"https://a","character_name":"Pip","x":1})"));
  ASSERT_TRUE(profile.has_value());
  EXPECT_EQ(profile->user_id, "u1");
  EXPECT_EQ(profile->handle, std::nullopt);
  EXPECT_EQ(profile->display_name, std::nullopt);
  EXPECT_EQ(profile->avatar_url, "https://a");
  EXPECT_EQ(profile->character_name, "Pip");
  EXPECT_EQ(UserProfile::from_json(parsed(R"("u1")")), std::nullopt);
  auto anonymous = UserProfile::from_json(parsed("{}"));
  ASSERT_TRUE(anonymous.has_value());
  EXPECT_EQ(anonymous->user_id, std::nullopt);
}

TEST(UserProfileTest, ProfilesADocumentNames) {
  auto names = [](std::string_view text) {
    std::vector<std::string> ids;
    for (const auto& profile : profiles_in_document(parsed(text))) ids.push_back(*profile.user_id);
    return ids;
  };
  EXPECT_EQ(names(R"({"members":[{"user_id":"m1"},{"handle":"h"},3,{"user_id":"m2"}],"author":{"user_id":"a"},
                     "profile":{"user_id":"p"}})"),
            (std::vector<std::string>{"p", "a", "m1", "m2"}));
  EXPECT_TRUE(names(R"({"profile":"p","members":{"user_id":"m"}})").empty());
  EXPECT_TRUE(names("[]").empty());
}

TEST(UserProfileTest, OverlaysRewriteFromTheStoredProfile) {
  const StoredProfiles stored = stored_profiles();
  struct Case {
    std::string object;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      // Key order kept; a missing stored text becomes empty; new keys at the end.
      {R"({"display_name":"old","user_id":"u1","extra":true})",
       R"({"display_name":"Ann","user_id":"u1","extra":true,"handle":"ann","avatar_url":"",)"
       R"("character_avatar_url":"https://img.example/pip"})"},
      {R"({"user_id":"u1","character_name":"Old"})",
       R"({"user_id":"u1","character_name":"Pip","handle":"ann","display_name":"Ann","avatar_url":"",)"
       R"("character_avatar_url":"https://img.example/pip"})"},
      // An empty character name is not a character name: none is added.
      {R"({"user_id":"u1","character_name":""})",
       R"({"user_id":"u1","character_name":"","handle":"ann","display_name":"Ann","avatar_url":"",)"
       R"("character_avatar_url":"https://img.example/pip"})"},
      {R"({"user_id":"u2","handle":"b"})", std::nullopt},
      {R"({"handle":"b"})", std::nullopt},
      {R"({"user_id":5})", std::nullopt},
      {R"(["u1"])", std::nullopt},
  };
  for (const Case& c : cases) {
    auto overlaid = overlay_profile(parsed(c.object), stored);
    if (c.expected) {
      ASSERT_TRUE(overlaid.has_value()) << c.object;
      EXPECT_EQ(json::to_text(*overlaid), *c.expected) << c.object;
    } else {
      EXPECT_EQ(overlaid, std::nullopt) << c.object;
    }
  }
}

TEST(UserProfileTest, DocumentsOverlaid) {
  const StoredProfiles stored = stored_profiles();
  const auto document = parsed(
      R"({"id":"r1","author":{"user_id":"u1"},"profile":{"user_id":"u9"},)"
      R"("members":[{"user_id":"u1","character_name":"x"},{"name":"anon"}]})");
  EXPECT_EQ(json::to_text(overlay_document(document, stored)),
            R"({"id":"r1","author":{"user_id":"u1","handle":"ann","display_name":"Ann","avatar_url":"",)"
            R"("character_avatar_url":"https://img.example/pip"},"profile":{"user_id":"u9"},)"
            R"("members":[{"user_id":"u1","character_name":"Pip","handle":"ann","display_name":"Ann",)"
            R"("avatar_url":"","character_avatar_url":"https://img.example/pip"},{"name":"anon"}]})");
  EXPECT_EQ(overlay_document(parsed("[1]"), stored), parsed("[1]"));

  const std::map<std::string, json::JsonValue> documents = {{"a", document}, {"b", parsed(R"({"k":1})")}};
  EXPECT_EQ(overlay_documents(documents, {}), documents);
  const auto overlaid = overlay_documents(documents, stored);
  ASSERT_EQ(overlaid.size(), 2u);
  EXPECT_EQ(overlaid.at("a"), overlay_document(document, stored));
  EXPECT_EQ(overlaid.at("b"), documents.at("b"));
}

TEST(UserProfileTest, PeopleEntriesAndShareLevels) {
  auto character = ProfileEntry::from_json(parsed(R"({"user_id":"c1","kind":"character"})"));
  ASSERT_TRUE(character.has_value());
  EXPECT_TRUE(character->character);
  EXPECT_EQ(character->profile.user_id, "c1");
  for (const char* text : {R"({"kind":"characters"})", R"({"kind":"Character"})", R"({"user_id":"u"})"}) {
    auto entry = ProfileEntry::from_json(parsed(text));
    ASSERT_TRUE(entry.has_value()) << text;
    EXPECT_FALSE(entry->character) << text;
  }
  EXPECT_EQ(ProfileEntry::from_json(parsed("[]")), std::nullopt);

  const auto settings = parsed(R"({"share_strangers":"profile","share_friends":"Everyday","other":"intro","n":2})");
  EXPECT_EQ(share_level_from_member(settings, "share_strangers"), ShareLevel::profile);
  EXPECT_EQ(share_level_from_member(settings, "share_friends"), std::nullopt);
  EXPECT_EQ(share_level_from_member(settings, "other"), ShareLevel::intro);
  EXPECT_EQ(share_level_from_member(settings, "n"), std::nullopt);
  EXPECT_EQ(share_level_from_member(settings, "missing"), std::nullopt);
}

}  // namespace
}  // namespace tavrin::client_protocol::relations
