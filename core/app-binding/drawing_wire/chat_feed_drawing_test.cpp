#include "core/app-binding/drawing_wire/chat_feed_drawing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/app-binding/drawing_wire/batch.h"
#include "core/app-binding/drawing_wire/wire_test_support.h"

namespace tavrin::drawing_wire {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes written(ChatFeedDrawing message) {
  render::wire::cbor::Output out;
  ToDrawing(std::move(message)).encode(out);
  return out;
}

ChatRow row_of(std::string id, decltype(ChatRow::kind) kind) {
  ChatRow row;
  row.id = std::move(id);
  row.kind = std::move(kind);
  return row;
}

ChatFeedUpdate update_with(std::vector<ChatRow> rows, std::vector<std::optional<std::uint64_t>> cards) {
  ChatFeedUpdate update;
  update.status = ChatRoomStatus{"Room", "Vesk", false, 0, std::nullopt};
  update.edits = {ChatRowEdit{0, 0, 0, std::move(rows)}};
  update.cards = std::move(cards);
  return update;
}

TEST(ChatFeedDrawing, AnUpdateWritesItsPresentKeys) {
  ChatFeedUpdate bare;
  bare.status = ChatRoomStatus{"Room", "Vesk", true, 3, std::nullopt};

  ChatComposerState state;
  state.placeholder = "Say";
  state.send = 2;  // travels as 3
  state.add_open = true;
  state.photo_limit = 10;
  state.labels = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"};
  ChatFeedUpdate with_composer;
  with_composer.status = ChatRoomStatus{"R", "V", false, 0,
                                        ChatRoomStatus::Response{std::pair<std::uint8_t, std::string>{2, "typing"}, 1, true}};
  with_composer.composer = ChatComposer{state, ChatBodyChange{1, "", 4}};
  with_composer.steps = {ChatStand{2, "r9", 1}};
  with_composer.search.list_place = 1;
  with_composer.search.tail_second = true;
  with_composer.arrivals = {ChatArrival{"r9", 1, 0.5, false, 10, 20}};

  ChatComposerState closed = state;
  closed.add_open = false;
  closed.send = 3;  // travels as 2
  ChatFeedUpdate closed_composer = bare;
  closed_composer.composer = ChatComposer{closed, std::nullopt};

  const std::string labels = "['a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j']";
  const std::vector<std::pair<ChatFeedDrawing, std::string>> cases = {
      {{ChatFeedUpdated{4, bare}}, "[20, 4, {1: {0: 'Room', 1: 'Vesk', 2: True, 3: 3}, 3: [0], 4: {0: [0], 2: {}}}]"},
      {{ChatFeedUpdated{4, with_composer}},
       "[20, 4, {1: {0: 'R', 1: 'V', 3: 0, 4: {0: [2, 'typing'], 1: 1, 2: True}}, 2: [[0, [2, 'r9', 1]]], "
       "3: [1, {0: 'Say', 1: 0, 3: 3, 5: " + labels + ", 6: 0, 7: {0: 1, 3: 10}, 8: {0: 0, 1: '', 2: '', 3: 0}}, "
       "[1, 4]], 4: {0: [2, True], 2: {1: True}}, 5: [{0: 'r9', 1: 1, 2: 0.5, 4: 10.0, 5: 20.0}]}]"},
      {{ChatFeedUpdated{4, closed_composer}},
       "[20, 4, {1: {0: 'Room', 1: 'Vesk', 2: True, 3: 3}, 3: [1, {0: 'Say', 1: 0, 3: 2, 5: " + labels +
           ", 6: 0, 7: {0: 0}, 8: {0: 0, 1: '', 2: '', 3: 0}}, None], 4: {0: [0], 2: {}}}]"},
      {{ChatFeedEnded{4}}, "[21, 4]"},
      {{ChatFilmCame{4, "r", 2}}, "[48, [4, 'r', 2]]"},
      {{ChatDictationLevels{4, 7, {0.25, 1.0}, 120}}, "[65, 4, 7, [0.25, 1.0], 120]"},
      {{ChatRowPhotoQrLinked{4, 9, {{"l"}, "t"}}}, "[78, 4, 9, [['l'], 't']]"},
  };
  std::vector<Bytes> values;
  std::string expected;
  for (const auto& [message, repr] : cases) {
    values.push_back(written(message));
    expected += repr + "\n";
  }
  EXPECT_EQ(testing::cbor2_reprs(values), expected);
  // The empty tail is the one byte 0xA0, right at the update's end.
  const Bytes bare_bytes = written({ChatFeedUpdated{4, bare}});
  EXPECT_EQ(bare_bytes.back(), 0xA0);
}

TEST(ChatFeedDrawing, RowsWriteTheKeysTheirKindCalls) {
  ChatRow plain = row_of("p", ChatPlainRow{2, ""});
  plain.sender = ChatSender{1, std::nullopt};
  plain.badges = {{"a", "b"}};
  ChatRow system = row_of("s", ChatSystemRow{"joined", std::optional<std::pair<std::string, bool>>(), std::nullopt});
  ChatRow system_card = row_of("s2", ChatSystemRow{"t", std::optional<std::pair<std::string, bool>>(std::pair{std::string("l"), true}),
                                                   ChatSystemRow::Continue{"Go", 3, 2}});
  ChatRow request = row_of("q", ChatRequestCard{std::pair{std::optional<std::string>(), std::string("n")}});
  ChatTextBubble text_bubble;
  text_bubble.number = 5;
  text_bubble.blocks = {ChatBlock{ChatBlock::Empty{false}}};
  ChatRow text = row_of("t", text_bubble);
  text.side = 1;
  ChatAttachmentBubble attachment{ChatAttachmentColumn{"c", {}, {}, {}, {}}, std::nullopt};
  ChatRow attached = row_of("a", attachment);
  ChatRow user = row_of("u", ChatUserBubble{"hi", {"c", {}, {}, {}, {}}, std::nullopt, {{0, 2}}, std::nullopt, true,
                                            std::nullopt, ChatDelivery{1, "Sent"}, std::uint8_t{2}, std::nullopt, false});

  // Cards: the system rows and the request take theirs; the plain row's
  // entry is skipped; the last system row is past the list's end.
  const ChatFeedUpdate update = update_with({plain, system_card, request, text, attached, user, system},
                                            {7, 8, 9, std::nullopt, 11, 12});
  const std::string menu = "11: {}";
  const std::string rest = "2: [0], 3: 0, 4: [0, 0, 0], ";
  EXPECT_EQ(testing::cbor2_reprs({written({ChatFeedUpdated{1, update}})}),
            "[20, 1, {0: [[0, ["
            "{0: 'p', 1: [2], " + rest + "5: [1, None], 10: [['a', 'b']], " + menu + "}, "
            "{0: 's2', 1: [6, 't', {0: {0: 'l', 1: True}}, ['Go', 3, 2]], " + rest + menu + ", 12: [8, 1]}, "
            "{0: 'q', 1: [10, [], {0: ''}, {1: 'n'}], " + rest + menu + ", 12: [9, 0]}, "
            "{0: 't', 1: [8, 5, [[5]], None, None, None, {}, None, False, [], [], []], " + rest + "6: 1, " + menu + "}, "
            "{0: 'a', 1: [7, {0: 'c'}, None], " + rest + "6: 0, " + menu + "}, "
            "{0: 'u', 1: [3, 'hi', {0: 'c'}, None, [[0, 2]], None, True, None, [1, 'Sent'], 2, None, False], " + rest +
            "6: 0, " + menu + "}, "
            "{0: 's', 1: [6, 'joined', {}, None], " + rest + menu + "}"
            "]]], 1: {0: 'Room', 1: 'Vesk', 3: 0}, 3: [0], 4: {0: [0], 2: {}}}]\n");
}

TEST(ChatFeedDrawing, RowPartsTravelInTheirForms) {
  ChatTextBubble bubble;
  bubble.reply = ChatReplyRecord{"re", "x", std::nullopt, true};
  bubble.link_preview = ChatLinkPreview{"https://a", ChatLinkPreviewState{0, "T", std::nullopt, true, 2, "img"}};
  bubble.mini_apps = {ChatMiniAppCard{"u", "t", "i", "c", false, 2, 6}};
  bubble.openings = {ChatReferenceOpening{"u", std::nullopt}, ChatReferenceOpening{"v", "w"}};
  ChatReferenceCard card;
  card.url = "r";
  card.titled = true;
  card.face_first = "a";
  card.face_second = "b";
  card.form = 1;
  card.detail_lines = {ChatReferenceDetailLine{1, 4U}, ChatReferenceDetailLine{3, std::nullopt}};
  ChatReferenceCard front;
  front.url = "f";
  front.face_first = "x";
  front.form = 2;
  front.front = std::vector<ChatPictureNumber>{std::nullopt, 2U};
  bubble.cards = {card, front};

  ChatAttachment file_attachment;
  file_attachment.path = "/f";
  file_attachment.pixel_size = std::pair<std::uint32_t, std::uint32_t>{2, 3};
  file_attachment.file_class = 1;
  file_attachment.still = ChatStill{1, 9};
  ChatAttachmentColumn column{"c", {ChatRowFile{file_attachment, "f", "pdf", std::nullopt, 3, "PDF", ChatMovie{std::nullopt, {2, 0}}}},
                              {ChatPageReference{"/p", std::nullopt}}, {ChatUnresolvedLine{"l", true, 1}}, {}};
  ChatSubagentCard subagent{"a", "b", ChatSubagentStatus{0, ChatInlineText{"s", {}, {}}, ChatClockFormat{1, 2U, true, std::nullopt, "p", std::nullopt}, "t"},
                            std::string("busy")};
  ChatPhoneCallCard call;
  call.title = "Call";
  call.clock = ChatClockFormat{0, std::nullopt, false, 5.0, std::nullopt, std::nullopt};
  call.window = 2;
  call.lines = {ChatCallLine{"hi", 1, "t", 0, 3}};

  const ChatFeedUpdate update = update_with(
      {row_of("t", bubble), row_of("a", ChatAttachmentBubble{column, std::nullopt}), row_of("s", subagent), row_of("c", call)}, {});
  const std::string repr = testing::cbor2_reprs({written({ChatFeedUpdated{1, update}})});
  for (const std::string& part : {
           std::string("{0: 're', 1: 'x', 3: True}"),
           std::string("{0: 'https://a', 1: [0, {1: 'T', 3: True}, [2, 'img']]}"),
           std::string("[{0: 'u', 1: 't', 2: 'i', 3: 'c', 5: [2, 6]}]"),
           std::string("[{0: 'u', 1: [0]}, {0: 'v', 1: [1, 'w']}]"),
           std::string("{0: 'r', 1: [0, 'a', 'b', []], 2: [1, [0], [[1, [1, 4]], [3]]]}"),
           std::string("{0: 'f', 1: [1, 'x'], 2: [2, [1, [[0], [1, 2]]]]}"),
           std::string("{0: 'c', 2: [{0: {0: '/f', 1: [2, 3], 8: 1, 13: [1, 9]}, 1: 'f', 2: 'pdf', 4: 3, 5: 'PDF', "
                       "6: {1: [2]}}], 3: [{0: '/p'}], 4: [{0: 'l', 1: '', 2: True, 3: 1}]}"),
           std::string("[11, 'a', 'b', [0, {0: 's'}, {0: 1, 1: 2, 2: True, 4: 'p'}, 't'], [1, 'busy']]"),
           std::string("[12, ['Call', None, [0, {0: 0, 3: 5.0}], None, [2, [['hi', 1, 't', 0, 3]]], False]]"),
       }) {
    EXPECT_NE(repr.find(part), std::string::npos) << part << "\n in " << repr;
  }
}

}  // namespace
}  // namespace tavrin::drawing_wire
