// The render tree pass's questions about one node: closing buttons,
// labelled press targets, accessibility labels, motion pairs and the places
// of protected panels in a mounted subtree.

#include "core/interpreter/src/render/tree/node_checks.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

namespace compile = tavrin::interpreter::compile;
namespace instance = tavrin::interpreter::instance;
using tavrin::interpreter::render::AccessibilityLabel;
using tavrin::interpreter::render::LabelRule;
using tavrin::interpreter::render::LabelText;
using tavrin::interpreter::render::MotionPair;
using tavrin::interpreter::render::NodeMotionMarks;
using tavrin::interpreter::render::RenderNode;
using tavrin::json::JsonValue;
using Names = std::set<std::string, std::less<>>;

compile::NodeBox make(std::string atom, std::initializer_list<const char*> taps = {}, bool labelled = false) {
  auto node = std::make_shared<compile::CompiledNode>();
  node->atom = std::move(atom);
  if (taps.size() > 0) {
    auto list = std::make_shared<std::vector<compile::CompiledAction>>();
    for (const char* name : taps) list->push_back(compile::CompiledAction{name, {}, {}, {}, {}, {}, {}});
    node->on.insert("tap", list);
  }
  if (labelled) node->props.insert("accessibility_label", compile::CompiledProp{compile::CompiledProp::Text{"Go"}});
  return node;
}

compile::NodeBox with_empty_tap(std::string atom) {
  auto node = std::make_shared<compile::CompiledNode>();
  node->atom = std::move(atom);
  node->on.insert("tap", std::make_shared<std::vector<compile::CompiledAction>>());
  return node;
}

std::unique_ptr<instance::MountedNode> mounted(compile::NodeBox compiled,
                                               std::vector<std::pair<std::string, JsonValue>> props = {}) {
  auto node = std::make_unique<instance::MountedNode>();
  auto planned = std::make_shared<instance::PlannedNode>();
  planned->compiled = std::move(compiled);
  node->planned = planned;
  node->props.emplace();
  for (auto& [name, value] : props) node->props->insert(name, std::move(value));
  return node;
}

std::unique_ptr<instance::MountedNode> panel(std::string place) {
  return mounted(make("protected_panel"), {{"place", JsonValue::from_str(place)}});
}

TEST(RenderNodeChecks, ClosingButtons) {
  const struct {
    const char* name;
    compile::NodeBox node;
    std::uint8_t mode;
    bool closes;
  } cases[] = {
      {"pop then close_surface", make("button", {"pop", "close_surface"}), 1, true},
      {"pop then haptic", make("button", {"pop", "haptic"}), 1, false},
      {"no tap", make("button"), 1, false},
      {"an empty tap list", with_empty_tap("button"), 1, false},
      {"mode 0", make("button", {"pop"}), 0, false},
      {"not a button", make("tap_menu", {"pop"}), 2, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RenderNode::closes_only(false, *c.node, c.mode), c.closes) << c.name;
    // Whatever does not close only gives the default back.
    EXPECT_TRUE(RenderNode::closes_only(true, *c.node, c.mode)) << c.name;
  }
}

TEST(RenderNodeChecks, LabelledPressTargets) {
  const struct {
    const char* name;
    compile::NodeBox node;
    bool answer;
  } cases[] = {
      {"a labelled tap menu without a tap", make("tap_menu", {}, true), true},
      {"a labelled paste button", make("paste_button", {}, true), true},
      {"a labelled text with a tap", make("text", {"open"}, true), true},
      {"a text with a tap and no label", make("text", {"open"}), false},
      {"a labelled stack without a tap", make("stack", {}, true), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RenderNode::is_labelled_press_target(false, *c.node), c.answer) << c.name;
    EXPECT_FALSE(RenderNode::is_labelled_press_target(true, *c.node)) << c.name;
  }
}

TEST(RenderNodeChecks, AccessibilityLabels) {
  const auto labelled = mounted(make("stack"), {{"accessibility_label", JsonValue::from_str("Profile")}});
  const auto empty = mounted(make("stack"), {{"accessibility_label", JsonValue::from_str("")}});
  const auto number = mounted(make("stack"), {{"accessibility_label", JsonValue::from_number(3)}});
  const struct {
    const char* name;
    LabelRule rule;
    const instance::MountedNode* node;
    AccessibilityLabel label;
  } cases[] = {
      {"kind 0 answers itself", {0, 7}, labelled.get(), LabelRule{0, 7}},
      {"kind 3 answers itself", {3, 1}, labelled.get(), LabelRule{3, 1}},
      {"kind 2 has none", {2, 0}, labelled.get(), std::monostate{}},
      {"kind 4 reads the text", {4, 9}, labelled.get(), LabelText{"Profile", 9}},
      {"kind 4 on an empty text", {4, 9}, empty.get(), std::monostate{}},
      {"kind 5 on a number", {5, 0}, number.get(), std::monostate{}},
  };
  for (const auto& c : cases) EXPECT_EQ(RenderNode::accessibility_label(c.rule, *c.node), c.label) << c.name;
}

TEST(RenderNodeChecks, MotionPairs) {
  const auto stack = make("stack");
  const auto leaving = make("button", {"pop"});
  const struct {
    const char* name;
    const compile::CompiledNode* node;
    NodeMotionMarks marks;
    std::uint8_t byte;
    bool flag;
    Names settings;
    MotionPair pair;
  } cases[] = {
      {"usage alone, nothing set", stack.get(), {{"usage"}, 1, false}, 0, false, {}, {2, true}},
      {"usage alone under the caller's flag", stack.get(), {{"usage"}, 1, false}, 0, true, {}, {0, false}},
      {"a plain node of mode 1 and byte 1", stack.get(), {{}, 1, false}, 1, false, {}, {1, false}},
      {"a plain node of mode 2", stack.get(), {{}, 2, true}, 1, false, {}, {2, true}},
      {"a plain node and byte 0", stack.get(), {{"other"}, 1, true}, 0, false, {"other"}, {2, true}},
      {"a hit of mode 0", stack.get(), {{"status"}, 0, false}, 0, true, {"status"}, {2, true}},
      {"mode 0 without a hit", stack.get(), {{"status"}, 0, false}, 1, false, {"usage"}, {0, false}},
      {"a leaving button wins over a hit", leaving.get(), {{"status"}, 1, false}, 1, false, {"status"}, {0, false}},
      {"a hit under the caller's flag", stack.get(), {{"status", "x"}, 1, false}, 1, true, {"status"}, {2, true}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RenderNode::motion_pair(*c.node, c.marks, c.byte, c.flag, c.settings), c.pair) << c.name;
  }
}

TEST(RenderNodeChecks, ProtectedPanelPlacesInEveryKindOfChild) {
  // A panel inside an overlay entry of a node inside a repeat item, one in a
  // slot child and one in a single body child; two share a place.
  auto holder = mounted(make("stack"));
  holder->stack.push_back(instance::StackEntry{nullptr, nullptr, panel("sheet")});
  instance::MountedItem item;
  item.node = std::move(holder);
  std::vector<instance::MountedItem> items;
  items.push_back(std::move(item));
  items.push_back(instance::MountedItem{});

  auto root = mounted(make("screen"));
  root->children.push_back(panel("header"));
  root->children.push_back(nullptr);
  root->slots.push_back(instance::MountedSlot{std::move(items)});
  root->slots.push_back(instance::MountedSlot{panel("header")});
  root->slots.push_back(instance::MountedSlot{std::unique_ptr<instance::MountedNode>{}});
  // A panel without a text place adds nothing; an empty place counts.
  root->children.push_back(mounted(make("protected_panel"), {{"place", JsonValue::from_number(1)}}));
  root->children.push_back(panel(""));

  std::set<std::string> places;
  RenderNode::protected_panel_places(*root, places);
  EXPECT_EQ(places, (std::set<std::string>{"", "header", "sheet"}));
}

}  // namespace
