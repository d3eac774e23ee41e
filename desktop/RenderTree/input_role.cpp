#include "desktop/RenderTree/input_role.h"

#include <algorithm>

namespace tavrin::desktop::render_tree {

namespace {

bool has_gesture(const MirrorNode& node, std::string_view name) {
  return std::find(node.names.begin(), node.names.end(), name) != node.names.end();
}

bool one_element_at_its_tap_target(const MirrorNode& node) {
  return node.element && node.element->form == render_wire::RenderElementForm::Combined &&
         node.element->seat == render_wire::RenderElementSeat::TapTarget;
}

InputRole target(TargetAvailability availability, HitMinimum minimum, TargetLayer layer, TargetReach reach) {
  InputRole r;
  r.kind = InputRoleKind::Target;
  r.availability = availability;
  r.minimum = minimum;
  r.layer = layer;
  r.reach = reach;
  return r;
}

InputRole atom_pointer(TargetDrag drag) {
  InputRole r;
  r.kind = InputRoleKind::AtomPointer;
  r.drag = drag;
  return r;
}

TargetAvailability available(std::optional<bool> disabled) {
  return disabled == true ? TargetAvailability::Disabled : TargetAvailability::Enabled;
}

}  // namespace

bool InputRole::receives_tap(const MirrorNode& node) { return has_gesture(node, "tap"); }

InputRole InputRole::of(const MirrorNode& node) {
  if (!node.props) return {};
  const AtomProps& props = **node.props;
  constexpr auto E = TargetAvailability::Enabled;
  constexpr auto Under = TargetLayer::UnderChildren;
  constexpr auto Both = TargetReach::PointerAndKeyboard;
  switch (props.atom) {
    case AtomName::Button:
      return target(available(static_cast<const ButtonProps&>(props).disabled), HitMinimum::Control, Under, Both);
    case AtomName::Toggle:
    case AtomName::SystemMenu:
    case AtomName::TapMenu: return target(E, HitMinimum::Control, Under, Both);
    case AtomName::LongPressMenu: return target(E, HitMinimum::Control, TargetLayer::OverChildren, Both);
    case AtomName::Image:
    case AtomName::Shape:
    case AtomName::Stack:
    case AtomName::Text:
      if (receives_tap(node)) {
        return target(E, HitMinimum::None, Under,
                      one_element_at_its_tap_target(node) ? Both : TargetReach::PointerOnly);
      }
      if (has_gesture(node, "surface_press")) return target(E, HitMinimum::None, Under, TargetReach::PointerOnly);
      return {};
    case AtomName::CopyButton:
      return target(available(static_cast<const CopyButtonProps&>(props).disabled), HitMinimum::Control, Under, Both);
    case AtomName::PasteButton:
      return target(available(static_cast<const PasteButtonProps&>(props).disabled), HitMinimum::Control, Under, Both);
    case AtomName::Vesk:
      return static_cast<const VeskProps&>(props).mode == VeskProps::ModeValue::Interactive
                 ? atom_pointer(TargetDrag::StaysTheTargets)
                 : InputRole{};
    case AtomName::BubblesCalendar:
    case AtomName::ChatSearchCalendar:
    case AtomName::Slider:
    case AtomName::ChatRoom:
    case AtomName::AgentPage:
    case AtomName::ProtectedPanel: return atom_pointer(TargetDrag::StaysTheTargets);
    case AtomName::ReorderStack: return atom_pointer(TargetDrag::GoesToTheAtom);
    case AtomName::TextInput: {
      InputRole r;
      r.kind = InputRoleKind::TextField;
      // TODO: a field's availability comes from its input traits; until they
      // are read every field is enabled.
      return r;
    }
    case AtomName::HtmlArtifact:
    case AtomName::WidgetExecutor:
    case AtomName::BrowserLiveView: {
      InputRole r;
      r.kind = InputRoleKind::WebView;
      return r;
    }
    default: return {};
  }
}

}  // namespace tavrin::desktop::render_tree
