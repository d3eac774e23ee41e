#pragma once

// The batch that every boundary call returns, read strictly as a whole:
// [3, 1, [answer or null, [messages]]]. `DrawingWireDecoder` opens and closes
// the envelope and reads the answer slot; every message becomes one case of
// `ToDrawing`. The entries return the first fault as a value; nothing of a
// refused batch is handed out.
//
// Owner: the UI thread, inside one call of the core session.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <tl/expected.hpp>

#include "desktop/DrawingWire/camera.h"
#include "desktop/DrawingWire/chat_feed.h"
#include "desktop/DrawingWire/chat_files.h"
#include "desktop/DrawingWire/drawing_wire_reader.h"
#include "desktop/DrawingWire/pictures.h"
#include "desktop/DrawingWire/protected.h"
#include "desktop/DrawingWire/updater.h"
#include "desktop/DrawingWire/web_views.h"
#include "desktop/DrawingWire/wire_records.h"

namespace tavrin::desktop::drawing_wire {

template <class T>
using Decoded = tl::expected<T, DrawingWireFault>;

namespace to_drawing {
struct Render {
  WindowId window;
  ScreenInstanceNumber instance;
  std::vector<std::uint8_t> tree;  // one render-wire envelope, copied out
  bool operator==(const Render&) const = default;
};
struct WindowChange {
  WindowId window;
  std::vector<std::uint8_t> change;
  bool operator==(const WindowChange&) const = default;
};
struct InstanceGone {
  WindowId window;
  ScreenInstanceNumber instance;
  bool operator==(const InstanceGone&) const = default;
};
struct AccountEnded {
  bool operator==(const AccountEnded&) const = default;
};
struct AnswerLinkReceived {
  bool operator==(const AnswerLinkReceived&) const = default;
};
struct AlertConfirmation {
  AlertRequestId request;
  WindowId window;
  drawing_wire::AlertConfirmation confirmation;
  bool operator==(const AlertConfirmation&) const = default;
};
struct AlertNotice {
  WindowId window;
  drawing_wire::AlertNotice notice;
  bool operator==(const AlertNotice&) const = default;
};
struct VeskFigureChanged {
  VeskFigureNumber figure;
  bool operator==(const VeskFigureChanged&) const = default;
};
struct VeskCompositorBehind {
  bool operator==(const VeskCompositorBehind&) const = default;
};
struct AppLockCoverChanged {
  AppLockCover cover;
  bool operator==(const AppLockCoverChanged&) const = default;
};
struct WindowAppearance {
  AppearanceMode mode{};
  bool operator==(const WindowAppearance&) const = default;
};
struct AppIcon {
  std::optional<AppIconPicture> picture;  // absent: the executable's icons again
  bool operator==(const AppIcon&) const = default;
};
// The live view family: remote documents created, placed, taken out, commanded.
struct LiveView {
  LiveViewToDrawing message;
  bool operator==(const LiveView&) const = default;
};
// The update window: the updater's state and content, end, requirement, opening.
struct Updater {
  UpdaterToDrawing message;
  bool operator==(const Updater&) const = default;
};
// Artifacts and widgets in web view panes: runs, commands, covers, shares,
// scheme answers, page keys and top zones.
struct Artifact {
  ArtifactToDrawing message;
  bool operator==(const Artifact&) const = default;
};
// The camera panel of a chat room, camera view states and the QR scan cover.
struct Camera {
  CameraToDrawing message;
  bool operator==(const Camera&) const = default;
};
// A text offered through the share picker; reported back with its number.
struct TextShare {
  std::uint64_t share = 0;
  ChatFileOrigin origin;
  std::string text;
  bool operator==(const TextShare&) const = default;
};
// A web view the desktop holds with this configuration and size.
struct PreviewHolderStand {
  std::uint64_t holder = 0;
  WebViewConfig config;
  std::pair<std::uint32_t, std::uint32_t> size;  // in wire order
  bool operator==(const PreviewHolderStand&) const = default;
};
// Files the person may pick for an issue report, 1 to 255 of them.
struct IssueMediaPick {
  std::uint64_t pick = 0;
  WindowId window;
  std::uint8_t limit = 1;
  bool operator==(const IssueMediaPick&) const = default;
};
// Whether a picture stands for a place of a stand of page pictures.
struct AgentPagePictureAnswered {
  AgentPagePicturesNumber pictures;
  PagePicturePlace place;
  PagePictureAnswer answer{};
  bool operator==(const AgentPagePictureAnswered&) const = default;
};
struct ChatPhotoDragStaged {
  ChatPhotoDragId drag;
  bool staged = false;
  bool operator==(const ChatPhotoDragStaged&) const = default;
};
// The chat family: feed updates and ends, films, dictation levels, QR chips.
struct Chat {
  ChatToDrawing message;
  bool operator==(const Chat&) const = default;
};
// The chat file family: sheets, save dialogs, shares, photo originals, QR chips.
struct ChatFile {
  ChatFileToDrawing message;
  bool operator==(const ChatFile&) const = default;
};
// Protected screens (kinds 4, 13, 14) and protected panels (kinds 80 to 83).
struct Protected {
  ProtectedToDrawing message;
  bool operator==(const Protected&) const = default;
};
struct ProtectedPanel {
  ProtectedPanelToDrawing message;
  bool operator==(const ProtectedPanel&) const = default;
};
struct CaptureMounted {
  WindowId window;
  CaptureMount mount;
  bool operator==(const CaptureMounted&) const = default;
};
struct CaptureWindowVisibility {
  WindowId window;
  bool visible = false;
  bool operator==(const CaptureWindowVisibility&) const = default;
};
}  // namespace to_drawing

using ToDrawing = std::variant<
    to_drawing::Render, to_drawing::WindowChange, to_drawing::InstanceGone, to_drawing::AccountEnded,
    to_drawing::AnswerLinkReceived, to_drawing::Chat, to_drawing::Protected, to_drawing::ProtectedPanel,
    to_drawing::ChatFile, to_drawing::AlertConfirmation, to_drawing::AlertNotice, to_drawing::VeskFigureChanged,
    to_drawing::VeskCompositorBehind, to_drawing::TextShare, to_drawing::AppLockCoverChanged,
    to_drawing::WindowAppearance, to_drawing::AppIcon, to_drawing::IssueMediaPick, to_drawing::Camera,
    to_drawing::Artifact, to_drawing::PreviewHolderStand, to_drawing::LiveView, to_drawing::AgentPagePictureAnswered,
    to_drawing::Updater, to_drawing::ChatPhotoDragStaged, to_drawing::CaptureMounted,
    to_drawing::CaptureWindowVisibility>;

// The answer to the launch.
struct AppStartError {
  enum class Case : std::uint8_t { Runtime, Transport, Kernel, PhoneTable, ServerTarget } which{};
  std::string reason;
  bool operator==(const AppStartError&) const = default;
};
struct VeskLedgerError {
  enum class Case : std::uint8_t { Unreadable, Malformed } which{};
  std::string source, reason;
  bool operator==(const VeskLedgerError&) const = default;
};
struct NativeStartRefusal {
  std::string text;
  bool operator==(const NativeStartRefusal&) const = default;
};
using StartRefusal =
    std::variant<AppStartError, VeskLedgerError, FrameRegistryError, CaptureStartError, NativeStartRefusal>;
struct Started {
  std::uint64_t handle = 0;
  std::optional<std::pair<double, double>> window_content_size;
  Ticks duration{};
  bool operator==(const Started&) const = default;
};
struct Refused {
  StartRefusal refusal;
  bool operator==(const Refused&) const = default;
};
using StartOutcome = std::variant<Started, Refused>;

// Pairs a desktop-to-core kind with the reader of its answer's value.
template <class T>
struct AnswerForm {
  std::uint64_t kind = 0;
  T (*read)(DrawingWireReader&) = nullptr;
};

template <class T>
struct AskedBatch {
  T answer;
  std::vector<ToDrawing> messages;
};

namespace schema {
// Whether the number names a desktop-to-core message kind.
bool is_kind_to_core(std::uint64_t kind);
}  // namespace schema

namespace decode {
ToDrawing message(DrawingWireReader& reader);
StartOutcome start_outcome(DrawingWireReader& reader);
bool flag(DrawingWireReader& reader);
std::vector<std::string> texts(DrawingWireReader& reader);
std::optional<std::string> optional_text(DrawingWireReader& reader);
}  // namespace decode

namespace detail {
// Reads the envelope up to the answer slot; returns the body's places with the
// answer slot claimed.
DrawingWirePlaces open_batch(DrawingWireReader& reader);
// Reads an answer slot's head: refuses null and a kind other than `kind`,
// leaves the reader at the value with its places claimed.
DrawingWirePlaces open_answer(DrawingWireReader& reader, std::uint64_t kind);
std::vector<ToDrawing> close_batch(DrawingWireReader& reader, DrawingWirePlaces& body);
void close_pure_answer(DrawingWireReader& reader, DrawingWirePlaces& body);
}  // namespace detail

class DrawingWireDecoder {
 public:
  static Decoded<std::vector<ToDrawing>> messages(std::span<const std::uint8_t> bytes);

  template <class T>
  static Decoded<AskedBatch<T>> asked(std::span<const std::uint8_t> bytes, const AnswerForm<T>& form) {
    try {
      DrawingWireReader reader(bytes);
      DrawingWirePlaces body = detail::open_batch(reader);
      DrawingWirePlaces answer = detail::open_answer(reader, form.kind);
      T value = form.read(reader);
      answer.close(reader);
      auto list = detail::close_batch(reader, body);
      return AskedBatch<T>{std::move(value), std::move(list)};
    } catch (const DrawingWireException& e) {
      return tl::unexpected(e.fault());
    }
  }

  template <class T>
  static Decoded<T> pure_answer(std::span<const std::uint8_t> bytes, const AnswerForm<T>& form) {
    try {
      DrawingWireReader reader(bytes);
      DrawingWirePlaces body = detail::open_batch(reader);
      DrawingWirePlaces answer = detail::open_answer(reader, form.kind);
      T value = form.read(reader);
      answer.close(reader);
      detail::close_pure_answer(reader, body);
      return value;
    } catch (const DrawingWireException& e) {
      return tl::unexpected(e.fault());
    }
  }
};

}  // namespace tavrin::desktop::drawing_wire
