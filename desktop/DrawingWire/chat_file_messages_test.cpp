#include "desktop/DrawingWire/chat_file_messages.h"

#include <gtest/gtest.h>

#include "desktop/DrawingWire/batch_test_support.h"
#include "desktop/WireBytes/testing/hex.h"

namespace tavrin::desktop::drawing_wire {
namespace {

using testing::C;
using testing::to_hex;
using testing_batches::answer;

TEST(ChatFileMessages, FixedBytesOfViewingsFilmsAndDrags) {
  ToCoreWriter writer;
  ChatFileMessages m(writer);
  const ChatFileViewingId one{1};
  const ChatPhotoFilm film{ChatRowId{"r"}, 2};
  const struct {
    const char* name;
    std::span<const std::uint8_t> (*write)(ChatFileMessages&, const ChatPhotoFilm&, ChatFileViewingId);
    const char* hex;
  } cases[] = {
      {"stood", [](auto& w, auto&, auto) { return w.stood(ChatFileViewingId{5}).bytes; }, "83 03 00 82 18 77 05"},
      {"film wanted", [](auto& w, auto& f, auto) { return w.film_wanted(ChatFeedId{1}, f).bytes; },
       "83 03 00 82 18 96 83 01 61 72 02"},
      {"film stream", [](auto& w, auto& f, auto) { return w.film_stream(ChatFeedId{1}, f).bytes; },
       "83 03 00 82 18 98 83 01 61 72 02"},
      {"text find", [](auto& w, auto&, auto v) { return w.text_find(v, {0, 10, "a", false, true}).bytes; },
       "83 03 00 87 18 B1 01 00 0A 61 61 F4 F5"},
      {"drag ended", [](auto& w, auto&, auto) { return w.drag_ended(ChatPhotoDragId{7}, true).bytes; },
       "83 03 00 83 18 D5 07 F5"},
      {"row photo dragged",
       [](auto& w, auto&, auto) {
         return w.row_item_dragged(answer_forms::chat_row_photo_dragged, ChatFeedId{1}, ChatRowId{"r"}, 0).bytes;
       },
       "83 03 00 84 18 D3 01 61 72 00"},
      {"row file dragged",
       [](auto& w, auto&, auto) {
         return w.row_item_dragged(answer_forms::chat_row_file_dragged, ChatFeedId{1}, ChatRowId{"r"}, 0).bytes;
       },
       "83 03 00 84 18 D7 01 61 72 00"},
      {"photo picture", [](auto& w, auto&, auto v) { return w.photo_picture(v, 0, true).bytes; },
       "83 03 00 84 18 91 01 00 F5"},
      {"link pressed", [](auto& w, auto&, auto v) { return w.link_pressed(v, "a", "b").bytes; },
       "83 03 00 84 18 C9 01 61 61 61 62"},
      {"text pieces", [](auto& w, auto&, auto v) { return w.text_pieces(v, 3, 2).bytes; }, "83 03 00 84 18 B0 01 03 02"},
      {"photo save chosen", [](auto& w, auto&, auto v) { return w.photo_save_chosen(v, 1, "p").bytes; },
       "83 03 00 84 18 8B 01 01 61 70"},
      {"viewed photo dragged", [](auto& w, auto&, auto v) { return w.viewed_photo_dragged(v, 4).bytes; },
       "83 03 00 83 18 D4 01 04"},
      {"drag item", [](auto& w, auto&, auto) { return w.drag_item(ChatPhotoDragId{9}).bytes; }, "83 03 00 82 18 D6 09"},
  };
  for (const auto& c : cases) EXPECT_EQ(to_hex(c.write(m, film, one)), c.hex) << c.name;
}

TEST(ChatFileMessages, AskedMessagesCarryTheFormOfTheirKind) {
  ToCoreWriter writer;
  ChatFileMessages m(writer);
  EXPECT_EQ(m.row_item_dragged(answer_forms::chat_row_file_dragged, ChatFeedId{1}, ChatRowId{"r"}, 0).answer.kind,
            215u);
  EXPECT_EQ(m.viewed_photo_dragged(ChatFileViewingId{1}, 0).answer.kind, 212u);
  EXPECT_EQ(m.stream(ChatFileViewingId{1}).answer.kind, 122u);
  EXPECT_EQ(m.shared_item(ChatFileViewingId{1}).answer.kind, 123u);
  EXPECT_EQ(m.film_stream(ChatFeedId{1}, {}).answer.kind, 152u);
  EXPECT_EQ(m.drag_item(ChatPhotoDragId{1}).answer.kind, 214u);
  // A form of another kind names no row drag: a fault of this program.
  EXPECT_DEATH(m.row_item_dragged(answer_forms::chat_viewed_photo_dragged, ChatFeedId{1}, ChatRowId{"r"}, 0),
               "is no row drag");
}

TEST(ChatFileMessages, DragAnswers) {
  const struct {
    std::uint64_t kind;
    C value;
    std::optional<std::optional<ChatPhotoDragId>> expected;  // none: the ask fails
  } cases[] = {
      {211, C::null(), std::optional<ChatPhotoDragId>()},
      {211, C::u(3), ChatPhotoDragId{3}},
      {212, C::u(0xFFFFFFFFFFULL), ChatPhotoDragId{0xFFFFFFFFFFULL}},
      {215, C::t("x"), std::nullopt},
      {215, C::f(3), std::nullopt},
  };
  for (const auto& c : cases) {
    const auto& form = c.kind == 211 ? answer_forms::chat_row_photo_dragged
                       : c.kind == 212 ? answer_forms::chat_viewed_photo_dragged
                                       : answer_forms::chat_row_file_dragged;
    auto got = DrawingWireDecoder::asked(answer(c.kind, c.value).bytes(), form);
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.kind;
    if (got) {
      EXPECT_EQ(got->answer, *c.expected);
    } else {
      EXPECT_EQ(std::get<Malformed>(got.error()).expected, "an unsigned integer");
    }
  }
  // An answer of another kind is refused.
  EXPECT_FALSE(DrawingWireDecoder::asked(answer(212, C::u(1)).bytes(), answer_forms::chat_row_photo_dragged));
}

}  // namespace
}  // namespace tavrin::desktop::drawing_wire
