// Prints every message that the writer makes, one "name hex" line each, for
// the outside decoders of tests/wire-oracles/check_written.mjs.

#include <cstdio>
#include <string>

#include "desktop/DrawingWire/to_core_writer.h"
#include "desktop/DrawingWire/agent_page_charts.h"
#include "desktop/DrawingWire/agent_page_messages.h"
#include "desktop/DrawingWire/app_messages.h"
#include "desktop/DrawingWire/chat_composer_messages.h"
#include "desktop/DrawingWire/chat_feed_messages.h"
#include "desktop/DrawingWire/chat_file_messages.h"
#include "desktop/DrawingWire/figure.h"
#include "desktop/DrawingWire/screen_reports.h"
#include "desktop/DrawingWire/web_view_messages.h"
#include "desktop/DrawingWire/window_messages.h"

using namespace tavrin::desktop::drawing_wire;

namespace {

void print(const char* name, std::span<const std::uint8_t> bytes) {
  std::printf("%s ", name);
  for (auto b : bytes) std::printf("%02X", b);
  std::printf("\n");
}

}  // namespace

int main() {
  ToCoreWriter writer;
  const TextTypeface face{"Noto Sans KR", 400, 500, 700, 700};
  print("launch", writer.launch(16, 32769, LaunchPurpose::PresentsScreen, AppActivity::Inactive, std::nullopt,
                                std::string("2.40.5"), face)
                      .bytes);
  print("launch_capture", writer.launch(0xFFFFFFFFFFULL, 32769, LaunchPurpose::WithoutScreen, AppActivity::Active,
                                        CaptureRequest{"/reg", "frame", std::string("x")}, std::nullopt,
                                        std::nullopt)
                              .bytes);
  print("app_activity", writer.app_activity(AppActivity::Active).bytes);
  print("user_input", writer.user_input().bytes);
  std::vector<NativeArgument> args{NativeArgument::text("\xed\x95\x9c"), *NativeArgument::whole(-9007199254740991),
                                   *NativeArgument::whole(0)};
  print("native_text", writer.native_text("chat.count", args).bytes);
  print("link_received", writer.link_received("tavrin://open?x=1").bytes);
  print("drawing_fault", writer.drawing_fault(std::string(300, 'x')).bytes);
  print("running_version", writer.running_version().bytes);
  auto json = WrittenJson::object_of({{"zz", WrittenJson::number(-0.0)},
                                      {"a", WrittenJson::list({WrittenJson::null(), WrittenJson::from(true)})},
                                      {"\xc3\xa9", WrittenJson::from(std::string("v"))}});
  // A message body that carries the JSON value, framed like every message.
  writer.begin(130, 1);
  json->write_to(writer.buffer());
  print("written_json", writer.buffer().written());
  WindowMessages windows(writer);
  print("window_opened", windows.window_opened(WindowId{1}, 0x4000001, {1280, 800, 28.0}).bytes);
  print("window_metrics", windows.window_metrics(WindowId{1}, {1280, 800, std::nullopt}).bytes);
  print("window_visible", windows.window_visible(WindowId{1}, true).bytes);
  print("window_closed", windows.window_closed(WindowId{1}).bytes);
  print("window_blockers", windows.window_blockers(WindowId{1}, 32)->bytes);
  print("window_command", windows.window_command(WindowId{1}, {WindowCommandCase::Tab, 2}).bytes);
  print("default_action", windows.default_action(WindowId{1}, ScreenInstanceNumber{4}).bytes);
  print("modal_card", windows.modal_card_placement(300, 500, 40.0, ModalBody{120.0}, std::nullopt)->bytes);
  const std::uint8_t arrangement[] = {1, 2, 3};
  print("window_place", windows.window_place(arrangement)->bytes);
  print("window_place_settled", windows.window_place_settled(arrangement, {-10, 20, 800, 600}, false)->bytes);
  print("window_key", windows.window_key(WindowId{1}, false).bytes);
  print("capture_exclusion", windows.window_capture_exclusion(WindowId{1}, true).bytes);
  CenteredColumnNumbers numbers{};
  numbers[0] = 8;
  numbers[6] = -2;
  print("column_frames",
        windows.centered_column_part_frames({400, 900}, PlacementSize{400, 60}, {400, 300}, std::nullopt, numbers, 700.0)
            ->bytes);
  print("column_height", windows.centered_column_part_fitting_height({}, std::nullopt, {400, 300}, std::nullopt, numbers,
                                                                     std::nullopt)
                             ->bytes);
  print("pane_drag", windows.pane_width_drag(WindowId{1}, 320.5, true).bytes);
  ScreenReports reports(writer);
  const auto standing = ScreenTarget::standing(ScreenInstanceNumber{3});
  print("dispatch", reports.dispatch(standing, {RenderNodeNumber{9}, "change", WrittenJson::number(0.5), 7}).bytes);
  print("write_local", reports.write_local(ScreenTarget::protected_surface(2), RenderNodeNumber{9}, "value_local",
                                           WrittenJson::from(std::string("x")))
                           .bytes);
  print("text_edited", reports.text_edited(standing, RenderNodeNumber{9}, "h\xc3\xa9", 2).bytes);
  print("set_region", reports.set_region(standing, 800, -0.0).bytes);
  print("open_link", reports.open_link(standing, RenderNodeNumber{9}, "https://example.org", "example").bytes);
  print("image_pixel_side", reports.image_pixel_side(512).bytes);
  print("picture_side_bound", reports.picture_side_bound().bytes);
  const ShownImage shown[] = {{RenderNodeNumber{9}, "src", 96}};
  print("images_shown", reports.images_shown(standing, shown).bytes);
  print("picture", reports.picture(standing, RenderNodeNumber{9}, "src", PictureHold{4}).bytes);
  print("picture_released", reports.picture_released(PictureHold{4}).bytes);
  ClockFormat clock;
  clock.kind = ClockKind::Countdown;
  clock.style = ClockStyle::Clock;
  clock.anchor = 1.7e12;
  clock.prefix = "in ";
  print("clock_text", reports.clock_text(standing, clock).bytes);
  const WrittenVisibleNode visible[] = {{RenderNodeNumber{9}, 0.25}};
  print("nodes_visible", reports.nodes_visible(standing, visible).bytes);
  GestureSample sample;
  sample.phase = GesturePhase::Changed;
  sample.translation_y = -12.5;
  sample.rows = {{RenderNodeNumber{4}, 0, 40}, {RenderNodeNumber{5}, 40, 40}};
  print("report_gesture", reports.report_gesture(standing, RenderNodeNumber{9}, sample).bytes);
  print("report_step", reports.report_step(standing, RenderNodeNumber{9}, StepDirection::Decrement).bytes);
  print("scroll_measured", reports.scroll_measured(standing, RenderNodeNumber{9}, 120, 600, true).bytes);
  ChatFeedMessages feeds(writer);
  print("chat_feed_open", feeds.open(ChatFeedId{1}, "room-1", {true, false, true}, WindowId{1}, ScreenInstanceNumber{3},
                                     RenderNodeNumber{9})
                              .bytes);
  print("chat_feed_close", feeds.close(ChatFeedId{1}).bytes);
  print("chat_feed_viewport", feeds.viewport(ChatFeedId{1}, viewport::Showing{{"r1", "r2"}}).bytes);
  print("chat_feed_gesture",
        feeds.gesture(ChatFeedId{1}, {ChatRoomGesture::Case::CopyLink, ChatRowId{"r1"}, std::string("https://x")}).bytes);
  print("chat_feed_search", feeds.search(ChatFeedId{1}, {true, "q", true}).bytes);
  print("chat_feed_search_day", feeds.search_gesture(ChatFeedId{1}, search_gesture::Day{-44, 3, 15}).bytes);
  print("chat_feed_tail", feeds.tail(ChatFeedId{1}, {true, true}).bytes);
  print("chat_photo_qr_asked", feeds.photo_qr_asked(ChatFeedId{1}, PictureNumber{77}).bytes);
  print("chat_reaction_palette", feeds.reaction_palette().bytes);
  print("chat_bubble_menu_frames", feeds.bubble_menu_frames({0, 0, 400, 800}, {20, 100, 200, 60}, {299.52, 44.16},
                                                            {155.52, 120}, ChatBubbleMenuEdge::Right)
                                       .bytes);
  const PlacementFrame parts[] = {{0, 0, 200, 30}, {0, 30, 200, 90}};
  print("chat_bubble_menu_pressed", feeds.bubble_menu_pressed(parts, bubble_press::At{42.5}).bytes);
  VeskMessages vesk(writer);
  const VeskFigureTraits traits{"g", "Mina", "clay", "#ffaa00", "soft", "wave", 64, 80.5f, VeskFraming::Portrait,
                            VeskMode::Interactive};
  print("vesk_open", vesk.open(VeskFigureNumber{1}, traits)->bytes);
  print("vesk_fact", vesk.fact(54, VeskFigureNumber{1}, true).bytes);
  print("vesk_scale", vesk.scale(VeskFigureNumber{1}, 1.25f)->bytes);
  print("vesk_contains", vesk.contains(VeskFigureNumber{1}, {3.5f, -0.0f}, {64, 64})->bytes);
  print("vesk_unassigned_image", vesk.unassigned_image(128)->bytes);
  print("vesk_live_start", vesk.live_start(VeskFigureNumber{1}, 0x7FFF00001234ULL, 256, 256)->bytes);
  print("vesk_device", vesk.device_for_compositor().bytes);
  print("vesk_compositor_took", vesk.compositor_took(3).bytes);
  AppMessages app(writer);
  const std::string files[] = {"/home/a/x.png", "/home/a/\xed\x95\x9c.txt"};
  print("issue_media_picked", app.issue_media_picked(2, files).bytes);
  print("share_received", app.share_received(files).bytes);
  print("camera_view_stood", app.camera_view_stood(CameraViewNumber{1}, 0x7F0000001000ULL)->bytes);
  print("text_share_ended", app.text_share_ended(4, TextShareEnd::Dismissed).bytes);
  print("update_install", app.update_install(UpdateAfterInstall::Relaunch, UpdateInstallBy::Person).bytes);
  WebViewMessages web(writer);
  print("artifact_open", web.artifact_open(ArtifactNumber{1}, ScreenInstanceNumber{3}, RenderNodeNumber{9},
                                           {"/a/index.html", 2.0, 44.0, std::string("granted")},
                                           ArtifactShownState::Shown)
                             .bytes);
  print("widget_open", web.widget_open(ArtifactNumber{2}, ScreenInstanceNumber{3}, RenderNodeNumber{10},
                                       {"/w", "tavrin-app://w"}, ArtifactShownState::Covered)
                           .bytes);
  print("web_view_serve",
        web.serve(WebViewRunNumber{7}, WebViewServeNumber{1}, {"tavrin-app://run/a.js", std::string("GET"), {}}).bytes);
  print("web_view_navigation", web.decide_navigation(WebViewRunNumber{7}, {std::string("https://example.org/"),
                                                                          navigation_target::Subframe{"f"},
                                                                          WebViewNavigationKind::Other, true})
                                   .bytes);
  print("web_view_message", web.message(WebViewRunNumber{7}, "{\"a\":1}", WebViewSendingFrame::Main,
                                        WebViewSendingChannel::Other)
                                .bytes);
  const std::uint8_t png[] = {0x89, 0x50, 0x4E, 0x47};
  print("web_view_pictured", web.pictured(WebViewRunNumber{7}, std::span<const std::uint8_t>(png)).bytes);
  print("live_view_open", web.live_view_open(LiveViewNumber{1}, ScreenInstanceNumber{3}, RenderNodeNumber{11},
                                             {"req-1", {std::nullopt, false}, ArtifactShownState::Shown,
                                              LiveViewForeground::Back})
                              .bytes);
  print("live_view_paste", web.live_view_paste("req-2").bytes);
  print("live_connection_event",
        web.connection_event(LiveConnectionNumber{4}, remote_event::Answered{7, std::string("ok")}).bytes);
  ChatFileMessages viewings(writer);
  const ChatFileViewingId viewing{3};
  const ChatPhotoFilm film{ChatRowId{"row-1"}, 2};
  print("chat_file_save_chosen", viewings.save_chosen(viewing, "/tmp/\xed\x95\x9c.png").bytes);
  print("chat_photo_picture", viewings.photo_picture(viewing, 1, true).bytes);
  print("chat_photo_film_stream", viewings.film_stream(ChatFeedId{2}, film).bytes);
  print("chat_file_text_find", viewings.text_find(viewing, {40, 4, "needle", true, false}).bytes);
  print("chat_file_link_pressed", viewings.link_pressed(viewing, "https://a.example", "a").bytes);
  print("chat_photo_qr_asked", viewings.photo_qr_asked(viewing, 0, false).bytes);
  print("chat_row_file_dragged",
        viewings.row_item_dragged(answer_forms::chat_row_file_dragged, ChatFeedId{2}, film.row, 1).bytes);
  print("chat_photo_drag_ended", viewings.drag_ended(ChatPhotoDragId{0x100000000ULL}, false).bytes);
  AgentPageChartMessages charts(writer);
  const PageChartPlot bars{PageChartPlotCase::Bar, {"Mon", "\xed\x95\x9c"}, {1.5, -2}, std::string("Week"), {}, {}, {}};
  const PageChartPlot points{PageChartPlotCase::Scatter, {}, {}, std::nullopt, {{"a", 0.25, 1e300}, {"b", -0.0, 3}},
                             std::string("x"), std::nullopt};
  print("agent_page_chart_texts", charts.chart_texts(bars, 296).bytes);
  print("agent_page_chart_frames", charts.chart_frames(points, 296, {{24.5, 13}, {0, 0}}).bytes);
  print("agent_page_chart_frames_unmeasured", charts.chart_frames(bars, 0, {}).bytes);
  ChatComposerMessages composer(writer);
  const std::string handed[] = {"/tmp/\xed\x95\x9c.png", ""};
  print("chat_composer_attach", composer.attach(ChatFeedId{2}, handed, ChatRoomOfferDoor::Drop).bytes);
  print("chat_composer_dictation_press", composer.dictation_press(ChatFeedId{2}, std::nullopt).bytes);
  print("chat_composer_alert_seen", composer.alert_seen(ChatFeedId{2}, 0x1FFFFFFFFULL).bytes);
  print("chat_card_attach", composer.card_attach(ChatFeedId{2}, ScreenInstanceNumber{70000}).bytes);
  AgentPageMessages page(writer);
  auto page_blocks = WrittenJson::object_of({{"kind", WrittenJson::from(std::string("prose"))}, {"n", WrittenJson::number(2)}});
  print("agent_page_pictures_stood",
        page.try_pictures_stood(AgentPagePicturesNumber{3}, WrittenJson::list({*page_blocks}), std::nullopt)->bytes);
  print("agent_page_picture_wanted", page.picture_wanted(AgentPagePicturesNumber{3}, {70000, 7}).bytes);
  print("agent_page_control_press",
        page.control_press(AgentPagePicturesNumber{3}, "item-1", {PageControlPartCase::Option, 300, 0}).bytes);
  DrawingWireBuffer& buffer = writer.buffer();
  writer.begin(149, 1);
  ChatRoomSearchProps{true, "hello", false}.write_to(buffer);
  print("chat_search_props", buffer.written());
  return 0;
}
