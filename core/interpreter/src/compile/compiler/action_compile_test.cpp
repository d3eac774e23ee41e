#include <gtest/gtest.h>

#include "core/interpreter/src/compile/compiler/compile_test_fixture.h"

namespace tavrin::interpreter::compile {
namespace {

using testing::CompileFixture;
using testing::json_of;

class ActionCompile : public ::testing::Test, public CompileFixture {
 protected:
  std::string fault(std::string_view text, bool outside_gesture = false) {
    auto compiled = action::compile(context, json_of(text), scope, outside_gesture);
    return compiled ? std::string("ok") : compiled.error();
  }
};

TEST_F(ActionCompile, Faults) {
  declare_owner();
  const std::pair<const char*, const char*> cases[] = {
      {R"({"action": 5})", "invalid action value"},
      {"{}", "invalid action value"},
      {"[]", "invalid action value"},
      {R"("push_screen")", "invalid action value"},
      {R"({"action": "no_such"})", "unknown action no_such"},
      {R"({"action": "pop", "when": true})", "action pop: when must be a bool expression string"},
      {R"({"action": "pop", "busy_local": 3})", "action pop: busy_local must be a local name"},
      {R"({"action": "pop", "busy_local": "ghost"})", "action pop.busy_local: undeclared local ghost"},
      {R"({"action": "pop", "busy_local": "draft"})", "action pop.busy_local: local draft must be bool"},
      {R"({"action": "push_screen"})", "action push_screen: missing required param route"},
      {R"({"action": "push_screen", "colour": 1, "zeta": 2})", "action push_screen: unknown param colour"},
      {R"({"action": "push_screen", "route": "nowhere"})", "action push_screen.route: unknown route"},
      {R"({"action": "haptic", "name": "buzz"})", "action haptic.name: unknown haptic name"},
      {R"({"action": "haptic", "name": 3})", "action haptic.name: unknown haptic name"},
      {R"({"action": "delay", "ms": "100"})", "action delay.ms: expected number literal"},
      {R"({"action": "scroll_to", "anchor": "footer"})", "action scroll_to.anchor: unknown anchor footer"},
      {R"({"action": "scroll_to", "anchor": "${params.a}"})", "ok"},
      {R"({"action": "dismiss_overlay", "name": "sheet"})", "action dismiss_overlay.name: unknown overlay"},
      {R"({"action": "set_local", "name": "busy", "value": null})",
       "action set_local.value: expected an expression string or a number/bool literal"},
      {R"({"action": "set_member", "name": "draft", "member": "1", "value": "x"})",
       "action set_member.name: local draft must be array"},
      {R"({"action": "sequence", "steps": []})", "action sequence.steps: expected a non-empty action list"},
      {R"({"action": "sequence", "steps": [{"action": "nope"}]})", "unknown action nope"},
      {R"({"action": "system_action", "kind": "copy_text"})",
       "action system_action.params: kind copy_text requires payload key text"},
      {R"({"action": "system_action", "kind": "copy_text", "params": {"mode": true}})",
       "action system_action.params: kind copy_text does not take payload key mode"},
      {R"({"action": "system_action", "kind": "copy_text", "params": {"sensitive": 1, "text": "'a'"}})",
       "action system_action.params.sensitive: expected expression_bool or literal"},
      {R"({"action": "system_action", "kind": "copy_text", "params": []})",
       "action system_action.params: expected params object"},
      {R"({"action": "system_action", "kind": "passkey_sign_in", "params": {}})",
       "action system_action.params: kind passkey_sign_in does not take params (kind-only send)"},
      {R"({"action": "system_action", "kind": "teleport"})", "action system_action.kind: unknown system_action kind"},
      {R"({"action": "open_url", "url": 3})", "action open_url.url: expected string"},
      {R"({"action": "pop", "on_success": 5})", "ok"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(fault(text), expected) << text;
}

TEST_F(ActionCompile, CompiledParams) {
  declare_owner();
  auto compiled = action::compile(context, json_of(R"({"action": "system_action", "kind": "copy_text",
      "params": {"text": "local.draft", "sensitive": true}, "error_local": "draft",
      "on_success": [{"action": "pop"}], "when": "local.busy"})"), scope, false);
  ASSERT_TRUE(compiled) << compiled.error();
  std::vector<std::string> order;
  for (const auto& [name, value] : compiled->params) order.push_back(name);
  // Given params in the value's order, the payload after them.
  EXPECT_EQ(order, (std::vector<std::string>{"kind", "error_local", "params"}));
  const auto& payload = std::get<PayloadMap>(std::get<ActionParamValue::Map>(compiled->params.find("params")->value).map);
  EXPECT_EQ(payload.size(), 2U);
  EXPECT_EQ(payload.find("sensitive")->get()->kind(), expression::Expression::Case::Literal);
  EXPECT_EQ(compiled->error_local, "draft");
  EXPECT_EQ(compiled->on_success->size(), 1U);
  EXPECT_TRUE(compiled->on_failure->empty());
  EXPECT_TRUE(compiled->when);

  auto kind_only = action::compile(context, json_of(R"({"action": "system_action", "kind": "passkey_sign_in"})"),
                                   scope, false);
  ASSERT_TRUE(kind_only);
  EXPECT_FALSE(kind_only->params.contains("params"));
  auto delay = action::compile(context, json_of(R"({"action": "delay", "ms": 100})"), scope, false);
  EXPECT_EQ(std::get<double>(delay->params.find("ms")->value), 100);
}

TEST_F(ActionCompile, GestureRulesAndClockPlace) {
  const std::pair<const char*, const char*> outside[] = {
      {R"({"action": "open_url", "url": "https://a.example/"})", "open_url must run inside a user gesture event"},
      {R"({"action": "request_permission", "kind": "notifications"})", "ok"},
      {R"({"action": "request_permission", "kind": "location"})", "request_permission must run inside a user gesture event"},
      {R"({"action": "system_action", "kind": "share_text", "params": {"text": "'a'"}})",
       "share_text must run inside a user gesture event"},
      {R"({"action": "system_action", "kind": "mark_seen", "params": {"flag": "'x'"}})", "ok"},
      {R"({"action": "server_action", "name": "'mini_app_list'"})", "ok"},
      {R"({"action": "server_action", "name": "'mini_app_delete'"})", "server_action must run inside a user gesture event"},
      {R"({"action": "server_action", "name": "params.name"})", "server_action must run inside a user gesture event"},
  };
  for (const auto& [text, expected] : outside) EXPECT_EQ(fault(text, true), expected) << text;
  // A cue runs without a gesture, whatever the enclosing compile says.
  EXPECT_EQ(fault(R"({"action": "system_action", "kind": "passkey_sign_in",
                     "on_cue": [{"action": "open_url", "url": "https://a.example/"}]})", false),
            "open_url must run inside a user gesture event");

  // Actions read the clock freely and give the caller's mode back, on faults too.
  context.clock_place = ClockMode::Node;
  EXPECT_EQ(fault(R"({"action": "set_local", "name": "t", "value": "device.now_epoch_ms"})"), "ok");
  EXPECT_EQ(fault(R"({"action": "set_local", "name": "t", "value": "nope.x"})"), "unknown binding source nope");
  EXPECT_EQ(context.clock_place, ClockMode::Node);
}

TEST(OpenUrlNode, BuiltAction) {
  auto list = action::open_url_node(*testing::desktop_vocabulary(), "https://a.example/x");
  ASSERT_EQ(list->size(), 1U);
  const CompiledAction& open = list->front();
  EXPECT_EQ(open.name, "open_url");
  EXPECT_EQ(std::get<std::string>(open.params.find("presentation")->value), "in_app");
  const auto& url = std::get<ActionParamValue::Template>(open.params.find("url")->value);
  EXPECT_EQ(expression::debug_text(*url.expression).find("https://a.example/x") != std::string::npos, true);
}

}  // namespace
}  // namespace tavrin::interpreter::compile

namespace tavrin::interpreter::compile {
namespace {

class OpenUrlChecks : public ::testing::Test, public testing::CompileFixture {
 protected:
  std::uint8_t check(std::string_view action_json) {
    auto compiled = action::compile(context, testing::json_of(action_json), scope, false);
    EXPECT_TRUE(compiled) << (compiled ? "" : compiled.error());
    return compiled ? action::open_url_check(*compiled) : 254;
  }
};

TEST_F(OpenUrlChecks, OriginFixedAtCompileTime) {
  declare_owner();
  const std::pair<const char*, std::uint8_t> cases[] = {
      {R"({"action": "push_screen", "route": "settings"})", 255},
      {R"({"action": "open_url", "url": "https://a.example/x"})", 1},
      {R"({"action": "open_url", "url": "https://a.example/x", "presentation": "in_app"})", 0},
      {R"({"action": "open_url", "url": "${params.host}/path"})", 2},
      {R"({"action": "open_url", "url": "https://a.example${params.path}"})", 2},
      {R"({"action": "open_url", "url": "https://a.example/${params.path}", "presentation": "in_app"})", 0},
      {R"({"action": "open_url", "url": "HTTP://a.example?${params.q}"})", 1},
      {R"({"action": "open_url", "url": "${params.on ? 'https://a/' : 'https://b/'}"})", 1},
      {R"({"action": "open_url", "url": ""})", 1},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(check(text), expected) << text;

  auto action = action::compile(context, testing::json_of(R"({"action": "delay", "ms": 5, "motion_scalar": "x"})"),
                                scope, false);
  ASSERT_TRUE(action);
  EXPECT_EQ(action::number_param(*action, "ms"), 5);
  EXPECT_FALSE(action::text_param(*action, "motion_scalar"));
  EXPECT_TRUE(action::expression_param(*action, "motion_scalar"));
  EXPECT_FALSE(action::expression_param(*action, "ms"));
  const CompiledAction bare = action::bare("reload");
  EXPECT_EQ(bare.name, "reload");
  EXPECT_TRUE(bare.params.empty());
  EXPECT_TRUE(bare.on_success->empty());
  EXPECT_EQ(action::open_url_check(bare), 255);
}

}  // namespace
}  // namespace tavrin::interpreter::compile
