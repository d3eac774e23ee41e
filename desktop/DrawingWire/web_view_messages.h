#pragma once

// The desktop-to-core side of web views: artifacts and widgets opened for
// atoms, their props and shown states, each engine run's file requests,
// navigations, posted messages, events and snapshots; and browser live
// views with their connections' navigations and events. Written through a
// `ToCoreWriter`.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "desktop/DrawingWire/to_core_writer.h"
#include "desktop/DrawingWire/web_views.h"
#include "desktop/DrawingWire/window_records.h"

namespace tavrin::desktop::drawing_wire {

struct ArtifactProps {
  std::string path;
  std::optional<double> reload_token, inset_top;
  std::optional<std::string> location_consent;
};
struct WidgetProps {
  std::string path, origin;
};
enum class ArtifactShownState : std::uint8_t { Shown, Covered };

struct WebViewFolderRequest {
  std::string url;
  std::optional<std::string> method, range;
};
namespace navigation_target {
struct NewWindow {};
struct MainFrame {};
struct Subframe {
  std::optional<std::string> name;
};
}  // namespace navigation_target
using WebViewNavigationTarget =
    std::variant<navigation_target::NewWindow, navigation_target::MainFrame, navigation_target::Subframe>;
enum class WebViewNavigationKind : std::uint8_t { Reload, Other };
struct WebViewNavigationAsk {
  std::optional<std::string> url;
  WebViewNavigationTarget target;
  WebViewNavigationKind kind{};
  bool performs_download = false;
};

enum class WebViewSendingFrame : std::uint8_t { Main, Sub };
enum class WebViewSendingChannel : std::uint8_t { HostWorld, Other };
enum class WebViewEvaluationEnd : std::uint8_t { Finished, Raised, Dropped };
namespace engine_event {
struct Loaded {};
struct PageFailed {};
struct ProcessEnded {};
struct Presented {
  WebViewEvaluationEnd end{};
};
struct Paused {};
struct Answered {
  std::uint64_t ask = 0;
  WebViewEvaluationEnd end{};
};
}  // namespace engine_event
// In wire case order 0..5.
using WebViewEngineEvent = std::variant<engine_event::Loaded, engine_event::PageFailed, engine_event::ProcessEnded,
                                        engine_event::Presented, engine_event::Paused, engine_event::Answered>;
// A snapshot taken (the picture's bytes, empty when absent), or none.
using WebViewSnapshotAnswer = std::optional<std::span<const std::uint8_t>>;

struct LiveViewNumberTag { static constexpr const char* name = "LiveViewNumber"; };
using LiveViewNumber = WireNumber<LiveViewNumberTag>;
enum class LiveViewForeground : std::uint8_t { Front, Back };
struct LiveViewProps {
  std::optional<double> done_signal;
  bool keyboard_open = false;
};
struct LiveViewOpening {
  std::string request_id;
  LiveViewProps props;
  ArtifactShownState shown{};
  LiveViewForeground foreground{};
};
namespace remote_event {
struct Loaded {};
struct LoadFailed {
  bool cancelled = false;
};
struct Responded {
  std::uint16_t status = 0;
};
struct ProcessEnded {};
struct Answered {
  std::uint64_t ask = 0;
  std::optional<std::string> result;
};
struct FocusChanged {
  bool focused = false;
};
}  // namespace remote_event
// In wire case order 0..5.
using RemoteEvent = std::variant<remote_event::Loaded, remote_event::LoadFailed, remote_event::Responded,
                                 remote_event::ProcessEnded, remote_event::Answered, remote_event::FocusChanged>;

namespace answer_forms {
extern const AnswerForm<std::optional<std::string>> web_view_data_folder;  // 104
}  // namespace answer_forms

class WebViewMessages {
 public:
  explicit WebViewMessages(ToCoreWriter& writer) : writer_(writer) {}

  AskedMessage<bool> artifact_open(ArtifactNumber artifact, ScreenInstanceNumber instance, RenderNodeNumber node,
                                   const ArtifactProps& props, ArtifactShownState shown);         // 90
  ToldMessage artifact_update(ArtifactNumber artifact, const ArtifactProps& props);               // 91
  ToldMessage artifact_shown(ArtifactNumber artifact, ArtifactShownState shown);                  // 92
  AskedMessage<bool> widget_open(ArtifactNumber artifact, ScreenInstanceNumber instance, RenderNodeNumber node,
                                 const WidgetProps& props, ArtifactShownState shown);             // 93
  ToldMessage artifact_close(ArtifactNumber artifact);                                            // 95
  ToldMessage artifact_share_closed(std::uint64_t share);                                         // 96
  ToldMessage serve(WebViewRunNumber run, WebViewServeNumber serve, const WebViewFolderRequest& request);  // 97
  AskedMessage<WebViewNavigationDecision> decide_navigation(WebViewRunNumber run,
                                                            const WebViewNavigationAsk& ask);     // 99
  ToldMessage message(WebViewRunNumber run, std::string_view body, WebViewSendingFrame frame,
                      WebViewSendingChannel channel);                                             // 101
  ToldMessage engine(WebViewRunNumber run, const WebViewEngineEvent& event);                      // 102
  ToldMessage gone(WebViewRunNumber run);                                                         // 103
  AskedMessage<std::optional<std::string>> data_folder();                                         // 104
  ToldMessage pictured(WebViewRunNumber run, const WebViewSnapshotAnswer& answer);                // 105
  AskedMessage<WebViewFilePanelDecision> decide_file_panel(WebViewRunNumber run);                 // 166

  ToldMessage live_view_open(LiveViewNumber view, ScreenInstanceNumber instance, RenderNodeNumber node,
                             const LiveViewOpening& opening);                                     // 108
  ToldMessage live_view_close(LiveViewNumber view);                                               // 109
  ToldMessage live_view_update(LiveViewNumber view, const LiveViewProps& props);                  // 154
  ToldMessage live_view_sight(LiveViewNumber view, ArtifactShownState shown, LiveViewForeground foreground);  // 155
  ToldMessage live_view_paste(std::string_view request);                                          // 159
  AskedMessage<WebViewNavigationDecision> connection_decide_navigation(LiveConnectionNumber connection,
                                                                       const WebViewNavigationAsk& ask);  // 171
  ToldMessage connection_event(LiveConnectionNumber connection, const RemoteEvent& event);        // 172
  ToldMessage connection_gone(LiveConnectionNumber connection);                                   // 173

 private:
  void artifact_props(const ArtifactProps& props);
  void navigation_ask(const WebViewNavigationAsk& ask);
  void live_view_props(const LiveViewProps& props);
  ToldMessage one_number(std::uint64_t kind, std::uint64_t number);
  DrawingWireBuffer& out() { return writer_.buffer(); }
  std::span<const std::uint8_t> written() { return writer_.buffer().written(); }

  ToCoreWriter& writer_;
};

}  // namespace tavrin::desktop::drawing_wire
