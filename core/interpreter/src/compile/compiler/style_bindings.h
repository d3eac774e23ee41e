#pragma once

// A compiled style's bound values, resolved against the live scope when a
// node is rendered: bound numbers land in their targets (through the same
// writer as literal numbers), the bound background and glass tint are read as
// color literals (a text that is none leaves the color absent), the bound
// hit flag sets or clears the hit-disabled mark, and bound corner radii take
// the numbers their expressions give. A style without bound values is handed
// back as it is, never copied.
//
// Pure; the kernel's thread.

#include <memory>
#include <optional>

#include "core/interpreter/src/compile/compiler/compiled_node.h"
#include "core/interpreter/src/expression/evaluate.h"

namespace tavrin::interpreter::compile::style {

// Writes one number: a plain kind into its slot ("padding" all four sides,
// "padding_horizontal" leading and trailing, "padding_vertical" top and
// bottom, "width" the width in points), the width fraction with its cap.
void set_number(CompiledStyle& style, const StyleTarget& target, double value);

[[nodiscard]] bool has_bindings(const CompiledStyle& style) noexcept;

// The style itself when it has no bound values, else a resolved copy whose
// bound values are gone.
[[nodiscard]] std::shared_ptr<const CompiledStyle> apply_bindings(std::shared_ptr<const CompiledStyle> style,
                                                                  const expression::EvaluationScope& scope);

// The style as rendering draws it: bindings resolved, then the font size and
// the line height multiplied by the text scale when one is given. Copies
// only where bindings or the scale require it.
[[nodiscard]] std::shared_ptr<const CompiledStyle> lower_for_render(std::shared_ptr<const CompiledStyle> style,
                                                                    const expression::EvaluationScope& scope,
                                                                    std::optional<double> text_scale);

}  // namespace tavrin::interpreter::compile::style
