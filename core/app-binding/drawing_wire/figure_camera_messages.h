#pragma once

// The companion figure messages (kinds 50 to 57, 60 to 68, 73 to 77) and the
// camera messages (160 to 164).

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "core/base/cbor_reader.h"

namespace tavrin::drawing_wire {

// How a shown figure is specified; `framing` and `mode` are cases 0 to 2,
// passed to the renderer as they are.
struct VeskFigureTraits {
  std::string glyph;
  std::string name;
  std::string material;
  std::string color;
  std::string voice;
  std::string activity;
  float size = 0;
  std::optional<float> canvas_size;
  std::uint8_t framing = 0;
  std::uint8_t mode = 0;
  friend bool operator==(const VeskFigureTraits&, const VeskFigureTraits&) = default;
};

struct VeskPoint {
  float x = 0;
  float y = 0;
  friend bool operator==(const VeskPoint&, const VeskPoint&) = default;
};

// Kinds 50 (open) and 52 (update).
struct VeskFigureDescribed {
  bool update = false;
  VeskFigureTraits traits;
  friend bool operator==(const VeskFigureDescribed&, const VeskFigureDescribed&) = default;
};
// Kinds 53 (attached), 54 (window visible), 55 (content visible) and 68
// (held off): one flag of the figure.
struct VeskFigureFlag {
  enum class Flag : std::uint8_t { attached, window_visible, content_visible, held_off };
  Flag flag = Flag::attached;
  bool value = false;
  friend bool operator==(const VeskFigureFlag&, const VeskFigureFlag&) = default;
};
struct VeskFigureScale {  // 56
  float scale = 1;
  friend bool operator==(const VeskFigureScale&, const VeskFigureScale&) = default;
};
// Kinds 61 (asked: whether the point hits the figure), 62 (pressed) and 63
// (moved): the pointer's point in the figure's frame and the frame's size.
struct VeskPointer {
  enum class Case : std::uint8_t { contains, pressed, moved };
  Case what = Case::contains;
  VeskPoint point;
  VeskPoint size;
  friend bool operator==(const VeskPointer&, const VeskPointer&) = default;
};
// The kinds that carry the figure number alone: 51 close, 57 presentation
// (asked), 60 still image (asked), 64 pointer released, 65 pointer
// cancelled, 66 description (asked), 75 live end (asked).
struct VeskFigureAsked {
  std::uint8_t kind = 51;
  friend bool operator==(const VeskFigureAsked&, const VeskFigureAsked&) = default;
};
struct VeskLiveStart {  // 73, asked
  std::uint64_t surface = 0;  // a pointer value, never 0
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const VeskLiveStart&, const VeskLiveStart&) = default;
};
struct VeskLiveResize {  // 74
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const VeskLiveResize&, const VeskLiveResize&) = default;
};

struct VeskToCore {
  std::uint64_t figure = 0;
  std::variant<VeskFigureDescribed, VeskFigureFlag, VeskFigureScale, VeskPointer, VeskFigureAsked, VeskLiveStart,
               VeskLiveResize>
      message;
  friend bool operator==(const VeskToCore&, const VeskToCore&) = default;
};
// The figure kinds that name no figure.
struct VeskUnassignedImage {  // 67, pure question
  std::uint32_t side = 0;
  friend bool operator==(const VeskUnassignedImage&, const VeskUnassignedImage&) = default;
};
struct VeskDeviceForCompositor {  // 76, asked
  friend bool operator==(const VeskDeviceForCompositor&, const VeskDeviceForCompositor&) = default;
};
struct VeskCompositorTook {  // 77
  std::uint64_t device = 0;
  friend bool operator==(const VeskCompositorTook&, const VeskCompositorTook&) = default;
};

struct CameraComposerEntry {  // 160
  std::uint64_t feed = 0;
  friend bool operator==(const CameraComposerEntry&, const CameraComposerEntry&) = default;
};
struct CameraViewStood {  // 161, asked: a flag
  std::uint64_t view = 0;
  std::uint64_t visual = 0;  // a pointer value, never 0
  friend bool operator==(const CameraViewStood&, const CameraViewStood&) = default;
};
struct CameraViewContentVisible {  // 162
  std::uint64_t view = 0;
  bool visible = false;
  friend bool operator==(const CameraViewContentVisible&, const CameraViewContentVisible&) = default;
};
struct CameraPanelPressed {  // 163
  std::uint64_t view = 0;
  std::uint8_t control = 0;  // 0 to 2, in the card's order
  friend bool operator==(const CameraPanelPressed&, const CameraPanelPressed&) = default;
};
struct CameraScanCoverGone {  // 164
  std::uint64_t cover = 0;
  friend bool operator==(const CameraScanCoverGone&, const CameraScanCoverGone&) = default;
};

using FigureCameraMessage =
    std::variant<VeskToCore, VeskUnassignedImage, VeskDeviceForCompositor, VeskCompositorTook, CameraComposerEntry,
                 CameraViewStood, CameraViewContentVisible, CameraPanelPressed, CameraScanCoverGone>;

[[nodiscard]] Result<std::optional<FigureCameraMessage>> read_figure_camera_message(std::uint64_t kind,
                                                                                   cbor::Reader& reader,
                                                                                   cbor::Places& places);

[[nodiscard]] Result<VeskFigureTraits> read_vesk_figure_traits(cbor::Reader& reader);

}  // namespace tavrin::drawing_wire
