#pragma once

// The atom vocabulary, the faults of reading a node's props, and the base of
// every props record.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "desktop/RenderWire/render_records.h"

namespace tavrin::desktop::render_tree {

using render_wire::RenderValue;
template <class T>
using NameMap = render_wire::NameMap<T>;

enum class AtomName : std::uint8_t {
  AgentPage, AttachedList, AudioSpectrum, Avatar, BrowserLiveView, BubblesCalendar, Button, CenteredColumn,
  ChatRoom, ChatSearchCalendar, CopyButton, EmbeddedScreen, Flow, Grid, HtmlArtifact, Image, Vesk,
  LongPressMenu, NestedNav, PasteButton, Popover, ProgressSpinner, ProgressiveBlur, ProtectedPanel, QrCode,
  ReorderStack, Screen, Scroll, Shape, Slider, Spacer, Stack, SystemCover, SystemMenu, SystemSheet, TapMenu,
  Text, TextInput, Toggle, VideoSequence, WidgetExecutor
};

// The atom whose wire name equals the text exactly, or none.
std::optional<AtomName> atom_named(std::string_view name);
std::string_view wire_name(AtomName atom);

struct UnknownAtom {
  std::string atom;
  bool operator==(const UnknownAtom&) const = default;
};
struct MissingProp {
  std::string atom, prop;
  bool operator==(const MissingProp&) const = default;
};
struct MismatchedProp {
  std::string atom, prop;
  bool operator==(const MismatchedProp&) const = default;
};
struct UnknownEnumValue {
  std::string atom, prop, value;
  bool operator==(const UnknownEnumValue&) const = default;
};
using AtomPropsFault = std::variant<UnknownAtom, MissingProp, MismatchedProp, UnknownEnumValue>;
std::string description(const AtomPropsFault& fault);
// e.g. "MissingProp { Atom = copy_button, Prop = text }"
std::string to_string(const AtomPropsFault& fault);

// The base of every props record; a record is told apart by its class.
struct AtomProps {
  virtual ~AtomProps() = default;
  AtomName atom{};
};

// The haptic feedback that buttons, menus and sliders ask for; one
// enumeration serves every atom that carries a haptic prop.
enum class HapticValue : std::uint8_t { LightImpact, MediumImpact, RigidImpact, Selection, SuccessNotification };

}  // namespace tavrin::desktop::render_tree
