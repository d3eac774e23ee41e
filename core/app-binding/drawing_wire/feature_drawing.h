#pragma once

// Core-to-desktop messages of the feature surfaces that are not drawn
// through render trees: protected screens and panels (kinds 4, 13, 14, 80 to
// 83), the text share (25), the issue media pick (27), artifacts and their
// web views (40 to 45, 69, 55), the camera (52 to 54), browser live views
// (57 to 60), agent-page pictures (62) and the update window (66 to 68, 84).
// Each message writes [kind, places ...]; encoding never fails, and values
// outside a form's range are broken invariants of the code that made them.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/app-binding/drawing_wire/chat_blocks.h"
#include "core/base/cbor_writer.h"

namespace tavrin::drawing_wire {

// --- Protected screens and panels. ---
struct ProtectedRender {  // 4: render-wire bytes for the screen's own mirror
  std::uint64_t screen = 0;
  std::vector<std::uint8_t> tree;
  friend bool operator==(const ProtectedRender&, const ProtectedRender&) = default;
};
struct ProtectedPresent {  // 13 present, 14 dismiss
  bool dismiss = false;
  std::uint64_t screen = 0;
  friend bool operator==(const ProtectedPresent&, const ProtectedPresent&) = default;
};
struct ProtectedPanelPresent {  // 80
  std::uint64_t panel = 0;
  std::string place;
  std::optional<std::uint64_t> host_window;
  double number = 0;
  std::vector<std::string> first;
  std::vector<std::string> second;
  friend bool operator==(const ProtectedPanelPresent&, const ProtectedPanelPresent&) = default;
};
struct ProtectedPanelShow {  // 81
  std::uint64_t panel = 0;
  std::uint8_t showing = 0;  // 0 to 2
  friend bool operator==(const ProtectedPanelShow&, const ProtectedPanelShow&) = default;
};
struct ProtectedPanelSignal {  // 82 end input, 83 dismiss
  bool dismiss = false;
  std::uint64_t panel = 0;
  friend bool operator==(const ProtectedPanelSignal&, const ProtectedPanelSignal&) = default;
};

// --- Text share and issue media. ---
struct TextShare {  // 25
  std::uint64_t share = 0;
  ChatFileOrigin origin;
  std::string text;
  friend bool operator==(const TextShare&, const TextShare&) = default;
};
struct IssueMediaPick {  // 27
  std::uint64_t pick = 0;
  std::uint64_t window = 0;
  std::uint8_t limit = 1;  // 1 to 255 files
  friend bool operator==(const IssueMediaPick&, const IssueMediaPick&) = default;
};

// --- Artifacts and their web views. ---
struct WebViewConfig {
  std::string scheme;
  std::string host_url;
  std::string host_world;
  std::string message_handler;
  std::string host_script;
  std::vector<std::string> scripts;
  std::optional<std::string> further_script;
  std::pair<std::string, std::string> content_rules;  // identifier, encoded rules
  friend bool operator==(const WebViewConfig&, const WebViewConfig&) = default;
};
struct ArtifactCreate {  // 40
  std::uint64_t artifact = 0;
  std::uint64_t run = 0;
  WebViewConfig config;
  friend bool operator==(const ArtifactCreate&, const ArtifactCreate&) = default;
};
// A run command (kind 41): [case, places ...]; the case decides which of the
// fields travel: 0 none; 1, 2, 4 text; 3, 5 number; 6 number and text;
// 7 two unsigned 32-bit numbers.
struct RunCommand {
  std::uint8_t command = 0;
  std::uint64_t number = 0;
  std::uint32_t second = 0;
  std::string text;
  friend bool operator==(const RunCommand&, const RunCommand&) = default;
};
struct ArtifactCommand {  // 41
  std::uint64_t run = 0;
  RunCommand command;
  friend bool operator==(const ArtifactCommand&, const ArtifactCommand&) = default;
};
struct ArtifactCover {  // 42
  std::uint64_t artifact = 0;
  std::uint8_t cover = 0;  // 0 to 2
  friend bool operator==(const ArtifactCover&, const ArtifactCover&) = default;
};
struct ArtifactShare {  // 43
  std::uint64_t artifact = 0;
  std::uint64_t share = 0;
  std::string text;
  friend bool operator==(const ArtifactShare&, const ArtifactShare&) = default;
};
struct SchemeResponse {
  std::uint16_t status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<std::uint8_t> body;
  friend bool operator==(const SchemeResponse&, const SchemeResponse&) = default;
};
struct ArtifactAnswer {  // 44: a response, or none when the request is refused
  std::uint64_t run = 0;
  std::uint64_t serve = 0;
  std::optional<SchemeResponse> response;
  friend bool operator==(const ArtifactAnswer&, const ArtifactAnswer&) = default;
};
struct ArtifactKey {  // 45
  std::uint64_t run = 0;
  std::uint8_t key = 0;  // 0 to 2
  friend bool operator==(const ArtifactKey&, const ArtifactKey&) = default;
};
struct ArtifactTopZone {  // 69
  std::uint64_t artifact = 0;
  double top_zone = 0;
  friend bool operator==(const ArtifactTopZone&, const ArtifactTopZone&) = default;
};
struct PreviewHolderStand {  // 55
  std::uint64_t run = 0;
  WebViewConfig config;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const PreviewHolderStand&, const PreviewHolderStand&) = default;
};

// --- Camera. ---
struct CameraPanel {  // 52
  std::uint64_t view = 0;
  std::uint64_t feed = 0;
  std::string close_label;
  std::string shutter_label;
  std::string switch_label;
  std::string no_camera;
  friend bool operator==(const CameraPanel&, const CameraPanel&) = default;
};
// The camera view's state as the core holds it in one byte: 0 and 1 live
// (switchable when 1), 2 dark, 4 unavailable, 5 down.
struct CameraViewState {  // 53
  std::uint64_t view = 0;
  std::uint8_t state = 2;
  friend bool operator==(const CameraViewState&, const CameraViewState&) = default;
};
struct CameraScanCover {  // 54
  std::uint64_t view = 0;
  ChatFileOrigin origin;
  std::string title;
  std::string guide;
  std::string no_camera;
  std::string close_label;
  friend bool operator==(const CameraScanCover&, const CameraScanCover&) = default;
};

// --- Browser live views. ---
struct LiveViewCreate {  // 57
  std::uint64_t view = 0;
  std::string host_world;
  std::string document_end_script;
  std::string document_start_page_script;
  friend bool operator==(const LiveViewCreate&, const LiveViewCreate&) = default;
};
struct LiveViewPlace {  // 58
  std::uint64_t view = 0;
  std::uint64_t instance = 0;
  std::uint64_t node = 0;
  friend bool operator==(const LiveViewPlace&, const LiveViewPlace&) = default;
};
struct LiveViewDisplace {  // 59
  std::uint64_t view = 0;
  friend bool operator==(const LiveViewDisplace&, const LiveViewDisplace&) = default;
};
// A remote command (kind 60): 0, 1 text; 2 number and text; 3 two reals;
// 4, 5 a flag; 6, 7 none.
struct RemoteCommand {
  std::uint8_t command = 0;
  std::string text;
  std::uint64_t number = 0;
  double x = 0;
  double y = 0;
  bool flag = false;
  friend bool operator==(const RemoteCommand&, const RemoteCommand&) = default;
};
struct LiveViewCommand {  // 60
  std::uint64_t view = 0;
  RemoteCommand command;
  friend bool operator==(const LiveViewCommand&, const LiveViewCommand&) = default;
};

// --- Agent-page pictures. ---
struct AgentPagePictureAnswered {  // 62
  std::uint64_t pictures = 0;
  std::uint32_t block = 0;
  std::optional<std::uint32_t> item;
  std::uint8_t answer = 0;  // 0 or 1
  friend bool operator==(const AgentPagePictureAnswered&, const AgentPagePictureAnswered&) = default;
};

// --- The update window. ---
struct UpdateOffer {
  std::string version;
  std::string build;
  std::vector<std::string> notes;
  friend bool operator==(const UpdateOffer&, const UpdateOffer&) = default;
};
struct UpdaterState {
  enum class Case : std::uint8_t {
    idle = 0,
    checking = 1,
    up_to_date = 2,
    downloading = 3,
    downloading_sized = 4,
    staged = 5,
    installing = 6,
    failed = 7,
  };
  Case state = Case::idle;
  UpdateOffer offer;            // 3 to 6
  std::uint64_t received = 0;   // 4
  std::uint64_t total = 0;      // 4
  bool install_only = false;    // 5
  std::string cause;            // 7: the failure's cause word
  friend bool operator==(const UpdaterState&, const UpdaterState&) = default;
};
struct UpdateWindowButton {
  enum class Command : std::uint8_t { check = 0, install_and_restart = 1, later = 2, close = 3 };
  Command command = Command::check;
  std::string caption;
  friend bool operator==(const UpdateWindowButton&, const UpdateWindowButton&) = default;
};
struct UpdateProgress {
  enum class Case : std::uint8_t { none = 0, running = 1, measured = 2 };
  Case bar = Case::none;
  std::uint64_t done = 0;
  std::uint64_t total = 0;
  std::string label;
  friend bool operator==(const UpdateProgress&, const UpdateProgress&) = default;
};
struct UpdateWindowContent {
  std::string headline;
  std::optional<std::string> first_line;
  std::optional<std::string> second_line;
  std::optional<std::string> third_line;
  std::vector<std::string> lines;
  UpdateProgress progress;
  std::vector<UpdateWindowButton> buttons;
  std::vector<UpdateWindowButton> other_buttons;
  std::optional<std::string> further_text;
  std::string command_title;
  friend bool operator==(const UpdateWindowContent&, const UpdateWindowContent&) = default;
};
struct UpdaterStateChanged {  // 66
  UpdaterState state;
  UpdateWindowContent content;
  friend bool operator==(const UpdaterStateChanged&, const UpdaterStateChanged&) = default;
};
struct UpdaterSignal {  // 67 ended, 68 required, 84 opened
  std::uint8_t kind = 67;
  friend bool operator==(const UpdaterSignal&, const UpdaterSignal&) = default;
};

// One message of the families above.
struct FeatureDrawing {
  std::variant<ProtectedRender, ProtectedPresent, ProtectedPanelPresent, ProtectedPanelShow, ProtectedPanelSignal,
               TextShare, IssueMediaPick, ArtifactCreate, ArtifactCommand, ArtifactCover, ArtifactShare,
               ArtifactAnswer, ArtifactKey, ArtifactTopZone, PreviewHolderStand, CameraPanel, CameraViewState,
               CameraScanCover, LiveViewCreate, LiveViewPlace, LiveViewDisplace, LiveViewCommand,
               AgentPagePictureAnswered, UpdaterStateChanged, UpdaterSignal>
      message;

  [[nodiscard]] std::uint64_t kind() const;
  friend bool operator==(const FeatureDrawing&, const FeatureDrawing&) = default;
};

void encode_message(const FeatureDrawing& m, render::wire::cbor::Output& out);

}  // namespace tavrin::drawing_wire
