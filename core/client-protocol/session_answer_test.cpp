#include "core/client-protocol/session_answer.h"

#include <gtest/gtest.h>

#include "core/base/json_text.h"

namespace tavrin::client_protocol::client_runtime {
namespace {

// A valid answer with `extra` members spliced in after the required ones
// (a later key of the same name replaces the earlier value in place).
std::string answer_with(const std::string& extra) {
  std::string text =
      R"({"entry":"session","onboarding":{},"account_rev":4,"user_id":"u","room":"r","livekit_url":"wss://m/x",)"
      R"("token":"t","session_id":"s","participant_identity":"p")";
  if (!extra.empty()) text += "," + extra;
  return text + "}";
}

Expected<SessionAnswer, std::string> read(const std::string& text) { return SessionAnswer::from_bytes(text, "windows"); }

TEST(SessionAnswerTest, FailuresNameTheirKey) {
  struct Case {
    std::string body;
    std::string failure;
  };
  const Case cases[] = {
      {"[1]", "session response is not an object"},
      {R"({"onboarding":{}})", "missing entry"},
      {answer_with(R"("entry":"flow:")"), "unknown entry flow:"},
      {answer_with(R"("entry":"Session")"), "unknown entry Session"},
      {answer_with(R"("onboarding":[])"), "onboarding must be an object"},
      {answer_with(R"("account_rev":-1)"), "missing account_rev"},
      {answer_with(R"("account_rev":"4")"), "missing account_rev"},
      {answer_with(R"("user_id":null)"), "missing user_id"},
      {answer_with(R"("livekit_url":1)"), "missing livekit_url"},
      {answer_with(R"("participant_identity":false)"), "missing participant_identity"},
  };
  for (const auto& c : cases) {
    auto answer = read(c.body);
    ASSERT_FALSE(answer.has_value()) << c.body;
    EXPECT_EQ(answer.error(), c.failure) << c.body;
  }
  auto not_json = read("{not json");
  ASSERT_FALSE(not_json.has_value());
  EXPECT_TRUE(not_json.error().starts_with("session response is not JSON: ")) << not_json.error();
}

TEST(SessionAnswerTest, DefaultsAndLenientFields) {
  auto plain = read(answer_with(R"("token":"")"));
  ASSERT_TRUE(plain.has_value()) << plain.error();
  EXPECT_EQ(plain->token, "");
  EXPECT_EQ(plain->account.entry, AccountEntry{EntrySession{}});
  EXPECT_EQ(plain->market, "us");
  EXPECT_FALSE(plain->account.market.has_value());
  EXPECT_TRUE(plain->market_change_consent_sheet_enabled);
  EXPECT_FALSE(plain->room_key.has_value());
  EXPECT_EQ(plain->character_body_kind, CharacterBodyKind::standard);

  auto odd = read(answer_with(
      R"("entry":"flow:intro","account_rev":12.9,"market":"","tester_eligible":"true",)"
      R"("market_change_consent_sheet_enabled":"no","seen_flags":["a",1],"name_suggestions":["x","y"],)"
      R"("plan_rank":3000000000,"character_jars_remaining":2.7,"character_body_kind":"vesk",)"
      R"("video_attachment_policy":{"max_bytes":1,"max_long_edge":2,"video_kbps":3,"audio_kbps":4},)"
      R"("call_entry_sound":{"name":"n","sha256":"h","bytes":5,"calls":"c","devices":"d"},)"
      R"("room_key":"plain","plan":"","character_critter_drawn_at":"")"));
  ASSERT_TRUE(odd.has_value()) << odd.error();
  EXPECT_EQ(odd->account.entry, AccountEntry{EntryFlow{"intro"}});
  EXPECT_EQ(odd->account.account_rev, 12U);
  EXPECT_EQ(odd->market, "");
  EXPECT_EQ(odd->account.market, std::optional<std::string>(""));
  EXPECT_FALSE(odd->tester_eligible);
  EXPECT_TRUE(odd->market_change_consent_sheet_enabled);
  EXPECT_TRUE(odd->seen_flags.empty());
  EXPECT_EQ(odd->name_suggestions, (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(odd->plan_rank, 0U);
  EXPECT_EQ(odd->character_jars_remaining, 2U);
  EXPECT_EQ(odd->character_body_kind, CharacterBodyKind::vesk);
  EXPECT_FALSE(odd->video_attachment_policy.has_value());
  ASSERT_TRUE(odd->call_entry_sound.has_value());
  EXPECT_EQ(odd->call_entry_sound->bytes, 5U);
  ASSERT_TRUE(odd->room_key.has_value());
  EXPECT_EQ(odd->room_key->as_str(), std::optional<std::string_view>("plain"));
  EXPECT_FALSE(odd->plan.has_value());
  EXPECT_EQ(odd->character_critter_drawn_at, std::optional<std::string>(""));

  auto null_key = read(answer_with(R"("room_key":null)"));
  ASSERT_TRUE(null_key.has_value());
  EXPECT_FALSE(null_key->room_key.has_value());
}

TEST(SessionAnswerTest, MinimumBuildComparesDigitTextsOfThePlatform) {
  struct Case {
    std::string extra;
    std::string client;
    bool needs_update;
  };
  const Case cases[] = {
      {R"("windows_min_build":"120")", "119", true},
      {R"("windows_min_build":"120")", "120", false},
      {R"("windows_min_build":"1.2")", "1", false},
      {R"("windows_min_build":"120")", "+119", false},
      {R"("windows_min_build":"99999999999999999999")", "1", false},
      {R"("windows_min_build":"")", "1", false},
      {R"("macos_min_build":"120")", "1", false},
      {"", "1", false},
  };
  for (const auto& c : cases) {
    auto answer = read(answer_with(c.extra));
    ASSERT_TRUE(answer.has_value()) << c.extra;
    EXPECT_EQ(answer->requires_update(c.client), c.needs_update) << c.extra << " client " << c.client;
  }
}

}  // namespace
}  // namespace tavrin::client_protocol::client_runtime
