#pragma once

// The checking reader that every props class reads its node's props through,
// and the fault it throws. Private to this component: `read_atom_props` is
// the only entry and hands every fault out as a value.

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "desktop/RenderTree/atom_props_base.h"
#include "desktop/WireBytes/desktop_fault.h"

namespace tavrin::desktop::render_tree {

struct AtomPropsException : DesktopFault {
  explicit AtomPropsException(AtomPropsFault f) : DesktopFault(description(f)), fault(std::move(f)) {}
  AtomPropsFault fault;
};

// Lives for one reading; holds the atom name exactly as the node carried it.
class AtomPropReader {
 public:
  AtomPropReader(std::string_view atom, const NameMap<RenderValue>& props) : atom_(atom), props_(props) {}

  // The value under the key when it is of the case; none when the key is
  // absent; `MismatchedProp` when it holds another case.
  template <class Case>
  const Case* as(std::string_view key) const {
    const RenderValue* v = render_wire::find_name(props_, key);
    if (!v) return nullptr;
    const Case* c = std::get_if<Case>(v);
    if (!c) throw AtomPropsException(MismatchedProp{atom_, std::string(key)});
    return c;
  }
  template <class Case>
  std::optional<decltype(Case::value)> optional(std::string_view key) const {
    const Case* c = as<Case>(key);
    if (!c) return std::nullopt;
    return c->value;
  }
  template <class Case>
  decltype(Case::value) required(std::string_view key) const {
    const Case* c = as<Case>(key);
    if (!c) throw missing(key);
    return c->value;
  }
  // The id of the node or gate a prop holds.
  std::optional<render_wire::RenderNodeId> node(std::string_view key) const {
    const auto* c = as<render_wire::value::Node>(key);
    if (!c) return std::nullopt;
    return render_wire::id_of(c->value);
  }
  // A text naming one member of an enumeration whose wire names `names`
  // lists in member order; a text that names none is `UnknownEnumValue`.
  template <class E, std::size_t N>
  std::optional<E> enumeration(std::string_view key, const std::array<std::string_view, N>& names) const {
    const auto* c = as<render_wire::value::String>(key);
    if (!c) return std::nullopt;
    for (std::size_t i = 0; i < N; ++i) {
      if (names[i] == c->value) return static_cast<E>(i);
    }
    throw AtomPropsException(UnknownEnumValue{atom_, std::string(key), c->value});
  }
  template <class E, std::size_t N>
  E required_enumeration(std::string_view key, const std::array<std::string_view, N>& names) const {
    const auto e = enumeration<E>(key, names);
    if (!e) throw missing(key);
    return *e;
  }
  [[nodiscard]] AtomPropsException missing(std::string_view key) const {
    return AtomPropsException(MissingProp{atom_, std::string(key)});
  }

 private:
  std::string atom_;
  const NameMap<RenderValue>& props_;
};

inline constexpr std::array<std::string_view, 5> kHapticValue = {
    "light_impact", "medium_impact", "rigid_impact", "selection", "success_notification"};

// Constructs the props record of the atom's class with the reader.
std::shared_ptr<const AtomProps> read_props_of(AtomName atom, const AtomPropReader& reader);

}  // namespace tavrin::desktop::render_tree
