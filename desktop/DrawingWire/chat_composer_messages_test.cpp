#include "desktop/DrawingWire/chat_composer_messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/DrawingWire/chat_feed_messages.h"
#include "desktop/WireBytes/testing/hex.h"

namespace tavrin::desktop::drawing_wire {
namespace {

using testing::to_hex;

TEST(ChatComposerMessages, ToldMessagesCarryTheFeedAndTheirFields) {
  ToCoreWriter writer;
  ChatComposerMessages composer(writer);
  const ChatFeedId one{1}, two{2}, five{5};
  const std::vector<std::string> none;
  const std::vector<std::string> two_paths{"/a.png", "/b"};
  // Each view holds until the next write, so each message is checked as it is made.
  EXPECT_EQ(to_hex(composer.attach(one, none, ChatRoomOfferDoor::Paste).bytes), "83 03 00 84 18 2D 01 80 04");
  EXPECT_EQ(to_hex(composer.attach(one, two_paths, ChatRoomOfferDoor::FilePanel).bytes),
            "83 03 00 84 18 2D 01 82 66 2F 61 2E 70 6E 67 62 2F 62 00");
  EXPECT_EQ(to_hex(composer.take_pasted_text(two, {"a"}).bytes), "83 03 00 83 18 87 02 61 61");
  EXPECT_EQ(to_hex(composer.camera_entry(five).bytes), "83 03 00 82 18 A0 05");
  EXPECT_EQ(to_hex(composer.dictation_press(one, std::nullopt).bytes), "83 03 00 83 18 B9 01 F6");
  EXPECT_EQ(to_hex(composer.dictation_press(one, std::string("hi")).bytes), "83 03 00 83 18 B9 01 62 68 69");
  EXPECT_EQ(to_hex(composer.text_edited(one, "").bytes), "83 03 00 83 18 25 01 60");
  EXPECT_EQ(to_hex(composer.start_reply(one, {"r"}).bytes), "83 03 00 83 18 26 01 61 72");
  EXPECT_EQ(to_hex(composer.alert_seen(one, 300).bytes), "83 03 00 83 18 29 01 19 01 2C");
  EXPECT_EQ(to_hex(composer.remove_attachment(one, {"x"}).bytes), "83 03 00 83 18 2E 01 61 78");
  EXPECT_EQ(to_hex(composer.retry_attachment(one, {"x"}).bytes), "83 03 00 83 18 2F 01 61 78");
  EXPECT_EQ(to_hex(composer.card_detach(one, ScreenInstanceNumber{24}).bytes), "83 03 00 83 18 31 01 18 18");
  EXPECT_EQ(to_hex(composer.feed_picture_unreadable(one, PictureNumber{0}).bytes), "83 03 00 83 18 89 01 00");
  // The feed-only composer kinds go through the feed's own writer.
  ChatFeedMessages feed(writer);
  EXPECT_EQ(to_hex(feed.feed(40, one).bytes), "83 03 00 82 18 28 01");
}

TEST(ChatComposerMessages, AskedMessagesNameTheirAnswers) {
  ToCoreWriter writer;
  ChatComposerMessages composer(writer);
  const ChatFeedId feed{3};
  const struct {
    std::uint64_t asked, answered;
    std::string hex;
  } cases[] = {
      {48, composer.card_attach(feed, ScreenInstanceNumber{9}).answer.kind,
       to_hex(composer.card_attach(feed, ScreenInstanceNumber{9}).bytes)},
      {125, composer.mini_app_picture(feed, ChatMiniAppPictureNumber{4}).answer.kind,
       to_hex(composer.mini_app_picture(feed, ChatMiniAppPictureNumber{4}).bytes)},
      {134, composer.paste_text(feed, "p").answer.kind, to_hex(composer.paste_text(feed, "p").bytes)},
      {136, composer.feed_picture(feed, PictureNumber{4}).answer.kind,
       to_hex(composer.feed_picture(feed, PictureNumber{4}).bytes)},
  };
  const char* expected[] = {"83 03 00 83 18 30 03 09", "83 03 00 83 18 7D 03 04", "83 03 00 83 18 86 03 61 70",
                            "83 03 00 83 18 88 03 04"};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(cases[i].answered, cases[i].asked);
    EXPECT_EQ(cases[i].hex, expected[i]) << cases[i].asked;
  }
}

}  // namespace
}  // namespace tavrin::desktop::drawing_wire
