// The core's writers of the feature, chat file and chat feed kinds read back
// by the desktop's own decoders: both ends of the drawing wire for real.

#include <gtest/gtest.h>

#include "core/app-binding/drawing_wire/batch.h"
#include "core/app-binding/drawing_wire/chat_feed_drawing.h"
#include "core/app-binding/drawing_wire/feature_drawing.h"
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
