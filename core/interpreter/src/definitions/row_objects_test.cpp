#include "core/interpreter/src/definitions/row_objects.h"

#include <gtest/gtest.h>

#include "core/base/json_text.h"
#include "core/interpreter/src/definitions/prop_exemptions.h"

namespace tavrin::interpreter::definitions {
namespace {

using json::JsonValue;

TEST(RowObjects, DefinitionRowsPresentationsAndTheSelectedDot) {
  const std::vector<DefinitionRow> rows{{"inbox", "Inbox", "icons/inbox", 18}};
  const std::vector<RowEntry> entries{
      {"inbox", "/inbox", std::nullopt},
      {"unknown", "/u", std::nullopt},
      {"app", "/app", RowPresentation{"Mini app", "", true}},
      {"game", "/game", RowPresentation{"Game", "G", true}},
  };
  EXPECT_EQ(json::to_text(row_objects(entries, rows, std::string("game"))),
            R"([{"id":"inbox","route":"/inbox","title":"Inbox","row_icon_asset":"icons/inbox","row_icon_size":18,)"
            R"("icon_text":"","dot":false},)"
            R"({"id":"app","route":"/app","title":"Mini app","row_icon_asset":"","row_icon_size":20,)"
            "\"icon_text\":\"\xF0\x9F\xA7\xA9\",\"dot\":true},"
            R"({"id":"game","route":"/game","title":"Game","row_icon_asset":"","row_icon_size":20,)"
            R"("icon_text":"G","dot":false}])");
  // Without a selection every presentation with a dot shows it; nothing
  // known makes an empty list.
  const auto game = row_object(entries[3], rows, std::nullopt);
  ASSERT_TRUE(game);
  EXPECT_EQ(*game->get("dot"), JsonValue::from_bool(true));
  EXPECT_EQ(json::to_text(row_objects({entries[1]}, rows, std::nullopt)), "[]");
}

TEST(PropExemptions, ExemptPropsByAtom) {
  struct Case {
    std::string_view atom;
    std::string_view prop;
    bool exempt;
  };
  const Case cases[] = {
      {"text", "markdown", true},           {"qr_code", "markdown", true},
      {"stack", "lazy_in_fixed_extent", true}, {"qr_code", "logo_size", true},
      {"image", "logo_size", false},        {"embedded_screen", "route", true},
      {"embedded_screen", "params", true},  {"button", "route", false},
      {"text", "Markdown", false},          {"text", "content", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_exempt_prop(c.atom, c.prop), c.exempt) << c.atom << "." << c.prop;
}

TEST(PropExemptions, ADestinationHoldsOneNode) {
  expansion::ComponentTable components;
  const expansion::NodePropTable node_props;
  const JsonValue one = json::parse(R"({"type": "text", "props": {"content": "x"}})").value();
  auto node = destination_node(3, &one, components, node_props);
  ASSERT_TRUE(node.has_value()) << node.error();
  ASSERT_TRUE(*node);
  EXPECT_EQ(**node, one);
  EXPECT_EQ(destination_node(3, nullptr, components, node_props).value(), std::nullopt);
  // The expansion's own failures pass unchanged.
  const JsonValue two = json::parse(R"([{"type": "text"}, {"type": "text"}])").value();
  EXPECT_EQ(destination_node(7, &two, components, node_props).error(), "node type must be a string");
}

}  // namespace
}  // namespace tavrin::interpreter::definitions
