#include <gtest/gtest.h>

#include "core/interpreter/src/compile/compiler/compile_test_fixture.h"
#include "core/interpreter/testing/deep_stack.h"

namespace tavrin::interpreter::compile {
namespace {

using testing::CompileFixture;
using testing::json_of;

class NodeCompile : public ::testing::Test, public CompileFixture {};

TEST_F(NodeCompile, Faults) {
  declare_owner();
  const std::pair<const char*, const char*> cases[] = {
      {R"("stack")", "unknown atom ?"},
      {"{}", "unknown atom ?"},
      {R"({"props": {}})", "unknown atom ?"},
      {R"({"type": 3})", "unknown atom ?"},
      {R"({"type": "blob"})", "unknown atom blob"},
      {R"({"type": "spacer", "region": null})", "ok"},
      {R"({"type": "spacer", "region": "top"})", "spacer: region is declared only on the root of an overlay"},
      {R"({"type": "spacer", "hit_through": true, "region": "top"})",
       "spacer: region is declared only on the root of an overlay"},
      {R"({"type": "spacer", "repeat": 5})", "ok"},
      {R"({"type": "spacer", "repeat": {"source": "data.a", "item_name": "x", "zeta": 1, "alpha": 2}})",
       R"(unknown repeat fields ["alpha", "zeta"])"},
      {R"({"type": "spacer", "repeat": {"source": "data.a", "item_name": 3}})", "repeat requires source and item_name"},
      {R"({"type": "spacer", "repeat": {"source": "data.a", "item_name": "x", "id_field": 1}})",
       "repeat.id_field must be a string"},
      {R"({"type": "spacer", "repeat": {"source": "data.a", "item_name": "x", "filter": {"query": "q", "fields": []}}})",
       "repeat.filter requires query and fields"},
      {R"({"type": "spacer", "repeat": {"source": "data.a", "item_name": "x", "where": true}})",
       "repeat.where must be a bool expression string"},
      {R"({"type": "spacer", "repeat": {"source": "data.a", "item_name": "x", "where": "x_index < 3"}})", "ok"},
      {R"({"type": "spacer", "visible": "x_index < 3"})", "unknown binding source x_index"},
      {R"({"type": "stack", "props": {"axis": "v", "colour": 1, "align": 3}})", "stack: unknown prop colour"},
      {R"({"type": "stack", "props": {"colour": 1}})", "stack: unknown prop colour"},
      {R"({"type": "stack"})", "stack: missing required prop axis"},
      {R"({"type": "stack", "props": {"axis": "v"}, "style": {"clip": 1}, "children": [{"type": "blob"}]})",
       "clip must be a bool"},
      {R"({"type": "stack", "props": {"axis": "v"}, "children": [{"type": "blob"}]})", "unknown atom blob"},
      {R"({"type": "spacer", "children": [{"type": "blob"}]})", "unknown atom blob"},
      {R"({"type": "spacer", "children": [{"type": "spacer"}]})", "spacer does not take children"},
      {R"({"type": "spacer", "children": []})", "ok"},
      {R"({"type": "spacer", "visible": 1})", "visible must be an expression string"},
      {R"({"type": "spacer", "identity": 1, "visible": "true"})", "identity must be an expression string"},
      {R"({"type": "spacer", "identity": "params.id", "visible": "true"})",
       "identity must not be combined with visible or repeat"},
      {R"({"type": "button", "on": {"hover": {"action": "pop"}}})", "button does not emit event hover"},
      {R"({"type": "stack", "props": {"axis": "v"}, "on": {"mounted": {"action": "pop"}}})",
       "stack does not emit event mounted"},
      {R"({"type": "stack", "props": {"axis": "v"}, "on": {"seen": {"action": "open_url", "url": "https://a.b/"}}})",
       "open_url must run inside a user gesture event"},
      {R"({"type": "stack", "props": {"axis": "v"}, "on": {"tap": {"action": "open_url", "url": "https://a.b/"}}})",
       "ok"},
      {R"({"type": "qr_code", "props": {"content": "x"}, "style": {"width": 40, "height": 40}})", "ok"},
      {R"({"type": "qr_code", "props": {"content": "x"}, "style": {"width": 40, "height": 41}})",
       "qr_code: the style gives no square box (width and height are one positive number of points)"},
      {R"({"type": "qr_code", "props": {"content": "x"}, "style": {"width": 0, "height": 0}})",
       "qr_code: the style gives no square box (width and height are one positive number of points)"},
      {R"({"type": "qr_code", "props": {"content": "x"}, "style": {"width": 40}})",
       "qr_code: the style gives no square box (width and height are one positive number of points)"},
      {R"({"type": "button", "props": {"confirming_action": true}})",
       "button: confirming_action is declared only in the tree of a screen overlay"},
      {R"({"type": "stack", "props": {"axis": "v", "dismissing_surface": true}})", "stack: unknown prop dismissing_surface"},
      {R"({"type": "spacer", "motion": {"atom": "steps"}, "visible": "local.open"})", "ok"},
      {R"({"type": "spacer", "motion": {"atom": "steps"}, "visible": "local.open == true"})",
       "phase motion requires visible to be a bare local path"},
      {R"({"type": "spacer", "motion": {"atom": "steps"}, "visible": "!local.open"})",
       "phase motion requires visible to be a bare local path"},
      {R"({"type": "spacer", "motion": {"atom": "steps"}, "visible": "params.open"})",
       "phase motion requires visible to be a bare local path"},
      {R"({"type": "spacer", "motion": "steps"})", "phase motion requires visible to be a bare local path"},
      {R"({"type": "text_input", "props": {"value_local": "draft", "charset": "hex", "digit_mask": "A-###"}})",
       "text_input.digit_mask: the separator 'A' is a character of the field's own set"},
      {R"({"type": "text_input", "props": {"value_local": "draft", "charset": "hex", "digit_mask": "(###) ###"}})",
       "ok"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(node_fault(text), expected) << text;
  EXPECT_EQ(node_fault(R"({"type": "stack", "props": {"axis": "v"}, "on": {"mounted": {"action": "pop"}}})",
                       NodeKind::Standalone2),
            "ok");
  EXPECT_EQ(node_fault(R"({"type": "spacer", "region": "top"})", NodeKind::Standalone2), "ok");
}

TEST_F(NodeCompile, TreeShape) {
  declare_owner();
  EXPECT_EQ(node_fault(R"({"type": "button", "on": {"tap": [{"action": "pop"}], "tap2": null}})"),
            "button does not emit event tap2");
  NodeBox root = node(R"({"type": "stack", "props": {"axis": "v"}, "children": [
      {"type": "text", "props": {"content": "Hi ${profile.display_name}"}, "identity": "profile.handle"},
      {"type": "stack", "props": {"axis": "h"}, "repeat": {"source": "data.rows", "item_name": "row",
          "id_field": "id", "filter": {"query": "local.draft", "fields": ["name"]}},
       "children": [{"type": "text", "props": {"content": "${row.name}"}}]},
      {"type": "button", "on": {"tap": {"action": "pop"}}, "children": [
          {"type": "stack", "props": {"axis": "v"}, "style": {"background": "#FFFFFF"}}]}
  ]})");
  ASSERT_TRUE(root);
  ASSERT_EQ(root->children.size(), 3U);
  const CompiledNode& greeting = *root->children[0];
  EXPECT_EQ(greeting.sources.names(), (std::vector<std::string>{"profile"}));
  EXPECT_EQ(greeting.data_dependency, 0);
  EXPECT_TRUE(greeting.identity);

  const CompiledNode& rows = *root->children[1];
  EXPECT_EQ(*rows.repeat->item_names, (std::vector<std::string>{"row", "row_index", "row_first", "row_last"}));
  EXPECT_EQ(rows.repeat->id_field, "id");
  EXPECT_EQ(rows.data_dependency, 1);
  EXPECT_TRUE(rows.data_boundary);
  // The item comes from screen data, so the row's text reads screen data.
  EXPECT_EQ(rows.children[0]->data_dependency, 2);
  EXPECT_FALSE(rows.children[0]->data_boundary);

  const CompiledNode& button = *root->children[2];
  EXPECT_EQ(button.on.find("tap")->get()->size(), 1U);
  EXPECT_TRUE(button.children[0]->look.has_mark(NodeMark::PressSurface));
  EXPECT_TRUE(button.look.has_mark(NodeMark::HoldsPressSurface));
  EXPECT_FALSE(root->look.has_mark(NodeMark::HoldsPressSurface));  // The button itself is a press target.

  EXPECT_TRUE(node::takes_press_motion(button));
  EXPECT_FALSE(node::takes_press_motion(greeting));
  EXPECT_TRUE(node::takes_press_motion(*node(R"({"type": "stack", "props": {"axis": "v"},
      "style": {"press_motion": {"atom": "tapBounce", "active": "true"}}})")));

  const auto reads = context.field_reads->snapshot();
  EXPECT_EQ(reads.at("profile"), (std::set<std::string>{"display_name", "handle"}));
}

TEST_F(NodeCompile, ContextIsRestoredAfterFaults) {
  context.clock_place = ClockMode::Reactive;
  context.reads = ReadsRecord{vocabulary::OrderedSet({"outer"}), {}, ReadsRecord::State::Active};
  EXPECT_EQ(node_fault(R"({"type": "stack", "props": {"axis": "v"},
      "children": [{"type": "text", "props": {"content": "${profile.display_name} ${nope.x}"}}]})"),
            "unknown binding source nope");
  EXPECT_EQ(context.clock_place, ClockMode::Reactive);
  EXPECT_EQ(context.reads.data_names.names(), (std::vector<std::string>{"outer"}));
  EXPECT_TRUE(context.reads.sources.empty());
  // A node keeps the clock true: thresholds pass in its props.
  EXPECT_EQ(node_fault(R"({"type": "text", "props": {"content": "x"}, "visible": "device.now_epoch_ms < params.t"})"),
            "ok");
  context.clock_node = ClockMode::Reactive;
  EXPECT_NE(node_fault(R"({"type": "text", "props": {"content": "x"}, "visible": "device.now_epoch_ms < params.t"})"),
            "ok");
}

TEST_F(NodeCompile, ProtectedPanelInputsAndDismissingSurfaces) {
  declare_owner();
  NodeBox panel = node(R"({"type": "protected_panel", "props": {"place": "p"}, "children": [
      {"type": "text_input", "props": {"value_local": "draft", "disabled": "local.busy"},
       "style": {"hit_disabled": "local.busy"}, "on": {"change": {"action": "pop"}, "commit": {"action": "pop"}}}]})");
  ASSERT_TRUE(panel);
  const CompiledNode& input = *panel->children[0];
  EXPECT_TRUE(input.prop("disabled")->is_true());
  EXPECT_TRUE(input.look.has_mark(NodeMark::HitDisabled));
  EXPECT_FALSE(input.look.hit_disabled);
  EXPECT_FALSE(input.on.contains("change"));
  EXPECT_TRUE(input.on.contains("commit"));
}

TEST_F(NodeCompile, OverlayRoots) {
  declare_owner();
  context.overlay_registry.insert("menu");
  auto compile_root = [&](std::string_view name, std::string_view root) {
    auto compiled = overlay::compile_root(context, name, json_of(root), scope);
    return compiled ? std::string("ok") : compiled.error();
  };
  const std::pair<const char*, const char*> cases[] = {
      {R"({"type": "stack", "props": {"axis": "v"}, "region": "window"})", "ok"},
      {R"({"type": "stack", "props": {"axis": "v"}})", "overlay menu requires region"},
      {R"({"type": "stack", "props": {"axis": "v"}, "region": "Window"})",
       "overlay menu: region: must be 'window' or 'content_panel'"},
      {R"({"type": "stack", "props": {"axis": "v"}, "region": "window", "hit_through": "yes"})",
       "overlay menu: hit_through must be a bool literal"},
      {R"({"type": "stack", "props": {"axis": "v"}, "region": "window", "visible": "true",
           "repeat": {"source": "data.a", "item_name": "x"}})", "overlay menu: the root must not declare visible"},
      {R"({"type": "system_sheet", "region": "window"})", "overlay menu: a system_sheet root must not declare region"},
      {R"({"type": "stack", "props": {"axis": "v"}, "region": "window",
           "children": [{"type": "text", "props": {"content": "${overlay.menu.armed}"}}]})",
       "overlay menu: overlay.menu.armed is read and the overlay declares no confirming_action"},
      {R"({"type": "stack", "props": {"axis": "v"}, "region": "window", "children": [
           {"type": "button", "props": {"confirming_action": true}},
           {"type": "button", "props": {"default_action": true}}]})",
       "overlay menu: an overlay that declares confirming_action must declare back_action"},
      {R"({"type": "stack", "props": {"axis": "v"}, "region": "window", "children": [
           {"type": "button", "props": {"confirming_action": true, "back_action": true}}]})",
       "overlay menu: confirming_action must not be declared with back_action"},
      {R"({"type": "stack", "props": {"axis": "v"}, "region": "window", "children": [
           {"type": "button", "props": {"confirming_action": true}},
           {"type": "button", "props": {"confirming_action": true}}]})",
       "overlay menu: confirming_action is declared more than once"},
      {R"({"type": "stack", "props": {"axis": "v"}, "region": "window", "children": [
           {"type": "text", "props": {"content": "${device.screen_width}"}}]})",
       "overlay menu: device.screen_width is the owner screen's region and is not read in a screen overlay"},
  };
  for (const auto& [root, expected] : cases) EXPECT_EQ(compile_root("menu", root), expected) << root;
  EXPECT_FALSE(context.overlay_name);
  EXPECT_FALSE(context.armed_read);

  auto compiled = overlay::compile_root(context, "menu", json_of(R"({"type": "stack", "props": {"axis": "v"},
      "region": "content_panel", "hit_through": true, "children": [
        {"type": "button", "props": {"confirming_action": true, "disabled": "local.busy"}},
        {"type": "button", "props": {"back_action": true}},
        {"type": "button", "props": {"default_action": true}}]})"), scope);
  ASSERT_TRUE(compiled) << compiled.error();
  EXPECT_EQ(compiled->placement.region, 1);
  EXPECT_TRUE(compiled->placement.hit_through);
  const auto& disabled = std::get<CompiledProp::ExpressionBool>(compiled->root->children[0]->prop("disabled")->value);
  EXPECT_EQ(expression::debug_text(*std::get<ExpressionBox>(disabled.value)),
            "((!overlay.menu.armed) || local.busy)");
  auto sheet = overlay::compile_root(context, "menu", json_of(R"({"type": "system_sheet"})"), scope);
  ASSERT_TRUE(sheet) << sheet.error();
  EXPECT_EQ(sheet->placement.region, 2);
}

TEST_F(NodeCompile, Walks) {
  const JsonValue tree = json_of(R"({"type": "stack", "props": {"axis": "v", "anchor": "top"}, "children": [
      {"type": "stack", "props": {"axis": "v", "anchor": "${params.a}"}},
      {"type": "nested_nav", "props": {"destinations": {
          "home": {"tree": {"type": "stack", "props": {"axis": "v", "anchor": "inner"}}},
          "about": {"type": "stack", "props": {"axis": "v", "anchor": "deep"}}}}},
      {"type": 3, "children": [{"type": "stack", "props": {"anchor": "typed"}}]},
      "not a node"]})");
  OrderedSet anchors;
  walk::collect_anchor_names(*context.vocabulary, tree, anchors);
  std::vector<std::string> names = anchors.names();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"deep", "inner", "top", "typed"}));
  OrderedSet destinations;
  EXPECT_EQ(walk::count_destinations(*context.vocabulary, tree, destinations), 1U);
  EXPECT_EQ(destinations.names(), (std::vector<std::string>{"home", "about"}));
}

TEST_F(NodeCompile, GivenProps) {
  auto changed = std::make_shared<VocabularyDocument>(*context.vocabulary);
  vocabulary::AtomDeclaration spacer = *changed->atoms.find("spacer");
  vocabulary::PropDeclaration given;
  given.kind = vocabulary::PropKind::Number;
  given.given = JsonValue::from_number(4);
  spacer.props.insert("gap", given);
  changed->atoms.insert("spacer", spacer);
  context.vocabulary = changed;
  NodeBox compiled = node(R"({"type": "spacer"})");
  ASSERT_TRUE(compiled);
  EXPECT_EQ(std::get<double>(compiled->prop("gap")->value), 4);
  EXPECT_EQ(node_fault(R"({"type": "spacer", "props": {"gap": 2}})"), "spacer: the vocabulary gives prop gap");
}

TEST_F(NodeCompile, DeepestTreesOnAnEightMebibyteStack) {
  // The JSON reader stops at depth 127, so a tree of children nests at most
  // 62 stacks deep; so deep a tree compiles on a worker's stack.
  std::string text;
  for (int i = 0; i < 62; ++i) text += R"({"type": "stack", "props": {"axis": "v"}, "children": [)";
  text += R"({"type": "text", "props": {"content": "${profile.handle}"}})";
  for (int i = 0; i < 62; ++i) text += "]}";
  std::string outcome;
  interpreter::testing::run_with_stack(interpreter::testing::kWorkerStackBytes, [&] { outcome = node_fault(text); });
  EXPECT_EQ(outcome, "ok");
}

}  // namespace
}  // namespace tavrin::interpreter::compile
