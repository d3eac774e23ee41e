// Batches that npm cbor2 wrote (tests/wire-oracles/make_drawing_goldens.mjs):
// bytes nobody here wrote, decoded into the records the table expects.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "desktop/DrawingWire/agent_page_charts.h"
#include "desktop/DrawingWire/drawing_wire_decoder.h"
#include "desktop/DrawingWire/to_core_writer.h"
#include "desktop/WireBytes/testing/hex.h"

namespace tavrin::desktop::drawing_wire {
namespace {

std::map<std::string, std::vector<std::uint8_t>> load_goldens() {
  const char* root = std::getenv("TAVRIN_SOURCE_DIR");
  std::map<std::string, std::vector<std::uint8_t>> out;
  if (root == nullptr) return out;
  std::ifstream file(std::string(root) + "/desktop/DrawingWire/testdata/golden_batches.txt");
  std::string name, hex;
  while (file >> name >> hex) out[name] = testing::hex(hex);
  return out;
}

TEST(DrawingWireGoldens, MessagesWrittenByAnotherEncoder) {
  const auto goldens = load_goldens();
  ASSERT_FALSE(goldens.empty());
  using namespace to_drawing;
  const std::map<std::string, std::vector<ToDrawing>> expected = {
      {"empty", {}},
      {"render", {Render{WindowId{7}, ScreenInstanceNumber{9}, {0x83, 0x18, 0x1C, 0x00, 0xA0}}}},
      {"window_change", {WindowChange{WindowId{7}, {1, 2, 3}}}},
      {"instance_gone", {InstanceGone{WindowId{7}, ScreenInstanceNumber{9}}}},
      {"account_ended", {AccountEnded{}}},
      {"alert_confirmation",
       {to_drawing::AlertConfirmation{AlertRequestId{11}, WindowId{7}, {"Title", "Message", "OK", "Cancel"}}}},
      {"alert_notice", {to_drawing::AlertNotice{WindowId{7}, {"Title", std::string("Message"), "Close"}}}},
      {"app_lock_lifted", {AppLockCoverChanged{AppLockLifted{}}}},
      {"app_lock_standing", {AppLockCoverChanged{AppLockStanding{AppLockControls::ForcedUnavailable}}}},
      {"vesk_figure_changed", {VeskFigureChanged{VeskFigureNumber{4}}}},
      {"vesk_compositor_behind", {VeskCompositorBehind{}}},
      {"capture_mounted", {CaptureMounted{WindowId{7}, CaptureMount{{"a", "b"}, {}, 300}}}},
      {"capture_window_visibility", {CaptureWindowVisibility{WindowId{7}, false}}},
      {"live_view_displace", {LiveView{live_view::Displace{LiveConnectionNumber{70000}}}}},
      {"answer_link_received", {AnswerLinkReceived{}}},
      {"updater_end", {Updater{updater::End{}}}},
      {"updater_required", {Updater{updater::Required{}}}},
      {"updater_opened", {Updater{updater::Opened{}}}},
      {"window_appearance", {WindowAppearance{AppearanceMode::Light}}},
      {"app_icon_none", {AppIcon{}}},
      {"app_icon_asset", {AppIcon{AppIconPicture(AppIconAsset{"icon-large", 256})}}},
      {"app_icon_pixels", {AppIcon{AppIconPicture(AppIconPixels{1, {1, 2, 3, 4}})}}},
      {"chat_photo_drag_staged", {ChatPhotoDragStaged{ChatPhotoDragId{12}, true}}},
      {"chat_feed_ended", {Chat{chat::FeedEnded{ChatFeedId{5}}}}},
      {"chat_film_came", {Chat{chat::FilmCame{ChatFeedId{5}, ChatPhotoFilm{ChatRowId{"row-9"}, 1}}}}},
      {"chat_dictation_levels", {Chat{chat::DictationLevels{ChatFeedId{5}, {3, {0.1, 0.2}, Ticks(600000)}}}}},
      {"chat_photo_qr",
       {Chat{chat::PhotoQrLinked{ChatFeedId{5}, 123, ChatPhotoQrChip{"tavrin.example/q", {"Open the link", "Open"}}}}}},
      {"text_share", {TextShare{4, ChatFileOrigin{WindowId{7}, ScreenInstanceNumber{9}, std::nullopt}, "a text"}}},
      {"issue_media_pick", {IssueMediaPick{4, WindowId{9}, 3}}},
      {"artifact_create",
       {Artifact{artifact::Create{ArtifactNumber{1}, WebViewRunNumber{7},
                                  {"tavrin-app", "tavrin-app://run/", "host", "bridge", "host();", {"a();"},
                                   std::nullopt, {"rules", "[]"}}}}}},
      {"artifact_command", {Artifact{artifact::Command{WebViewRunNumber{7}, web_view_command::Ask{5, "answer()"}}}}},
      {"artifact_cover", {Artifact{artifact::Cover{ArtifactNumber{1}, ArtifactCover::Lifted}}}},
      {"artifact_share", {Artifact{artifact::Share{ArtifactNumber{1}, 9, "shared"}}}},
      {"artifact_scheme_answer",
       {Artifact{artifact::SchemeAnswer{WebViewRunNumber{7}, WebViewServeNumber{3},
                                        SchemeRespond{200, {{"Content-Type", "text/html"}}, {0x68, 0x69}}}}}},
      {"artifact_key", {Artifact{artifact::Key{WebViewRunNumber{7}, WebViewPageKey::RegionPrevious}}}},
      {"artifact_top_zone", {Artifact{artifact::TopZone{ArtifactNumber{1}, 48.5}}}},
      {"camera_panel",
       {Camera{camera::Panel{CameraViewNumber{4}, ChatFeedId{9}, {"Close", "Take", "Switch", "None"}}}}},
      {"camera_view_state", {Camera{camera::ViewState{CameraViewNumber{4}, camera_view_state::Live{true}}}}},
      {"camera_scan_cover",
       {Camera{camera::ScanCover{CameraViewNumber{5}, {WindowId{7}, ScreenInstanceNumber{2}, RenderNodeNumber{30}},
                                 {"Scan", "Hold", "None", "Close"}}}}},
      {"preview_holder_stand",
       {PreviewHolderStand{2, {"s", "u", "w", "m", "h", {}, std::string("world();"), {"id", "enc"}}, {320, 200}}}},
      {"live_view_create", {LiveView{live_view::Create{LiveConnectionNumber{3}, {"world", "start();", "end();"}}}}},
      {"live_view_place", {LiveView{live_view::Place{LiveConnectionNumber{3}, 12, 40}}}},
      {"live_view_command",
       {LiveView{live_view::Command{LiveConnectionNumber{3}, remote_command::SetDocumentSize{800, 600}}}}},
      {"agent_page_picture",
       {AgentPagePictureAnswered{AgentPagePicturesNumber{3}, {2, 0u}, PagePictureAnswer::Stands}}},
  };
  for (const auto& [name, messages] : expected) {
    ASSERT_TRUE(goldens.count(name)) << name;
    auto got = DrawingWireDecoder::messages(goldens.at(name));
    ASSERT_TRUE(got) << name << ": " << to_string(got.error());
    EXPECT_EQ(*got, messages) << name;
  }
}

TEST(DrawingWireGoldens, AChatFeedUpdateWrittenByAnotherEncoder) {
  const auto goldens = load_goldens();
  auto got = DrawingWireDecoder::messages(goldens.at("chat_feed_update"));
  ASSERT_TRUE(got) << to_string(got.error());
  const auto& update = std::get<chat::FeedUpdate>(std::get<to_drawing::Chat>(got->at(0)).message).update;
  EXPECT_EQ(update.status.title, "Mina");
  EXPECT_EQ(update.status.response->activity, (ChatActivityValue{ChatActivityCase::Typing, ""}));
  EXPECT_EQ(update.edits.at(0), ChatRoomRowEdit(RowEditReset{}));
  EXPECT_EQ(update.steps.at(0), ChatRoomStand(StandTop{ChatRowId{"row-9"}}));
  ASSERT_TRUE(update.composer);
  EXPECT_EQ(update.composer->state.send, ChatRoomComposerSend::Available);
  EXPECT_EQ(update.composer->state.attachments.open_limit, 10);
  EXPECT_EQ(update.composer->state.dictation.phase, ChatRoomDictationPhase::Listening);
  EXPECT_EQ(update.composer->body_change, ChatRoomComposerBodyChange(BodyInsertTyped{"hi"}));
  EXPECT_EQ(update.search.list_place, (ChatRoomList{ChatRoomListCase::Window, true}));
  EXPECT_TRUE(update.search.tail.second);
  EXPECT_EQ(update.arrivals.at(0), (ChatRowArrival{ChatRowId{"row-9"}, ChatArrivalRise::Sent, 0.25, false, 0.5, 1}));
}

TEST(DrawingWireGoldens, AnUpdaterStateWrittenByAnotherEncoder) {
  const auto goldens = load_goldens();
  auto got = DrawingWireDecoder::messages(goldens.at("updater_state"));
  ASSERT_TRUE(got) << to_string(got.error());
  const auto& changed = std::get<updater::StateChanged>(std::get<to_drawing::Updater>(got->at(0)).message);
  EXPECT_EQ(changed.state, UpdateState(update_state::Fetching{{"b42", "1.2.0", {"notes"}}, 10, 100}));
  EXPECT_EQ(changed.content.first_text, std::optional<std::string>("Fetching"));
  EXPECT_EQ(changed.content.progress, UpdateWindowProgress(update_progress::Received{10, 100, "10 of 100"}));
  EXPECT_EQ(changed.content.plain_buttons, (std::vector<UpdateWindowButton>{{UpdateWindowCommand::Later, "Later"}}));
  EXPECT_EQ(changed.content.command_title, "Check");
}

TEST(DrawingWireGoldens, ChatRowsWrittenByAnotherEncoder) {
  const auto goldens = load_goldens();
  auto got = DrawingWireDecoder::messages(goldens.at("chat_feed_rows"));
  ASSERT_TRUE(got) << to_string(got.error());
  const auto& update = std::get<chat::FeedUpdate>(std::get<to_drawing::Chat>(got->at(0)).message).update;
  const auto& rows = std::get<RowEditReset>(update.edits.at(0)).rows;
  ASSERT_EQ(rows.size(), 3u);

  const auto& text = std::get<row_kind::Text>(rows[0].kind);
  EXPECT_EQ(text.side, ChatRowSide::Leading);
  EXPECT_EQ(text.sender_label, std::optional<std::string>("Mina"));
  const auto& paragraph = std::get<markdown::Paragraph>(text.blocks.at(0).value);
  EXPECT_EQ(paragraph.text.runs.at(0), (ChatInlineRun{0, 5, {ChatInlineIntent::StronglyEmphasized}, std::nullopt}));
  const auto& card = std::get<markdown::Card>(text.blocks.at(1).value);
  EXPECT_EQ(card.numbers, std::vector<std::uint32_t>{4});
  const auto& button = std::get<markdown::Buttons>(card.blocks.at(0).value).buttons.at(0);
  EXPECT_EQ(button.action, ChatButtonKind(chat_button::Prompt{true}));
  EXPECT_EQ(rows[0].gap, ChatRowGap(row_gap::After{ChatRowGapBase::Grouped, {ChatRowGapFloor::ElevatedCard,
                                                                              ChatRowGapFloor::ReactionBadge}}));
  EXPECT_TRUE(rows[0].joins_above());
  EXPECT_FALSE(rows[0].joins_below());  // the row below is elevated
  EXPECT_TRUE(rows[0].menu.offered);

  const auto& user = std::get<row_kind::UserBubble>(rows[1].kind);
  EXPECT_EQ(user.side, ChatRowSide::Trailing);
  EXPECT_EQ(user.attachments.photos.at(0).name, "p.png");
  EXPECT_EQ(user.reply, (ChatRowReply{"Mina", "Hello there", std::nullopt, false}));
  EXPECT_EQ(user.delivery, (ChatDeliveryLabel{1, "Sent"}));
  EXPECT_EQ(rows[1].time, std::optional<std::string>("10:04"));
  EXPECT_EQ(rows[1].badges, (std::vector<ChatRowReactionBadge>{{"+1", "2"}}));

  const auto& system = std::get<row_kind::System>(rows[2].kind);
  EXPECT_EQ(system.card, (ChatRowCard{ScreenInstanceNumber{41}}));
  EXPECT_EQ(system.continue_control, (ChatRowContinue{"Continue", 0, ChatRowContinueState::Ready}));
}

TEST(DrawingWireGoldens, AnswersWrittenByAnotherEncoder) {
  const auto goldens = load_goldens();
  ASSERT_FALSE(goldens.empty());
  auto started = DrawingWireDecoder::asked(goldens.at("start_started"), answer_forms::launch);
  ASSERT_TRUE(started);
  EXPECT_EQ(started->answer, StartOutcome(Started{99, std::pair(1280.5, 0.0), Ticks(250 * 10000)}));
  auto core = DrawingWireDecoder::asked(goldens.at("start_refused_core"), answer_forms::launch);
  ASSERT_TRUE(core);
  EXPECT_EQ(core->answer,
            StartOutcome(Refused{AppStartError{AppStartError::Case::Kernel, "kernel did not start"}}));
  EXPECT_EQ(core->messages, std::vector<ToDrawing>{to_drawing::AccountEnded{}});
  auto registry = DrawingWireDecoder::asked(goldens.at("start_refused_registry"), answer_forms::launch);
  ASSERT_TRUE(registry);
  EXPECT_EQ(registry->answer,
            StartOutcome(Refused{FrameRegistryError{FrameRegistryErrorCase::Unreadable, "src", "why", ""}}));
  auto clock = DrawingWireDecoder::asked(goldens.at("clock_text"), answer_forms::clock_text);
  ASSERT_TRUE(clock);
  EXPECT_EQ(clock->answer, (ClockText{ClockLineFixedWidth{"12", ":05"}, 61000}));
  auto link = DrawingWireDecoder::asked(goldens.at("link_outcome"), answer_forms::link_received);
  ASSERT_TRUE(link);
  EXPECT_EQ(link->answer, LinkOutcome(LinkReceipt{LinkReceiptCase::NotOpened, LinkEnv::Dev}));
  auto gesture = DrawingWireDecoder::asked(goldens.at("gesture_refused"), answer_forms::report_gesture);
  ASSERT_TRUE(gesture);
  EXPECT_EQ(gesture->answer,
            GestureOutcome(GestureRefused{GestureNotALength{GestureMeasure::RowHeight, "not a length"}}));
  auto picture = DrawingWireDecoder::asked(goldens.at("picture_encoded"), answer_forms::picture);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->answer, (ImagePicture{PictureFormat::Png, PictureEncoded{{0x89, 0x50}}}));
  auto version = DrawingWireDecoder::pure_answer(goldens.at("running_version"), answer_forms::running_version);
  ASSERT_TRUE(version);
  EXPECT_EQ(*version, std::optional<std::string>("1.1.2"));
}

TEST(DrawingWireGoldens, AgentPageChartAnswersWrittenByAnotherEncoder) {
  const auto goldens = load_goldens();
  ASSERT_FALSE(goldens.empty());
  auto texts = DrawingWireDecoder::pure_answer(goldens.at("agent_page_chart_texts"),
                                               answer_forms::agent_page_chart_texts);
  ASSERT_TRUE(texts) << to_string(texts.error());
  EXPECT_EQ(*texts, (std::vector<PageChartText>{
                        {"Mon", 11, PageChartWeight::Regular, PageChartInk::Axis, std::nullopt},
                        {"42%", 12.5, PageChartWeight::Medium, PageChartInk::TextPrimary, 80.0},
                    }));
  auto frames = DrawingWireDecoder::pure_answer(goldens.at("agent_page_chart_frames"),
                                                answer_forms::agent_page_chart_frames);
  ASSERT_TRUE(frames) << to_string(frames.error());
  ASSERT_TRUE(*frames);
  const std::vector<PageChartMark> marks{
      PageChartBar{{4, 1, 2, 3}, 2, 0.5},
      PageChartLine{{{0, 1}, {2, 3}}, 1.5},
      PageChartDot{{5, 6}, 8, PageChartInk::InkSoft, 1},
      PageChartArc{{50, 50}, 40, 10, -90, 120, 1},
      PageChartStrokes{{{}, {{0, 0}, {1, 1}}}, 1, PageChartInk::AxisName},
      PageChartTextMark{3, {7, 1, 2, 3}, true},
  };
  EXPECT_EQ(**frames, (PageChartFrames{300, 160.5, marks}));
  auto none = DrawingWireDecoder::pure_answer(goldens.at("agent_page_chart_no_frames"),
                                              answer_forms::agent_page_chart_frames);
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
}

}  // namespace
}  // namespace tavrin::desktop::drawing_wire
