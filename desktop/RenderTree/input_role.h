#pragma once

// What a node is to pointer input: a tap target (with where it takes the
// press relative to its children and how small it may be), an atom that
// handles the pointer itself, a text field, a web view, or nothing.
//
// TODO: a target's tap effect (what a tap does: report, flip, copy, paste,
// open a menu) and its context rows come with the tap effects; the hit test
// needs only the members below.

#include <cstdint>

#include "desktop/RenderTree/hit_silhouettes.h"
#include "desktop/RenderTree/render_mirror.h"

namespace tavrin::desktop::render_tree {

enum class InputRoleKind : std::uint8_t { None, Target, AtomPointer, TextField, WebView };
enum class TargetAvailability : std::uint8_t { Enabled = 0, Disabled = 1 };
enum class TargetLayer : std::uint8_t { UnderChildren = 0, OverChildren = 1 };
enum class TargetReach : std::uint8_t { PointerAndKeyboard = 0, PointerOnly = 1 };
enum class TargetDrag : std::uint8_t { StaysTheTargets = 0, GoesToTheAtom = 1 };

struct InputRole {
  InputRoleKind kind = InputRoleKind::None;
  // Targets and text fields.
  TargetAvailability availability = TargetAvailability::Enabled;
  // Targets.
  HitMinimum minimum = HitMinimum::None;
  TargetLayer layer = TargetLayer::UnderChildren;
  TargetReach reach = TargetReach::PointerAndKeyboard;
  // Atoms that handle the pointer.
  TargetDrag drag = TargetDrag::StaysTheTargets;
  friend bool operator==(const InputRole&, const InputRole&) = default;

  [[nodiscard]] static InputRole of(const MirrorNode& node);
  // The node's gesture set holds "tap".
  [[nodiscard]] static bool receives_tap(const MirrorNode& node);
};

}  // namespace tavrin::desktop::render_tree
