// Both ends of the drawing wire for real: the core's batch encoder into the
// desktop's decoders, and the desktop's writer into the core's decoder.

#include <gtest/gtest.h>

#include "core/app-binding/drawing_wire/batch.h"
#include "core/app-binding/drawing_wire/feature_drawing.h"
#include "core/app-binding/drawing_wire/instance_reports.h"
#include "core/app-binding/drawing_wire/chat_feed_messages.h"
#include "core/app-binding/drawing_wire/feature_messages.h"
#include "core/app-binding/drawing_wire/to_core.h"
#include "desktop/DrawingWire/drawing_wire_decoder.h"
#include "desktop/DrawingWire/to_core_writer.h"
#include "desktop/DrawingWire/app_messages.h"
#include "desktop/DrawingWire/chat_feed_messages.h"
#include "desktop/DrawingWire/figure.h"
#include "desktop/DrawingWire/web_view_messages.h"
#include "desktop/DrawingWire/screen_reports.h"
#include "desktop/DrawingWire/window_messages.h"

namespace {

namespace core = tavrin::drawing_wire;
namespace dw = tavrin::desktop::drawing_wire;

TEST(DrawingWireCross, CoreBatchesIntoTheDesktopsDecoders) {
  core::Batch batch;
  batch.messages = {
      core::ToDrawing(core::RenderMessage{7, 9, {0x83, 0x18, 0x1C}}),
      core::ToDrawing(core::WindowChange{7, {1, 2}}),
      core::ToDrawing(core::InstanceGone{7, 9}),
      core::ToDrawing(core::AccountEnded{}),
      core::ToDrawing(core::AnswerLinkReceived{}),
      core::ToDrawing(core::WindowAppearance{core::WindowAppearance::Mode::dark}),
  };
  auto got = dw::DrawingWireDecoder::messages(core::encode_batch(batch));
  ASSERT_TRUE(got) << dw::to_string(got.error());
  const std::vector<dw::ToDrawing> expected = {
      dw::to_drawing::Render{dw::WindowId{7}, dw::ScreenInstanceNumber{9}, {0x83, 0x18, 0x1C}},
      dw::to_drawing::WindowChange{dw::WindowId{7}, {1, 2}},
      dw::to_drawing::InstanceGone{dw::WindowId{7}, dw::ScreenInstanceNumber{9}},
      dw::to_drawing::AccountEnded{},
      dw::to_drawing::AnswerLinkReceived{},
      dw::to_drawing::WindowAppearance{dw::AppearanceMode::Dark},
  };
  EXPECT_EQ(*got, expected);
}

TEST(DrawingWireCross, CoreFeatureMessagesIntoTheDesktopsFamilies) {
  const core::WebViewConfig config{"tavrin-app", "tavrin-app://run/", "host", "bridge", "host();",
                                   {"a();"}, std::string("world();"), {"rules", "[]"}};
  const dw::WebViewConfig desktop_config{"tavrin-app", "tavrin-app://run/", "host", "bridge", "host();",
                                         {"a();"}, std::string("world();"), {"rules", "[]"}};
  core::UpdaterStateChanged update;
  update.state.state = core::UpdaterState::Case::downloading_sized;
  update.state.offer = {"1.2.0", "b42", {"notes"}};
  update.state.received = 10;
  update.state.total = 100;
  update.content.headline = "Update";
  update.content.progress = {core::UpdateProgress::Case::measured, 10, 100, "10 of 100"};
  update.content.buttons = {{core::UpdateWindowButton::Command::later, "Later"}};
  update.content.command_title = "Check";
  const std::vector<core::FeatureDrawing> sent = {
      {core::TextShare{4, {7, 9, std::nullopt}, "a text"}},
      {core::IssueMediaPick{4, 9, 3}},
      {core::ArtifactCreate{1, 7, config}},
      {core::ArtifactCommand{7, {6, 5, 0, "answer()"}}},
      {core::ArtifactCommand{7, {7, 640, 480, ""}}},
      {core::ArtifactCover{1, 2}},
      {core::ArtifactShare{1, 9, "shared"}},
      {core::ArtifactAnswer{7, 3, core::SchemeResponse{200, {{"Content-Type", "text/html"}}, {0x68}}}},
      {core::ArtifactAnswer{7, 3, std::nullopt}},
      {core::ArtifactKey{7, 1}},
      {core::ArtifactTopZone{1, 48.5}},
      {core::PreviewHolderStand{2, config, 320, 200}},
      {core::CameraPanel{4, 9, "Close", "Take", "Switch", "None"}},
      {core::CameraViewState{4, 1}},
      {core::CameraViewState{4, 4}},
      {core::CameraScanCover{5, {7, 2, 30}, "Scan", "Hold", "None", "Close"}},
      {core::LiveViewCreate{3, "world", "end();", "start();"}},
      {core::LiveViewPlace{3, 12, 40}},
      {core::LiveViewDisplace{3}},
      {core::LiveViewCommand{3, {3, "", 0, 800, 600, false}}},
      {core::AgentPagePictureAnswered{3, 2, std::nullopt, 1}},
      {update},
      {core::UpdaterSignal{84}},
  };
  core::Batch batch;
  for (const auto& m : sent) batch.messages.emplace_back(m);
  auto got = dw::DrawingWireDecoder::messages(core::encode_batch(batch));
  ASSERT_TRUE(got) << dw::to_string(got.error());
  namespace td = dw::to_drawing;
  const std::vector<dw::ToDrawing> expected = {
      td::TextShare{4, {dw::WindowId{7}, dw::ScreenInstanceNumber{9}, std::nullopt}, "a text"},
      td::IssueMediaPick{4, dw::WindowId{9}, 3},
      td::Artifact{dw::artifact::Create{dw::ArtifactNumber{1}, dw::WebViewRunNumber{7}, desktop_config}},
      td::Artifact{dw::artifact::Command{dw::WebViewRunNumber{7}, dw::web_view_command::Ask{5, "answer()"}}},
      td::Artifact{dw::artifact::Command{dw::WebViewRunNumber{7}, dw::web_view_command::Snapshot{640, 480}}},
      td::Artifact{dw::artifact::Cover{dw::ArtifactNumber{1}, dw::ArtifactCover::Lifted}},
      td::Artifact{dw::artifact::Share{dw::ArtifactNumber{1}, 9, "shared"}},
      td::Artifact{dw::artifact::SchemeAnswer{dw::WebViewRunNumber{7}, dw::WebViewServeNumber{3},
                                              dw::SchemeRespond{200, {{"Content-Type", "text/html"}}, {0x68}}}},
      td::Artifact{dw::artifact::SchemeAnswer{dw::WebViewRunNumber{7}, dw::WebViewServeNumber{3}, dw::SchemeFail{}}},
      td::Artifact{dw::artifact::Key{dw::WebViewRunNumber{7}, dw::WebViewPageKey::RegionNext}},
      td::Artifact{dw::artifact::TopZone{dw::ArtifactNumber{1}, 48.5}},
      td::PreviewHolderStand{2, desktop_config, {320, 200}},
      td::Camera{dw::camera::Panel{dw::CameraViewNumber{4}, dw::ChatFeedId{9}, {"Close", "Take", "Switch", "None"}}},
      td::Camera{dw::camera::ViewState{dw::CameraViewNumber{4}, dw::camera_view_state::Live{true}}},
      td::Camera{dw::camera::ViewState{dw::CameraViewNumber{4}, dw::camera_view_state::Unavailable{}}},
      td::Camera{dw::camera::ScanCover{dw::CameraViewNumber{5},
                                       {dw::WindowId{7}, dw::ScreenInstanceNumber{2}, dw::RenderNodeNumber{30}},
                                       {"Scan", "Hold", "None", "Close"}}},
      td::LiveView{dw::live_view::Create{dw::LiveConnectionNumber{3}, {"world", "start();", "end();"}}},
      td::LiveView{dw::live_view::Place{dw::LiveConnectionNumber{3}, 12, 40}},
      td::LiveView{dw::live_view::Displace{dw::LiveConnectionNumber{3}}},
      td::LiveView{dw::live_view::Command{dw::LiveConnectionNumber{3}, dw::remote_command::SetDocumentSize{800, 600}}},
      td::AgentPagePictureAnswered{dw::AgentPagePicturesNumber{3}, {2, std::nullopt}, dw::PagePictureAnswer::Absent},
      td::Updater{dw::updater::StateChanged{
          dw::update_state::Fetching{{"b42", "1.2.0", {"notes"}}, 10, 100},
          {"Update", {}, {}, {}, {}, dw::update_progress::Received{10, 100, "10 of 100"},
           {{dw::UpdateWindowCommand::Later, "Later"}}, {}, {}, "Check"}}},
      td::Updater{dw::updater::Opened{}},
  };
  ASSERT_EQ(got->size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(got->at(i), expected[i]) << "message " << i;
}

TEST(DrawingWireCross, CoreAnswersIntoTheDesktopsAnswerForms) {
  core::Batch started;
  started.answer = core::ToCoreAnswer(
      1, core::StartOutcome{core::StartOutcome::Launched{42, core::WindowContentSize{800, 600}, 1500}});
  auto launched = dw::DrawingWireDecoder::asked(core::encode_batch(started), dw::answer_forms::launch);
  ASSERT_TRUE(launched) << dw::to_string(launched.error());
  EXPECT_EQ(launched->answer, dw::StartOutcome(dw::Started{42, std::pair(800.0, 600.0), dw::Ticks(1500 * 10000)}));

  core::Batch refused;
  refused.answer = core::ToCoreAnswer(1, core::StartOutcome{core::StartRefusal::native("no display")});
  auto no = dw::DrawingWireDecoder::asked(core::encode_batch(refused), dw::answer_forms::launch);
  ASSERT_TRUE(no) << dw::to_string(no.error());
  EXPECT_EQ(no->answer, dw::StartOutcome(dw::Refused{dw::NativeStartRefusal{"no display"}}));

  core::Batch version;
  version.answer = core::ToCoreAnswer(204, core::OptionalTextAnswer{std::string("1.1.2")});
  auto v = dw::DrawingWireDecoder::pure_answer(core::encode_batch(version), dw::answer_forms::running_version);
  ASSERT_TRUE(v) << dw::to_string(v.error());
  EXPECT_EQ(*v, std::optional<std::string>("1.1.2"));

  // An answer in a batch the desktop reads as answering nothing is refused.
  auto misplaced = dw::DrawingWireDecoder::messages(core::encode_batch(version));
  ASSERT_FALSE(misplaced);
  EXPECT_EQ(dw::description(misplaced.error()), "expected no answer: the call sent no message that has one at byte 5");
}

TEST(DrawingWireCross, TheDesktopsMessagesIntoTheCoresDecoder) {
  dw::ToCoreWriter writer;
  const dw::TextTypeface face{"Noto Sans KR", 400, 500, 700, 700};
  auto launch = core::decode_message(
      writer.launch(16, 32769, dw::LaunchPurpose::PresentsScreen, dw::AppActivity::Inactive, std::nullopt,
                    std::string("2.40"), face)
          .bytes);
  ASSERT_TRUE(launch);
  EXPECT_EQ(launch->kind(), 1u);
  const auto* l = launch->get_if<core::Launch>();
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->wake_window, 16u);
  EXPECT_EQ(l->wake_message, 32769u);
  EXPECT_EQ(l->web_view_engine_version, std::optional<std::string>("2.40"));
  ASSERT_TRUE(l->text_typeface);
  EXPECT_EQ(l->text_typeface->family, "Noto Sans KR");
  EXPECT_EQ(l->text_typeface->semibold, 700);

  auto args = std::vector<dw::NativeArgument>{dw::NativeArgument::text("x"), *dw::NativeArgument::whole(-3)};
  auto native = core::decode_message(writer.native_text("chat.count", args).bytes);
  ASSERT_TRUE(native);
  const auto* n = native->get_if<core::NativeText>();
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->key, "chat.count");
  EXPECT_EQ(n->arguments, (std::vector<core::NativeArgument>{std::string("x"), std::int64_t{-3}}));

  auto fault = core::decode_message(writer.drawing_fault("a line").bytes);
  ASSERT_TRUE(fault);
  EXPECT_EQ(fault->get_if<core::DrawingFault>()->text, "a line");

  struct Told {
    std::span<const std::uint8_t> bytes;
    std::uint64_t kind;
  };
  for (const auto& told : {Told{writer.user_input().bytes, 8}}) {
    auto got = core::decode_message(told.bytes);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->kind(), told.kind);
  }
  auto activity = core::decode_message(writer.app_activity(dw::AppActivity::Inactive).bytes);
  ASSERT_TRUE(activity);
  EXPECT_EQ(activity->kind(), 6u);
  auto link = core::decode_message(writer.link_received("tavrin://x").bytes);
  ASSERT_TRUE(link);
  EXPECT_EQ(link->kind(), 13u);
  auto running = core::decode_message(writer.running_version().bytes);
  ASSERT_TRUE(running);
  EXPECT_EQ(running->kind(), 204u);
}

TEST(DrawingWireCross, WindowMessagesIntoTheCoresDecoder) {
  dw::ToCoreWriter writer;
  dw::WindowMessages windows(writer);
  const std::uint8_t arrangement[] = {1, 2, 3};
  dw::CenteredColumnNumbers numbers{};
  numbers[0] = 8;
  const std::vector<std::pair<std::vector<std::uint8_t>, std::uint64_t>> messages = [&] {
    std::vector<std::pair<std::vector<std::uint8_t>, std::uint64_t>> out;
    auto keep = [&](std::span<const std::uint8_t> b, std::uint64_t kind) { out.emplace_back(std::vector(b.begin(), b.end()), kind); };
    keep(windows.window_opened(dw::WindowId{1}, 77, {1280, 800, 28.0}).bytes, 2);
    keep(windows.window_metrics(dw::WindowId{1}, {1280, 800, std::nullopt}).bytes, 3);
    keep(windows.window_visible(dw::WindowId{1}, true).bytes, 4);
    keep(windows.window_closed(dw::WindowId{1}).bytes, 5);
    keep(windows.window_blockers(dw::WindowId{1}, 32)->bytes, 7);
    keep(windows.window_command(dw::WindowId{1}, {dw::WindowCommandCase::Tab, 2}).bytes, 9);
    keep(windows.default_action(dw::WindowId{1}, std::nullopt).bytes, 11);
    keep(windows.modal_card_placement(300, 500, std::nullopt, dw::ModalBody{}, 12.0)->bytes, 23);
    keep(windows.window_place(arrangement)->bytes, 25);
    keep(windows.window_place_settled(arrangement, {-10, 20, 800, 600}, false)->bytes, 26);
    keep(windows.window_key(dw::WindowId{1}, false).bytes, 27);
    keep(windows.window_capture_exclusion(dw::WindowId{1}, true).bytes, 29);
    keep(windows.centered_column_part_frames({400, 900}, std::nullopt, {400, 300}, std::nullopt, numbers, 700.0)->bytes, 194);
    keep(windows.centered_column_part_fitting_height({}, std::nullopt, {400, 300}, std::nullopt, numbers, std::nullopt)->bytes, 195);
    keep(windows.pane_width_drag(dw::WindowId{1}, 320.5, true).bytes, 196);
    return out;
  }();
  for (const auto& [bytes, kind] : messages) {
    auto got = core::decode_message(bytes);
    ASSERT_TRUE(got) << "kind " << kind;
    EXPECT_EQ(got->kind(), kind);
  }
}

TEST(DrawingWireCross, ScreenReportsIntoTheCoresDecoder) {
  dw::ToCoreWriter writer;
  dw::ScreenReports reports(writer);
  const auto standing = dw::ScreenTarget::standing(dw::ScreenInstanceNumber{3});
  auto report = [](std::span<const std::uint8_t> bytes) -> std::optional<core::InstanceReport> {
    auto decoded = core::decode_message(bytes);
    if (!decoded) return std::nullopt;
    const auto* r = decoded->get_if<core::InstanceReport>();
    if (r == nullptr) return std::nullopt;
    return *r;
  };

  auto dispatch = report(reports.dispatch(standing, {dw::RenderNodeNumber{9}, "tap", std::nullopt, 7}).bytes);
  ASSERT_TRUE(dispatch);
  EXPECT_EQ(dispatch->target, (core::ReportTarget{core::ReportTarget::Owner::screen, 3}));
  const auto& event = std::get<core::Dispatch>(dispatch->report).event;
  EXPECT_EQ(event.node, 9u);
  EXPECT_EQ(event.name, "tap");
  EXPECT_EQ(event.number, std::optional<std::uint64_t>(7));

  auto edited = report(reports.text_edited(dw::ScreenTarget::protected_surface(2), dw::RenderNodeNumber{9}, "hi", 2).bytes);
  ASSERT_TRUE(edited);
  EXPECT_EQ(edited->target.owner, core::ReportTarget::Owner::protected_screen);
  EXPECT_EQ(std::get<core::TextEdited>(edited->report), (core::TextEdited{9, "hi", 2}));

  dw::GestureSample sample;
  sample.phase = dw::GesturePhase::Ended;
  sample.translation_y = -12.5;
  sample.extent_height = 300;
  sample.rows = {{dw::RenderNodeNumber{4}, 0, 40}};
  auto gesture = report(reports.report_gesture(standing, dw::RenderNodeNumber{9}, sample).bytes);
  ASSERT_TRUE(gesture);
  const auto& got = std::get<core::ReportGesture>(gesture->report);
  EXPECT_EQ(got.sample.phase, 2);
  EXPECT_EQ(got.sample.translation_y, -12.5);
  EXPECT_EQ(got.sample.extent_height, 300);
  ASSERT_EQ(got.sample.rows.size(), 1u);
  EXPECT_EQ(got.sample.rows[0].height, 40);

  auto step = report(reports.report_step(standing, dw::RenderNodeNumber{9}, dw::StepDirection::Decrement).bytes);
  ASSERT_TRUE(step);
  EXPECT_EQ(std::get<core::ReportStep>(step->report), (core::ReportStep{9, core::StepDirection::down}));
  auto scroll = report(reports.scroll_measured(standing, dw::RenderNodeNumber{9}, 120, 600, true).bytes);
  ASSERT_TRUE(scroll);
  EXPECT_EQ(std::get<core::ScrollMeasured>(scroll->report), (core::ScrollMeasured{9, 120, 600, true}));
  const dw::WrittenVisibleNode visible[] = {{dw::RenderNodeNumber{9}, 0.25}};
  auto seen = report(reports.nodes_visible(standing, visible).bytes);
  ASSERT_TRUE(seen);
  EXPECT_EQ(std::get<core::NodesVisible>(seen->report).nodes.at(0).ratio, 0.25);

  dw::ClockFormat clock;
  clock.kind = dw::ClockKind::Countdown;
  clock.style = dw::ClockStyle::Clock;
  clock.prefix = "in ";
  auto clock_asked = report(reports.clock_text(standing, clock).bytes);
  ASSERT_TRUE(clock_asked);
  EXPECT_TRUE(std::holds_alternative<core::ClockTextAsked>(clock_asked->report));

  // The picture questions and messages outside the instance reports are decoded too.
  EXPECT_TRUE(core::decode_message(reports.picture_side_bound().bytes));
  EXPECT_TRUE(core::decode_message(reports.image_pixel_side(512).bytes));
  EXPECT_TRUE(core::decode_message(reports.picture_released(dw::PictureHold{4}).bytes));
  EXPECT_TRUE(core::decode_message(reports.picture(standing, dw::RenderNodeNumber{9}, "src", dw::PictureHold{4}).bytes));
}

TEST(DrawingWireCross, ChatFeedMessagesIntoTheCoresDecoder) {
  dw::ToCoreWriter writer;
  dw::ChatFeedMessages feeds(writer);
  auto feed_message = [](std::span<const std::uint8_t> bytes) -> std::optional<core::ChatFeedToCore> {
    auto decoded = core::decode_message(bytes);
    if (!decoded) return std::nullopt;
    const auto* m = decoded->feature_if<core::ChatFeedToCore>();
    if (m == nullptr) return std::nullopt;
    return *m;
  };
  auto opened = feed_message(feeds.open(dw::ChatFeedId{4}, "room-1", {false, false, true}, dw::WindowId{1},
                                        dw::ScreenInstanceNumber{3}, dw::RenderNodeNumber{9})
                                 .bytes);
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->feed, 4u);
  const auto& open = std::get<core::ChatFeedOpen>(opened->message);
  EXPECT_EQ(open.room, "room-1");
  EXPECT_EQ(open.node, 9u);

  auto gesture = feed_message(
      feeds.gesture(dw::ChatFeedId{4}, {dw::ChatRoomGesture::Case::OpenPhoto, dw::ChatRowId{"r"}, std::uint32_t{2}})
          .bytes);
  ASSERT_TRUE(gesture);
  const auto& g = std::get<core::ChatFeedGesture>(gesture->message).gesture;
  EXPECT_EQ(g.row, "r");
  EXPECT_EQ(g.value, (std::variant<std::monostate, std::uint32_t, std::string>(std::uint32_t{2})));

  auto viewport = feed_message(feeds.viewport(dw::ChatFeedId{4}, dw::viewport::Showing{{"a", "b"}}).bytes);
  ASSERT_TRUE(viewport);
  EXPECT_EQ(std::get<core::ChatFeedViewport>(viewport->message).viewport.rows, (std::vector<std::string>{"a", "b"}));

  auto day = core::decode_message(feeds.search_gesture(dw::ChatFeedId{4}, dw::search_gesture::Day{2024, 2, 29}).bytes);
  ASSERT_TRUE(day);
  const auto* search = day->feature_if<core::ChatSearchToCore>();
  ASSERT_NE(search, nullptr);
  const auto& picked = std::get<core::ChatRoomSearchGesture>(search->message);
  EXPECT_EQ(picked.gesture, core::ChatRoomSearchGesture::Case::day);
  EXPECT_EQ(picked.day.year, 2024);
  EXPECT_EQ(picked.day.day, 29);

  // The bubble menu's pure questions are read by the core too.
  EXPECT_TRUE(core::decode_message(feeds.bubble_menu_frames({0, 0, 400, 800}, {20, 100, 200, 60}, {299.52, 44.16},
                                                            {155.52, 120}, dw::ChatBubbleMenuEdge::Right)
                                       .bytes));
  const dw::PlacementFrame parts[] = {{0, 0, 200, 30}};
  EXPECT_TRUE(core::decode_message(feeds.bubble_menu_pressed(parts, dw::bubble_press::At{12}).bytes));
  EXPECT_TRUE(core::decode_message(feeds.reaction_palette().bytes));
}

// Every message of the figure, web view, live view and app families: the core
// reads each one whole under its kind and types it (no untyped fallback).
TEST(DrawingWireCross, FigureWebViewAndAppMessagesIntoTheCoresDecoder) {
  dw::ToCoreWriter writer;
  dw::VeskMessages vesk(writer);
  dw::WebViewMessages web(writer);
  dw::AppMessages app(writer);
  std::vector<std::pair<std::uint64_t, std::vector<std::uint8_t>>> sent;
  auto keep = [&](std::uint64_t kind, std::span<const std::uint8_t> bytes) {
    sent.emplace_back(kind, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  };
  const dw::VeskFigureTraits traits{"g", "Mina", "clay", "#ffaa00", "soft", "wave", 64, 80.5f, dw::VeskFraming::Stage,
                                dw::VeskMode::Idle};
  keep(50, vesk.open(dw::VeskFigureNumber{1}, traits)->bytes);
  keep(53, vesk.fact(53, dw::VeskFigureNumber{1}, true).bytes);
  keep(56, vesk.scale(dw::VeskFigureNumber{1}, 1.5f)->bytes);
  keep(57, vesk.presentation(dw::VeskFigureNumber{1}).bytes);
  keep(61, vesk.contains(dw::VeskFigureNumber{1}, {3, 4}, {64, 64})->bytes);
  keep(64, vesk.pointer_released(dw::VeskFigureNumber{1}).bytes);
  keep(67, vesk.unassigned_image(128)->bytes);
  keep(73, vesk.live_start(dw::VeskFigureNumber{1}, 0x1000, 256, 256)->bytes);
  keep(76, vesk.device_for_compositor().bytes);
  keep(77, vesk.compositor_took(3).bytes);
  keep(90, web.artifact_open(dw::ArtifactNumber{1}, dw::ScreenInstanceNumber{3}, dw::RenderNodeNumber{9},
                             {"/a", 2.0, std::nullopt, std::string("granted")}, dw::ArtifactShownState::Shown)
               .bytes);
  keep(93, web.widget_open(dw::ArtifactNumber{2}, dw::ScreenInstanceNumber{3}, dw::RenderNodeNumber{9}, {"/w", "o"},
                           dw::ArtifactShownState::Covered)
               .bytes);
  keep(97, web.serve(dw::WebViewRunNumber{7}, dw::WebViewServeNumber{1}, {"u", std::string("GET"), std::string("r")})
               .bytes);
  keep(99, web.decide_navigation(dw::WebViewRunNumber{7}, {std::nullopt, dw::navigation_target::Subframe{},
                                                          dw::WebViewNavigationKind::Reload, true})
               .bytes);
  keep(101, web.message(dw::WebViewRunNumber{7}, "hi", dw::WebViewSendingFrame::Sub,
                        dw::WebViewSendingChannel::HostWorld)
                .bytes);
  keep(102, web.engine(dw::WebViewRunNumber{7}, dw::engine_event::Answered{9, dw::WebViewEvaluationEnd::Raised}).bytes);
  keep(105, web.pictured(dw::WebViewRunNumber{7}, std::nullopt).bytes);
  keep(108, web.live_view_open(dw::LiveViewNumber{1}, dw::ScreenInstanceNumber{3}, dw::RenderNodeNumber{9},
                               {"r", {0.5, true}, dw::ArtifactShownState::Shown, dw::LiveViewForeground::Back})
                .bytes);
  keep(155, web.live_view_sight(dw::LiveViewNumber{1}, dw::ArtifactShownState::Covered, dw::LiveViewForeground::Back)
                .bytes);
  keep(171, web.connection_decide_navigation(dw::LiveConnectionNumber{4}, {std::string("https://x/"),
                                                                          dw::navigation_target::MainFrame{},
                                                                          dw::WebViewNavigationKind::Other, false})
                .bytes);
  keep(172, web.connection_event(dw::LiveConnectionNumber{4}, dw::remote_event::Answered{7, std::nullopt}).bytes);
  keep(172, web.connection_event(dw::LiveConnectionNumber{4}, dw::remote_event::Responded{404}).bytes);
  keep(78, app.alert_answered(dw::AlertRequestId{3}, true).bytes);
  const std::string files[] = {"/a", "/b"};
  keep(131, app.issue_media_picked(2, files).bytes);
  keep(161, app.camera_view_stood(dw::CameraViewNumber{1}, 4096)->bytes);
  keep(163, app.camera_panel_pressed(dw::CameraViewNumber{1}, dw::CameraPanelControl::Switch).bytes);
  keep(107, app.text_share_ended(4, dw::TextShareEnd::Shared).bytes);
  keep(189, app.update_install(dw::UpdateAfterInstall::Quit, dw::UpdateInstallBy::App).bytes);
  keep(210, app.share_received(files).bytes);
  for (const auto& [kind, bytes] : sent) {
    auto decoded = core::decode_message(bytes);
    ASSERT_TRUE(decoded) << "kind " << kind;
    EXPECT_EQ(decoded->kind(), kind);
    EXPECT_FALSE(decoded->get_if<core::UntypedMessage>()) << "kind " << kind << " decoded untyped";
  }
}

}  // namespace
