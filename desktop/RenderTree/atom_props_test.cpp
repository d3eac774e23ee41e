#include "desktop/RenderTree/atom_props.h"

#include <gtest/gtest.h>

namespace tavrin::desktop::render_tree {
namespace {

using namespace render_wire;

TEST(AtomProps, VocabularyAndSmallClasses) {
  EXPECT_EQ(atom_named("vesk"), AtomName::Vesk);
  EXPECT_EQ(static_cast<int>(AtomName::Vesk), 16);
  EXPECT_EQ(atom_named("Text"), std::nullopt);
  EXPECT_EQ(atom_named("text "), std::nullopt);
  EXPECT_EQ(atom_named("widget_executor"), AtomName::WidgetExecutor);
  for (int i = 0; i < 41; ++i) EXPECT_EQ(atom_named(wire_name(static_cast<AtomName>(i))), static_cast<AtomName>(i));

  EXPECT_EQ(read_atom_props("Text", {}).error(), AtomPropsFault(UnknownAtom{"Text"}));
  auto sheet = read_atom_props("system_sheet", {{"x", value::Number{1}}});
  ASSERT_TRUE(sheet);
  EXPECT_TRUE(dynamic_cast<const SystemSheetProps*>(sheet->get()));
  EXPECT_TRUE(read_atom_props("chat_search_calendar", {{"y", value::String{"z"}}}));
  auto flow = read_atom_props("flow", {{"spacing", value::String{"x"}}});
  ASSERT_FALSE(flow);
  EXPECT_EQ(flow.error(), AtomPropsFault(MismatchedProp{"flow", "spacing"}));
  EXPECT_EQ(description(flow.error()), "prop spacing of atom flow carries a value of another kind");
  auto spaced = read_atom_props("flow", {{"spacing", value::Number{8}}});
  ASSERT_TRUE(spaced);
  EXPECT_EQ(dynamic_cast<const FlowProps&>(**spaced).spacing, 8.0);
  auto cover = read_atom_props("system_cover", {});
  EXPECT_FALSE(dynamic_cast<const SystemCoverProps&>(**cover).when);
}

TEST(AtomProps, FaultTexts) {
  EXPECT_EQ(description(UnknownAtom{"x"}), "no vocabulary declares the atom x");
  EXPECT_EQ(description(MissingProp{"copy_button", "text"}), "a node of atom copy_button carries no prop text");
  EXPECT_EQ(description(UnknownEnumValue{"button", "haptic", "Selection"}),
            "prop haptic of atom button carries the unknown name Selection");
}

}  // namespace
}  // namespace tavrin::desktop::render_tree
