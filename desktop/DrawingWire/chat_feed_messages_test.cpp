#include "desktop/DrawingWire/chat_feed_messages.h"

#include <gtest/gtest.h>

#include <cmath>

#include "desktop/DrawingWire/batch_test_support.h"
#include "desktop/WireBytes/testing/hex.h"

namespace tavrin::desktop::drawing_wire {
namespace {

using testing::C;
using testing_batches::answer;
using testing::to_hex;

C frame(double x) { return C::arr({C::f(x), C::f(0), C::f(10), C::f(20)}); }

TEST(ChatFeedMessages, FixedBytesOfFeedsGesturesAndViewports) {
  ToCoreWriter writer;
  ChatFeedMessages m(writer);
  EXPECT_EQ(to_hex(m.close(ChatFeedId{3}).bytes), "83 03 00 82 18 1F 03");
  EXPECT_EQ(to_hex(m.gesture(ChatFeedId{1}, {ChatRoomGesture::Case::OpenPhoto, ChatRowId{"r"}, std::uint32_t{2}}).bytes),
            "83 03 00 83 18 24 01 83 05 61 72 02");
  EXPECT_EQ(to_hex(m.gesture(ChatFeedId{1}, {ChatRoomGesture::Case::Copy, ChatRowId{"r"}, {}}).bytes),
            "83 03 00 83 18 24 01 82 0C 61 72");
  EXPECT_EQ(to_hex(m.gesture(ChatFeedId{1}, {ChatRoomGesture::Case::React, ChatRowId{"r"}, std::string("+1")}).bytes),
            "83 03 00 83 18 24 01 83 07 61 72 62 2B 31");
  EXPECT_EQ(to_hex(m.viewport(ChatFeedId{1}, viewport::Showing{}).bytes), "83 03 00 83 18 21 01 82 02 80");
  EXPECT_EQ(to_hex(m.viewport(ChatFeedId{1}, viewport::Unseen{}).bytes), "83 03 00 83 18 21 01 81 01");
  EXPECT_EQ(to_hex(m.options(ChatFeedId{1}, {}).bytes), "83 03 00 83 18 20 01 A0");
  EXPECT_EQ(to_hex(m.options(ChatFeedId{1}, {false, false, true}).bytes), "83 03 00 83 18 20 01 A1 02 F5");
  EXPECT_EQ(to_hex(m.search_gesture(ChatFeedId{1}, search_gesture::Day{2024, 2, 29}).bytes),
            "83 03 00 83 18 93 01 84 05 FB 40 9F A0 00 00 00 00 00 02 18 1D");
  EXPECT_EQ(to_hex(m.search_gesture(ChatFeedId{1}, search_gesture::JumpToDate{}).bytes), "83 03 00 83 18 93 01 81 06");
  EXPECT_EQ(to_hex(m.tail(ChatFeedId{1}, {true, false}).bytes), "83 03 00 83 18 94 01 A1 00 F5");
  EXPECT_EQ(to_hex(m.reaction_palette().bytes), "83 03 00 81 18 CB");
  EXPECT_EQ(to_hex(m.bubble_menu_pressed({}, bubble_press::Card{}).bytes), "83 03 00 83 18 DA 80 81 01");
}

TEST(ChatBubbleMenuDecoder, PlacesAndPressedParts) {
  auto none = DrawingWireDecoder::pure_answer(answer(216, C::null()).bytes(), answer_forms::chat_bubble_menu_frames);
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, std::nullopt);
  auto places = DrawingWireDecoder::pure_answer(answer(216, C::arr({frame(1), frame(2), C::u(0), C::u(3)})).bytes(),
                                                answer_forms::chat_bubble_menu_frames);
  ASSERT_TRUE(places) << to_string(places.error());
  EXPECT_EQ((*places)->palette_corner, ChatBubbleMenuCorner::TopLeft);
  EXPECT_EQ((*places)->menu_corner, ChatBubbleMenuCorner::BottomRight);
  EXPECT_EQ((*places)->menu, (PlacementFrame{2, 0, 10, 20}));
  auto corner = DrawingWireDecoder::pure_answer(answer(216, C::arr({frame(1), frame(2), C::u(0), C::u(4)})).bytes(),
                                                answer_forms::chat_bubble_menu_frames);
  ASSERT_FALSE(corner);
  EXPECT_EQ(std::get<Malformed>(corner.error()).expected, "a corner of a face of a chat bubble's menu");

  struct Case {
    C value;
    std::optional<ChatBubbleMenuPressedPart> expected;
    const char* refusal;
  };
  const Case cases[] = {
      {C::null(), std::nullopt, nullptr},
      {C::arr({C::u(2), C::u(5)}), pressed_part::Face{5}, nullptr},
      {C::arr({C::u(1)}), pressed_part::Card{}, nullptr},
      {C::arr({C::u(2)}), std::nullopt, "an array that holds every place of its form"},
      {C::arr({C::u(3)}), std::nullopt, "a case of which one a chat bubble's menu was asked on"},
      {C::arr({C::u(2), C::u(1ULL << 32)}), std::nullopt, "an unsigned integer of 32 bits"},
  };
  for (const auto& c : cases) {
    auto got = DrawingWireDecoder::pure_answer(answer(218, c.value).bytes(), answer_forms::chat_bubble_menu_pressed);
    if (c.refusal == nullptr) {
      ASSERT_TRUE(got) << to_string(got.error());
      EXPECT_EQ(*got, c.expected);
    } else {
      ASSERT_FALSE(got);
      EXPECT_EQ(std::get<Malformed>(got.error()).expected, c.refusal);
    }
  }

  // Places compare by value, NaN equal to NaN.
  ChatBubbleMenuPlaces a{{std::nan(""), 0, 1, 1}, {}, ChatBubbleMenuCorner::TopLeft, ChatBubbleMenuCorner::TopRight};
  ChatBubbleMenuPlaces b = a;
  EXPECT_EQ(a, b);
  b.menu.x = 1;
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace tavrin::desktop::drawing_wire
