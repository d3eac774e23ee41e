#include "core/interpreter/src/readers/wide_columns.h"

#include <cmath>
#include <vector>

namespace tavrin::interpreter::definitions {
namespace {

using compile::CompiledNode;
using compile::CompiledStyle;

// Where a node stands: 0 the full width reaches it, 1 something above
// narrowed it, 2 the full width of a wide column reaches it, 3 a node inside
// a wide column narrowed it.
enum Context : std::uint8_t { Full = 0, Narrowed = 1, Column = 2, ColumnNarrowed = 3 };

bool bound_to_width(const compile::BoundStyleValue& value) {
  if (const auto* slot = std::get_if<compile::NumberSlot>(&value.target)) {
    switch (slot->slot) {
      case 0: case 1: case 5: case 6: case 7: case 8: case 23: return true;
      default: return false;
    }
  }
  return true;
}

// No width, no horizontal padding, no min width or aspect ratio, literal or bound.
bool declares_no_width(const CompiledStyle& look) {
  if (!std::holds_alternative<std::monostate>(look.width) || look.padding.leading || look.padding.trailing ||
      look.numbers[8] || look.numbers[23]) {
    return false;
  }
  if (look.bound) {
    for (const auto& value : *look.bound) {
      if (bound_to_width(value)) return false;
    }
  }
  return true;
}

bool max_width_fill(const CompiledStyle& look) { return std::holds_alternative<compile::FillWidth>(look.max_width); }

bool passes_width(const CompiledNode& node, bool start) {
  const auto axis = node_axis(node);
  const bool full = node.atom == "screen" || (node.atom == "scroll" && axis == "v") ||
                    (node.atom == "stack" && (axis == "v" || axis == "z"));
  return full && (start || max_width_fill(node.look)) && declares_no_width(node.look);
}

}  // namespace

std::optional<std::string_view> node_axis(const CompiledNode& node) {
  const compile::CompiledProp* axis = node.prop("axis");
  const auto* text = axis ? std::get_if<compile::CompiledProp::Text>(&axis->value) : nullptr;
  return text ? std::optional<std::string_view>(text->text) : std::nullopt;
}

Expected<void, std::string> check_wide_columns(const compile::NodeBox& root, bool component) {
  struct Entry {
    const CompiledNode* node;
    Context context;
    bool start;
  };
  std::vector<Entry> stack{{root.get(), Full, true}};
  while (!stack.empty()) {
    const Entry entry = stack.back();
    stack.pop_back();
    const CompiledNode& node = *entry.node;
    const compile::CompiledProp* wide_prop = node.prop("wide_column");
    const bool wide = wide_prop != nullptr && wide_prop->is_true();
    const compile::CompiledProp* cell_prop = node.prop("cell_width");
    const double* cell = cell_prop ? std::get_if<double>(&cell_prop->value) : nullptr;
    const std::string wide_at = node.atom + ".wide_column";
    const std::string cell_at = node.atom + ".cell_width";
    if (cell != nullptr) {
      if (component) return tl::unexpected((wide ? wide_at : cell_at) + ": stands only in a screen's tree");
      if (!(std::isfinite(*cell) && *cell > 0)) return tl::unexpected(cell_at + ": must be a positive number");
      if (entry.context == Full || entry.context == Narrowed) {
        return tl::unexpected(cell_at + ": the grid stands in no wide_column");
      }
      if (entry.context == ColumnNarrowed) {
        return tl::unexpected(cell_at + ": a node between the wide_column and the grid narrows its width");
      }
      if (!max_width_fill(node.look) || !declares_no_width(node.look)) {
        return tl::unexpected(cell_at + ": the grid declares its own width or horizontal padding");
      }
      if (wide) return tl::unexpected(wide_at + ": a wide_column stands inside another");
    } else if (wide) {
      if (component) return tl::unexpected(wide_at + ": stands only in a screen's tree");
      if (entry.context == Column || entry.context == ColumnNarrowed) {
        return tl::unexpected(wide_at + ": a wide_column stands inside another");
      }
      if (entry.context == Narrowed) return tl::unexpected(wide_at + ": a node above the column narrows the region");
      if (node_axis(node) == "h") return tl::unexpected(wide_at + ": an axis h stack is not a column");
      if (!std::holds_alternative<std::monostate>(node.look.max_width) || !declares_no_width(node.look)) {
        return tl::unexpected(wide_at + ": the column declares its own width or horizontal padding");
      }
      for (const compile::NodeBox& child : node.children) stack.push_back({child.get(), Column, false});
      continue;
    }
    const bool passes = passes_width(node, entry.start);
    Context next = entry.context;
    if (entry.context == Full) next = passes ? Full : Narrowed;
    if (entry.context == Column) next = passes ? Column : ColumnNarrowed;
    for (const compile::NodeBox& child : node.children) stack.push_back({child.get(), next, false});
  }
  return {};
}

}  // namespace tavrin::interpreter::definitions
