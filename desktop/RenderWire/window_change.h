#pragma once

// The window change of the render wire (envelope kind 2): the shell's layout,
// the screen instances and overlays that stand in the window and where, how
// the change animates, and the window's colours.

#include <array>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "desktop/RenderWire/render_records.h"

namespace tavrin::desktop::render_wire {

struct RenderRect {
  double x = 0, y = 0, width = 0, height = 0;
  bool operator==(const RenderRect&) const = default;
};

enum class SidebarLayoutCase : std::uint8_t { Expanded, Collapsed, Overlay };
enum class ContentLayoutCase : std::uint8_t { TabOnly, PaneBeside, PaneReplacing };
enum class ButtonRowCase : std::uint8_t { Hidden, OverContent, OverSidebar };
// A case with its frames in wire order (Expanded 2, Overlay 3; TabOnly 1,
// PaneBeside 5, PaneReplacing 2).
struct SidebarLayout {
  SidebarLayoutCase which{};
  std::vector<RenderRect> frames;
  bool operator==(const SidebarLayout&) const = default;
};
struct ContentLayout {
  ContentLayoutCase which{};
  std::vector<RenderRect> frames;
  bool operator==(const ContentLayout&) const = default;
};
struct WindowButtonRow {
  ButtonRowCase which{};
  double height = 0;
  bool operator==(const WindowButtonRow&) const = default;
};
struct ShellLayout {
  RenderRect sidebar_edge;
  SidebarLayout sidebar;
  RenderRect sheet_region;
  ContentLayout content;
  WindowButtonRow button_row;
  bool operator==(const ShellLayout&) const = default;
};
struct WholeWindowLayout {
  RenderRect frame;
  bool operator==(const WholeWindowLayout&) const = default;
};
using WindowLayout = std::variant<ShellLayout, WholeWindowLayout>;

enum class DefinitionRouteCardSurface : std::uint8_t { White, Dark };
enum class ScreenRoleCase : std::uint8_t { Sidebar, TabRegion, PaneItem, FullSheet, Card };
struct ScreenRole {
  ScreenRoleCase which{};
  DefinitionRouteCardSurface surface{};  // for Card
  bool operator==(const ScreenRole&) const = default;
};
enum class StandingKindCase : std::uint8_t { Screen, RegistryOverlay, WholeWindow, ScreenOverlay };
struct StandingKind {
  StandingKindCase which{};
  ScreenRole role;            // Screen
  bool pointer = false;       // RegistryOverlay, ScreenOverlay
  std::uint64_t overlay = 0;  // ScreenOverlay
  bool operator==(const StandingKind&) const = default;
};
enum class PlacementCase : std::uint8_t { InFrame, Modal, OwnerSurface };
struct Placement {
  PlacementCase which{};
  RenderRect frame;
  double top_inset = 0;
  bool operator==(const Placement&) const = default;
};
enum class StandingVisibility : std::uint8_t { Shown, Hidden, Leaving };
struct StandingItem {
  std::uint64_t instance = 0;
  StandingKind kind;
  Placement placement;
  StandingVisibility visibility = StandingVisibility::Shown;
  bool takes_input = false;
  bool operator==(const StandingItem&) const = default;
};

struct RenderSheetFade {
  RenderCurve first, second;
  double duration = 0;
  bool operator==(const RenderSheetFade&) const = default;
};
enum class StackTransitionCase : std::uint8_t { None, Push, Pop, Fade };
struct StackTransition {
  StackTransitionCase which = StackTransitionCase::None;
  std::optional<RenderStackPlay> play;  // Push, Pop
  std::optional<RenderSheetFade> fade;  // Fade
  bool operator==(const StackTransition&) const = default;
};
struct WindowTransition {
  std::optional<RenderCurve> regions_settle;  // none: Instant
  StackTransition stack;
  std::optional<RenderCurve> splash_dissolve;  // none: None
  bool operator==(const WindowTransition&) const = default;
};

struct RenderChatPhotoZoom {
  std::array<double, 3> multiples{};
  std::optional<RenderCurve> curve;
  bool operator==(const RenderChatPhotoZoom&) const = default;
};
struct RenderChatPhotoViewer {
  std::optional<RenderCurve> first_play, second_play;
  std::optional<RenderChatPhotoZoom> zoom;
  std::optional<std::array<double, 8>> qr_chip;
  bool operator==(const RenderChatPhotoViewer&) const = default;
};

enum class AppSwitcherPicture : std::uint8_t { Shown, Covered };
enum class PageGround : std::uint8_t { Light, Dark };

struct WindowChange {
  WindowLayout layout;
  double modal_width = 0, modal_height = 0;
  std::vector<StandingItem> items;
  WindowTransition transition;
  RenderColor surface_colour;
  std::array<RenderColor, 8> presentation_colours;
  bool capture_exclusion = false;
  AppSwitcherPicture app_switcher_picture{};
  RenderChatPhotoViewer photo_viewer;
  std::optional<PageGround> page_ground;
  bool operator==(const WindowChange&) const = default;
};

namespace decode {
WindowChange window_change(RenderWireReader& reader);
RenderChatPhotoViewer photo_viewer(RenderWireReader& reader);
}  // namespace decode

}  // namespace tavrin::desktop::render_wire
