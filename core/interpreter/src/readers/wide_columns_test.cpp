#include "core/interpreter/src/readers/wide_columns.h"

#include <gtest/gtest.h>

#include "core/interpreter/src/compile/compiler/compile_test_fixture.h"

namespace tavrin::interpreter::definitions {
namespace {

class WideColumns : public ::testing::Test, public compile::testing::CompileFixture {
 protected:
  std::string check(std::string_view tree, bool component = false) {
    auto compiled = node(tree);
    if (!compiled) return "not compiled";
    auto checked = check_wide_columns(compiled, component);
    return checked ? std::string("ok") : checked.error();
  }
};

constexpr std::string_view kGrid = R"({"type": "grid", "props": {"cell_width": 120, "columns": 3}, "style": {"max_width": "fill"}})";

TEST_F(WideColumns, GridsStandInFullWidthColumns) {
  const std::string grid(kGrid);
  const std::string column = R"({"type": "stack", "props": {"axis": "v", "wide_column": true}, "children": [)";
  const std::pair<std::string, const char*> cases[] = {
      {column + grid + "]}", "ok"},
      {R"({"type": "stack", "props": {"axis": "v"}, "children": [)" + column + grid + "]}]}", "ok"},
      {grid, "grid.cell_width: the grid stands in no wide_column"},
      {column + R"({"type": "grid", "props": {"cell_width": 120, "columns": 3}}]})",
       "grid.cell_width: the grid declares its own width or horizontal padding"},
      {column + R"({"type": "grid", "props": {"cell_width": 0, "columns": 3}, "style": {"max_width": "fill"}}]})",
       "grid.cell_width: must be a positive number"},
      {column + R"({"type": "stack", "props": {"axis": "h"}, "children": [)" + grid + "]}]}",
       "grid.cell_width: a node between the wide_column and the grid narrows its width"},
      {column + R"({"type": "grid", "props": {"cell_width": 120, "columns": 3},
                    "style": {"max_width": "fill", "padding_horizontal": "params.p"}}]})",
       "grid.cell_width: the grid declares its own width or horizontal padding"},
      {R"({"type": "stack", "props": {"axis": "h"}, "children": [)" + column + grid + "]}]}",
       "stack.wide_column: a node above the column narrows the region"},
      {column + column + grid + "]}]}", "stack.wide_column: a wide_column stands inside another"},
      {R"({"type": "stack", "props": {"axis": "h", "wide_column": true}})", "stack.wide_column: an axis h stack is not a column"},
      {R"({"type": "stack", "props": {"axis": "v", "wide_column": true}, "style": {"padding": 4}})",
       "stack.wide_column: the column declares its own width or horizontal padding"},
  };
  for (const auto& [tree, expected] : cases) EXPECT_EQ(check(tree), expected) << tree;
  EXPECT_EQ(check(column + grid + "]}", true), "stack.wide_column: stands only in a screen's tree");
  EXPECT_EQ(check(grid, true), "grid.cell_width: stands only in a screen's tree");
}

}  // namespace
}  // namespace tavrin::interpreter::definitions
