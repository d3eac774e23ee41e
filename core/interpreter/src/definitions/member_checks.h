#pragma once

// Small questions asked of definition values: which members of a definition
// object are not allowed there (one finder per kind of object), whether a
// text names a local, whether a compiled prop is a literal, the geometry of
// a QR code node, and the asset hashes of the stage objects. Pure reads that
// allocate only their results.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/expected.h"
#include "core/base/json_value.h"
#include "core/interpreter/src/readers/definition_fault.h"

namespace tavrin::interpreter::expression {
struct Expression;
}
namespace tavrin::interpreter::compile {
struct CompiledNode;
struct CompiledProp;
}  // namespace tavrin::interpreter::compile

namespace tavrin::interpreter::definitions {

using MemberNames = std::vector<std::string_view>;

// The names of an object's members, in member order.
[[nodiscard]] MemberNames member_names(const json::JsonObject& object);

// Each finder answers the names that are not allowed, in member order
// (names compared byte for byte); the caller sorts and reports them.
[[nodiscard]] MemberNames unknown_route_members(const MemberNames& names);
[[nodiscard]] MemberNames unknown_gradient_stop_members(const MemberNames& names);
[[nodiscard]] MemberNames unknown_gradient_members(const MemberNames& names);
[[nodiscard]] MemberNames unknown_segment_members(const MemberNames& names);
[[nodiscard]] MemberNames unknown_menu_row_members(const MemberNames& names);
[[nodiscard]] MemberNames unknown_press_motion_members(const MemberNames& names);
[[nodiscard]] MemberNames unknown_fraction_cap_members(const MemberNames& names);
[[nodiscard]] MemberNames unknown_motion_ref_members(const MemberNames& names);

// (false, the rest) for a text longer than "local." that starts with it;
// otherwise (true, the whole text).
[[nodiscard]] std::pair<bool, std::string> strip_local_prefix(std::string_view text);

// A literal, or a concatenation ("+", or a template's pieces) of literal
// trees.
[[nodiscard]] bool is_literal_tree(const expression::Expression& tree);
// A compiled prop whose value is fixed: a plain value, or expressions that
// are all literal trees.
[[nodiscard]] bool is_literal(const compile::CompiledProp& prop);

struct QrGeometry {
  std::optional<double> logo_size;
  double side = 0;
};
// Only for a "qr_code" node whose fixed width equals its fixed height above
// zero; the logo size from a literal number "logo_size" prop.
[[nodiscard]] std::optional<QrGeometry> square_geometry(const compile::CompiledNode& node);

// The "hash" text of each member of "stage_object_assets", in order; a
// failure reads "stage_object_assets.<name>.hash: ...".
[[nodiscard]] Expected<std::vector<std::pair<std::string, std::string>>, DefinitionFault> read_stage_asset_hashes(
    const json::JsonObject& assets);

}  // namespace tavrin::interpreter::definitions
