#include "core/interpreter/src/definitions/prop_exemptions.h"

#include <array>

namespace tavrin::interpreter::definitions {

bool is_exempt_prop(std::string_view atom, std::string_view prop) noexcept {
  static constexpr std::array<std::string_view, 8> kEveryAtom{
      "markdown",          "cell_width",        "back_action",          "wide_column",
      "link_origin",       "confirming_action", "dismissing_surface",   "lazy_in_fixed_extent"};
  for (const std::string_view name : kEveryAtom) {
    if (prop == name) return true;
  }
  if (atom == "qr_code") return prop == "logo_size";
  if (atom == "embedded_screen") return prop == "params" || prop == "route";
  return false;
}

Expected<std::optional<json::JsonValue>, std::string> destination_node(std::uint64_t number,
                                                                       const json::JsonValue* tree,
                                                                       const expansion::ComponentResolver& components,
                                                                       const expansion::NodePropTable& node_props) {
  if (tree == nullptr || tree->is_null()) return std::nullopt;
  auto expanded = expansion::expand_tree(*tree, components, node_props, nullptr);
  if (expanded && expanded->is_object()) return std::optional(std::move(*expanded));
  if (!expanded && expanded.error() != expansion::kNotOneNode) return tl::unexpected(std::move(expanded.error()));
  return tl::unexpected("destination " + std::to_string(number) + " must hold one node");
}

}  // namespace tavrin::interpreter::definitions
