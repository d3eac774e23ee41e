#include "desktop/DrawingWire/chat_files.h"

#include <gtest/gtest.h>

#include "desktop/DrawingWire/drawing_wire_decoder.h"
#include "desktop/DrawingWire/to_core_writer.h"
#include "desktop/WireBytes/testing/cbor_builder.h"

namespace tavrin::desktop::drawing_wire {
namespace {

using testing::C;

C batch(std::vector<C> messages) { return C::arr({C::u(3), C::u(1), C::arr({C::null(), C::arr(messages)})}); }
C answer(std::uint64_t kind, C value) {
  return C::arr({C::u(3), C::u(1), C::arr({C::arr({C::u(kind), std::move(value)}), C::arr({})})});
}
C bytes(std::vector<std::uint8_t> content) {
  std::vector<std::uint8_t> out;
  wire_bytes::append_head(out, 0x40, content.size());
  out.insert(out.end(), content.begin(), content.end());
  return C::raw(out);
}

using Got = Decoded<std::vector<ToDrawing>>;

C sheet_map(C body) {
  return C::map({{0, C::t("report.png")}, {1, C::t("Close")}, {2, C::t("Save")}, {3, C::t("report")}, {4, std::move(body)}});
}

TEST(ChatFileDecoder, SheetsDialogsSharesAndPhotos) {
  const C origin = C::arr({C::u(1), C::u(2), C::null()});
  const Got got = DrawingWireDecoder::messages(batch({
      C::arr({C::u(22), C::u(9), origin, sheet_map(C::arr({C::u(2), C::u(1), C::arr({C::u(4), C::u(3)}), bytes({0xFF, 0xD8}), C::t("no picture")}))}),
      C::arr({C::u(22), C::u(9), origin, sheet_map(C::arr({C::u(0), C::null(), C::t("no video"), C::t("Play"), C::t("Pause")}))}),
      C::arr({C::u(23), C::u(9), C::arr({C::u(1), C::u(2), C::u(40)}), C::t("report.png")}),
      C::arr({C::u(24), C::u(9), origin, C::t("")}),
      C::arr({C::u(29), C::u(9), C::u(3), C::b(true), C::b(false)}),
      C::arr({C::u(77), C::u(9), C::u(3), C::arr({C::arr({C::t("Open")}), C::t("tavrin.example/q")})}),
  }).bytes());
  ASSERT_TRUE(got) << to_string(got.error());
  ASSERT_EQ(got->size(), 6u);
  auto file = [&](std::size_t i) { return std::get<to_drawing::ChatFile>(got->at(i)).message; };
  const auto picture = std::get<chat_file::Sheet>(file(0));
  EXPECT_EQ(picture.origin, (ChatFileOrigin{WindowId{1}, ScreenInstanceNumber{2}, std::nullopt}));
  EXPECT_EQ(std::get<file_body::Picture>(picture.content.body),
            (file_body::Picture{ChatFilePictureKind::Jpeg, {4, 3}, {0xFF, 0xD8}, "no picture"}));
  EXPECT_EQ(to_string(picture.content), "ChatFileSheet(Picture)");  // no file name
  EXPECT_EQ(std::get<file_body::Video>(std::get<chat_file::Sheet>(file(1)).content.body).size, std::nullopt);
  EXPECT_EQ(std::get<chat_file::SaveDialog>(file(2)).origin.node, RenderNodeNumber{40});
  EXPECT_EQ(std::get<chat_file::Share>(file(3)).title, "");
  EXPECT_EQ(file(4), ChatFileToDrawing(chat_file::PhotoOriginal{ChatFileViewingId{9}, 3, true, false}));
  EXPECT_EQ(std::get<chat_file::PhotoQrLinked>(file(5)).chip, (ChatPhotoQrChip{"tavrin.example/q", {"Open"}}));

  // Refusals: offsets count from the batch's first byte; the message array
  // starts at byte 6 and its sheet map at byte 13.
  struct Case {
    C message;
    DrawingWireFault fault;
  };
  const Case cases[] = {
      {C::arr({C::u(22), C::u(9), origin, C::map({{0, C::t("t")}, {1, C::t("c")}, {2, C::t("s")}})}),
       Malformed{13, "a sheet with its suggested name"}},
      {C::arr({C::u(22), C::u(9), origin, C::map({{1, C::t("c")}})}), Malformed{13, "a sheet with its title"}},
      {C::arr({C::u(22), C::u(9), origin, sheet_map(C::arr({C::u(2), C::u(7)}))}), Malformed{50, "a case of a picture's kind"}},
      {C::arr({C::u(22), C::u(9), origin, sheet_map(C::arr({C::u(6)}))}), Malformed{49, "a case of a sheet's body"}},
      {C::arr({C::u(23), C::u(9), C::arr({C::u(1), C::u(2)}), C::t("x")}),
       Malformed{9, "an array that holds every place of its form"}},
  };
  for (const auto& c : cases) {
    const Got bad = DrawingWireDecoder::messages(batch({c.message}).bytes());
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), c.fault) << to_string(bad.error());
  }
}

TEST(ChatFileDecoder, AnswersOfTheFileViewersAsks) {
  auto stream = DrawingWireDecoder::asked(answer(122, C::arr({C::u(0x7f00), C::t("video/mp4")})).bytes(), answer_forms::chat_file_stream);
  ASSERT_TRUE(stream);
  EXPECT_EQ(stream->answer, (ChatFileStreamHandOver{0x7f00, "video/mp4"}));
  EXPECT_EQ(DrawingWireDecoder::asked(answer(152, C::null()).bytes(), answer_forms::chat_photo_film_stream)->answer,
            std::nullopt);
  auto zero = DrawingWireDecoder::asked(answer(122, C::arr({C::u(0), C::t("video/mp4")})).bytes(), answer_forms::chat_file_stream);
  ASSERT_FALSE(zero);
  EXPECT_EQ(std::get<Malformed>(zero.error()).expected, "the value of a pointer, which is not zero");
  EXPECT_FALSE(DrawingWireDecoder::asked(answer(214, C::u(0)).bytes(), answer_forms::chat_photo_drag_item));
  EXPECT_EQ(DrawingWireDecoder::asked(answer(123, C::u(5)).bytes(), answer_forms::chat_file_shared_item)->answer,
            (ChatFileItemHandOver{5}));
  EXPECT_EQ(DrawingWireDecoder::asked(answer(176, C::arr({})).bytes(), answer_forms::chat_file_text_pieces)->answer,
            std::optional<std::vector<std::string>>(std::vector<std::string>{}));
  EXPECT_EQ(DrawingWireDecoder::asked(answer(177, C::arr({C::u(2), C::u(8)})).bytes(), answer_forms::chat_file_text_find)->answer,
            (ChatFileTextFound{2, 8}));
}

TEST(ChatFileDecoder, ViewedDocumentsAreOneWholeValue) {
  const C blocks = C::arr({C::u(0), C::arr({})});
  EXPECT_EQ(read_viewed_document(blocks.bytes()).value(), ChatViewedDocument(viewed_document::Blocks{}));
  std::vector<std::uint8_t> trailing = blocks.bytes();
  trailing.push_back(0x00);
  EXPECT_EQ(read_viewed_document(trailing).error(), DrawingWireFault(TrailingBytes{3}));
  EXPECT_EQ(read_viewed_document(C::arr({C::u(1), C::t("unreadable")}).bytes()).value(),
            ChatViewedDocument(viewed_document::Unreadable{"unreadable"}));
  EXPECT_EQ(read_viewed_document(C::arr({C::u(2)}).bytes()).error(),
            DrawingWireFault(Malformed{1, "a case of a viewed document"}));
}

}  // namespace
}  // namespace tavrin::desktop::drawing_wire
