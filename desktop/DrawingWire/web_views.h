#pragma once

// Web views that the core drives: HTML artifacts and widgets (kinds 40 to 45
// and 69), the preview holder's stand (55) that borrows their configuration,
// and the browser live view's remote documents (57, 58, 60). Also the answers
// of the navigation and file panel decisions. Each record is an immutable
// value, equal when its members are equal.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "desktop/DrawingWire/drawing_wire_reader.h"
#include "desktop/DrawingWire/wire_records.h"

namespace tavrin::desktop::drawing_wire {

struct ArtifactNumberTag { static constexpr const char* name = "ArtifactNumber"; };
struct WebViewRunNumberTag { static constexpr const char* name = "WebViewRunNumber"; };
struct WebViewServeNumberTag { static constexpr const char* name = "WebViewServeNumber"; };
using ArtifactNumber = WireNumber<ArtifactNumberTag>;
using WebViewRunNumber = WireNumber<WebViewRunNumberTag>;
using WebViewServeNumber = WireNumber<WebViewServeNumberTag>;

struct WebViewContentRules {
  std::string identifier, encoded;
  bool operator==(const WebViewContentRules&) const = default;
};

// How a run's pane is set up.
struct WebViewConfig {
  std::string scheme, host_url, host_world, message_handler, host_script;
  std::vector<std::string> document_scripts;
  std::optional<std::string> host_world_script;  // absent: the pane makes no host world
  WebViewContentRules content_rules;
  bool operator==(const WebViewConfig&) const = default;
};

namespace web_view_command {
struct Load {
  bool operator==(const Load&) const = default;
};
struct Evaluate {
  std::string script;
  bool operator==(const Evaluate&) const = default;
};
struct AwaitFrame {
  std::string script;
  bool operator==(const AwaitFrame&) const = default;
};
struct Destroy {
  bool page_at_end = false;
  bool operator==(const Destroy&) const = default;
};
struct Pause {
  std::string script;
  bool operator==(const Pause&) const = default;
};
struct SetPlayback {
  std::uint8_t playback = 0;  // 1 mutes the page's audio, 0 unmutes it
  bool operator==(const SetPlayback&) const = default;
};
struct Ask {
  std::uint64_t ask = 0;
  std::string script;
  bool operator==(const Ask&) const = default;
};
struct Snapshot {
  std::uint32_t width = 0, height = 0;
  bool operator==(const Snapshot&) const = default;
};
}  // namespace web_view_command
// In wire case order 0..7.
using WebViewCommand =
    std::variant<web_view_command::Load, web_view_command::Evaluate, web_view_command::AwaitFrame,
                 web_view_command::Destroy, web_view_command::Pause, web_view_command::SetPlayback,
                 web_view_command::Ask, web_view_command::Snapshot>;

enum class ArtifactCover : std::uint8_t { Loading, Failed, Lifted };
enum class WebViewPageKey : std::uint8_t { Close, RegionNext, RegionPrevious };

struct WebViewResponseHeader {
  std::string name, value;
  bool operator==(const WebViewResponseHeader&) const = default;
};
struct SchemeRespond {
  std::uint16_t status = 0;
  std::vector<WebViewResponseHeader> headers;
  std::vector<std::uint8_t> body;  // copied out of the batch
  bool operator==(const SchemeRespond&) const = default;
};
struct SchemeFail {
  bool operator==(const SchemeFail&) const = default;
};
using WebViewSchemeAnswer = std::variant<SchemeRespond, SchemeFail>;

namespace artifact {
struct Create {
  ArtifactNumber artifact;
  WebViewRunNumber run;
  WebViewConfig config;
  bool operator==(const Create&) const = default;
};
struct Command {
  WebViewRunNumber run;
  WebViewCommand command;
  bool operator==(const Command&) const = default;
};
struct Cover {
  ArtifactNumber artifact;
  ArtifactCover cover{};
  bool operator==(const Cover&) const = default;
};
struct TopZone {
  ArtifactNumber artifact;
  double height = 0;  // device-independent pixels at the artifact's top
  bool operator==(const TopZone&) const = default;
};
struct Share {
  ArtifactNumber artifact;
  std::uint64_t share = 0;
  std::string text;
  bool operator==(const Share&) const = default;
};
struct SchemeAnswer {
  WebViewRunNumber run;
  WebViewServeNumber serve;
  WebViewSchemeAnswer answer;
  bool operator==(const SchemeAnswer&) const = default;
};
struct Key {
  WebViewRunNumber run;
  WebViewPageKey key{};
  bool operator==(const Key&) const = default;
};
}  // namespace artifact
using ArtifactToDrawing = std::variant<artifact::Create, artifact::Command, artifact::Cover, artifact::TopZone,
                                       artifact::Share, artifact::SchemeAnswer, artifact::Key>;

// The configuration of a remote document's web view.
struct RemoteViewConfig {
  std::string host_world, document_start_page_script, document_end_script;
  bool operator==(const RemoteViewConfig&) const = default;
};

namespace remote_command {
struct Load {
  std::string target;
  bool operator==(const Load&) const = default;
};
struct Evaluate {
  std::string script;
  bool operator==(const Evaluate&) const = default;
};
struct Ask {
  std::uint64_t ask = 0;  // quoted again in the live view's answered event
  std::string script;
  bool operator==(const Ask&) const = default;
};
struct SetDocumentSize {
  double width = 0, height = 0;
  bool operator==(const SetDocumentSize&) const = default;
};
struct Reveal {
  bool on = false;
  bool operator==(const Reveal&) const = default;
};
struct Focus {
  bool on = false;
  bool operator==(const Focus&) const = default;
};
struct Unload {
  bool operator==(const Unload&) const = default;
};
struct Destroy {
  bool operator==(const Destroy&) const = default;
};
}  // namespace remote_command
// In wire case order 0..7.
using RemoteCommand =
    std::variant<remote_command::Load, remote_command::Evaluate, remote_command::Ask, remote_command::SetDocumentSize,
                 remote_command::Reveal, remote_command::Focus, remote_command::Unload, remote_command::Destroy>;

namespace live_view {
struct Create {
  LiveConnectionNumber connection;
  RemoteViewConfig config;
  bool operator==(const Create&) const = default;
};
struct Place {
  LiveConnectionNumber connection;
  std::uint64_t instance = 0, node = 0;
  bool operator==(const Place&) const = default;
};
struct Displace {
  LiveConnectionNumber connection;
  bool operator==(const Displace&) const = default;
};
struct Command {
  LiveConnectionNumber connection;
  RemoteCommand command;
  bool operator==(const Command&) const = default;
};
}  // namespace live_view
using LiveViewToDrawing = std::variant<live_view::Create, live_view::Place, live_view::Displace, live_view::Command>;

enum class WebViewNavigationDecision : std::uint8_t { Allow, Cancel };
enum class WebViewFilePanelDecision : std::uint8_t { Present, Refuse };

namespace decode {
// Kinds 40 to 45 and 69; another kind is refused as unknown.
ArtifactToDrawing artifact_message(std::uint64_t kind, DrawingWirePlaces& places, DrawingWireReader& reader);
// Kinds 57, 58 and 60; another kind is refused as unknown.
LiveViewToDrawing live_view_message(std::uint64_t kind, DrawingWirePlaces& places, DrawingWireReader& reader);
WebViewConfig web_view_config(DrawingWireReader& reader);
WebViewCommand web_view_command(DrawingWireReader& reader);
WebViewSchemeAnswer scheme_answer(DrawingWireReader& reader);
RemoteViewConfig remote_view_config(DrawingWireReader& reader);
RemoteCommand remote_command(DrawingWireReader& reader);
WebViewNavigationDecision navigation_decision(DrawingWireReader& reader);
WebViewFilePanelDecision file_panel_decision(DrawingWireReader& reader);
}  // namespace decode

}  // namespace tavrin::desktop::drawing_wire
