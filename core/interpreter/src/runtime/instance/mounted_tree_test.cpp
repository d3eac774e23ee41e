#include "core/interpreter/src/runtime/instance/mounted_tree.h"

#include <cmath>

#include <gtest/gtest.h>

#include "core/interpreter/src/compile/compiler/compile_test_fixture.h"
#include "core/interpreter/src/runtime/instance/instance_handle.h"
#include "core/interpreter/src/runtime/instance/nested_nav.h"

namespace tavrin::interpreter::instance {
namespace {

using compile::testing::json_of;

class MountedTree : public ::testing::Test, public compile::testing::CompileFixture {
 protected:
  std::shared_ptr<const PlannedNode> planned(std::string_view node_json, std::uint8_t content_mark = 0) {
    auto record = std::make_shared<PlannedNode>();
    record->compiled = node(node_json);
    record->content_mark = content_mark;
    return record;
  }
  std::unique_ptr<MountedNode> mounted(std::uint64_t id, std::shared_ptr<const PlannedNode> record) {
    auto made = std::make_unique<MountedNode>();
    made->render_id = id;
    made->planned = std::move(record);
    return made;
  }
  static ScopeEntry entry(double n) { return std::make_shared<const JsonValue>(JsonValue::from_number(n)); }
  static std::shared_ptr<const Route> route(std::string name) {
    return std::make_shared<const Route>(Route{std::move(name), std::nullopt, 7});
  }
};

// root(1) ─ child stack(2) with a navigation stack: [screen a(3, holds 30), screen b(4, holds a stack(5) whose
// top is screen c(6))]; root's slot: items [none, item(7) with text input(8)]; root's second slot would be
// covered if root had a stack. An overlay root(9) holds a button(10).
TEST_F(MountedTree, WalkOrderRoutesAndStacks) {
  declare_owner();
  auto stack_record = planned(R"({"type": "stack", "props": {"axis": "v"}})");
  auto input_record = planned(R"({"type": "text_input", "props": {"value_local": "draft", "focus_local": "busy"},
                                  "on": {"commit": {"action": "pop"}}})");
  auto scroll_record = planned(R"({"type": "scroll", "props": {}})", 2);

  MountedInstance instance;
  auto root = mounted(1, stack_record);
  auto nav = mounted(2, stack_record);
  {
    StackEntry below{route("a"), nullptr, mounted(3, stack_record)};
    below.node->children.push_back(mounted(30, stack_record));
    StackEntry top{route("b"), nullptr, mounted(4, stack_record)};
    auto nested = mounted(5, stack_record);
    nested->stack.push_back(StackEntry{route("c"), nullptr, mounted(6, scroll_record)});
    top.node->children.push_back(std::move(nested));
    nav->stack.push_back(std::move(below));
    nav->stack.push_back(std::move(top));
    // Covered by the stack: never searched while an entry holds a node.
    MountedSlot covered;
    covered.content = mounted(40, stack_record);
    nav->slots.push_back(std::move(covered));
  }
  root->children.push_back(std::move(nav));
  root->children.push_back(nullptr);
  MountedSlot items;
  std::vector<MountedItem> list;
  list.push_back(MountedItem{"empty", nullptr, 70, 0, entry(0)});
  list.push_back(MountedItem{"full", mounted(7, stack_record), 71, 0, entry(1)});
  list.back().node->children.push_back(mounted(8, input_record));
  items.content = std::move(list);
  root->slots.push_back(std::move(items));
  instance.root.content = std::move(root);
  instance.overlays.push_back(OverlayRoot{0, mounted(9, stack_record)});

  EXPECT_TRUE(instance.holds(6));
  EXPECT_TRUE(instance.holds(9));
  EXPECT_FALSE(instance.holds(3)) << "below the top of its stack";
  EXPECT_FALSE(instance.holds(30));
  EXPECT_FALSE(instance.holds(40)) << "a slot covered by a stack";
  ASSERT_TRUE(instance.route_of(6));
  EXPECT_EQ(instance.route_of(6)->screen, "b") << "the outermost stack answers";
  EXPECT_EQ(instance.route_of(5)->screen, "b");
  EXPECT_FALSE(instance.route_of(8));
  EXPECT_FALSE(instance.route_of(3));
  EXPECT_TRUE(instance.is_filled_scroll(6));
  EXPECT_FALSE(instance.is_filled_scroll(5));

  const MountedNode& root_node = *std::get<std::unique_ptr<MountedNode>>(instance.root.content);
  EXPECT_EQ(root_node.find_node(40)->render_id, 40U) << "the plain search enters slots, not stacks";
  EXPECT_EQ(root_node.find_node(6), nullptr);
  EXPECT_EQ(root_node.content_mark_of(6), 2);
  EXPECT_EQ(root_node.content_mark_of(99), 255);
  EXPECT_EQ(root_node.host_mark_of(99), 254);
  EXPECT_EQ(root_node.type_of(8), "text_input");
  EXPECT_EQ(root_node.owner_of_item(71), 1U);
  EXPECT_EQ(root_node.owner_of_item(7), 1U);
  EXPECT_TRUE(root_node.repeat_slot_of(1));

  // Scope paths hold the entries of the items passed, and skipped items leave none behind.
  auto context = instance.node_context(8);
  ASSERT_TRUE(context);
  ASSERT_EQ(context->scope.size(), 1U);
  EXPECT_EQ(context->scope[0]->as_number(), 1);
  EXPECT_EQ(context->compiled->atom, "text_input");
  auto text_input = root_node.text_input_context(8);
  ASSERT_TRUE(text_input);
  EXPECT_FALSE(root_node.text_input_context(7));

  auto handler = instance.event_action_of(8, "commit");
  ASSERT_TRUE(std::holds_alternative<EventAction>(handler));
  EXPECT_EQ(std::get<EventAction>(handler).actions->front().name, "pop");
  EXPECT_TRUE(std::holds_alternative<NoBinding>(instance.event_action_of(8, "change")));
  EXPECT_TRUE(std::holds_alternative<NotFound>(instance.event_action_of(99, "commit")));
  std::vector<EventAction> all;
  root_node.collect_event_actions("commit", all);
  ASSERT_EQ(all.size(), 1U);
  EXPECT_EQ(all[0].render_id, 8U);

  // A text input keeps its own value locals; other local props are bindings.
  EXPECT_TRUE(std::holds_alternative<NoBinding>(instance.prop_binding_of(8, "value_local")));
  auto focus = instance.prop_binding_of(8, "focus_local");
  ASSERT_TRUE(std::holds_alternative<PropBinding>(focus));
  EXPECT_EQ(std::get<PropBinding>(focus).target, "busy");
  EXPECT_TRUE(std::holds_alternative<NoBinding>(instance.prop_binding_of(99, "x")));
  auto locals = root_node.find_bound_locals("text_input", "value_local", "focus_local");
  EXPECT_EQ(locals, std::make_pair(std::string("draft"), std::string("busy")));

  // No carousel: the vertical scroll on top of the nested stack answers without an id.
  EXPECT_EQ(instance.carousel_header_or_scroll(), std::optional<std::uint64_t>(0));
}

TEST_F(MountedTree, NodeValuesMarkChanges) {
  MountedInstance instance;
  instance.set_node_value(5, NodeValue{-1});
  EXPECT_TRUE(instance.changed.empty());
  instance.set_node_value(5, NodeValue{0, 0, 2.5});
  instance.changed.clear();
  instance.set_node_value(5, NodeValue{0, 0, 2.5});
  EXPECT_TRUE(instance.changed.empty());
  instance.set_node_value(5, NodeValue{3, 0, 2.5});
  EXPECT_EQ(instance.changed.count(5), 1U);
  instance.changed.clear();
  instance.set_node_value(5, NodeValue{0, 0, std::nan("")});
  instance.changed.clear();
  instance.set_node_value(5, NodeValue{0, 0, std::nan("")});
  EXPECT_EQ(instance.changed.count(5), 1U) << "NaN never equals";
  instance.changed.clear();
  instance.set_node_value(5, NodeValue{-1});
  EXPECT_EQ(instance.changed.count(5), 1U);
  EXPECT_FALSE(instance.values.contains(5));
}

TEST_F(MountedTree, NestedNavigationDestinations) {
  declare_owner();
  compile::NodeBox tree = node(R"({"type": "stack", "props": {"axis": "v"}, "children": [
      {"type": "nested_nav", "props": {"destinations": {"first": {"type": "spacer"}}}},
      {"type": "nested_nav", "props": {"destinations": {"home": {"tree": {"type": "spacer"}, "data": "feed"},
                                                         "about": {"type": "spacer"}}}}]})");
  NestedNavRegistry registry(tree);
  ASSERT_EQ(registry.owner(), tree->children[1]) << "the last child is searched first";
  EXPECT_TRUE(registry.destination("home"));
  EXPECT_FALSE(registry.destination("first"));
  auto state = std::shared_ptr<const DestinationDataState>(
      std::shared_ptr<const int>(std::make_shared<const int>(1)), reinterpret_cast<const DestinationDataState*>(1));
  auto first = registry.open("home", state);
  auto second = registry.open("home", state);
  auto bare = registry.open("about", state);
  EXPECT_EQ(first->id, 0U);
  EXPECT_EQ(second->id, 1U);
  EXPECT_EQ(first->data, state);
  EXPECT_EQ(bare->data, nullptr) << "a node-form destination has no data";
  EXPECT_FALSE(registry.open("missing", state));
  EXPECT_EQ(registry.opened().size(), 3U);

  NestedNavRegistry empty(node(R"({"type": "spacer"})"));
  EXPECT_FALSE(empty.owner());
  EXPECT_FALSE(empty.open("home", state));
}

class RecordingKernel : public InstanceKernel {
 public:
  std::uint8_t take_input(KernelInput input) override {
    inputs.push_back(std::move(input));
    return answer;
  }
  std::optional<bool> holds_node(std::uint64_t, std::uint64_t render_id) override {
    if (answer == 255) return std::nullopt;
    return render_id == 5;
  }
  std::uint8_t answer = 255;
  std::vector<KernelInput> inputs;
};

TEST(InstanceHandles, InputsAndAnswers) {
  auto kernel = std::make_shared<RecordingKernel>();
  InstanceHandle handle(kernel, 42);
  EXPECT_FALSE(handle.set_region(10, 20));
  EXPECT_EQ(handle.deliver_value(1, JsonValue(), "x"), 0) << "no program runs";
  EXPECT_EQ(handle.deliver_report(1, nullptr), 0);
  EXPECT_EQ(handle.holds_node(5), 255);
  kernel->answer = 1;
  EXPECT_TRUE(handle.set_region(10, 20));
  EXPECT_TRUE(handle.complete(3));
  EXPECT_FALSE(handle.report_case(1, 2));
  EXPECT_EQ(handle.holds_node(5), 1);
  EXPECT_EQ(handle.holds_node(6), 0);
  kernel->answer = 2;
  EXPECT_TRUE(handle.report_case(1, 2));
  EXPECT_TRUE(handle.report_measures(1, std::make_shared<MeasuresRecord>()));
  kernel->inputs.clear();
  handle.images_shown({{"a", 0}, {"b", 9}, {"c", 4}});
  handle.nodes_visible({{1, 0.0}, {2, 0.5}, {3, 1.0}, {4, 1.5}, {5, std::nan("")}});
  handle.set_local(9, "phase_local", JsonValue::from_bool(true));
  ASSERT_EQ(kernel->inputs.size(), 3U);
  EXPECT_EQ(kernel->inputs[0].instance, 42U);
  EXPECT_EQ(kernel->inputs[0].case_number(), 18);
  const auto& images = std::get<KernelInput::ImagesShown>(kernel->inputs[0].input).images;
  EXPECT_EQ(images, (std::vector<std::pair<std::string, std::uint32_t>>{{"b", 10}, {"c", 4}}));
  EXPECT_EQ(kernel->inputs[1].case_number(), 23);
  const auto& nodes = std::get<KernelInput::NodesVisible>(kernel->inputs[1].input).nodes;
  EXPECT_EQ(nodes, (std::vector<std::pair<std::uint64_t, double>>{{2, 0.5}, {3, 1.0}}));
  EXPECT_EQ(kernel->inputs[2].case_number(), 10);
}

// A kernel whose direct entries answer from a script and record their calls.
class EntryKernel final : public RecordingKernel, public PictureSink {
 public:
  std::uint8_t deliver_event(std::uint64_t instance, std::uint64_t word, Carried, std::uint32_t number) override {
    calls.push_back("event " + std::to_string(instance) + " " + std::to_string(word) + " " + std::to_string(number));
    return answer;
  }
  std::uint8_t next_page(std::uint64_t instance, std::uint64_t render_id, double, double, std::uint32_t) override {
    calls.push_back("page " + std::to_string(instance) + " " + std::to_string(render_id));
    return answer;
  }
  bool runtime_path_check(std::uint64_t instance, std::uint64_t render_id, std::uint8_t slot,
                          std::uint64_t token) override {
    calls.push_back("check " + std::to_string(instance) + " " + std::to_string(render_id) + " " +
                    std::to_string(slot) + " " + std::to_string(token));
    return token == 7;
  }
  std::shared_ptr<PictureSink> picture_sink() override { return sink; }
  bool notify(std::uint64_t token) override {
    calls.push_back("notify " + std::to_string(token));
    return true;
  }
  Carried make_record(std::uint64_t token) override { return std::make_shared<std::uint64_t>(token); }
  std::optional<json::JsonValue> get_local(std::uint64_t instance, const std::string& name) override {
    if (instance != 42 || name != "phase_local") return std::nullopt;
    return JsonValue::from_str("open");
  }
  std::uint8_t answer_record(DispatchAnswer answer) override {
    answers.push_back(std::move(answer));
    return 0;
  }
  std::shared_ptr<PictureSink> sink;
  std::vector<std::string> calls;
  std::vector<DispatchAnswer> answers;
};

TEST(InstanceHandles, DirectEntriesCarryTheInstance) {
  auto kernel = std::make_shared<EntryKernel>();
  kernel->sink = std::shared_ptr<PictureSink>(kernel, kernel.get());
  InstanceHandle handle(kernel, 42);
  kernel->answer = 1;
  EXPECT_EQ(handle.deliver_event(3, nullptr, 9), 1);
  EXPECT_EQ(handle.scroll_measured(11, 100.0, 20.0, 2), 1);
  // Only the two runtime-path props are checked; the sink hears a token only
  // when the check holds.
  EXPECT_TRUE(handle.runtime_path_confirm(5, "runtime_path", 7));
  EXPECT_FALSE(handle.runtime_path_confirm(5, "badge_runtime_path", 8));
  EXPECT_FALSE(handle.runtime_path_confirm(5, "path", 7));
  const auto record = handle.runtime_path_take(6, "badge_runtime_path", 7);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(*static_cast<const std::uint64_t*>(record.get()), 7U);
  EXPECT_EQ(handle.runtime_path_take(6, "runtime_path", 9), nullptr);
  EXPECT_EQ(kernel->calls, (std::vector<std::string>{"event 42 3 9", "page 42 11", "check 42 5 0 7", "notify 7",
                                                     "check 42 5 1 8", "check 42 6 1 7", "check 42 6 0 9"}));
  EXPECT_EQ(handle.get_local("phase_local"), JsonValue::from_str("open"));
  EXPECT_EQ(handle.get_local("other"), std::nullopt);
  EXPECT_EQ(handle.answer(nullptr, 4), 0);
  ASSERT_EQ(kernel->answers.size(), 1U);
  EXPECT_EQ(kernel->answers[0].word, 4U);
  EXPECT_EQ(kernel->answers[0].marker, -1);
  EXPECT_EQ(kernel->answers[0].instance, 42U);
  // Entries a kernel does not offer give the not-running answers.
  EXPECT_EQ(handle.offer("item", JsonValue()), 255);
  EXPECT_EQ(handle.window_of(), std::nullopt);
  EXPECT_EQ(handle.attach_source(nullptr, "cards"), std::nullopt);
  kernel->sink = nullptr;
  EXPECT_FALSE(handle.runtime_path_confirm(5, "runtime_path", 7)) << "no sink, no confirmation";
}

}  // namespace
}  // namespace tavrin::interpreter::instance
