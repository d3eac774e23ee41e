#include "core/client-protocol/profile_answers.h"

#include <gtest/gtest.h>

#include <string>

namespace tavrin::client_protocol {
namespace {

std::span<const std::uint8_t> bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(ProfileAnswerTest, ReadsTheProfile) {
  auto read = ProfileAnswer::from_body(bytes(R"({"display_name":"Ann","handle":"","profile_url":5,"avatar_url":"x"})"));
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(*read, (ProfileAnswer{"Ann", "", std::nullopt, true}));
  auto bare = ProfileAnswer::from_body(bytes(R"({"display_name":3,"avatar_url":""})"));
  ASSERT_TRUE(bare.has_value());
  EXPECT_EQ(*bare, ProfileAnswer{});

  auto array = ProfileAnswer::from_body(bytes("[]"));
  ASSERT_FALSE(array.has_value());
  EXPECT_EQ(array.error(), (AnswerBodyFailure{AnswerOwner::profile, "not an object"}));
  auto broken = ProfileAnswer::from_body(bytes("{\"a\":"));
  ASSERT_FALSE(broken.has_value());
  EXPECT_EQ(broken.error().owner, AnswerOwner::profile);
  EXPECT_NE(broken.error().message.find("line 1"), std::string::npos) << broken.error().message;
}

TEST(ProfileAnswerTest, ReadsTheCharacter) {
  auto full = CharacterAnswer::from_body(
      bytes(R"({"name":"Pip","body_kind":"vesk","vesk_color":"blue","solid_color":"","vesk_portrait_version":3.9,)"
            R"("critter_species_name":"fox","critter_drawn_at":"2026-01-01","avatar_url":"https://a","voice":"",)"
            R"("vesk_glyph":"","vesk_material":"glass","jars_remaining":-1,)"
            R"("status":{"color_combo_id":"c1","level":2,"xp":5,"xp_next":9,"satiety":0.5}})"));
  ASSERT_TRUE(full.has_value());
  EXPECT_EQ(full->name, "Pip");
  ASSERT_TRUE(full->body.has_value());
  EXPECT_EQ(*full->body, (CharacterBodyLook{CharacterBodyKind::vesk, "blue", std::nullopt, 3, "fox", "2026-01-01"}));
  ASSERT_TRUE(full->status.has_value());
  EXPECT_EQ(full->status->level, 2u);
  EXPECT_EQ(full->avatar_url, "https://a");
  EXPECT_EQ(full->voice, std::nullopt);
  EXPECT_EQ(full->vesk_glyph, "");
  EXPECT_EQ(full->vesk_material, "glass");
  EXPECT_EQ(full->jars_remaining, std::nullopt);

  // Body look members count only with a text "body_kind".
  for (const char* text :
       {R"({"name":"Pip","vesk_color":"blue"})", R"({"name":"Pip","body_kind":5,"vesk_color":"b"})"}) {
    auto read = CharacterAnswer::from_body(bytes(text));
    ASSERT_TRUE(read.has_value()) << text;
    EXPECT_EQ(read->body, std::nullopt) << text;
  }
  auto other = CharacterAnswer::from_body(bytes(R"({"name":"Pip","body_kind":"critter","status":{"level":1}})"));
  ASSERT_TRUE(other.has_value());
  ASSERT_TRUE(other->body.has_value());
  EXPECT_EQ(other->body->kind, CharacterBodyKind::standard);
  EXPECT_EQ(other->status, std::nullopt);

  for (const char* text : {R"({"name":""})", R"({"name":7})", "{}"}) {
    auto read = CharacterAnswer::from_body(bytes(text));
    ASSERT_FALSE(read.has_value()) << text;
    EXPECT_EQ(read.error(), (AnswerBodyFailure{AnswerOwner::character, "no character name"}));
  }
  auto array = CharacterAnswer::from_body(bytes("[1]"));
  ASSERT_FALSE(array.has_value());
  EXPECT_EQ(array.error(), (AnswerBodyFailure{AnswerOwner::character, "not an object"}));
}

}  // namespace
}  // namespace tavrin::client_protocol

#include "core/client-protocol/passkey_sign_in_error.h"

namespace tavrin::client_protocol {
namespace {

TEST(PasskeySignInErrorTest, CodeTexts) {
  EXPECT_EQ(PasskeySignInError{PasskeySignInError::Cancelled{}}.code(), "cancelled");
  EXPECT_EQ(PasskeySignInError{PasskeySignInError::InvalidResponse{}}.code(), "invalid_response");
  EXPECT_EQ(PasskeySignInError{PasskeySignInError::Failed{}}.code(), "failed");
  EXPECT_EQ(PasskeySignInError{PasskeySignInError::Failed{"not_allowed"}}.code(), "failed:not_allowed");
  EXPECT_EQ(PasskeySignInError{PasskeySignInError::Failed{"Bearer abc.def"}}.code(), "failed:unknown len=14");
}

}  // namespace
}  // namespace tavrin::client_protocol
