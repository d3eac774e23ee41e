#include "core/interpreter/src/definitions/member_checks.h"

#include <algorithm>
#include <array>
#include <initializer_list>

#include "core/interpreter/src/compile/compiler/compiled_node.h"
#include "core/interpreter/src/expression/expression.h"

namespace tavrin::interpreter::definitions {

namespace {

// One pass: nothing is allocated until the first name that is not allowed.
MemberNames unknown_members(const MemberNames& names, std::initializer_list<std::string_view> allowed) {
  const auto is_allowed = [&](std::string_view name) {
    return std::find(allowed.begin(), allowed.end(), name) != allowed.end();
  };
  const auto first = std::find_if_not(names.begin(), names.end(), is_allowed);
  if (first == names.end()) return {};
  MemberNames unknown;
  for (auto at = first; at != names.end(); ++at) {
    if (!is_allowed(*at)) unknown.push_back(*at);
  }
  return unknown;
}

bool literal_box(const expression::ExpressionBox& box) { return box && is_literal_tree(*box); }

template <class Plain>
bool literal_or_tree(const std::variant<Plain, expression::ExpressionBox>& value) {
  const auto* box = std::get_if<expression::ExpressionBox>(&value);
  return box == nullptr || literal_box(*box);
}

constexpr std::size_t kHeightSlot = 9;

}  // namespace

MemberNames member_names(const json::JsonObject& object) {
  MemberNames names;
  names.reserve(object.size());
  for (const json::JsonMember& member : object) names.push_back(member.key);
  return names;
}

MemberNames unknown_route_members(const MemberNames& names) { return unknown_members(names, {"route", "params", "when"}); }
MemberNames unknown_gradient_stop_members(const MemberNames& names) {
  return unknown_members(names, {"location", "color"});
}
MemberNames unknown_gradient_members(const MemberNames& names) { return unknown_members(names, {"axis", "stops"}); }
MemberNames unknown_segment_members(const MemberNames& names) { return unknown_members(names, {"value", "label"}); }
MemberNames unknown_menu_row_members(const MemberNames& names) {
  return unknown_members(names,
                         {"label", "on_tap", "checked", "visible", "icon_asset", "icon_system", "destructive"});
}
MemberNames unknown_press_motion_members(const MemberNames& names) {
  return unknown_members(names, {"atom", "active"});
}
MemberNames unknown_fraction_cap_members(const MemberNames& names) {
  return unknown_members(names, {"min", "fraction"});
}
MemberNames unknown_motion_ref_members(const MemberNames& names) { return unknown_members(names, {"atom", "when"}); }

std::pair<bool, std::string> strip_local_prefix(std::string_view text) {
  constexpr std::string_view kPrefix = "local.";
  if (text.size() >= kPrefix.size() && text.starts_with(kPrefix)) {
    return {false, std::string(text.substr(kPrefix.size()))};
  }
  return {true, std::string(text)};
}

bool is_literal_tree(const expression::Expression& tree) {
  // Walked with a worklist: concatenations may nest deeply.
  std::vector<const expression::Expression*> pending{&tree};
  while (!pending.empty()) {
    const expression::Expression* at = pending.back();
    pending.pop_back();
    if (std::holds_alternative<expression::Literal>(at->node)) continue;
    // Our templates are concatenations of texts and expressions.
    if (const auto* concat = std::get_if<expression::Template>(&at->node)) {
      for (const expression::TemplatePiece& piece : concat->pieces) {
        const auto* box = std::get_if<expression::ExpressionBox>(&piece.piece);
        if (box == nullptr) continue;
        if (!*box) return false;
        pending.push_back(box->get());
      }
      continue;
    }
    const auto* binary = std::get_if<expression::Binary>(&at->node);
    if (binary == nullptr || binary->op != expression::BinaryOperator::Add || !binary->left || !binary->right) {
      return false;
    }
    pending.push_back(binary->left.get());
    pending.push_back(binary->right.get());
  }
  return true;
}

bool is_literal(const compile::CompiledProp& prop) {
  using P = compile::CompiledProp;
  return std::visit(
      [](const auto& value) {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, P::Template> || std::is_same_v<T, P::AssetName> ||
                      std::is_same_v<T, P::DataRef>) {
          return literal_box(value.expression);
        } else if constexpr (std::is_same_v<T, P::ExpressionNumber> || std::is_same_v<T, P::ExpressionBool> ||
                             std::is_same_v<T, P::ColorOrExpression>) {
          return literal_or_tree(value.value);
        } else {
          return true;
        }
      },
      prop.value);
}

std::optional<QrGeometry> square_geometry(const compile::CompiledNode& node) {
  if (node.atom != "qr_code") return std::nullopt;
  QrGeometry geometry;
  if (const compile::CompiledProp* logo = node.prop("logo_size")) {
    if (const auto* number = std::get_if<double>(&logo->value)) {
      geometry.logo_size = *number;
    } else if (const auto* expression = std::get_if<compile::CompiledProp::ExpressionNumber>(&logo->value)) {
      if (const auto* fixed = std::get_if<double>(&expression->value)) geometry.logo_size = *fixed;
    }
  }
  const auto* width = std::get_if<double>(&node.look.width);
  const std::optional<double> height = node.look.numbers[kHeightSlot];
  if (width == nullptr || !height || !(*height > 0) || !(*width == *height)) return std::nullopt;
  geometry.side = *height;
  return geometry;
}

Expected<std::vector<std::pair<std::string, std::string>>, DefinitionFault> read_stage_asset_hashes(
    const json::JsonObject& assets) {
  std::vector<std::pair<std::string, std::string>> hashes;
  hashes.reserve(assets.size());
  for (const json::JsonMember& member : assets) {
    const std::string path = "stage_object_assets." + member.key + ".hash";
    const json::JsonValue* hash = member.value.get("hash");
    if (hash == nullptr) return tl::unexpected(DefinitionFault{path, "is required"});
    const auto text = hash->as_str();
    if (!text) return tl::unexpected(DefinitionFault{path, "must be a string"});
    hashes.emplace_back(member.key, std::string(*text));
  }
  return hashes;
}

}  // namespace tavrin::interpreter::definitions
