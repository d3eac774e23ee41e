#include "desktop/RenderTree/atom_props.h"

#include <array>

#include "desktop/RenderTree/atom_prop_reader.h"
#include "desktop/WireBytes/overloaded.h"

namespace tavrin::desktop::render_tree {
namespace {

constexpr std::array<std::string_view, 41> kWireNames = {
    "agent_page",      "attached_list",  "audio_spectrum",   "avatar",         "browser_live_view",
    "bubbles_calendar", "button",        "centered_column",  "chat_room",      "chat_search_calendar",
    "copy_button",     "embedded_screen", "flow",            "grid",           "html_artifact",
    "image",           "vesk",           "long_press_menu",  "nested_nav",     "paste_button",
    "popover",         "progress_spinner", "progressive_blur", "protected_panel", "qr_code",
    "reorder_stack",   "screen",         "scroll",           "shape",          "slider",
    "spacer",          "stack",          "system_cover",     "system_menu",    "system_sheet",
    "tap_menu",        "text",           "text_input",       "toggle",         "video_sequence",
    "widget_executor"};

}  // namespace

std::optional<AtomName> atom_named(std::string_view name) {
  for (std::size_t i = 0; i < kWireNames.size(); ++i) {
    if (kWireNames[i] == name) return static_cast<AtomName>(i);
  }
  return std::nullopt;
}

std::string_view wire_name(AtomName atom) { return kWireNames[static_cast<std::size_t>(atom)]; }

std::string description(const AtomPropsFault& fault) {
  return std::visit(
      Overloaded{
          [](const UnknownAtom& f) { return "no vocabulary declares the atom " + f.atom; },
          [](const MissingProp& f) { return "a node of atom " + f.atom + " carries no prop " + f.prop; },
          [](const MismatchedProp& f) {
            return "prop " + f.prop + " of atom " + f.atom + " carries a value of another kind";
          },
          [](const UnknownEnumValue& f) {
            return "prop " + f.prop + " of atom " + f.atom + " carries the unknown name " + f.value;
          },
      },
      fault);
}

std::string to_string(const AtomPropsFault& fault) {
  return std::visit(
      Overloaded{
          [](const UnknownAtom& f) { return "UnknownAtom { Atom = " + f.atom + " }"; },
          [](const MissingProp& f) { return "MissingProp { Atom = " + f.atom + ", Prop = " + f.prop + " }"; },
          [](const MismatchedProp& f) { return "MismatchedProp { Atom = " + f.atom + ", Prop = " + f.prop + " }"; },
          [](const UnknownEnumValue& f) {
            return "UnknownEnumValue { Atom = " + f.atom + ", Prop = " + f.prop + ", Value = " + f.value + " }";
          },
      },
      fault);
}

tl::expected<std::shared_ptr<const AtomProps>, AtomPropsFault> read_atom_props(std::string_view atom,
                                                                              const NameMap<RenderValue>& props) {
  const auto name = atom_named(atom);
  if (!name) return tl::unexpected(AtomPropsFault(UnknownAtom{std::string(atom)}));
  try {
    return read_props_of(*name, AtomPropReader(atom, props));
  } catch (const AtomPropsException& e) {
    return tl::unexpected(e.fault);
  }
}

}  // namespace tavrin::desktop::render_tree
