#pragma once

// Value records of the drawing wire that belong to no larger family: wire
// numbers, alerts, the app icon, the app lock cover, clocks, links, screen
// reports, the window's appearance and the capture records of the start
// outcome. Each is an immutable value, equal when its members are equal.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "desktop/DrawingWire/drawing_wire_reader.h"

namespace tavrin::desktop::drawing_wire {

// A record that holds one unsigned 64-bit number that the wire carries.
template <class Tag>
struct WireNumber {
  std::uint64_t raw_value = 0;
  bool operator==(const WireNumber&) const = default;
  // e.g. "WindowId { RawValue = 7 }"
  std::string to_string() const {
    return std::string(Tag::name) + " { RawValue = " + std::to_string(raw_value) + " }";
  }
};
struct WindowIdTag { static constexpr const char* name = "WindowId"; };
struct ScreenInstanceNumberTag { static constexpr const char* name = "ScreenInstanceNumber"; };
struct AlertRequestIdTag { static constexpr const char* name = "AlertRequestId"; };
struct VeskFigureNumberTag { static constexpr const char* name = "VeskFigureNumber"; };
struct ChatPhotoDragIdTag { static constexpr const char* name = "ChatPhotoDragId"; };
struct LiveConnectionNumberTag { static constexpr const char* name = "LiveConnectionNumber"; };
using WindowId = WireNumber<WindowIdTag>;
using ScreenInstanceNumber = WireNumber<ScreenInstanceNumberTag>;
using AlertRequestId = WireNumber<AlertRequestIdTag>;
using VeskFigureNumber = WireNumber<VeskFigureNumberTag>;
using ChatPhotoDragId = WireNumber<ChatPhotoDragIdTag>;
using LiveConnectionNumber = WireNumber<LiveConnectionNumberTag>;

struct AlertConfirmation {
  std::string title, message, confirm_label, cancel_label;
  bool operator==(const AlertConfirmation&) const = default;
};
struct AlertNotice {
  std::string title;
  std::optional<std::string> message;
  std::string dismiss_label;
  bool operator==(const AlertNotice&) const = default;
};

struct AppIconPixels {
  std::uint32_t side = 0;
  std::vector<std::uint8_t> bytes;  // side rows of side RGBA pixels
  bool operator==(const AppIconPixels&) const = default;
};
struct AppIconAsset {
  std::string name;
  std::uint32_t side = 0;
  bool operator==(const AppIconAsset&) const = default;
};
using AppIconPicture = std::variant<AppIconPixels, AppIconAsset>;

// Declaration order; the wire numbers them 0,1,3,2,5,4 in this order.
enum class AppLockControls : std::uint8_t { Offered, Asking, Failed, Unavailable, ForcedUnavailable, SigningOut };
struct AppLockLifted {
  bool operator==(const AppLockLifted&) const = default;
};
struct AppLockStanding {
  AppLockControls controls{};
  bool operator==(const AppLockStanding&) const = default;
};
using AppLockCover = std::variant<AppLockLifted, AppLockStanding>;

enum class ClockKind : std::uint8_t { Countdown, Elapsed, Ago };
enum class ClockStyle : std::uint8_t { Duration, Clock, Units, Short };
struct ClockFormat {
  ClockKind kind{};
  std::optional<ClockStyle> style;
  bool bare_seconds = false;
  std::optional<double> anchor;
  std::optional<std::string> prefix, suffix;
  bool operator==(const ClockFormat&) const = default;
};
struct ClockLineFlowing {
  std::string text;
  bool operator==(const ClockLineFlowing&) const = default;
};
struct ClockLineFixedWidth {
  std::string fixed, rest;
  bool operator==(const ClockLineFixedWidth&) const = default;
};
using ClockLine = std::variant<ClockLineFlowing, ClockLineFixedWidth>;
struct ClockText {
  ClockLine line;
  std::optional<std::int64_t> moment;  // milliseconds
  bool operator==(const ClockText&) const = default;
};

enum class LinkEnv : std::uint8_t { Prod, Dev, Alpha };
enum class LinkReceiptCase : std::uint8_t { Unread, NotOpened, Held, Opened };
struct LinkReceipt {
  LinkReceiptCase which{};
  LinkEnv env{};  // only for NotOpened
  bool operator==(const LinkReceipt&) const = default;
};
struct WebAuthenticationReturn {
  bool operator==(const WebAuthenticationReturn&) const = default;
};
using LinkOutcome = std::variant<WebAuthenticationReturn, LinkReceipt>;

enum class RegionMeasure : std::uint8_t { Width, Height };
struct RegionRead {
  bool flag = false;
  bool operator==(const RegionRead&) const = default;
};
struct RegionRefused {  // the one error case, NotALength
  RegionMeasure measure{};
  std::string reason;
  bool operator==(const RegionRefused&) const = default;
};
using RegionReport = std::variant<RegionRead, RegionRefused>;

enum class AppearanceMode : std::uint8_t { System, Light, Dark };

struct CaptureMount {
  std::vector<std::string> first_texts, second_texts;
  std::optional<std::uint64_t> number;
  bool operator==(const CaptureMount&) const = default;
};

enum class FrameRegistryErrorCase : std::uint8_t { ReleaseBuild, Unreadable, Malformed, UnknownFrame };
struct FrameRegistryError {
  FrameRegistryErrorCase which{};
  std::string source, reason, frame;
  bool operator==(const FrameRegistryError&) const = default;
};
enum class CaptureNeedCase : std::uint8_t {
  DrawerRootEntry, EmbeddingScreen, ScrollPosition, FrameOption, ScreenData, ChatRows,
  NativeHost, ProtectedScreen, MiniAppAnswers, ArtifactFailure, UnknownHost, UnknownSurface
};
struct CaptureNeed {
  CaptureNeedCase which{};
  std::string first, second;  // host and surface, option, or reason
  bool operator==(const CaptureNeed&) const = default;
};
enum class CaptureStartErrorCase : std::uint8_t { ReleaseBuild, Frame, Refused, Definitions, Kernel, Runtime };
struct CaptureStartError {
  CaptureStartErrorCase which{};
  std::string reason;
  std::vector<CaptureNeed> needs;
  bool operator==(const CaptureStartError&) const = default;
};

// The readers of these records. They throw `DrawingWireException`.
// The core's answer to a reported gesture.
enum class GestureMeasure : std::uint8_t { ExtentWidth, ExtentHeight, RowHeight };
struct GestureNotALength {
  GestureMeasure measure{};
  std::string text;
  bool operator==(const GestureNotALength&) const = default;
};
struct GestureItemTakesNoInput {
  bool operator==(const GestureItemTakesNoInput&) const = default;
};
using GestureReportError = std::variant<GestureNotALength, GestureItemTakesNoInput>;
struct GestureTaken {
  bool operator==(const GestureTaken&) const = default;
};
struct GestureRefused {
  GestureReportError error;
  bool operator==(const GestureRefused&) const = default;
};
using GestureOutcome = std::variant<GestureTaken, GestureRefused>;

namespace decode {
GestureOutcome gesture_outcome(DrawingWireReader& reader);
AlertConfirmation alert_confirmation(DrawingWireReader& reader);
AlertNotice alert_notice(DrawingWireReader& reader);
AppIconPicture app_icon_picture(DrawingWireReader& reader);
AppLockCover app_lock_cover(DrawingWireReader& reader);
AppLockControls app_lock_controls(DrawingWireReader& reader);
ClockFormat clock_format(DrawingWireReader& reader);
ClockText clock_text(DrawingWireReader& reader);
std::int64_t moment(DrawingWireReader& reader);
LinkOutcome link_outcome(DrawingWireReader& reader);
RegionReport region_report(DrawingWireReader& reader);
RegionRefused region_error(DrawingWireReader& reader);
std::optional<std::uint32_t> optional_caret(DrawingWireReader& reader);
AppearanceMode appearance_mode(DrawingWireReader& reader);
CaptureMount capture_mount(DrawingWireReader& reader);
std::pair<double, double> window_content_size(DrawingWireReader& reader);
FrameRegistryError frame_registry_error(DrawingWireReader& reader);
CaptureStartError capture_start_error(DrawingWireReader& reader);
CaptureNeed capture_need(DrawingWireReader& reader);
}  // namespace decode

}  // namespace tavrin::desktop::drawing_wire
