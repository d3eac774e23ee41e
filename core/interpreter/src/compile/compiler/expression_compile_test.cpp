#include <gtest/gtest.h>

#include "core/interpreter/src/compile/compiler/compile_test_fixture.h"

namespace tavrin::interpreter::compile {
namespace {

using testing::CompileFixture;

const char* const kOutside =
    "device.now_epoch_ms is read outside a threshold: a node reads the clock only as one whole side of <, <=, > or "
    ">= whose other side does not read it";
const char* const kReactive =
    "device.now_epoch_ms is read in a reactive place the kernel does not keep true to the clock: a place that is "
    "not a node's, or a node of a standalone definition";

class ExpressionCompile : public ::testing::Test, public CompileFixture {
 protected:
  std::string fault(std::string_view text, ClockMode mode = ClockMode::Action) {
    context.clock_place = mode;
    auto compiled = expr::compile(context, text, scope);
    return compiled ? std::string("ok") : compiled.error();
  }
};

TEST_F(ExpressionCompile, ClockReadsByPlace) {
  struct Case {
    const char* text;
    const char* node;
    const char* action;
    const char* reactive;
  };
  const Case cases[] = {
      {"device.now_epoch_ms < params.deadline", "ok", "ok", kReactive},
      {"params.deadline >= device.now_epoch_ms", "ok", "ok", kReactive},
      {"device.now_epoch_ms > (params.a ?? params.b) + 3", "ok", "ok", kReactive},
      {"device.now_epoch_ms - 5 < params.a", kOutside, "ok", kReactive},
      {"device.now_epoch_ms == params.a", kOutside, "ok", kReactive},
      {"device.now_epoch_ms < device.now_epoch_ms", kOutside, "ok", kReactive},
      {"device['now_epoch_ms'] < params.a", kOutside, "unknown field on binding source device", kReactive},
      {"device.now_epoch_ms ? 1 : 2", kOutside, "ok", kReactive},
      {"device.now_epoch_ms < params.a ? 1 : 2", "ok", "ok", kReactive},
      {"device", kOutside, "unknown field on binding source device", kReactive},
      {"device.now_epoch_ms", kOutside, "ok", kReactive},
      {"device.platform == 'desktop'", "ok", "ok", "ok"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fault(c.text, ClockMode::Node), c.node) << c.text;
    EXPECT_EQ(fault(c.text, ClockMode::Action), c.action) << c.text;
    EXPECT_EQ(fault(c.text, ClockMode::Reactive), c.reactive) << c.text;
  }
  // Inside a template interpolation the clock is no threshold.
  context.clock_place = ClockMode::Node;
  EXPECT_EQ(expr::compile_template(context, "at ${device.now_epoch_ms}", scope).error(), kOutside);
}

TEST_F(ExpressionCompile, RootsAndFields) {
  context.set_lookups(vocabulary::OrderedSet({"search"}));
  context.overlay_registry.insert("menu");
  const std::pair<const char*, const char*> cases[] = {
      {"data.items[0].name", "ok"},
      {"local.draft + params.x", "ok"},
      {"lookup.search.results", "ok"},
      {"lookup.other.results", "invalid lookup source path (expected lookup.{declared lookup}.{path})"},
      {"lookup", "invalid lookup source path (expected lookup.{declared lookup}.{path})"},
      {"widget.weather.temp", "unknown widget source path"},
      {"overlay.menu.presented", "ok"},
      {"overlay.other.presented", "invalid overlay source path (expected overlay.{registry name}.presented)"},
      {"overlay.menu", "invalid overlay source path (expected overlay.{registry name}.presented)"},
      {"overlay.menu.armed",
       "invalid overlay source path (overlay.{name}.armed is read only in the tree of the screen overlay {name})"},
      {"profile.display_name", "ok"},
      {"profile.nickname", "unknown field on binding source profile"},
      {"profil.display_name", "unknown binding source profil"},
      {"device.screen_width", "ok"},
      {"item.name", "unknown binding source item"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(fault(text), expected) << text;

  // A bound name shadows a head of the same name.
  scope = scope.with_item("profile");
  EXPECT_EQ(fault("profile.anything + profile_index"), "ok");

  // Inside an overlay's tree: its own armed path, and no owner-region reads.
  context.overlay_name = "menu";
  EXPECT_EQ(fault("overlay.menu.armed"), "ok");
  EXPECT_TRUE(context.armed_read);
  EXPECT_EQ(fault("device.screen_width"),
            "overlay menu: device.screen_width is the owner screen's region and is not read in a screen overlay");
}

TEST_F(ExpressionCompile, OperatorsTheVocabularyLacks) {
  EXPECT_EQ(fault("params.a < 1 && params.b"), "ok");
  auto narrowed = std::make_shared<VocabularyDocument>(*context.vocabulary);
  auto& operators = narrowed->enum_groups[static_cast<std::size_t>(vocabulary::EnumGroupId::ExpressionOperator)];
  operators = vocabulary::OrderedSet(std::vector<std::string>{"&&", "+"});
  context.vocabulary = narrowed;
  EXPECT_EQ(fault("params.a < 1 && (params.b < 2 || params.c % 3)"),
            R"(unknown expression operators ["%", "<", "||"])");
  EXPECT_EQ(fault("'a' + 'b'"), "ok");
}

TEST_F(ExpressionCompile, ParseFaultsAndReadsRecord) {
  EXPECT_EQ(fault("a +"), "expression parse failed: " + expression::parse("a +").error());
  EXPECT_EQ(expr::compile_template(context, "x ${a +} y", scope).error(),
            "template parse failed: " + expression::parse("a +").error());
  EXPECT_EQ(expr::compile_template(context, "x ${open", scope).error(),
            "template parse failed: unterminated ${} interpolation in x ${open");

  context.reads = ReadsRecord{vocabulary::OrderedSet({"row"}), {}, ReadsRecord::State::Active};
  EXPECT_EQ(fault("profile.handle + session.nope"), "unknown field on binding source session");
  // The reads before the fault stay recorded.
  EXPECT_EQ(context.reads.sources.names(), (std::vector<std::string>{"profile", "session"}));
  EXPECT_EQ(context.reads.state, ReadsRecord::State::Active);
  auto reads = context.field_reads->snapshot();
  EXPECT_EQ(reads["profile"], (std::set<std::string>{"handle"}));
  EXPECT_FALSE(reads.contains("session"));
  scope.names.insert("row");
  EXPECT_EQ(fault("row.title"), "ok");
  EXPECT_EQ(context.reads.state, ReadsRecord::State::ReadsData);
}

TEST_F(ExpressionCompile, ParamsMaps) {
  auto compiled = prop::compile_params(context, testing::json_of(R"({"open": true, "title": "Hi ${params.n}"})"),
                                       scope, "action pop.result");
  ASSERT_TRUE(compiled);
  ASSERT_EQ(compiled->size(), 2U);
  EXPECT_EQ(compiled->begin()->first, "open");
  EXPECT_EQ(std::get<bool>(compiled->begin()->second.value), true);
  EXPECT_TRUE(std::holds_alternative<ExpressionBox>(compiled->find("title")->value));
  EXPECT_EQ(prop::compile_params(context, testing::json_of(R"({"n": 3})"), scope, "loc").error(),
            "loc.n: expected string or bool");
  EXPECT_EQ(prop::compile_params(context, testing::json_of("[]"), scope, "loc").error(), "loc: expected params object");
  EXPECT_EQ(expr::format_style_fault(vocabulary::OrderedSet({"duration", "clock"}), "text.format", "countdown"),
            "text.format: format countdown style must be clock|duration");
}

}  // namespace
}  // namespace tavrin::interpreter::compile
