#pragma once

// The camera of a chat room and the scan cover of a friend's QR code (kinds
// 52 to 54): the panels the core stands and the states of their views. Each
// record is an immutable value, equal when its members are equal.

#include <cstdint>
#include <string>
#include <variant>

#include "desktop/DrawingWire/chat_feed.h"
#include "desktop/DrawingWire/chat_files.h"
#include "desktop/DrawingWire/drawing_wire_reader.h"
#include "desktop/DrawingWire/wire_records.h"

namespace tavrin::desktop::drawing_wire {

struct CameraViewNumberTag { static constexpr const char* name = "CameraViewNumber"; };
using CameraViewNumber = WireNumber<CameraViewNumberTag>;

struct ChatRoomCameraLabels {
  std::string close, take_photo, switch_camera, unavailable;
  bool operator==(const ChatRoomCameraLabels&) const = default;
};
struct FriendQrScanLabels {
  std::string title, guide, camera_unavailable, close;
  bool operator==(const FriendQrScanLabels&) const = default;
};

namespace camera_view_state {
struct Dark {
  bool operator==(const Dark&) const = default;
};
struct Live {
  bool switchable = false;
  bool operator==(const Live&) const = default;
};
struct Unavailable {
  bool operator==(const Unavailable&) const = default;
};
struct Down {
  bool operator==(const Down&) const = default;
};
}  // namespace camera_view_state
// In wire case order 0..3.
using CameraViewState = std::variant<camera_view_state::Dark, camera_view_state::Live,
                                     camera_view_state::Unavailable, camera_view_state::Down>;

// Which control of the panel was pressed; the desktop writes it back.
enum class CameraPanelControl : std::uint8_t { Close, Shutter, Switch };

namespace camera {
struct Panel {
  CameraViewNumber view;
  ChatFeedId feed;
  ChatRoomCameraLabels labels;
  bool operator==(const Panel&) const = default;
};
struct ViewState {
  CameraViewNumber view;
  CameraViewState state;
  bool operator==(const ViewState&) const = default;
};
struct ScanCover {
  CameraViewNumber view;
  ChatFileOrigin origin;
  FriendQrScanLabels labels;
  bool operator==(const ScanCover&) const = default;
};
}  // namespace camera
using CameraToDrawing = std::variant<camera::Panel, camera::ViewState, camera::ScanCover>;

namespace decode {
// Kinds 52, 53 and 54; another kind is refused as unknown.
CameraToDrawing camera_message(std::uint64_t kind, DrawingWirePlaces& places, DrawingWireReader& reader);
ChatRoomCameraLabels camera_labels(DrawingWireReader& reader);
FriendQrScanLabels scan_labels(DrawingWireReader& reader);
CameraViewState camera_view_state(DrawingWireReader& reader);
}  // namespace decode

}  // namespace tavrin::desktop::drawing_wire
