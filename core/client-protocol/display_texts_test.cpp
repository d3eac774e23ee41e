#include "core/client-protocol/display_texts.h"

#include <gtest/gtest.h>

namespace tavrin::client_protocol {
namespace {

RoomPeerProfile peer(std::optional<std::string> display_name, std::optional<std::string> handle,
                     std::optional<std::string> character_name = std::nullopt) {
  return RoomPeerProfile{.user_id = "u9",
                         .handle = std::move(handle),
                         .display_name = std::move(display_name),
                         .character_name = std::move(character_name)};
}

TEST(RoomKindTest, KindWordsAreExact) {
  EXPECT_EQ(parse_room_kind("character_pair"), RoomKind::character_pair);
  EXPECT_EQ(parse_room_kind("character_direct"), RoomKind::character_direct);
  for (const char* word : {"Character", "character ", "", "pair"}) {
    EXPECT_EQ(parse_room_kind(word), RoomKind::unknown) << word;
  }
}

TEST(RoomTitleTest, TitlesByKind) {
  struct Case {
    const char* name;
    RoomNaming room;
    const char* title;
  };
  const Case cases[] = {
      {"group without a title", {"group", std::nullopt, std::nullopt, false}, ""},
      {"group with its title", {"group", "Hikers", peer("Ann", "ann"), false}, "Hikers"},
      {"unknown kind", {"future_kind", "Later", std::nullopt, false}, "Later"},
      {"character room keeps the fallback", {"character", "Own title", std::nullopt, false}, "Rin"},
      {"direct, display name", {"direct", "x", peer("Ann", "ann"), false}, "Ann"},
      {"direct, handle only", {"direct", std::nullopt, peer(std::nullopt, "ann"), false}, "@ann"},
      {"direct, empty profile", {"direct", std::nullopt, peer(std::nullopt, std::nullopt), false}, "Deleted user"},
      {"direct, no profile", {"direct", std::nullopt, std::nullopt, false}, "Deleted user"},
      {"character_direct, character name", {"character_direct", std::nullopt, peer("Ann", "ann", "Momo"), false},
       "Momo"},
      {"character_direct named as a person",
       {"character_direct", std::nullopt, peer("Ann", "ann", "Momo"), true},
       "Ann"},
      {"character_direct without a character name", {"character_direct", std::nullopt, peer(std::nullopt, "ann"), false},
       "@ann"},
      {"character_direct, no profile", {"character_direct", std::nullopt, std::nullopt, false}, "Deleted user"},
      {"character_pair", {"character_pair", "x", peer("Ann", "ann", "Momo"), false}, "Ann’s Tavrin"},
      {"character_pair, handle only", {"character_pair", std::nullopt, peer(std::nullopt, "ann"), false},
       "@ann’s Tavrin"},
      {"character_pair, no profile", {"character_pair", std::nullopt, std::nullopt, false}, "a deleted user’s Tavrin"},
  };
  for (const Case& c : cases) EXPECT_EQ(room_title(&c.room, "Rin", 0), c.title) << c.name;
  EXPECT_EQ(room_title(nullptr, "Rin", 0), "Rin");
}

TEST(RoomTitleTest, FixedTextsFollowTheLanguage) {
  const RoomNaming lost{"direct", std::nullopt, std::nullopt, false};
  EXPECT_EQ(room_peer_title(lost, 1), "삭제된 사용자");
  const RoomNaming pair{"character_pair", std::nullopt, peer("Ann", std::nullopt), false};
  EXPECT_EQ(room_peer_title(pair, 1), "Ann의 Tavrin");
}

TEST(DisplayTextTest, ChoicesResolve) {
  EXPECT_EQ((DisplayText{DisplayText::Own{"Mina"}}).resolve("given", 0), "Mina");
  EXPECT_EQ((DisplayText{DisplayText::Given{}}).resolve("given", 0), "given");
  EXPECT_EQ((DisplayText{DisplayText::Me{}}).resolve("given", 0), "Me");
  EXPECT_EQ((DisplayText{DisplayText::DeletedUser{}}).resolve("given", 2), "削除されたユーザー");
}

TEST(DisplayTextTest, ComposerLabelsAndTheReplyLabel) {
  const ComposerLabels labels = ComposerLabels::in_language(0);
  EXPECT_EQ(labels.send, "Send");
  EXPECT_EQ(labels.insert_pasted_text, "Insert as text");
  EXPECT_NE(ComposerLabels::in_language(1).send, labels.send);

  EXPECT_EQ(composer_reply_label("Ann", "user", "Rin", 0), "Reply to Ann");
  EXPECT_EQ(composer_reply_label("", "user", "Rin", 0), "Reply to me");
  EXPECT_EQ(composer_reply_label(std::nullopt, "assistant", "Rin", 0), "Reply to Rin");
  EXPECT_EQ(composer_reply_label(std::nullopt, "assistant", std::nullopt, 0), "Reply to ");
}

}  // namespace
}  // namespace tavrin::client_protocol
