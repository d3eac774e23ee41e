// The core's writers of the feature, chat file and chat feed kinds read back
// by the desktop's own decoders: both ends of the drawing wire for real.

#include <gtest/gtest.h>

#include "core/app-binding/drawing_wire/batch.h"
#include "core/app-binding/drawing_wire/chat_feed_drawing.h"
#include "core/app-binding/drawing_wire/feature_drawing.h"
#include "core/app-binding/drawing_wire/to_core.h"
#include "desktop/DrawingWire/chat_file_messages.h"
#include "desktop/DrawingWire/drawing_wire_decoder.h"
#include "desktop/DrawingWire/to_core_writer.h"

namespace {

namespace core = tavrin::drawing_wire;
namespace dw = tavrin::desktop::drawing_wire;

std::vector<dw::ToDrawing> through_the_desktop(std::vector<core::ToDrawing> messages) {
  core::Batch batch;
  batch.messages = std::move(messages);
  auto got = dw::DrawingWireDecoder::messages(core::encode_batch(batch));
  EXPECT_TRUE(got) << (got ? "" : dw::to_string(got.error()));
  return got ? *got : std::vector<dw::ToDrawing>{};
}

TEST(FeatureWireCross, ProtectedScreensAndPanels) {
  const auto got = through_the_desktop({
      core::ToDrawing(core::FeatureDrawing{core::ProtectedRender{5, {0x83, 0x18, 0x1C}}}),
      core::ToDrawing(core::FeatureDrawing{core::ProtectedPresent{false, 5}}),
      core::ToDrawing(core::FeatureDrawing{core::ProtectedPresent{true, 5}}),
      core::ToDrawing(core::FeatureDrawing{core::ProtectedPanelPresent{9, "pin", 3, 0.5, {"a"}, {"b", "c"}}}),
      core::ToDrawing(core::FeatureDrawing{core::ProtectedPanelShow{9, 2}}),
      core::ToDrawing(core::FeatureDrawing{core::ProtectedPanelSignal{false, 9}}),
      core::ToDrawing(core::FeatureDrawing{core::ProtectedPanelSignal{true, 9}}),
  });
  const std::vector<dw::ToDrawing> expected = {
      dw::to_drawing::Protected{dw::protected_screen::Render{5, {0x83, 0x18, 0x1C}}},
      dw::to_drawing::Protected{dw::protected_screen::WindowPresent{5}},
      dw::to_drawing::Protected{dw::protected_screen::WindowDismiss{5}},
      dw::to_drawing::ProtectedPanel{dw::protected_panel::Present{9, "pin", 3, 0.5, {"a"}, {"b", "c"}}},
      dw::to_drawing::ProtectedPanel{dw::protected_panel::Show{9, 2}},
      dw::to_drawing::ProtectedPanel{dw::protected_panel::EndInput{9}},
      dw::to_drawing::ProtectedPanel{dw::protected_panel::Dismiss{9}},
  };
  EXPECT_EQ(got, expected);
}

TEST(FeatureWireCross, ChatFileHandOffsAndPhotos) {
  const core::ChatFileOrigin origin{7, 11, std::nullopt};
  const auto got = through_the_desktop({
      core::ToDrawing(core::ChatFileDrawing{core::ChatFileHandOff{false, 4, origin, "notes.txt"}}),
      core::ToDrawing(core::ChatFileDrawing{core::ChatFileHandOff{true, 4, core::ChatFileOrigin{7, 11, 2}, "x"}}),
      core::ToDrawing(core::ChatFileDrawing{core::ChatPhotoOriginal{4, 3, true, false}}),
  });
  const dw::ChatFileOrigin desktop_origin{dw::WindowId{7}, dw::ScreenInstanceNumber{11}, std::nullopt};
  const std::vector<dw::ToDrawing> expected = {
      dw::to_drawing::ChatFile{dw::chat_file::SaveDialog{dw::ChatFileViewingId{4}, desktop_origin, "notes.txt"}},
      dw::to_drawing::ChatFile{dw::chat_file::Share{
          dw::ChatFileViewingId{4}, {dw::WindowId{7}, dw::ScreenInstanceNumber{11}, dw::RenderNodeNumber{2}}, "x"}},
      dw::to_drawing::ChatFile{dw::chat_file::PhotoOriginal{dw::ChatFileViewingId{4}, 3, true, false}},
  };
  EXPECT_EQ(got, expected);
}

TEST(FeatureWireCross, ChatFeedMessages) {
  core::ChatFeedUpdate update;
  update.status.title = "Room";
  update.status.unread = 3;
  core::ChatRow plain;
  plain.id = "r1";
  plain.kind = core::ChatPlainRow{0, "Today"};
  core::ChatRow bubble;
  bubble.id = "r2";
  core::ChatUserBubble said;
  said.text = "hi";
  bubble.kind = said;
  update.edits = {core::ChatRowEdit{0, 0, 0, {plain, bubble}}};
  update.steps = {core::ChatStand{1, "r2", 0}};
  update.composer = core::ChatComposer{};
  update.cards = {std::nullopt, std::nullopt};

  const auto got = through_the_desktop({
      core::ToDrawing(core::ChatFeedDrawing{core::ChatFeedUpdated{6, update}}),
      core::ToDrawing(core::ChatFeedDrawing{core::ChatFeedEnded{6}}),
      core::ToDrawing(core::ChatFeedDrawing{core::ChatFilmCame{6, "r2", 1}}),
      core::ToDrawing(core::ChatFeedDrawing{core::ChatDictationLevels{6, 2, {0.25, 1.0}, 40}}),
  });
  ASSERT_EQ(got.size(), 4u);
  const auto* updated = std::get_if<dw::to_drawing::Chat>(&got[0]);
  ASSERT_NE(updated, nullptr);
  const auto& feed = std::get<dw::chat::FeedUpdate>(updated->message);
  EXPECT_EQ(feed.feed, dw::ChatFeedId{6});
  EXPECT_EQ(feed.update.status.title, "Room");
  EXPECT_EQ(feed.update.status.unread_count, 3u);
  ASSERT_EQ(feed.update.edits.size(), 1u);
  const auto& reset = std::get<dw::RowEditReset>(feed.update.edits[0]);
  ASSERT_EQ(reset.rows.size(), 2u);
  EXPECT_EQ(reset.rows[0].id.text, "r1");
  EXPECT_EQ(reset.rows[1].id.text, "r2");
  EXPECT_EQ(feed.update.steps, (std::vector<dw::ChatRoomStand>{dw::StandTop{dw::ChatRowId{"r2"}}}));

  EXPECT_EQ(got[1], dw::ToDrawing(dw::to_drawing::Chat{dw::chat::FeedEnded{dw::ChatFeedId{6}}}));
  EXPECT_EQ(got[2], dw::ToDrawing(dw::to_drawing::Chat{
                        dw::chat::FilmCame{dw::ChatFeedId{6}, dw::ChatPhotoFilm{dw::ChatRowId{"r2"}, 1}}}));
  const auto& levels = std::get<dw::chat::DictationLevels>(std::get<dw::to_drawing::Chat>(got[3]).message);
  EXPECT_EQ(levels.levels.sequence, 2u);
  EXPECT_EQ(levels.levels.levels, (std::vector<double>{0.25, 1.0}));
}

template <class T>
T answered(std::uint64_t kind, core::FeatureAnswer answer, const dw::AnswerForm<T>& form) {
  core::Batch batch;
  batch.answer = core::ToCoreAnswer(kind, std::move(answer));
  auto got = dw::DrawingWireDecoder::asked(core::encode_batch(batch), form);
  EXPECT_TRUE(got) << "kind " << kind << ": " << (got ? "" : dw::to_string(got.error()));
  return got ? got->answer : T{};
}

TEST(FeatureWireCross, FeatureAnswersReadInTheDesktopsForms) {
  namespace forms = dw::answer_forms;
  EXPECT_EQ(answered(30, {core::ChatFeedOpenedAnswer{2, 1}}, forms::chat_feed_open),
            (dw::ChatFeedOpened{dw::ChatFeedOpenedCase::Refused, 1}));
  EXPECT_EQ(answered(30, {core::ChatFeedOpenedAnswer{0, 0}}, forms::chat_feed_open).which,
            dw::ChatFeedOpenedCase::Opened);
  EXPECT_EQ(answered(134, {core::CaseAnswer{1, 2}}, forms::chat_composer_paste_text), dw::ChatRoomTextPaste::Attached);
  using HandOver = core::HandOverAnswer::HandOver;
  EXPECT_EQ(answered(122, {core::HandOverAnswer{HandOver{0x7f00, std::string("video/mp4")}}}, forms::chat_file_stream),
            (std::optional<dw::ChatFileStreamHandOver>(dw::ChatFileStreamHandOver{0x7f00, "video/mp4"})));
  EXPECT_EQ(answered(123, {core::HandOverAnswer{HandOver{5, std::monostate{}}}}, forms::chat_file_shared_item),
            (std::optional<dw::ChatFileItemHandOver>(dw::ChatFileItemHandOver{5})));
  EXPECT_EQ(answered(214, {core::HandOverAnswer{}}, forms::chat_photo_drag_item), std::nullopt);
  EXPECT_EQ(answered(176, {core::OptionalTextListAnswer{std::vector<std::string>{"a", "b"}}}, forms::chat_file_text_pieces),
            (std::optional<std::vector<std::string>>(std::vector<std::string>{"a", "b"})));
  EXPECT_EQ(answered(177, {core::TextFoundAnswer{std::pair<std::uint64_t, std::uint64_t>{3, 9}}}, forms::chat_file_text_find),
            (std::optional<dw::ChatFileTextFound>(dw::ChatFileTextFound{3, 9})));
  EXPECT_EQ(answered(219, {core::ProtectedAttachAnswer{4, {}}}, forms::protected_panel_attach).which,
            dw::ProtectedAttachCase::NotFrameless);
  EXPECT_EQ(answered(80, {core::ProtectedAttachAnswer{1, {}}}, forms::protected_attach).which,
            dw::ProtectedAttachCase::Gone);
}

}  // namespace

namespace tavrin_cross_files {

namespace core = tavrin::drawing_wire;
namespace dw = tavrin::desktop::drawing_wire;

core::FeatureCase through_the_core(std::span<const std::uint8_t> bytes, std::uint64_t kind) {
  auto got = core::decode_message(bytes);
  EXPECT_TRUE(got) << "kind " << kind;
  if (!got) return {};
  EXPECT_EQ(got->kind(), kind);
  const auto* feature = got->get_if<core::FeatureMessage>();
  EXPECT_NE(feature, nullptr) << "kind " << kind;
  return feature ? feature->message : core::FeatureCase{};
}

TEST(ChatFileWireCross, ViewingMessagesIntoTheCoresDecoder) {
  dw::ToCoreWriter writer;
  dw::ChatFileMessages m(writer);
  const dw::ChatFileViewingId v{4};
  auto viewing = [](std::uint64_t id, auto message) { return core::FeatureCase(core::ChatFileToCore{id, message}); };
  EXPECT_EQ(through_the_core(m.stood(v).bytes, 119), viewing(4, core::ChatFileStood{}));
  EXPECT_EQ(through_the_core(m.ended(v).bytes, 120), viewing(4, core::ChatFileEnded{}));
  EXPECT_EQ(through_the_core(m.save_chosen(v, "/a b").bytes, 121), viewing(4, core::ChatFileSaveChosen{"/a b"}));
  EXPECT_EQ(through_the_core(m.stream(v).bytes, 122), viewing(4, core::ChatFileStream{}));
  EXPECT_EQ(through_the_core(m.shared_item(v).bytes, 123), viewing(4, core::ChatFileSharedItem{}));
  EXPECT_EQ(through_the_core(m.photo_shown(v, 2).bytes, 138), viewing(4, core::ChatPhotoShown{2}));
  EXPECT_EQ(through_the_core(m.photo_save_chosen(v, 2, "/p").bytes, 139), viewing(4, core::ChatPhotoSaveChosen{2, "/p"}));
  EXPECT_EQ(through_the_core(m.photo_picture(v, 1, true).bytes, 145), viewing(4, core::ChatPhotoPicture{false, 1, true}));
  EXPECT_EQ(through_the_core(m.text_pieces(v, 3, 5).bytes, 176), viewing(4, core::ChatFileTextPieces{3, 5}));
  EXPECT_EQ(through_the_core(m.text_find(v, {9, 2, "x", true, false}).bytes, 177),
            viewing(4, core::ChatFileTextFind{9, 2, "x", true, false}));
  EXPECT_EQ(through_the_core(m.link_pressed(v, "https://a", "a").bytes, 201),
            viewing(4, core::ChatFileLinkPressed{"https://a", "a"}));
  EXPECT_EQ(through_the_core(m.photo_copy(v, 1).bytes, 202), viewing(4, core::ChatViewedPhotoAction{false, 1}));
  EXPECT_EQ(through_the_core(m.photo_qr_asked(v, 1, false).bytes, 206), viewing(4, core::ChatPhotoPicture{true, 1, false}));
  EXPECT_EQ(through_the_core(m.photo_qr_pressed(v, 1).bytes, 207), viewing(4, core::ChatViewedPhotoAction{true, 1}));
}

TEST(ChatFileWireCross, FilmsAndDragsBothWays) {
  dw::ToCoreWriter writer;
  dw::ChatFileMessages m(writer);
  const dw::ChatPhotoFilm film{dw::ChatRowId{"r7"}, 2};
  using Film = core::ChatPhotoFilmToCore;
  const core::ChatPhotoFilm core_film{6, "r7", 2};
  EXPECT_EQ(through_the_core(m.film_wanted(dw::ChatFeedId{6}, film).bytes, 150),
            core::FeatureCase(Film{Film::Case::wanted, core_film}));
  EXPECT_EQ(through_the_core(m.film_let_go(dw::ChatFeedId{6}, film).bytes, 151),
            core::FeatureCase(Film{Film::Case::let_go, core_film}));
  EXPECT_EQ(through_the_core(m.film_stream(dw::ChatFeedId{6}, film).bytes, 152),
            core::FeatureCase(Film{Film::Case::stream, core_film}));
  EXPECT_EQ(through_the_core(m.row_item_dragged(dw::answer_forms::chat_row_photo_dragged, dw::ChatFeedId{6},
                                                film.row, 1).bytes, 211),
            core::FeatureCase(core::ChatRowItemDragged{false, 6, "r7", 1}));
  EXPECT_EQ(through_the_core(m.row_item_dragged(dw::answer_forms::chat_row_file_dragged, dw::ChatFeedId{6},
                                                film.row, 3).bytes, 215),
            core::FeatureCase(core::ChatRowItemDragged{true, 6, "r7", 3}));
  EXPECT_EQ(through_the_core(m.viewed_photo_dragged(dw::ChatFileViewingId{4}, 2).bytes, 212),
            core::FeatureCase(core::ChatViewedPhotoDragged{4, 2}));
  EXPECT_EQ(through_the_core(m.drag_ended(dw::ChatPhotoDragId{8}, true).bytes, 213),
            core::FeatureCase(core::ChatPhotoDragEnded{8, true}));
  EXPECT_EQ(through_the_core(m.drag_item(dw::ChatPhotoDragId{8}).bytes, 214),
            core::FeatureCase(core::ChatPhotoDragItem{8}));

  // The core's drag answers, read in the desktop's forms.
  namespace forms = dw::answer_forms;
  const std::pair<std::uint64_t, const dw::AnswerForm<std::optional<dw::ChatPhotoDragId>>*> kinds[] = {
      {211, &forms::chat_row_photo_dragged}, {212, &forms::chat_viewed_photo_dragged}, {215, &forms::chat_row_file_dragged}};
  for (const auto& [kind, form] : kinds) {
    for (const auto& value : {std::optional<std::uint64_t>(), std::optional<std::uint64_t>(24),
                              std::optional<std::uint64_t>(0x1234567890ULL)}) {
      core::Batch batch;
      batch.answer = core::ToCoreAnswer(kind, core::FeatureAnswer{core::OptionalU64Answer{value}});
      auto got = dw::DrawingWireDecoder::asked(core::encode_batch(batch), *form);
      ASSERT_TRUE(got) << "kind " << kind;
      EXPECT_EQ(got->answer.has_value(), value.has_value());
      if (value) {
        EXPECT_EQ(got->answer->raw_value, *value);
      }
    }
  }
}

}  // namespace tavrin_cross_files
