#include "desktop/DrawingWire/chat_feed.h"

#include <gtest/gtest.h>

#include "desktop/DrawingWire/drawing_wire_decoder.h"
#include "desktop/DrawingWire/to_core_writer.h"
#include "desktop/WireBytes/testing/cbor_builder.h"
#include "desktop/WireBytes/testing/hex.h"

namespace tavrin::desktop::drawing_wire {
namespace {

using testing::C;

C batch(std::vector<C> messages) { return C::arr({C::u(3), C::u(1), C::arr({C::null(), C::arr(messages)})}); }
C status() { return C::map({{0, C::t("Room")}, {1, C::t("Mina")}, {3, C::u(2)}}); }
// A caption row with only the fields every row must carry.
C caption_row(const std::string& id) {
  return C::map({{0, C::t(id)},
                 {1, C::arr({C::u(0), C::t("caption " + id)})},
                 {2, C::arr({C::u(0)})},
                 {3, C::u(0)},
                 {4, C::arr({C::u(0), C::u(0), C::u(0)})},
                 {11, C::map({})}});
}
C search() { return C::map({{0, C::arr({C::u(0)})}, {2, C::map({})}}); }

std::variant<std::vector<ToDrawing>, DrawingWireFault> decode(const C& c) {
  auto got = DrawingWireDecoder::messages(c.bytes());
  if (!got) return got.error();
  return *got;
}

const ChatToDrawing& only_chat(const std::variant<std::vector<ToDrawing>, DrawingWireFault>& got) {
  return std::get<to_drawing::Chat>(std::get<std::vector<ToDrawing>>(got).at(0)).message;
}

TEST(ChatFeedDecoder, FeedUpdatesNeedStatusComposerAndSearch) {
  auto plain = decode(batch({C::arr({C::u(20), C::u(7), C::map({{1, status()}, {3, C::arr({C::u(0)})}, {4, search()}})})}));
  ASSERT_TRUE(std::holds_alternative<std::vector<ToDrawing>>(plain));
  const auto& update = std::get<chat::FeedUpdate>(only_chat(plain));
  EXPECT_EQ(update.feed, ChatFeedId{7});
  EXPECT_EQ(update.update.status.unread_count, 2u);
  EXPECT_TRUE(update.update.edits.empty());
  EXPECT_TRUE(update.update.steps.empty());
  EXPECT_TRUE(update.update.arrivals.empty());

  // The update map starts at byte 9, after 83 03 01 82 F6 81 83 14 07.
  using V = std::variant<std::vector<ToDrawing>, DrawingWireFault>;
  EXPECT_EQ(decode(batch({C::arr({C::u(20), C::u(7), C::map({{1, status()}, {4, search()}})})})),
            V(Malformed{9, "a feed update with the composer"}));
  EXPECT_EQ(decode(batch({C::arr({C::u(20), C::u(7), C::map({{4, search()}})})})),
            V(Malformed{9, "a feed update with the room's status"}));
}

TEST(ChatFeedDecoder, EditsStepsArrivalsAndResponses) {
  C arrival = C::map({{0, C::t("r1")}, {1, C::u(1)}, {2, C::f(0.5)}, {3, C::b(true)}, {4, C::f(1)}, {5, C::f(2)}});
  C response = C::map({{0, C::arr({C::u(2), C::t("search")})}, {1, C::u(1)}});
  C full_status = C::map({{0, C::t("Room")}, {1, C::t("Mina")}, {3, C::u(2)}, {4, response}});
  C update = C::map({{0, C::arr({C::arr({C::u(1), C::u(0), C::u(1), C::arr({caption_row("a"), caption_row("b")})})})},
                     {1, full_status},
                     {2, C::arr({C::arr({C::u(0), C::arr({C::u(2), C::t("r1"), C::u(1)})})})},
                     {3, C::arr({C::u(0)})},
                     {4, search()},
                     {5, C::arr({arrival})}});
  auto got = decode(batch({C::arr({C::u(20), C::u(7), update})}));
  ASSERT_TRUE(std::holds_alternative<std::vector<ToDrawing>>(got)) << to_string(std::get<DrawingWireFault>(got));
  const auto& u = std::get<chat::FeedUpdate>(only_chat(got)).update;
  const auto& splice = std::get<RowEditSplice>(u.edits.at(0));
  EXPECT_EQ(splice.at, 0u);
  EXPECT_EQ(splice.removed, 1u);
  ASSERT_EQ(splice.rows.size(), 2u);
  EXPECT_EQ(splice.rows[1].id, ChatRowId{"b"});
  EXPECT_EQ(splice.rows[1].kind, ChatRoomRowKind(row_kind::Caption{"caption b"}));
  EXPECT_EQ(u.steps.at(0), ChatRoomStand(StandCenter{ChatRowId{"r1"}, ChatStandMotion::Animated}));
  EXPECT_EQ(u.arrivals.at(0), (ChatRowArrival{ChatRowId{"r1"}, ChatArrivalRise::Received, 0.5, true, 1, 2}));
  ASSERT_TRUE(u.status.response);
  EXPECT_EQ(u.status.response->activity, (ChatActivityValue{ChatActivityCase::Tool, "search"}));

  auto read = [](const C& c, auto decoder) {
    DrawingWireReader reader(c.bytes());
    try {
      decoder(reader);
      return std::optional<DrawingWireFault>();
    } catch (const DrawingWireException& e) {
      return std::optional<DrawingWireFault>(e.fault());
    }
  };
  auto stand_in_step = [](DrawingWireReader& r) { return decode::feed_update(r); };
  // [3, ...] as a row edit; the fault points at the 3.
  auto bad_edit = C::map({{0, C::arr({C::arr({C::u(3), C::u(0)})})}, {1, status()}, {3, C::arr({C::u(0)})}, {4, search()}});
  EXPECT_EQ(read(bad_edit, stand_in_step), DrawingWireFault(Malformed{4, "a case of a row edit"}));
  // A stand [0] alone is missing its motion.
  auto short_stand = C::map({{1, status()}, {2, C::arr({C::arr({C::u(0), C::arr({C::u(0)})})})}, {3, C::arr({C::u(0)})}, {4, search()}});
  EXPECT_EQ(read(short_stand, stand_in_step)->index(), 1u);
  // A stand [1, row, 99] is Top; the extra place is skipped.
  auto top = C::map({{1, status()}, {2, C::arr({C::arr({C::u(0), C::arr({C::u(1), C::t("r"), C::u(99)})})})}, {3, C::arr({C::u(0)})}, {4, search()}});
  EXPECT_EQ(read(top, stand_in_step), std::nullopt);
  // An arrival whose first opacity is an unsigned integer.
  auto bad_arrival = C::map({{1, status()}, {3, C::arr({C::u(0)})}, {4, search()},
                             {5, C::arr({C::map({{0, C::t("r")}, {1, C::u(0)}, {2, C::u(1)}})})}});
  auto fault = read(bad_arrival, stand_in_step);
  ASSERT_TRUE(fault);
  EXPECT_EQ(std::get<Malformed>(*fault).expected, "a 64-bit float");
}

TEST(ChatFeedDecoder, SmallMessagesAndAnswers) {
  auto got = decode(batch({C::arr({C::u(21), C::u(7)}),
                           C::arr({C::u(48), C::arr({C::u(7), C::t("row"), C::u(2)})}),
                           C::arr({C::u(65), C::u(7), C::u(9), C::arr({C::f(0.25), C::f(0.5)}), C::u(40)}),
                           C::arr({C::u(78), C::u(7), C::u(300), C::arr({C::arr({C::t("Open"), C::t("O")}), C::t("QR")})})}));
  ASSERT_TRUE(std::holds_alternative<std::vector<ToDrawing>>(got));
  const auto& m = std::get<std::vector<ToDrawing>>(got);
  EXPECT_EQ(m[0], ToDrawing(to_drawing::Chat{chat::FeedEnded{ChatFeedId{7}}}));
  EXPECT_EQ(m[1], ToDrawing(to_drawing::Chat{chat::FilmCame{ChatFeedId{7}, ChatPhotoFilm{ChatRowId{"row"}, 2}}}));
  EXPECT_EQ(m[2], ToDrawing(to_drawing::Chat{chat::DictationLevels{ChatFeedId{7}, {9, {0.25, 0.5}, Ticks(400000)}}}));
  EXPECT_EQ(m[3], ToDrawing(to_drawing::Chat{chat::PhotoQrLinked{ChatFeedId{7}, 300, ChatPhotoQrChip{"QR", {"Open", "O"}}}}));

  auto answer = [](std::uint64_t kind, C value) {
    return C::arr({C::u(3), C::u(1), C::arr({C::arr({C::u(kind), std::move(value)}), C::arr({})})});
  };
  auto opened = DrawingWireDecoder::asked(answer(30, C::arr({C::u(2), C::u(1)})).bytes(), answer_forms::chat_feed_open);
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->answer, (ChatFeedOpened{ChatFeedOpenedCase::Refused, 1}));
  auto bad = DrawingWireDecoder::asked(answer(30, C::arr({C::u(3)})).bytes(), answer_forms::chat_feed_open);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), DrawingWireFault(Malformed{8, "a case of an opened chat feed"}));
  auto attached = DrawingWireDecoder::asked(answer(48, C::b(false)).bytes(), answer_forms::chat_card_attach);
  ASSERT_TRUE(attached);
  EXPECT_EQ(attached->answer, ChatCardAttachOutcome::NotStanding);
  auto paste = DrawingWireDecoder::asked(answer(134, C::u(2)).bytes(), answer_forms::chat_composer_paste_text);
  ASSERT_FALSE(paste);
  EXPECT_EQ(paste.error(), DrawingWireFault(Malformed{7, "a case of where a pasted text goes"}));
}

TEST(ChatRoomOptions, WritesOnlyTheFlagsThatHold) {
  DrawingWireBuffer buffer;
  ChatRoomOptions{false, false, true}.write_to(buffer);
  EXPECT_EQ(testing::to_hex(buffer.written()), "A1 02 F5");
  buffer.clear();
  ChatRoomOptions{}.write_to(buffer);
  EXPECT_EQ(testing::to_hex(buffer.written()), "A0");
}

}  // namespace
}  // namespace tavrin::desktop::drawing_wire
