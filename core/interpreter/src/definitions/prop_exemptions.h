#pragma once

// Two small rules of node trees: the props a render tree's prop collection
// passes over, and a destination that must expand to exactly one node.
//
// Pure; the kernel's thread or the definition compiler's.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/expected.h"
#include "core/base/json_value.h"
#include "core/interpreter/src/expansion/expander.h"

namespace tavrin::interpreter::definitions {

// True for "markdown", "cell_width", "back_action", "wide_column",
// "link_origin", "confirming_action", "dismissing_surface" and
// "lazy_in_fixed_extent" of any atom, "logo_size" of "qr_code", and "params"
// and "route" of "embedded_screen". Names compare byte for byte.
[[nodiscard]] bool is_exempt_prop(std::string_view atom, std::string_view prop) noexcept;

// The destination's tree expanded to its one node: none for an absent tree;
// an expansion failure as it is, except that a tree that is not one node
// fails with "destination N must hold one node".
[[nodiscard]] Expected<std::optional<json::JsonValue>, std::string> destination_node(
    std::uint64_t number, const json::JsonValue* tree, const expansion::ComponentResolver& components,
    const expansion::NodePropTable& node_props);

}  // namespace tavrin::interpreter::definitions
