#include "core/interpreter/src/expansion/expander.h"
#include "core/interpreter/src/expansion/prop_substitution.h"

#include <gtest/gtest.h>

#include "core/base/json_text.h"

namespace tavrin::interpreter::expansion {
namespace {

using json::JsonValue;

JsonValue parse(std::string_view text) {
  auto value = json::parse(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value ? *value : JsonValue();
}

// Components of a small definition, and the vocabulary's node-bearing props:
// "sheet.content" holds one node, "pager.pages" named destinations.
struct Definition {
  ComponentTable components;
  NodePropTable node_props;

  Definition() {
    const JsonValue declarations = parse(R"({
      "card": {"props": {"title": {"type": "string"}, "open": {"type": "bool", "default": false},
                         "header": {"type": "node", "default": null},
                         "items": {"type": "node_list", "default": []}},
               "tree": {"type": "stack", "style": {"a": 0, "b": 2}, "visible": "props.open",
                        "children": [{"type": "text", "props": {"content": "props.title"}}, {"type": "props.items"}]}},
      "loop_a": {"tree": {"type": "stack", "children": [{"type": "loop_b"}]}},
      "loop_b": {"tree": {"type": "loop_a"}},
      "self": {"tree": {"type": "self"}},
      "bad_splice": {"props": {"title": {"type": "string"}}, "tree": {"type": "props.title"}},
      "sheet_of": {"props": {"two": {"type": "node_list"}},
                   "tree": {"type": "sheet", "props": {"content": {"type": "props.two"}}}},
      "pair": {"props": {"two": {"type": "node_list"}}, "tree": {"type": "props.two"}},
      "holder": {"props": {"one": {"type": "node"}}, "tree": {"type": "stack", "props": {"kept": "props.one"}}},
      "derived_loop": {"derived": {"a": "1", "b": "derived.a + 1"}, "tree": {"type": "stack"}},
      "nested": {"props": {"label": {"type": "string"}},
                 "tree": {"type": "card", "props": {"title": "props.label"}}}
    })");
    for (const auto& [name, value] : *declarations.as_object()) {
      auto compiled = compile_declaration(value);
      EXPECT_TRUE(compiled.has_value()) << name;
      components.insert(name, *compiled);
    }
    vocabulary::OrderedMap<bool> sheet;
    sheet.insert("content", false);
    node_props.insert("sheet", std::move(sheet));
    vocabulary::OrderedMap<bool> pager;
    pager.insert("pages", true);
    node_props.insert("pager", std::move(pager));
  }

  Expected<JsonValue, std::string> expand(std::string_view tree, const JsonValue* derived = nullptr) const {
    return expand_tree(parse(tree), components, node_props, derived);
  }
};

TEST(NodeExpansion, FailureTexts) {
  const Definition definition;
  struct Case {
    std::string tree;
    std::string failure;
  };
  const std::vector<Case> cases = {
      {R"({"type": 3})", "node type must be a string"},
      {R"([])", "node type must be a string"},
      {R"({"type": "props.header"})", "prop splice props.header outside a component body"},
      {R"({"type": "self"})", "component reference cycle at self"},
      {R"({"type": "loop_a"})", "component reference cycle at loop_a"},
      {R"({"type": "bad_splice", "props": {"title": "x"}})", "prop splice props.title has no node value"},
      {R"({"type": "card"})", "component card: missing required prop title"},
      {R"({"type": "card", "props": 5})", "component card: missing required prop title"},
      {R"({"type": "card", "props": {"title": "t", "extra": 1}})", "component card: unknown prop extra"},
      {R"({"type": "loop_b", "props": {"x": 1}})", "component loop_b: unknown prop x"},
      {R"({"type": "derived_loop"})", "component derived_loop: derived b cannot reference derived"},
      {R"({"type": "pair", "props": {"two": [{"type": "a"}, {"type": "b"}]}})", "component pair must expand to one node"},
      {R"({"type": "sheet", "props": {"content": {"type": "pair", "props": {"two": []}}}})",
       "component pair must expand to one node"},
      {R"({"type": "pager", "props": {"pages": {"p": {"tree": {"type": 1}}}}})", "node type must be a string"},
  };
  for (const auto& c : cases) {
    auto expanded = definition.expand(c.tree);
    ASSERT_FALSE(expanded.has_value()) << c.tree;
    EXPECT_EQ(expanded.error(), c.failure) << c.tree;
  }

  const JsonValue derived = parse(R"({"a": "1", "b": "x + derived.a"})");
  EXPECT_EQ(definition.expand(R"({"type": "stack"})", &derived).error(), "derived b cannot reference derived");
  const JsonValue not_object = parse("[1]");
  EXPECT_EQ(definition.expand(R"({"type": "stack"})", &not_object).error(), "derived must be an object");
  const JsonValue not_text = parse(R"({"a": 1})");
  EXPECT_EQ(definition.expand(R"({"type": "stack"})", &not_text).error(), "derived a must be an expression string");
  // The root scope has no props: a splice there still fails.
  const JsonValue root_derived = parse(R"({"a": "1"})");
  EXPECT_EQ(definition.expand(R"({"type": "props.header"})", &root_derived).error(),
            "prop splice props.header outside a component body");
}

TEST(NodeExpansion, NestingLimitCountsComponentLevels) {
  const Definition definition;
  // `levels` nested nodes, the innermost given.
  const auto chain = [](std::size_t levels, std::string_view innermost) {
    JsonValue node = parse(innermost);
    for (std::size_t i = 1; i < levels; ++i) {
      node = JsonValue::from_object(json::JsonObject{{"type", JsonValue::from_str("stack")},
                                                     {"children", JsonValue::from_vec({node})}});
    }
    return node;
  };
  const auto expand = [&](const JsonValue& tree) {
    return expand_tree(tree, definition.components, definition.node_props, nullptr);
  };
  EXPECT_TRUE(expand(chain(128, R"({"type": "leaf"})")).has_value());
  EXPECT_EQ(expand(chain(129, R"({"type": "leaf"})")).error(), "tree nests deeper than 128 nodes");
  // An instance is a level of its own above its body's root: "holder" at
  // level 127 puts its body's root at 128, "nested" its inner card's root at 129.
  EXPECT_TRUE(expand(chain(127, R"({"type": "holder", "props": {"one": null}})")).has_value());
  EXPECT_EQ(expand(chain(127, R"({"type": "nested", "props": {"label": "x"}})")).error(),
            "tree nests deeper than 128 nodes");
}

TEST(NodeExpansion, InstancesBindSpliceAndCarry) {
  const Definition definition;
  auto expanded = definition.expand(R"({"type": "card",
      "props": {"title": "Hello", "open": true,
                "items": [{"type": "a"}, 3, null, {"type": "b"}, {"type": "c"}]},
      "style": {"a": 1}, "visible": null, "motion": {"atom": "fade"}, "children": [{"type": "ignored"}]})");
  ASSERT_TRUE(expanded.has_value()) << expanded.error();
  EXPECT_EQ(*expanded, parse(R"({"type": "stack", "style": {"a": 1, "b": 2}, "visible": "true",
      "children": [{"type": "text", "props": {"content": "Hello"}}, {"type": "a"}, {"type": "b"}, {"type": "c"}],
      "motion": {"atom": "fade"}})"));
  // Member order: the root's own members keep their places, carried ones are appended.
  EXPECT_EQ(expanded->as_object()->at_position(4).key, "motion");

  // An empty instance style leaves the root's style; "visible": false replaces it.
  auto plain = definition.expand(R"({"type": "card", "props": {"title": "t"}, "style": {}, "visible": false})");
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(*plain->get("style"), parse(R"({"a": 0, "b": 2})"));
  EXPECT_EQ(*plain->get("visible"), JsonValue::from_bool(false));

  // Instances inside bodies resolve their props against the outer instance.
  auto nested = definition.expand(R"({"type": "nested", "props": {"label": "L"}})");
  ASSERT_TRUE(nested.has_value()) << nested.error();
  EXPECT_EQ(*nested->get("children")->as_array()->front().get("props")->get("content"), JsonValue::from_str("L"));

  // A node prop of a component whose value splices two nodes binds null.
  auto holder = definition.expand(
      R"({"type": "holder", "props": {"one": {"type": "pair", "props": {"two": [{"type": "x"}]}}}})");
  ASSERT_TRUE(holder.has_value()) << holder.error();
  EXPECT_EQ(*holder->get("props")->get("kept"), parse(R"({"type": "x"})"));
}

TEST(NodeExpansion, AtomNodesAndSharing) {
  const Definition definition;
  // Untouched trees are shared, not copied.
  const JsonValue tree = parse(R"({"type": "stack", "children": [{"type": "text", "props": {"content": "x"}}]})");
  auto same = expand_tree(tree, definition.components, definition.node_props, nullptr);
  ASSERT_TRUE(same.has_value());
  EXPECT_EQ(same->shared_object(), tree.shared_object());
  const JsonValue empty_derived = parse("{}");
  EXPECT_EQ(expand_tree(tree, definition.components, definition.node_props, &empty_derived)->shared_object(),
            tree.shared_object());

  struct Case {
    std::string tree;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {R"({"type": "stack", "children": "x"})", R"({"type": "stack", "children": []})"},
      {R"({"type": "stack", "children": 4})", R"({"type": "stack", "children": []})"},
      {R"({"type": "stack", "children": null})", R"({"type": "stack", "children": null})"},
      {R"({"type": "sheet", "props": {"content": {"type": "card", "props": {"title": "t"}}}})",
       R"({"type": "sheet", "props": {"content": {"type": "stack", "style": {"a": 0, "b": 2}, "visible": "false",
          "children": [{"type": "text", "props": {"content": "t"}}]}}})"},
      {R"({"type": "pager", "props": {"pages": {"a": {"tree": {"type": "card", "props": {"title": "A"}}, "title": "x"},
                                                  "b": {"type": "leaf"}, "c": 5}}})",
       R"({"type": "pager", "props": {"pages": {"a": {"tree": {"type": "stack", "style": {"a": 0, "b": 2},
          "visible": "false", "children": [{"type": "text", "props": {"content": "A"}}]}, "title": "x"},
          "b": {"type": "leaf"}, "c": 5}}})"},
  };
  for (const auto& c : cases) {
    auto expanded = definition.expand(c.tree);
    ASSERT_TRUE(expanded.has_value()) << c.tree << ": " << expanded.error();
    EXPECT_EQ(*expanded, parse(c.expected)) << c.tree;
  }
  auto two = definition.expand(R"({"type": "sheet_of", "props": {"two": [{"type": "a"}, {"type": "b"}]}})");
  EXPECT_EQ(two.error(), "node prop content must hold one node");
  auto destination = definition.expand(
      R"({"type": "pager", "props": {"pages": {"p": {"type": "pair", "props": {"two": []}}}}})");
  EXPECT_EQ(destination.error(), "component pair must expand to one node");
}

// A component scope with one prop of each insertion kind and two derived values.
ComponentScope substitution_scope() {
  const auto name = [](std::string_view text) { return std::make_shared<const std::string>(text); };
  std::vector<ScopeValue> values{
      {JsonValue::from_str("Hi ${user.name}"), name("title"), ScopeValueClass::Text},
      {JsonValue::from_str("it's"), name("quoted"), ScopeValueClass::Text},
      {JsonValue::from_number(3), name("count"), ScopeValueClass::Scalar},
      {JsonValue::from_str("local.n + 1"), name("next"), ScopeValueClass::Scalar},
      {parse(R"({"name": "Kim", "tags": ["a"], "age": 40})"), name("user"), ScopeValueClass::Structured},
      {parse(R"({"type": "stack"})"), name("header"), ScopeValueClass::Nodes},
  };
  DerivedMap derived{{"total", "a + b"}, {"flag", "local.on"}};
  return ComponentScope::build("card", std::move(derived), std::move(values)).value();
}

TEST(PropSubstitution, ReferencesInsideTexts) {
  const ComponentScope scope = substitution_scope();
  const auto derive = [&](std::string_view text, SourceMode mode = SourceMode::Value) {
    auto derived = derive_props(scope, JsonValue::from_str(text), mode);
    return derived ? json::to_text(*derived) : std::string("unchanged");
  };
  EXPECT_EQ(derive("derived.total * 2"), R"("(a + b) * 2")");
  EXPECT_EQ(derive("props.count.x + props.count"), R"("3.x + 3")");
  EXPECT_EQ(derive("(props.next) > 2"), R"j("((local.n + 1)) > 2")j");
  EXPECT_EQ(derive("'<' + props.title"), R"j("'<' + ('' + 'Hi ' + (user.name))")j");
  EXPECT_EQ(derive("props.quoted + derived.flag"), R"j("'it\\'s' + (local.on)")j");
  EXPECT_EQ(derive("props.user.name == props.user.age"), R"("'Kim' == 40")");
  // Structured props need a path to a scalar member; nodes are never written.
  EXPECT_EQ(derive("props.user.tags + props.user.missing + props.header.x"), "unchanged");
  // Prefixes that continue a word, or that no identifier follows, are no references.
  EXPECT_EQ(derive("myprops.count + a_derived.total + props.1 + props."), "unchanged");
  EXPECT_EQ(derive("derived.unknown"), "unchanged");
  // A plain reference in expression mode writes the value as source.
  EXPECT_EQ(derive("props.count", SourceMode::Expression), R"("3")");

  // Styles keep colours and tokens; repeats rewrite source, where and query.
  auto style = derive_prop(scope, "style", parse(R"({"color": "@props.x", "width": "props.count * 2", "fill": "#FFF"})"));
  ASSERT_TRUE(style);
  EXPECT_EQ(json::to_text(*style), R"({"color":"@props.x","width":"3 * 2","fill":"#FFF"})");
  auto repeat = derive_prop(scope, "repeat", parse(R"({"source": "derived.flag", "item_name": "it",
                                                       "filter": {"query": "props.title", "fields": ["a"]}})"));
  ASSERT_TRUE(repeat);
  EXPECT_EQ(json::to_text(*repeat),
            R"j({"source":"(local.on)","item_name":"it","filter":{"query":"('' + 'Hi ' + (user.name))","fields":["a"]}})j");
  EXPECT_FALSE(derive_prop(scope, "repeat", parse(R"({"where": "props.count > 1"})")));

  // The root scope inlines derived values but has no props.
  const ComponentScope root = ComponentScope::root({{"total", "a + b"}});
  EXPECT_EQ(json::to_text(*derive_props(root, JsonValue::from_str("derived.total + props.count"))),
            R"("(a + b) + props.count")");
}

TEST(ComponentDeclarationReader, Faults) {
  struct Case {
    std::string declaration;
    std::string failure;
  };
  const std::vector<Case> cases = {
      {"[]", "component declaration must be an object"},
      {R"({"tree": null})", "component declaration has no tree"},
      {R"({"tree": {}, "props": []})", "component props must be an object"},
      {R"({"tree": {}, "props": {"title": {}}})", "component prop title: type must be a string"},
      {R"({"tree": {}, "props": {"title": 1}})", "component prop title: declaration must be an object"},
      {R"({"tree": {}, "props": {"t": {"type": "String"}}})", "component prop t: unknown prop type String"},
      {R"({"tree": {}, "props": {"t": {"type": "enum", "values": [1]}}})", "component prop t: values must be a list of strings"},
      {R"({"tree": {}, "derived": 3})", "derived must be an object"},
  };
  for (const auto& c : cases) {
    auto compiled = compile_declaration(parse(c.declaration));
    ASSERT_FALSE(compiled.has_value()) << c.declaration;
    EXPECT_EQ(compiled.error(), c.failure);
  }
  auto ok = compile_declaration(parse(R"({"tree": {"type": "x"}, "props": {"a": {"type": "enum", "values": ["p", "q"],
      "default": null}, "b": {"type": "list"}}, "derived": {"d": "props.a"}})"));
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ((*ok)->props.find("a")->values, (std::vector<std::string>{"p", "q"}));
  EXPECT_TRUE((*ok)->props.find("a")->default_value.has_value());
  EXPECT_FALSE((*ok)->props.find("b")->default_value.has_value());
}

}  // namespace
}  // namespace tavrin::interpreter::expansion
