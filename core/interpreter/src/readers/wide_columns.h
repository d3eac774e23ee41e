#pragma once

// The check of wide columns and their grids in a compiled tree: a grid with
// a cell width stands in a wide column whose full width reaches it, and
// neither the column nor the grid narrows that width itself.

#include <optional>
#include <string>
#include <string_view>

#include "core/base/expected.h"
#include "core/interpreter/src/compile/compiler/compiled_node.h"

namespace tavrin::interpreter::definitions {

// `component` is true for a component's tree, false for a screen's.
[[nodiscard]] Expected<void, std::string> check_wide_columns(const compile::NodeBox& root, bool component);

// The node's "axis" prop when it is a text.
[[nodiscard]] std::optional<std::string_view> node_axis(const compile::CompiledNode& node);

}  // namespace tavrin::interpreter::definitions
