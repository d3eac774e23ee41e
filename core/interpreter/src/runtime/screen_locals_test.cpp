// The starting locals of a screen instance, collected from compiled trees
// against the desktop vocabulary's declared prop types.

#include "core/interpreter/src/runtime/screen_locals.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/base/json_text.h"
#include "core/interpreter/src/vocabulary/desktop_vocabulary.h"

namespace {

namespace compile = tavrin::interpreter::compile;
namespace vocabulary = tavrin::interpreter::vocabulary;
using compile::CompiledAction;
using compile::CompiledNode;
using compile::CompiledProp;
using tavrin::interpreter::runtime::ScreenLocals;
using tavrin::json::JsonObject;

const vocabulary::VocabularyDocument& desktop() {
  static const auto parsed = vocabulary::parse_document(vocabulary::desktop_vocabulary_text());
  return **parsed;
}

compile::NodeBox make(std::string atom, const std::function<void(CompiledNode&)>& fill = {}) {
  auto node = std::make_shared<CompiledNode>();
  node->atom = std::move(atom);
  if (fill) fill(*node);
  return node;
}

CompiledAction action(std::string name, std::function<void(CompiledAction&)> fill = {}) {
  CompiledAction made;
  made.name = std::move(name);
  if (fill) fill(made);
  return made;
}

compile::ActionList list(std::vector<CompiledAction> actions) {
  return std::make_shared<const std::vector<CompiledAction>>(std::move(actions));
}

void literal(CompiledAction& a, std::string param, std::string value) {
  a.params.insert(std::move(param), compile::ActionParamValue{std::move(value)});
}

// The locals as JSON text, in their order.
std::string collected(const compile::NodeBox& root) {
  JsonObject locals;
  ScreenLocals::collect(*root, desktop(), locals);
  return tavrin::json::to_text(tavrin::json::JsonValue::from_object(locals));
}

TEST(ScreenLocals, TypedPropsWritePathsAndActions) {
  const auto root = make("screen", [](CompiledNode& n) {
    n.children = {
        make("text_input", [](CompiledNode& c) {
          c.props.insert("blocked_words_local", CompiledProp{CompiledProp::LocalName{"q"}});
          c.props.insert("contains_han_local", CompiledProp{CompiledProp::LocalName{"han"}});
        }),
        make("toggle", [](CompiledNode& c) {
          c.props.insert("value_path", CompiledProp{compile::WritePath{false, "on"}});
          c.props.insert("other_path", CompiledProp{compile::WritePath{true, "data.on"}});
        }),
        make("button", [](CompiledNode& c) {
          c.on.insert("tap", list({action("server_action", [](CompiledAction& a) {
                                     a.busy_local = "q";
                                     a.error_local = "failure";
                                     literal(a, "result_local", "han");
                                     a.on_success = list({action("set_local", [](CompiledAction& s) {
                                       literal(s, "name", "picked");
                                     })});
                                   })}));
        }),
    };
  });
  // A busy local starts false even after a typed prop set it to a text; a
  // result local that a prop typed keeps the prop's value.
  EXPECT_EQ(collected(root), R"({"q":false,"han":false,"on":false,"failure":null,"picked":null})");
}

TEST(ScreenLocals, DeclaresNeverReplaceAndOnlyTheFirstNavigationIsWalked) {
  const auto root = make("screen", [](CompiledNode& n) {
    n.on.insert("appear", list({action("set_member", [](CompiledAction& a) {
                                  // A name from an expression adds nothing.
                                  a.params.insert("name", compile::ActionParamValue{
                                                              compile::ActionParamValue::Expression{nullptr}});
                                }),
                                action("set_local", [](CompiledAction& a) { literal(a, "name", "seen"); }),
                                action("run", [](CompiledAction& a) {
                                  a.params.insert("then", compile::ActionParamValue{list({action(
                                                              "x", [](CompiledAction& b) { b.busy_local = "seen"; })})});
                                })}));
    CompiledProp::Destinations first;
    first.destinations.insert(
        "a", compile::Destination{std::nullopt, make("button", [](CompiledNode& c) {
                                    c.on.insert("tap", list({action("x", [](CompiledAction& a) {
                                                  a.error_local = "from_first";
                                                })}));
                                  }),
                                  true});
    CompiledProp::Destinations second;
    second.destinations.insert(
        "b", compile::Destination{std::nullopt, make("button", [](CompiledNode& c) {
                                    c.on.insert("tap", list({action("x", [](CompiledAction& a) {
                                                  a.error_local = "from_second";
                                                })}));
                                  }),
                                  true});
    n.props.insert("first", CompiledProp{first});
    n.props.insert("second", CompiledProp{second});
  });
  EXPECT_EQ(collected(root), R"({"seen":false,"from_first":null})");
  EXPECT_EQ(collected(make("stack")), "{}");
}

TEST(ScreenLocals, RowsRunsAndSlotNodes) {
  const auto root = make("stack", [](CompiledNode& n) {
    compile::MenuRow row;
    row.on_tap = list({action("x", [](CompiledAction& a) { a.busy_local = "row_busy"; })});
    n.props.insert("rows", CompiledProp{CompiledProp::MenuRows{{row}}});
    compile::TextRun run;
    run.on_tap = list({action("x", [](CompiledAction& a) { a.error_local = "run_error"; })});
    compile::RunGroup group;
    group.cases.push_back(compile::RunCase{run, nullptr});
    n.props.insert("runs", CompiledProp{CompiledProp::Runs{{compile::RunEntry{run}, compile::RunEntry{group}}}});
    n.props.insert("label", CompiledProp{make("toggle", [](CompiledNode& c) {
                                           c.props.insert("value_path", CompiledProp{compile::WritePath{false, "lit"}});
                                         })});
  });
  EXPECT_EQ(collected(root), R"({"row_busy":false,"run_error":null,"lit":false})");
}

}  // namespace
