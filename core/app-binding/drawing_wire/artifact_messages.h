#pragma once

// The artifact, widget and web-view run messages (kinds 90 to 93, 95 to 97,
// 99, 101 to 105).

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/base/cbor_reader.h"

namespace tavrin::drawing_wire {

struct ArtifactProps {
  std::string path;
  std::optional<double> reload_token;
  std::optional<double> inset_top;
  std::optional<std::string> location_consent;
  friend bool operator==(const ArtifactProps&, const ArtifactProps&) = default;
};
struct WidgetProps {
  std::string path;
  std::string origin;
  friend bool operator==(const WidgetProps&, const WidgetProps&) = default;
};

// Kinds 90 (an artifact) and 93 (a widget) open a pane, asked: a flag.
struct ArtifactOpen {
  std::uint64_t artifact = 0;
  std::uint64_t instance = 0;
  std::uint64_t node = 0;
  std::variant<ArtifactProps, WidgetProps> props;
  bool shown = false;
  friend bool operator==(const ArtifactOpen&, const ArtifactOpen&) = default;
};
struct ArtifactUpdate {  // 91
  std::uint64_t artifact = 0;
  ArtifactProps props;
  friend bool operator==(const ArtifactUpdate&, const ArtifactUpdate&) = default;
};
struct ArtifactShown {  // 92
  std::uint64_t artifact = 0;
  bool shown = false;
  friend bool operator==(const ArtifactShown&, const ArtifactShown&) = default;
};
// Kinds 95 (the pane closed) and 96 (its share sheet closed).
struct ArtifactClosed {
  bool share_only = false;
  std::uint64_t artifact = 0;
  friend bool operator==(const ArtifactClosed&, const ArtifactClosed&) = default;
};

struct WebViewFolderRequest {
  std::string url;
  std::optional<std::string> method;
  std::optional<std::string> range;
  friend bool operator==(const WebViewFolderRequest&, const WebViewFolderRequest&) = default;
};
struct WebViewServe {  // 97
  std::uint64_t run = 0;
  std::uint64_t serve = 0;
  WebViewFolderRequest request;
  friend bool operator==(const WebViewServe&, const WebViewServe&) = default;
};

struct WebViewNavigationTarget {
  enum class Case : std::uint8_t { new_window = 0, main_frame = 1, subframe = 2 };
  Case target = Case::new_window;
  std::optional<std::string> frame_name;  // `subframe` only
  friend bool operator==(const WebViewNavigationTarget&, const WebViewNavigationTarget&) = default;
};
enum class WebViewNavigationKind : std::uint8_t { reload = 0, new_document = 1 };
struct WebViewNavigationAsk {
  std::optional<std::string> url;
  WebViewNavigationTarget target;
  WebViewNavigationKind kind = WebViewNavigationKind::reload;
  bool performs_download = false;
  friend bool operator==(const WebViewNavigationAsk&, const WebViewNavigationAsk&) = default;
};
// Kinds 99 (asked: the navigation decision) and 171 (a browser live view's
// connection, read with the live view group).
struct WebViewDecideNavigation {
  std::uint64_t run = 0;
  WebViewNavigationAsk ask;
  friend bool operator==(const WebViewDecideNavigation&, const WebViewDecideNavigation&) = default;
};

enum class WebViewSendingFrame : std::uint8_t { top = 0, sub = 1 };
enum class WebViewSendingChannel : std::uint8_t { host_world = 0, page = 1 };
struct WebViewMessage {  // 101
  std::uint64_t run = 0;
  std::vector<std::uint8_t> text;  // UTF-8 as the page sent it
  WebViewSendingFrame frame = WebViewSendingFrame::top;
  WebViewSendingChannel channel = WebViewSendingChannel::host_world;
  friend bool operator==(const WebViewMessage&, const WebViewMessage&) = default;
};

enum class WebViewEvaluationEnd : std::uint8_t { finished = 0, threw = 1, dropped = 2 };
struct WebViewEngineEvent {
  enum class Case : std::uint8_t { loaded = 0, page_failed = 1, process_ended = 2, presented = 3, paused = 4, answered = 5 };
  Case event = Case::loaded;
  std::uint64_t ask = 0;  // `answered` only
  WebViewEvaluationEnd end = WebViewEvaluationEnd::finished;  // `presented` and `answered`
  friend bool operator==(const WebViewEngineEvent&, const WebViewEngineEvent&) = default;
};
struct WebViewEngine {  // 102
  std::uint64_t run = 0;
  WebViewEngineEvent event;
  friend bool operator==(const WebViewEngine&, const WebViewEngine&) = default;
};
struct WebViewGone {  // 103
  std::uint64_t run = 0;
  friend bool operator==(const WebViewGone&, const WebViewGone&) = default;
};
struct WebViewDataFolder {  // 104, asked: optional text
  friend bool operator==(const WebViewDataFolder&, const WebViewDataFolder&) = default;
};
struct WebViewPictured {  // 105: the page's encoded picture, or none
  std::uint64_t run = 0;
  std::optional<std::vector<std::uint8_t>> picture;
  friend bool operator==(const WebViewPictured&, const WebViewPictured&) = default;
};

// --- Browser live views (kinds 108, 109, 154, 155, 159, 171 to 173). ---
struct LiveViewProps {
  std::optional<double> done_signal;
  bool keyboard_open = false;
  friend bool operator==(const LiveViewProps&, const LiveViewProps&) = default;
};
struct LiveViewOpen {  // 108
  std::uint64_t view = 0;
  std::uint64_t instance = 0;
  std::uint64_t node = 0;
  std::string request_id;
  LiveViewProps props;
  bool shown = false;
  bool background = false;  // the foreground case 1: the host's content is not showing
  friend bool operator==(const LiveViewOpen&, const LiveViewOpen&) = default;
};
struct LiveViewClose {  // 109
  std::uint64_t view = 0;
  friend bool operator==(const LiveViewClose&, const LiveViewClose&) = default;
};
struct LiveViewUpdate {  // 154
  std::uint64_t view = 0;
  LiveViewProps props;
  friend bool operator==(const LiveViewUpdate&, const LiveViewUpdate&) = default;
};
struct LiveViewSight {  // 155
  std::uint64_t view = 0;
  bool shown = false;
  bool background = false;
  friend bool operator==(const LiveViewSight&, const LiveViewSight&) = default;
};
struct LiveViewPaste {  // 159
  std::string text;
  friend bool operator==(const LiveViewPaste&, const LiveViewPaste&) = default;
};
struct LiveConnectionDecideNavigation {  // 171, asked: the navigation decision
  std::uint64_t connection = 0;
  WebViewNavigationAsk ask;
  friend bool operator==(const LiveConnectionDecideNavigation&, const LiveConnectionDecideNavigation&) = default;
};
struct RemoteEvent {
  enum class Case : std::uint8_t {
    loaded = 0, load_failed = 1, responded = 2, process_ended = 3, answered = 4, focus_changed = 5,
  };
  Case event = Case::loaded;
  bool flag = false;            // `load_failed`: cancelled; `focus_changed`: focused
  std::uint16_t status = 0;     // `responded`
  std::uint64_t ask = 0;        // `answered`
  std::optional<std::string> answer;  // `answered`; none when the ask was dropped
  friend bool operator==(const RemoteEvent&, const RemoteEvent&) = default;
};
struct LiveConnectionEvent {  // 172
  std::uint64_t connection = 0;
  RemoteEvent event;
  friend bool operator==(const LiveConnectionEvent&, const LiveConnectionEvent&) = default;
};
struct LiveConnectionGone {  // 173
  std::uint64_t connection = 0;
  friend bool operator==(const LiveConnectionGone&, const LiveConnectionGone&) = default;
};

using LiveViewMessage = std::variant<LiveViewOpen, LiveViewClose, LiveViewUpdate, LiveViewSight, LiveViewPaste,
                                     LiveConnectionDecideNavigation, LiveConnectionEvent, LiveConnectionGone>;

[[nodiscard]] Result<std::optional<LiveViewMessage>> read_live_view_message(std::uint64_t kind, cbor::Reader& reader,
                                                                            cbor::Places& places);

using ArtifactMessage = std::variant<ArtifactOpen, ArtifactUpdate, ArtifactShown, ArtifactClosed, WebViewServe,
                                     WebViewDecideNavigation, WebViewMessage, WebViewEngine, WebViewGone,
                                     WebViewDataFolder, WebViewPictured>;

[[nodiscard]] Result<std::optional<ArtifactMessage>> read_artifact_message(std::uint64_t kind, cbor::Reader& reader,
                                                                           cbor::Places& places);

[[nodiscard]] Result<WebViewNavigationAsk> read_navigation_ask(cbor::Reader& reader);

}  // namespace tavrin::drawing_wire
