#include "desktop/DrawingWire/web_view_messages.h"

#include <gtest/gtest.h>

#include "desktop/WireBytes/testing/hex.h"

namespace tavrin::desktop::drawing_wire {
namespace {

using testing::to_hex;

// The bytes after the envelope's first `skip` bytes.
std::string tail(std::span<const std::uint8_t> bytes, std::size_t skip) { return to_hex(bytes.subspan(skip)); }

TEST(WebViewMessages, ArtifactsAndRuns) {
  ToCoreWriter writer;
  WebViewMessages m(writer);
  EXPECT_EQ(to_hex(m.artifact_close(ArtifactNumber{5}).bytes), "83 03 00 82 18 5F 05");
  EXPECT_EQ(to_hex(m.gone(WebViewRunNumber{2}).bytes), "83 03 00 82 18 67 02");
  EXPECT_EQ(to_hex(m.engine(WebViewRunNumber{2}, engine_event::Answered{9, WebViewEvaluationEnd::Raised}).bytes),
            "83 03 00 83 18 66 02 83 05 09 01");
  EXPECT_EQ(tail(m.engine(WebViewRunNumber{2}, engine_event::Loaded{}).bytes, 7), "81 00");
  // [3, 0, [99, run, ask]]: the ask starts at byte 7.
  EXPECT_EQ(tail(m.decide_navigation(WebViewRunNumber{2}, {std::nullopt, navigation_target::MainFrame{},
                                                           WebViewNavigationKind::Other, false})
                     .bytes,
                 7),
            "A2 01 81 01 02 01");
  EXPECT_EQ(tail(m.decide_navigation(WebViewRunNumber{2}, {std::nullopt, navigation_target::Subframe{},
                                                           WebViewNavigationKind::Reload, true})
                     .bytes,
                 7),
            "A3 01 82 02 F6 02 00 03 F5");
  EXPECT_EQ(tail(m.message(WebViewRunNumber{2}, "\xc3\xa9", WebViewSendingFrame::Sub, WebViewSendingChannel::HostWorld)
                     .bytes,
                 7),
            "83 42 C3 A9 01 00");
  EXPECT_EQ(tail(m.artifact_update(ArtifactNumber{5}, {"/a", {}, {}, {}}).bytes, 7), "A1 00 62 2F 61");
  EXPECT_EQ(tail(m.pictured(WebViewRunNumber{2}, std::nullopt).bytes, 7), "81 01");
  EXPECT_EQ(tail(m.pictured(WebViewRunNumber{2}, std::span<const std::uint8_t>{}).bytes, 7), "82 00 40");
  EXPECT_EQ(m.decide_file_panel(WebViewRunNumber{2}).answer.kind, 166u);
  EXPECT_EQ(m.data_folder().answer.kind, 104u);
}

TEST(WebViewMessages, LiveViewsAndConnections) {
  ToCoreWriter writer;
  WebViewMessages m(writer);
  EXPECT_EQ(to_hex(m.live_view_close(LiveViewNumber{1}).bytes), "83 03 00 82 18 6D 01");
  EXPECT_EQ(to_hex(m.live_view_sight(LiveViewNumber{1}, ArtifactShownState::Covered, LiveViewForeground::Back).bytes),
            "83 03 00 84 18 9B 01 01 01");
  EXPECT_EQ(to_hex(m.connection_event(LiveConnectionNumber{4}, remote_event::Responded{404}).bytes),
            "83 03 00 83 18 AC 04 82 02 19 01 94");
  EXPECT_EQ(tail(m.connection_event(LiveConnectionNumber{4}, remote_event::Answered{7, std::nullopt}).bytes, 7),
            "83 04 07 F6");
  EXPECT_EQ(tail(m.connection_event(LiveConnectionNumber{4}, remote_event::ProcessEnded{}).bytes, 7), "81 03");
  EXPECT_EQ(tail(m.live_view_update(LiveViewNumber{1}, {}).bytes, 7), "82 F6 F4");
  EXPECT_EQ(tail(m.live_view_open(LiveViewNumber{1}, ScreenInstanceNumber{3}, RenderNodeNumber{9},
                                  {"r", {0.5, true}, ArtifactShownState::Shown, LiveViewForeground::Front})
                     .bytes,
                 9),
            "84 61 72 82 FB 3F E0 00 00 00 00 00 00 F5 00 00");
  EXPECT_EQ(m.connection_decide_navigation(LiveConnectionNumber{4}, {}).answer.kind, 171u);
}

}  // namespace
}  // namespace tavrin::desktop::drawing_wire
