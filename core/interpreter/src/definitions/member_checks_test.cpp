#include "core/interpreter/src/definitions/member_checks.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/base/json_text.h"
#include "core/interpreter/src/compile/compiler/compiled_node.h"
#include "core/interpreter/src/expression/expression.h"

namespace tavrin::interpreter::definitions {
namespace {

using compile::CompiledProp;

TEST(DefinitionMemberChecks, FindersKeepMemberOrderAndCompareBytes) {
  struct Case {
    MemberNames (*finder)(const MemberNames&);
    MemberNames names;
    MemberNames unknown;
  };
  const std::vector<Case> cases{
      {unknown_menu_row_members, {"label", "on_tap", "tint"}, {"tint"}},
      {unknown_menu_row_members, {"label", "on_tap", "checked", "visible", "icon_asset", "icon_system", "destructive"},
       {}},
      {unknown_menu_row_members, {"Label", "label ", "label"}, {"Label", "label "}},
      {unknown_route_members, {"when", "x", "route", "params", "a"}, {"x", "a"}},
      {unknown_gradient_stop_members, {"location", "colour"}, {"colour"}},
      {unknown_gradient_members, {"stops", "axis", "angle"}, {"angle"}},
      {unknown_segment_members, {"value", "label", "icon"}, {"icon"}},
      {unknown_press_motion_members, {"atom", "active", "scale"}, {"scale"}},
      {unknown_fraction_cap_members, {"max", "min", "fraction"}, {"max"}},
      {unknown_motion_ref_members, {"atom", "when", "curve"}, {"curve"}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.finder(c.names), c.unknown);
  const MemberNames none = unknown_menu_row_members({"label"});
  EXPECT_EQ(none.capacity(), 0u);
  const auto object = *json::parse(R"({"route":1,"z":2})");
  EXPECT_EQ(unknown_route_members(member_names(*object.as_object())), MemberNames{"z"});
}

TEST(DefinitionMemberChecks, LocalPrefixes) {
  EXPECT_EQ(strip_local_prefix("local.count"), std::make_pair(false, std::string("count")));
  EXPECT_EQ(strip_local_prefix("local."), std::make_pair(false, std::string()));
  EXPECT_EQ(strip_local_prefix("local"), std::make_pair(true, std::string("local")));
  EXPECT_EQ(strip_local_prefix("locals.x"), std::make_pair(true, std::string("locals.x")));
}

TEST(DefinitionMemberChecks, LiteralTreesAndProps) {
  struct Case {
    std::string_view text;
    bool literal;
  };
  for (const Case& c : std::vector<Case>{{"'a'", true},
                                         {"'a' + 'b' + 3", true},
                                         {"'a' + name", false},
                                         {"'a' - 'b'", false},
                                         {"!true", false},
                                         {"x", false}}) {
    const auto tree = expression::parse(c.text);
    ASSERT_TRUE(tree) << c.text;
    EXPECT_EQ(is_literal_tree(**tree), c.literal) << c.text;
  }
  EXPECT_TRUE(is_literal(CompiledProp{12.0}));
  EXPECT_TRUE(is_literal(CompiledProp{CompiledProp::ExpressionNumber{3.0}}));
  EXPECT_FALSE(is_literal(CompiledProp{CompiledProp::ExpressionNumber{*expression::parse("n + 1")}}));
  EXPECT_TRUE(is_literal(CompiledProp{CompiledProp::DataRef{*expression::parse("'a' + 'b'")}}));
}

TEST(DefinitionMemberChecks, QrCodeSquares) {
  const auto node = [](std::string atom, double width, std::optional<double> height, std::optional<double> logo) {
    compile::CompiledNode made;
    made.atom = std::move(atom);
    made.look.width = width;
    made.look.numbers[9] = height;
    if (logo) made.props.insert("logo_size", CompiledProp{*logo});
    return made;
  };
  const auto square = square_geometry(node("qr_code", 120, 120, 24));
  ASSERT_TRUE(square);
  EXPECT_EQ(square->side, 120);
  EXPECT_EQ(square->logo_size, std::optional<double>(24));
  EXPECT_FALSE(square_geometry(node("qr_code", 120, 120, std::nullopt))->logo_size);
  EXPECT_FALSE(square_geometry(node("qr_code", 120, 121, 24)));
  EXPECT_FALSE(square_geometry(node("qr_code", 0, 0, 24)));
  EXPECT_FALSE(square_geometry(node("qr_code", 120, std::nullopt, 24)));
  EXPECT_FALSE(square_geometry(node("qr_code", std::nan(""), std::nan(""), 24)));
  EXPECT_FALSE(square_geometry(node("image", 120, 120, 24)));
}

TEST(DefinitionMemberChecks, StageAssetHashes) {
  const auto read = [](std::string_view text) { return read_stage_asset_hashes(*json::parse(text)->as_object()); };
  const auto hashes = read(R"({"b":{"hash":"h2","ext":"png"},"a":{"hash":"h1"}})");
  ASSERT_TRUE(hashes);
  EXPECT_EQ(*hashes, (std::vector<std::pair<std::string, std::string>>{{"b", "h2"}, {"a", "h1"}}));
  EXPECT_EQ(read(R"({"a":{"hash":"h1"},"star":{"hash":7}})").error(),
            (DefinitionFault{"stage_object_assets.star.hash", "must be a string"}));
  EXPECT_EQ(read(R"({"star":[]})").error(), (DefinitionFault{"stage_object_assets.star.hash", "is required"}));
}

}  // namespace
}  // namespace tavrin::interpreter::definitions
