#include "core/app-binding/drawing_wire/chat_feed_messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/app-binding/drawing_wire/wire_test_support.h"

namespace tavrin::drawing_wire {
namespace {

using testing::cbor2_messages;
using testing::fault_of;
using testing::feature_of;

std::vector<std::string> bodies_of(const auto& cases) {
  std::vector<std::string> bodies;
  for (const auto& c : cases) bodies.push_back(c.body);
  return bodies;
}

TEST(ChatFeedMessages, EveryKindReadsItsFields) {
  struct Case {
    std::string body;
    ChatFeedToCore expected;
  };
  using Gesture = ChatRoomGestureCase;
  const std::vector<Case> cases = {
      {"[30, 1, 'room', {0: True, 2: True}, 4, 5, 6]",
       {1, ChatFeedOpen{"room", {true, false, true}, 4, 5, 6}}},
      {"[31, 2]", {2, ChatFeedClose{}}},
      {"[32, 3, {}]", {3, ChatFeedOptions{}}},
      {"[32, 3, {0: True, 7: [1, 2]}]", {3, ChatFeedOptions{{true, false, false}}}},
      {"[33, 4, [2, []]]", {4, ChatFeedViewport{{ChatRoomViewport::Case::showing, {}}}}},
      {"[33, 4, [2, ['r1', 'r2']]]", {4, ChatFeedViewport{{ChatRoomViewport::Case::showing, {"r1", "r2"}}}}},
      {"[33, 4, [1, 'later']]", {4, ChatFeedViewport{{ChatRoomViewport::Case::hidden, {}}}}},
      {"[34, 5]", {5, ChatFeedTopReached{}}},
      {"[35, 5]", {5, ChatFeedUnreadDividerWithdrawn{}}},
      {"[36, 6, [7, 'r', 'x', 1]]", {6, ChatFeedGesture{{Gesture::react, "r", std::string("x")}}}},
      {"[36, 6, [4, 'r', 4294967295]]", {6, ChatFeedGesture{{Gesture::open_file, "r", 4294967295U}}}},
      {"[36, 6, [22, 'r']]", {6, ChatFeedGesture{{Gesture::end_phone_call, "r", std::monostate{}}}}},
      {"[37, 7, 'héllo']", {7, ChatComposerTextEdited{"h\xC3\xA9llo"}}},
      {"[38, 7, 'row']", {7, ChatComposerStartReply{"row"}}},
      {"[39, 7]", {7, ChatComposerDismissReply{}}},
      {"[40, 7]", {7, ChatComposerSend{}}},
      {"[41, 7, 18446744073709551615]", {7, ChatComposerAlertSeen{18446744073709551615ULL}}},
      {"[42, 7, 'a']", {7, ChatRowRequest{3, "a"}}},
      {"[43, 7, 'b']", {7, ChatRowRequest{4, "b"}}},
      {"[44, 7]", {7, ChatComposerCall{}}},
      {"[45, 7, [], 4]", {7, ChatComposerAttach{{}, ChatRoomOfferDoor::paste}}},
      {"[45, 7, ['/a', '/b'], 1]", {7, ChatComposerAttach{{"/a", "/b"}, ChatRoomOfferDoor::drop}}},
      {"[46, 7, 'q']", {7, ChatComposerAttachmentAction{ChatComposerAttachmentAction::Action::remove, "q"}}},
      {"[47, 7, 'q']", {7, ChatComposerAttachmentAction{ChatComposerAttachmentAction::Action::retry, "q"}}},
      {"[135, 7, 'q']",
       {7, ChatComposerAttachmentAction{ChatComposerAttachmentAction::Action::take_pasted_text, "q"}}},
      {"[134, 7, 'pasted']", {7, ChatComposerPasteText{"pasted"}}},
      {"[48, 7, 9]", {7, ChatCard{true, 9}}},
      {"[49, 7, 9]", {7, ChatCard{false, 9}}},
      {"[125, 7, 3]", {7, ChatFeedPictureAsked{ChatFeedPictureAsked::Case::mini_app_picture, 3}}},
      {"[136, 7, 3]", {7, ChatFeedPictureAsked{ChatFeedPictureAsked::Case::picture, 3}}},
      {"[137, 7, 3]", {7, ChatFeedPictureAsked{ChatFeedPictureAsked::Case::unreadable, 3}}},
  };
  const auto bytes = cbor2_messages(bodies_of(cases));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(feature_of<ChatFeedToCore>(bytes[i]), cases[i].expected) << cases[i].body;
  }
}

TEST(ChatFeedMessages, FaultsNameTheirExpectation) {
  struct Case {
    std::string body;
    std::string fault;
  };
  const std::vector<Case> cases = {
      {"[32, 1, {2: True, 0: True}]", "record keys in ascending order"},
      {"[32, 1, {0: 1}]", "a boolean"},
      {"[32, 1, []]", "a map"},
      {"[33, 1, [2]]", "an array that holds every place of its form"},
      {"[33, 1, [3]]", "a case of a feed's viewport"},
      {"[33, 1, []]", "an array that holds every place of its form"},
      {"[36, 1, [8, 'r']]", "a case of a row's gesture"},
      {"[36, 1, [23, 'r']]", "a case of a row's gesture"},
      {"[36, 1, [4, 'r', 4294967296]]", "an unsigned integer of 32 bits"},
      {"[36, 1, [12]]", "an array that holds every place of its form"},
      {"[36, 1, [7, 'r', 5]]", "text"},
      {"[45, 1, ['/a'], 5]", "a case of an offer's door"},
      {"[45, 1, '/a', 0]", "an array"},
      {"[40]", "an array that holds every place of its form"},
      {"[30, 1, 'room', {}, 4, 5]", "an array that holds every place of its form"},
      {"[37, 'x', 'x']", "an unsigned integer"},
      {"[37, 1, b'x']", "text"},
  };
  const auto bytes = cbor2_messages(bodies_of(cases));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_NE(fault_of(bytes[i]).find(cases[i].fault), std::string::npos)
        << cases[i].body << " gave " << fault_of(bytes[i]);
  }
  // The missing place of kind 40 is reported at the message array's offset
  // (the envelope's array and two numbers come first).
  EXPECT_EQ(fault_of(bytes[13]), "expected an array that holds every place of its form at byte 3");
}

TEST(ChatFeedMessages, InvalidUtf8IsRefused) {
  // [3, 0, [37, 1, text of the bytes C3 28]]
  const std::vector<std::uint8_t> bytes = {0x83, 0x03, 0x00, 0x83, 0x18, 0x25, 0x01, 0x62, 0xC3, 0x28};
  EXPECT_NE(fault_of(bytes).find("UTF-8 text"), std::string::npos) << fault_of(bytes);
}

}  // namespace
}  // namespace tavrin::drawing_wire

namespace tavrin::drawing_wire {
namespace {

TEST(ChatSearchMessages, EveryKindReadsItsFields) {
  struct Case {
    std::string body;
    ChatSearchToCore expected;
  };
  using Gesture = ChatRoomSearchGesture;
  const std::vector<Case> cases = {
      {"[146, 1, {1: ''}]", {1, ChatRoomSearchProps{false, "", false}}},
      {"[146, 1, {0: True, 1: 'cat', 2: True, 9: None}]", {1, ChatRoomSearchProps{true, "cat", true}}},
      {"[147, 2, [0, True]]", {2, Gesture{}}},
      {"[147, 2, [2, True]]", {2, Gesture{Gesture::Case::calendar, true, {}, {}}}},
      {"[147, 2, [5, 2025.0, 3, 31]]", {2, Gesture{Gesture::Case::day, false, {2025, 3, 31}, {}}}},
      {"[147, 2, [5, -2147483648.0, 0, 255]]", {2, Gesture{Gesture::Case::day, false, {INT32_MIN, 0, 255}, {}}}},
      {"[147, 2, [7, 7]]", {2, Gesture{Gesture::Case::calendar_key, false, {}, ChatCalendarKey::escape}}},
      {"[148, 3, {}]", {3, ChatRoomTail{}}},
      {"[148, 3, {1: True}]", {3, ChatRoomTail{false, true}}},
      {"[149, 4]", {4, ChatFeedBottomReached{}}},
  };
  const auto bytes = cbor2_messages(bodies_of(cases));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(feature_of<ChatSearchToCore>(bytes[i]), cases[i].expected) << cases[i].body;
  }
}

TEST(ChatSearchMessages, FaultsNameTheirExpectation) {
  struct Case {
    std::string body;
    std::string fault;
  };
  const std::vector<Case> cases = {
      {"[146, 1, {0: True}]", "the key QUERY of `chat_room_search_props`"},
      {"[147, 1, [5, 2025.5, 3, 31]]", "a float that holds a whole number below 2^53 in absolute value"},
      {"[147, 1, [5, 2025.0, 256, 1]]", "an unsigned integer of 8 bits"},
      {"[147, 1, [5, 4294967296.0, 1, 1]]", "a signed integer of 32 bits"},
      {"[147, 1, [5, 2025, 1, 1]]", "a 64-bit float"},
      {"[147, 1, [7, 8]]", "a case of a calendar key"},
      {"[147, 1, [8]]", "a case of a search gesture"},
      {"[147, 1, [2]]", "an array that holds every place of its form"},
      {"[148, 1, {0: 1}]", "a boolean"},
      {"[149]", "an array that holds every place of its form"},
  };
  const auto bytes = cbor2_messages(bodies_of(cases));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_NE(fault_of(bytes[i]).find(cases[i].fault), std::string::npos)
        << cases[i].body << " gave " << fault_of(bytes[i]);
  }
  // Key 1 written twice: cbor2 keeps one key of a dict, so the bytes are
  // made by hand: [3, 0, [146, 1, {1: "", 1: ""}]].
  const std::vector<std::uint8_t> twice = {0x83, 0x03, 0x00, 0x83, 0x18, 0x92, 0x01, 0xA2, 0x01, 0x60, 0x01, 0x60};
  EXPECT_NE(fault_of(twice).find("record keys in ascending order"), std::string::npos) << fault_of(twice);
}

}  // namespace
}  // namespace tavrin::drawing_wire
