#include "core/app-binding/app_links.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/app-binding/link_slot.h"

namespace tavrin::app_binding::links {
namespace {

using Kind = AppLink::Kind;

TEST(AppLinks, ReadsEachPlaceAndRefusesTheRest) {
  struct Case {
    std::string link;
    std::optional<AppLink> read;
  };
  const std::string long_id(200, 'a');
  const std::vector<Case> cases = {
      {"tavrin://chat", AppLink{Kind::chat, std::nullopt}},
      {"tavrin://chat?room_id=", AppLink{Kind::chat, std::nullopt}},
      {"TAVRIN://chat?x=1&room_id=r-1_Z&room_id=ignored", AppLink{Kind::chat, "r-1_Z"}},
      {"tavrin://chat?room_id=%72%6F%6f", AppLink{Kind::chat, "roo"}},
      {"tavrin://chat?room_id=a%2Fb", std::nullopt},  // "/" is no id character
      {"tavrin://chat?room_id=" + long_id, AppLink{Kind::chat, long_id}},
      {"tavrin://chat?room_id=" + long_id + "a", std::nullopt},
      {"tavrin://user?user_id=u7", AppLink{Kind::user, "u7"}},
      {"tavrin://user", std::nullopt},
      {"tavrin://user?user_id=%zz", std::nullopt},  // the "%" stays, and is no id character
      {"tavrin://call/anything?at=all", AppLink{Kind::call, std::nullopt}},
      {"tavrin://friends", AppLink{Kind::friends, std::nullopt}},
      {"tavrin://friends/requests", AppLink{Kind::friends, std::nullopt}},
      {"tavrin://friends/other", std::nullopt},
      {"tavrin://account/x", AppLink{Kind::account, std::nullopt}},
      {"tavrin://account-protection", AppLink{Kind::account_protection, std::nullopt}},
      {"tavrin://Chat", std::nullopt},  // hosts are compared byte for byte
      {"tavrin-desktop://chat", AppLink{Kind::chat, std::nullopt}},  // the further scheme
      {"tavrin-desktopx://chat", std::nullopt},
      {"mailto:someone", std::nullopt},
      {"tavrin:chat", std::nullopt},
      {"https://example.org/chat", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse(c.link, "tavrin-desktop"), c.read) << c.link;
  }
  // Without a further scheme only "tavrin" reads.
  EXPECT_EQ(parse("tavrin-desktop://chat", ""), std::nullopt);
}

TEST(AppLinks, QueryValuesAreDecodedIntoText) {
  EXPECT_EQ(query_value("room_id", "room_id"), "");
  EXPECT_EQ(query_value("a=1&room_id=x%41%4", "room_id"), "xA%4");
  EXPECT_EQ(query_value("room_id=a+b", "room_id"), "a+b");
  EXPECT_EQ(query_value("room_id=%FF%C3", "room_id"), "\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(query_value("room_id=%C3%A9", "room_id"), "\xC3\xA9");
  EXPECT_EQ(query_value("room_idx=1", "room_id"), std::nullopt);
  EXPECT_TRUE(is_app_scheme("TaVrIn://x"));
  EXPECT_FALSE(is_app_scheme("tavrinx://x"));
}

TEST(LinkSlotReceive, OnlyTheLatestReadableLinkWaits) {
  std::vector<std::string> lines;
  LinkSlot slot([&](std::string line) { lines.push_back(std::move(line)); }, "");
  EXPECT_EQ(slot.receive("tavrin://chat?room_id=first", std::nullopt), LinkSlot::Received::held);
  EXPECT_EQ(slot.receive("tavrin://chat?room_id=second", std::nullopt), LinkSlot::Received::held);
  EXPECT_EQ(slot.receive("tavrin://nowhere", std::nullopt), LinkSlot::Received::unread);
  EXPECT_EQ(slot.take_pending(), (AppLink{Kind::chat, "second"}));
  EXPECT_EQ(slot.take_pending(), std::nullopt);
  EXPECT_EQ(lines, (std::vector<std::string>{"link held", "link held", "link unread"}));
}

}  // namespace
}  // namespace tavrin::app_binding::links
