#include "desktop/RenderTree/atom_props.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

namespace tavrin::desktop::render_tree {
namespace {

using namespace render_wire;
using Props = NameMap<RenderValue>;

// The record read for the atom, as its class; it owns what it points to.
template <class T>
std::shared_ptr<const T> read_as(std::string_view atom, const Props& props) {
  auto got = read_atom_props(atom, props);
  EXPECT_TRUE(got) << (got ? "" : to_string(got.error()));
  auto typed = got ? std::dynamic_pointer_cast<const T>(*got) : nullptr;
  if (!typed) throw std::runtime_error("no record of the expected class");
  return typed;
}

std::optional<AtomPropsFault> fault_of(std::string_view atom, const Props& props) {
  auto got = read_atom_props(atom, props);
  if (got) return std::nullopt;
  return got.error();
}

TEST(AtomPropClasses, FaultsFollowTheOrderOfTheKeys) {
  struct Case {
    const char* atom;
    Props props;
    std::optional<AtomPropsFault> fault;
  };
  const Case cases[] = {
      {"button", {{"haptic", value::String{"buzz"}}}, UnknownEnumValue{"button", "haptic", "buzz"}},
      {"button", {{"haptic", value::String{"Selection"}}}, UnknownEnumValue{"button", "haptic", "Selection"}},
      {"button", {{"disabled", value::Number{1}}, {"haptic", value::String{"buzz"}}}, MismatchedProp{"button", "disabled"}},
      {"button", {}, std::nullopt},
      {"copy_button", {}, MissingProp{"copy_button", "text"}},
      {"copy_button", {{"text", value::String{""}}}, std::nullopt},
      {"stack", {{"axis", value::String{"z"}}}, std::nullopt},
      {"stack", {{"spacing", value::Number{4}}, {"align", value::String{"center"}}}, MissingProp{"stack", "axis"}},
      {"stack", {{"axis", value::String{"x"}}}, UnknownEnumValue{"stack", "axis", "x"}},
      {"scroll", {{"axis", value::String{"z"}}}, UnknownEnumValue{"scroll", "axis", "z"}},
      {"grid", {{"columns", value::Number{2.5}}}, std::nullopt},
      {"text_input", {{"value_local", value::Json{}}}, MismatchedProp{"text_input", "value_local"}},
      {"text_input", {{"capitalization", value::String{"words"}}, {"value_local", value::TextInputDisplay{}}},
       UnknownEnumValue{"text_input", "capitalization", "words"}},
      {"text_input", {{"value_local", value::TextInputDisplay{}}}, std::nullopt},
      {"toggle", {{"haptic", value::String{"selection"}}}, MismatchedProp{"toggle", "haptic"}},
      {"text", {{"unread", value::Json{}}}, std::nullopt},
      {"agent_page", {}, MissingProp{"agent_page", "action_size"}},
  };
  for (const auto& c : cases) EXPECT_EQ(fault_of(c.atom, c.props), c.fault) << c.atom;
}

TEST(AtomPropClasses, MembersHoldWhatTheKeysCarried) {
  const auto stack = *read_as<StackProps>(
      "stack", {{"align", value::String{"top_trailing"}}, {"axis", value::String{"v"}}, {"spacing", value::Number{8}}});
  EXPECT_EQ(stack.axis, StackProps::AxisValue::V);
  EXPECT_EQ(stack.align, StackProps::AlignValue::TopTrailing);
  EXPECT_EQ(stack.spacing, 8.0);
  EXPECT_EQ(stack.lazy, std::nullopt);
  EXPECT_EQ(stack.atom, AtomName::Stack);

  const auto screen = *read_as<ScreenProps>("screen", {});
  EXPECT_FALSE(screen.footer_scrim || screen.header || screen.modal_head || screen.pane_head);

  const auto button = *read_as<ButtonProps>("button", {{"haptic", value::String{"success_notification"}}});
  EXPECT_EQ(button.haptic, HapticValue::SuccessNotification);

  const auto reorder = read_as<ReorderStackProps>("reorder_stack", {{"after_id_local", value::Json{}},
                                                         {"lifted_corner_radius", value::Number{6}},
                                                         {"lifted_fill", value::Color{}},
                                                         {"lifted_shadow", value::Shadow{}},
                                                         {"moved_id_local", value::Json{}}});
  EXPECT_TRUE(reorder->lifted_shadow.empty());
}

// The agent page's keys are found the way a core that sends too little would
// find them: each reading names the first key it misses, so the keys must come
// in ascending order, and a page with every required key reads.
TEST(AtomPropClasses, AgentPageReadsItsKeysInOrder) {
  const std::vector<RenderValue> kinds = {value::Number{1},   value::Color{},  value::NumberArray{{1, 2}},
                                          value::Json{},      value::Press{},  value::Shadow{}};
  Props props;
  std::vector<std::string> missed;
  for (int guard = 0; guard < 4000; ++guard) {
    const auto fault = fault_of("agent_page", props);
    if (!fault) break;
    if (const auto* m = std::get_if<MissingProp>(&*fault)) {
      missed.push_back(m->prop);
      props.emplace_back(m->prop, kinds[0]);
      continue;
    }
    const auto& mismatched = std::get<MismatchedProp>(*fault);
    auto it = std::find_if(props.begin(), props.end(), [&](const auto& e) { return e.first == mismatched.prop; });
    ASSERT_NE(it, props.end());
    const auto kind = std::find_if(kinds.begin(), kinds.end(), [&](const RenderValue& k) { return k.index() == it->second.index(); });
    ASSERT_NE(kind + 1, kinds.end()) << mismatched.prop;
    it->second = *(kind + 1);
  }
  ASSERT_FALSE(fault_of("agent_page", props));
  EXPECT_EQ(missed.size(), 345u);
  EXPECT_TRUE(std::is_sorted(missed.begin(), missed.end()));
  EXPECT_EQ(missed.front(), "action_size");
  EXPECT_EQ(missed.back(), "value_unit_ratio");

  const auto page = read_as<AgentPageProps>("agent_page", props);
  const auto& p = *page;
  EXPECT_FALSE(p.control_path || p.control_values || p.hero_parallax);
  EXPECT_EQ(p.action_size, 1.0);

  // Leaving out the last key fails only after every other key was read.
  Props without_last = props;
  without_last.erase(std::find_if(without_last.begin(), without_last.end(),
                                  [](const auto& e) { return e.first == "value_unit_ratio"; }));
  EXPECT_EQ(fault_of("agent_page", without_last), AtomPropsFault(MissingProp{"agent_page", "value_unit_ratio"}));
  Props bad_shadow = props;
  for (auto& [k, v] : bad_shadow) {
    if (k == "shadow_card") v = value::Color{};
  }
  EXPECT_EQ(fault_of("agent_page", bad_shadow), AtomPropsFault(MismatchedProp{"agent_page", "shadow_card"}));
}

}  // namespace
}  // namespace tavrin::desktop::render_tree
