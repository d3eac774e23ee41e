#include <gtest/gtest.h>

#include "core/interpreter/src/compile/compiler/compile_test_fixture.h"

namespace tavrin::interpreter::compile {
namespace {

using testing::CompileFixture;
using testing::json_of;

class PropCompile : public ::testing::Test, public CompileFixture {
 protected:
  // The fault of a prop given on a node of `atom`, or "ok".
  Compiled<CompiledProp> compile(std::string_view atom, std::string_view name, std::string_view value) {
    const vocabulary::AtomDeclaration* declaration = context.vocabulary->atoms.find(atom);
    EXPECT_NE(declaration, nullptr) << atom;
    const vocabulary::PropDeclaration* prop = declaration->props.find(name);
    EXPECT_NE(prop, nullptr) << name;
    return prop::compile(context, atom, name, *prop, json_of(value), scope);
  }
  std::string fault(std::string_view atom, std::string_view name, std::string_view value) {
    auto compiled = compile(atom, name, value);
    return compiled ? std::string("ok") : compiled.error();
  }
};

TEST_F(PropCompile, KindsAndTheirFaults) {
  declare_owner();
  struct Case {
    const char* atom;
    const char* prop;
    const char* value;
    const char* expected;
  };
  const Case cases[] = {
      {"embedded_screen", "instance", "1", "embedded_screen.instance: the kernel writes this prop, a definition does not"},
      {"button", "back_action", R"("true")", "button.back_action: expected bool literal"},
      {"toggle", "haptic", "true", "toggle.haptic: expected false"},
      {"toggle", "haptic", "false", "ok"},
      {"slider", "stops", "[]", "slider.stops: expected a non-empty number list"},
      {"slider", "stops", "[1, \"2\"]", "slider.stops: expected a non-empty number list"},
      {"image", "absolute_offset", "[1, 2, 3]", "image.absolute_offset: expected [x, y] numbers"},
      {"image", "absolute_offset", "[1, \"y\"]", "image.absolute_offset: expected [x, y] numbers"},
      {"text", "format", R"({"kind": "ellipsis", "suffix": "s"})", "text.format: suffix is not an ellipsis field"},
      {"text", "format", R"({"kind": "countdown"})", "text.format: format countdown requires an anchor expression"},
      {"text", "format", R"({"kind": "elapsed", "anchor": "params.x", "style": "clock", "bare_seconds": true})",
       "text.format: bare_seconds is units-style only"},
      {"text", "format", R"({"kind": "countdown", "anchor": "params.x", "style": "duration", "bare_seconds": true})",
       "ok"},
      {"text", "format", R"({"kind": "ago", "anchor": "params.x", "style": "long"})",
       "text.format: format ago style must be short"},
      {"text", "format", R"({"kind": "ago", "anchor": "params.x", "bare_seconds": false})",
       "text.format: bare_seconds is countdown|elapsed-only"},
      {"text", "format", R"({"kind": "countdown", "anchor": "params.x", "size": 2, "color": 1})",
       R"(text.format: unknown format fields ["color", "size"])"},
      {"text", "format", R"({"kind": "weekly"})", "text.format: format requires kind (countdown|elapsed|ago|ellipsis)"},
      {"text", "format", R"({"kind": "ellipsis", "style": "clock"})", "text.format: style is not a format ellipsis field"},
      {"system_menu", "rows", R"([{"label": "A", "on_tap": []}])", "system_menu.rows: row requires an on_tap action list"},
      {"system_menu", "rows", R"([{"label": "A", "icon_asset": "a", "icon_system": "b", "on_tap": [{"action": "pop"}]}])",
       "system_menu.rows: icon_asset and icon_system are exclusive"},
      {"system_menu", "rows", R"([{"label": "A", "checked": true, "on_tap": [{"action": "pop"}]}])",
       "system_menu.rows: checked must be a bool expression string"},
      {"system_menu", "rows", "[]", "system_menu.rows: rows must be a non-empty list"},
      {"system_menu", "rows", R"([{"label": "A", "on_tap": [{"action": "pop"}], "x": 1}])",
       R"(system_menu.rows: unknown row fields ["x"])"},
      {"button", "press", R"({"atom": "tapBounce", "x": 1})", "button.press: press must be a press style or {atom: name}"},
      {"button", "press", R"("fancy")", "button.press: invalid press style fancy"},
      {"button", "press", R"({"atom": "bareBounce"})", "button.press: press atom bareBounce has no main curve"},
      {"button", "press", R"({"atom": "rise"})", "button.press: press atom 'rise' must be kind 'press'"},
      {"button", "press", R"({"atom": "ghost"})", "button.press: unknown motion atom ghost"},
      {"nested_nav", "destinations", R"({"home": {"params": {"id": "uuid"}, "tree": {"type": "spacer"}}})",
       "nested_nav.destinations.home.id: destination param type must be a route_param_type name"},
      {"nested_nav", "destinations", R"({"home": 5})",
       "nested_nav.destinations.home: destination must be a node or a params/data/tree object"},
      {"nested_nav", "destinations", "{}", "nested_nav.destinations: destinations must be a non-empty object"},
      {"nested_nav", "destinations", R"({"home": {"tree": {"type": "spacer"}, "data": {"kind": "x", "cache": 1}}})",
       R"(nested_nav.destinations.home unknown data fields ["cache"])"},
      {"nested_nav", "destinations", R"({"home": {"tree": {"type": "spacer"}, "data": {"kind": "x", "refetch": "auto"}}})",
       "nested_nav.destinations.home data refetch must be manual"},
      {"nested_nav", "destinations", R"({"home": {"type": "warp"}})", "unknown atom warp"},
      {"nested_nav", "landing", R"({"when": "true", "route": "home", "extra": 1})",
       "nested_nav.landing: landing requires when (bool expression), route and optional params"},
      {"nested_nav", "landing", R"({"when": "true", "route": "away"})", "nested_nav.landing: unknown destination away"},
      {"nested_nav", "landing", R"({"when": "true", "route": "home", "params": {"n": 1}})",
       "nested_nav.landing.params.n: expected string or bool"},
      {"toggle", "value_path", R"("local.count")", "toggle.value_path: local count must be bool"},
      {"toggle", "value_path", R"("local.busy")", "ok"},
      {"toggle", "value_path", R"("appgroup.other")", "toggle.value_path: not a writable path: appgroup.other"},
      {"toggle", "value_path", R"("appgroup.block_apps_enabled")",
       "toggle.value_path: unknown source path: appgroup.block_apps_enabled"},
      {"agent_page", "blocks", R"("data.items")", "ok"},
      {"agent_page", "blocks", R"("profile.handle")", "agent_page.blocks: data_ref must point at a data subtree"},
      {"agent_page", "blocks", R"("1 + 2")", "agent_page.blocks: expected a bare data.*, repeat item, or source path"},
      {"text", "content", "3", "text.content: expected string"},
      {"text", "markdown", "3", "text.markdown: expected bool or expression"},
      {"image", "zoom", R"("2")", "image.zoom: expected number literal"},
      {"image", "tint", "12", "image.tint: must be a color string"},
      {"text_input", "value_local", R"("ghost")", "text_input.value_local: undeclared local ghost"},
      {"text", "runs", "[]", "text.runs: runs must be a non-empty list"},
      {"text", "runs", "[3]", "text.runs: run must be an object"},
      {"scroll", "scroll_to_motion", R"("bareBounce")", "scroll.scroll_to_motion: motion atom has no curve to consume"},
      {"image", "arrive", R"("tapBounce")", "ok"},
      {"image", "arrive", R"({"atom": "rise", "curve": "nope"})", "unknown motion curve for rise"},
      {"embedded_screen", "route", "3", "embedded_screen.route: expected route name"},
      {"text", "link_origin", R"("elsewhere")", "text.link_origin: invalid value"},
  };
  for (const Case& c : cases) EXPECT_EQ(fault(c.atom, c.prop, c.value), c.expected) << c.atom << "." << c.prop;
}

TEST_F(PropCompile, CompiledValues) {
  declare_owner();
  EXPECT_EQ(std::get<double>(compile("image", "zoom", "3")->value), 3);
  auto motion = compile("image", "arrive", R"({"atom": "rise", "curve": "slow"})");
  ASSERT_TRUE(motion);
  EXPECT_EQ(std::get<CompiledProp::MotionRef>(motion->value).curve, context.motion_atoms->at("rise").curves.at("slow"));
  auto destinations = compile("nested_nav", "destinations",
                              R"({"home": {"tree": {"type": "spacer"}, "data": "feed"}, "about": {"type": "spacer"}})");
  ASSERT_TRUE(destinations) << destinations.error();
  const auto& map = std::get<CompiledProp::Destinations>(destinations->value).destinations;
  EXPECT_TRUE(map.find("home")->tree_form);
  EXPECT_EQ(map.find("home")->data->kind, "feed");
  EXPECT_FALSE(map.find("about")->tree_form);
  EXPECT_EQ(map.find("about")->tree->atom, "spacer");
  auto format = compile("text", "format", R"({"kind": "countdown", "anchor": "params.x", "style": "clock"})");
  EXPECT_EQ(std::get<TextFormat>(format->value).style, 1);
  auto landing = compile("nested_nav", "landing", R"({"when": "true", "route": "home"})");
  EXPECT_EQ(std::get<Landing>(landing->value).route, "home");
  EXPECT_TRUE(std::get<Landing>(landing->value).params.empty());
}

TEST_F(PropCompile, TextRuns) {
  const std::pair<const char*, const char*> cases[] = {
      {R"([{"zeta": 1, "alpha": 2, "text": 3}])", R"(text.runs: unknown run fields ["alpha", "zeta"])"},
      {R"([{"color": "nope"}])", "text.runs: run requires text"},
      {R"([{"text": "a", "when": "true"}])", R"(text.runs: unknown run fields ["when"])"},
      {R"([{"text": "a", "font_weight": "heavy"}])", "text.runs: invalid font_weight"},
      {R"([{"text": "a", "underline": "yes"}])", "text.runs: underline must be a bool"},
      {R"([{"text": "a", "font_size": "big"}])", "text.runs: font_size must be a number"},
      {R"([{"text": "a", "link": "http://a.example"}])", "text.runs: link must be an https URL"},
      {R"([{"text": "a", "link": "HTTPS://a.example"}])", "text.runs: link must be an https URL"},
      {R"([{"text": "a", "link": "https:/"}])", "text.runs: link must be an https URL"},
      {R"([{"text": "a", "link": "https://a.example", "on_tap": []}])", "text.runs: link and on_tap are exclusive"},
      {R"([{"text": "a", "on_tap": []}])", "text.runs: on_tap must be a non-empty action list"},
      {R"([{"text": "a", "suffix_asset": "x"}])", "text.runs: suffix_asset requires a bundle asset and suffix_label"},
      {R"([{"text": "a", "suffix_label": "x"}])", "text.runs: suffix_asset requires a bundle asset and suffix_label"},
      {R"([{"text": "a", "suffix_asset": 1, "suffix_label": "x"}])",
       "text.runs: suffix_asset requires a bundle asset and suffix_label"},
      {R"([{"text": "a", "color": "@missing"}])", "text.runs: unknown color token @missing"},
      {R"([{"repeat": {"source": "data.tags"}, "cases": [{"text": "a"}]}])",
       "text.runs: run group repeat requires source and item_name"},
      {R"([{"repeat": {"source": "data.tags", "item_name": "2nd"}, "cases": [{"text": "a"}]}])",
       "text.runs: run group item_name 2nd must be an identifier"},
      {R"([{"repeat": {"source": "data.tags", "item_name": "tag"}, "cases": []}])",
       "text.runs: run group requires a non-empty cases list"},
      {R"([{"repeat": {"source": "data.tags", "item_name": "tag"}, "cases": [3]}])",
       "text.runs: run group case must be an object"},
      {R"([{"repeat": {"source": "data.tags", "item_name": "tag"}, "cases": [{"text": "a", "when": true}]}])",
       "text.runs: case when must be a bool expression"},
      {R"([{"repeat": {"source": "data.tags", "item_name": "tag"}, "cases": [{"text": "a"}], "x": 1}])",
       R"(text.runs: unknown run group fields ["x"])"},
      {R"([{"repeat": {"source": "data.tags", "item_name": "tag"},
            "cases": [{"text": "${tag.name}", "when": "tag_index < 3 && tag_last == false"}]}])", "ok"},
      {R"([{"text": "a", "font_weight": "bold", "underline": false, "strikethrough": true,
            "suffix_asset": "badge", "suffix_label": "New"}])", "ok"},
  };
  for (const auto& [runs, expected] : cases) EXPECT_EQ(fault("text", "runs", runs), expected) << runs;

  auto linked = compile("text", "runs", R"([{"text": "a", "link": "https://a.example/x", "font_weight": "bold",
                                           "strikethrough": true}])");
  ASSERT_TRUE(linked);
  const auto& run = std::get<TextRun>(std::get<CompiledProp::Runs>(linked->value).entries.front());
  EXPECT_TRUE(run.from_link);
  EXPECT_EQ(run.on_tap->front().name, "open_url");
  EXPECT_EQ(run.font_weight, 3);
  EXPECT_EQ(run.decorations, 0b10);

  auto narrowed = std::make_shared<VocabularyDocument>(*context.vocabulary);
  narrowed->enum_groups[static_cast<std::size_t>(vocabulary::EnumGroupId::TextRunGroupField)] = {};
  context.vocabulary = narrowed;
  EXPECT_EQ(fault("text", "runs", R"([{"cases": []}])"),
            "text.runs: text run groups (repeat) are not in this vocabulary");
}

TEST_F(PropCompile, Lookups) {
  auto fault_of = [&](std::string_view text) {
    auto compiled = lookups::compile(context, json_of(text), "screen home");
    return compiled ? std::string("ok") : compiled.error();
  };
  const std::pair<const char*, const char*> cases[] = {
      {"[]", "screen home lookups must be an object"},
      {R"({"2x": {"kind": "a"}})", "screen home.lookups.2x: lookup name must be an identifier"},
      {R"({"my-lookup": {"kind": "a"}})", "screen home.lookups.my-lookup: lookup name must be an identifier"},
      {R"({"q": 3})", "screen home.lookups.q: lookup declaration must be an object"},
      {R"({"q": {"kind": "a", "refetch": "manual"}})", R"(screen home.lookups.q: unknown lookup fields ["refetch"])"},
      {R"({"q": {"kind": 5}})", "screen home.lookups.q data declaration schema mismatch"},
      {R"({"q": {}})", "screen home.lookups.q data declaration schema mismatch"},
      {R"({"q": {"kind": "a", "args": {"n": 7}}})", "screen home.lookups.q data arg n must be an expression string"},
      {R"({"q": {"kind": "a", "debounce_ms": -1}})", "screen home.lookups.q data debounce_ms must be a non-negative number"},
      {R"({"q": {"kind": "a", "debounce_ms": "250"}})",
       "screen home.lookups.q data debounce_ms must be a non-negative number"},
      {R"({"q": {"kind": "a", "when": true}})", "screen home.lookups.q: when must be a bool expression"},
      {R"({"q": {"kind": "a", "when": "device.now_epoch_ms > 3"}})",
       "device.now_epoch_ms is read in a reactive place the kernel does not keep true to the clock: a place that is "
       "not a node's, or a node of a standalone definition"},
      {R"({"_x1": {"kind": "a", "args": 7}})", "ok"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(fault_of(text), expected) << text;

  auto compiled = lookups::compile(
      context, json_of(R"({"a": {"kind": "k", "debounce_ms": 1500.9, "args": {"q": "params.q"}},
                          "b": {"kind": "k", "debounce_ms": 1e12}})"), "s");
  ASSERT_TRUE(compiled);
  EXPECT_EQ(compiled->find("a")->body.debounce, std::make_pair(std::uint64_t{1}, std::uint32_t{500000000}));
  EXPECT_EQ(compiled->find("b")->body.debounce, std::make_pair(std::uint64_t{4294967}, std::uint32_t{295000000}));
  EXPECT_EQ(compiled->find("a")->body.args.size(), 1U);
}

TEST_F(PropCompile, NodeMotion) {
  auto fault_of = [&](std::string_view text, node_motion::Mode mode = node_motion::Mode::Node) {
    auto compiled = node_motion::compile(context, json_of(text), scope, mode);
    return compiled ? std::string("ok") : compiled.error();
  };
  const std::pair<const char*, const char*> cases[] = {
      {"5", "invalid motion reference"},
      {"true", "invalid motion reference"},
      {"[]", "invalid motion reference"},
      {"{}", "invalid motion reference"},
      {R"({"atom": "missing"})", "invalid motion reference"},
      {R"("missing")", "unknown motion atom missing"},
      {R"("tapBounce")", "motion kind 'press' is not node declarable"},
      {R"({"atom": "rise", "curve": "nope"})", "unknown motion curve for rise"},
      {R"({"atom": "rise", "animate_on": 3})", "animate_on must be an expression string"},
      {R"({"atom": "rise", "haptic_on_change": true})", "haptic_on_change requires animate_on"},
      {R"({"atom": "rise", "animate_on": "params.x", "haptic_on_change": false})", "haptic_on_change must be true"},
      {R"({"atom": "rise", "animate_on": "params.x", "haptic_on_change": true, "haptic": false})",
       "motion haptic false conflicts with haptic_on_change"},
      {R"({"atom": "rise", "haptic": true})", "motion haptic must be false"},
      {R"({"atom": "quiet", "haptic": false})", "motion atom quiet has no haptic"},
      {R"({"atom": "rise", "transition": "slide"})", "unknown motion transition"},
      {R"({"atom": "rise", "transition_atom": "ghost"})", "unknown motion atom for transition_atom"},
      {R"({"atom": "rise", "enter_transition": {"atom": "quiet", "delay": 1}})",
       R"(enter_transition: unknown field ["delay"])"},
      {R"({"atom": "rise", "exit_transition": "quiet"})", "exit_transition must be an object"},
      {R"({"atom": "rise", "exit_transition": {"atom": "quiet", "when": true}})",
       "exit_transition when must be an expression string"},
      {R"({"atom": "rise", "exit_transition": {"atom": "tapBounce"}})", "motion kind 'press' is not node declarable"},
      {R"({"atom": "rise", "exit_transition": {}})", "unknown motion atom for exit_transition"},
      {R"({"atom": "rise", "transition_anchor": 3})", "unknown motion transition_anchor"},
      {R"({"atom": "rise", "duration": true})", "motion override duration must be a number"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(fault_of(text), expected) << text;
  EXPECT_EQ(fault_of(R"("tapBounce")", node_motion::Mode::MotionRef), "ok");

  auto full = node_motion::compile(context, json_of(R"({"atom": "rise", "curve": "slow", "transition": "move_top_fade",
      "animate_on": "params.n", "haptic_on_change": true, "transition_anchor": "center", "duration": 0.25,
      "delay": "params.d", "enter_transition": {"atom": "quiet", "when": "params.w"}})"), scope, node_motion::Mode::Node);
  ASSERT_TRUE(full) << full.error();
  EXPECT_EQ(full->transition, 4);
  EXPECT_EQ(full->haptic, HapticMode::OnChange);
  EXPECT_EQ(expression::debug_text(*full->transition_anchor), "\"center\"");
  EXPECT_EQ(std::get<double>(full->duration.value), 0.25);
  EXPECT_TRUE(std::holds_alternative<ExpressionBox>(full->delay.value));
  EXPECT_EQ(full->enter_transition->atom.get(), &context.motion_atoms->at("quiet"));
  EXPECT_FALSE(full->exit_transition);
  auto off = node_motion::compile(context, json_of(R"({"atom": "rise", "haptic": false})"), scope, node_motion::Mode::Node);
  EXPECT_EQ(off->haptic, HapticMode::Off);

  // The entrance reads literal overrides and a constant anchor.
  const motion::NodeMotionView view = node_motion::view_of(*full);
  EXPECT_EQ(view.atom, &context.motion_atoms->at("rise"));
  EXPECT_EQ(view.duration, 0.25);
  EXPECT_FALSE(view.delay);
  EXPECT_EQ(view.transition_anchor, 4);
  EXPECT_EQ(view.curve, context.motion_atoms->at("rise").curves.at("slow"));
}

}  // namespace
}  // namespace tavrin::interpreter::compile
