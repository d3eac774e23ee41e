#pragma once

// The atom vocabulary and the typed props of a node. `read_atom_props` turns a
// node's atom name and its props map into the props record of the atom's
// class, or gives the first fault in the order of the keys it reads. No
// defaults are applied: an absent optional prop stays absent.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <tl/expected.hpp>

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

struct ChatSearchCalendarProps final : AtomProps {};
struct SystemSheetProps final : AtomProps {};
struct EmbeddedScreenProps final : AtomProps {
  std::optional<double> instance;
};
struct FlowProps final : AtomProps {
  std::optional<double> spacing;
};
struct SystemCoverProps final : AtomProps {
  std::optional<bool> when;
};
// TODO: the props classes of the other atoms (layout, text and controls,
// media, chat, web, figure and agent page) are not written yet. Until they
// are, a node of such an atom gets this record, which reads no prop, so no
// fault of those props is reported.
struct NotYetReadProps final : AtomProps {};

// Reads one node's props against its atom.
tl::expected<std::shared_ptr<const AtomProps>, AtomPropsFault> read_atom_props(std::string_view atom,
                                                                              const NameMap<RenderValue>& props);

}  // namespace tavrin::desktop::render_tree
