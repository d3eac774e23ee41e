#pragma once

// The atom vocabulary and the typed props of a node. `read_atom_props` turns a
// node's atom name and its props map into the props record of the atom's
// class, or gives the first fault in the order of the keys it reads. No
// defaults are applied: an absent optional prop stays absent.

#include <memory>
#include <string_view>

#include <tl/expected.hpp>

#include "desktop/RenderTree/atom_prop_classes.h"
#include "desktop/RenderTree/atom_props_base.h"

namespace tavrin::desktop::render_tree {

// Reads one node's props against its atom.
tl::expected<std::shared_ptr<const AtomProps>, AtomPropsFault> read_atom_props(std::string_view atom,
                                                                              const NameMap<RenderValue>& props);

}  // namespace tavrin::desktop::render_tree
