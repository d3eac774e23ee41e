#include "core/client-protocol/profile_draft.h"

#include <gtest/gtest.h>

#include "core/base/json_text.h"
#include "core/client-protocol/testing/parsed_json.h"

namespace tavrin::client_protocol::relations {
namespace {

json::JsonValue parsed(std::string_view text) { return testing::parsed_json(text); }

using Kind = ProfileDraftLine::Kind;

TEST(ProfileDraftTest, ReadsStateBioAndProfile) {
  auto committed = ProfileDraft::from_json(
      parsed(R"({"state":"committed","bio":"draft bio","result_ref":{"bio":"final bio"},"profile":{"user_id":"u"}})"));
  EXPECT_EQ(committed.state, DraftState::committed);
  EXPECT_EQ(committed.bio, "final bio");
  EXPECT_EQ(committed.profile.user_id, "u");
  auto drafted = ProfileDraft::from_json(parsed(R"({"state":"draft","bio":"draft bio","result_ref":{"bio":"x"}})"));
  EXPECT_EQ(drafted.bio, "draft bio");
  auto other = ProfileDraft::from_json(parsed(R"({"state":"Committed","bio":"","profile":"nope"})"));
  EXPECT_EQ(other.state, DraftState::other);
  EXPECT_EQ(other.bio, std::nullopt);
  EXPECT_EQ(other.profile, UserProfile{});
}

TEST(ProfileDraftTest, CardLines) {
  EXPECT_EQ(ProfileDraftCard::from_draft_object(parsed(R"({"state":"draft","profile":{"handle":"h"}})")), std::nullopt);

  auto state_only = ProfileDraftCard::from_draft_object(parsed(R"({"state":"committed","bio":""})"));
  ASSERT_TRUE(state_only.has_value());
  EXPECT_EQ(state_only->first, (ProfileDraftLine{Kind::state, "", DraftState::committed}));
  EXPECT_TRUE(state_only->rest.empty());

  auto full = ProfileDraftCard::from_draft_object(
      parsed(R"({"state":"pending","bio":"Likes tea","profile":{"display_name":"Ann","character_name":"Pip"}})"));
  ASSERT_TRUE(full.has_value());
  EXPECT_EQ(full->first, (ProfileDraftLine{Kind::text, "Ann", DraftState::committed}));
  EXPECT_EQ(full->rest, (std::vector<ProfileDraftLine>{{Kind::text, "Likes tea", DraftState::committed},
                                                       {Kind::character_name, "Pip", DraftState::committed},
                                                       {Kind::state, "", DraftState::other}}));
  EXPECT_EQ(full->profile.display_name, "Ann");
}

}  // namespace
}  // namespace tavrin::client_protocol::relations
