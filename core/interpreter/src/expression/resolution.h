#pragma once

// Path resolution over JSON values: member, index and key steps over
// objects, arrays and texts, with the computed members "length",
// "line_count" and "trim". Never fails: a step that reaches nothing ends the
// walk with null.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/json_value.h"
#include "core/interpreter/src/expression/expression.h"

namespace tavrin::interpreter::expression {

// The value `steps` reach from `root`; an empty path gives the root. A
// computed step left in the path reaches nothing.
[[nodiscard]] JsonValue resolve_path(const JsonValue& root, const std::vector<PathSegment>& steps);
// The same, starting at `steps[first]`.
[[nodiscard]] JsonValue resolve_path_from(const JsonValue& root, const std::vector<PathSegment>& steps,
                                          std::size_t first);
// An array's element or a text's character (counted in Unicode scalar
// values) at `index`.
[[nodiscard]] std::optional<JsonValue> at_index(const JsonValue& value, std::int64_t index);
// The text without Unicode white space at either end.
[[nodiscard]] std::string trim_white_space(std::string_view text);

}  // namespace tavrin::interpreter::expression
