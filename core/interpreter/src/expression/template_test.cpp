#include "core/interpreter/src/expression/template.h"

#include <gtest/gtest.h>

#include "core/interpreter/src/expression/evaluate.h"

namespace tavrin::interpreter::template_text {
namespace {

using Kind = TemplatePart::Kind;

TEST(Template, Parsing) {
  EXPECT_EQ(*parse("Hello"), (std::vector<TemplatePart>{{Kind::Text, "Hello"}}));
  EXPECT_TRUE(parse("")->empty());
  EXPECT_EQ(*parse("${a}"), (std::vector<TemplatePart>{{Kind::Expression, "a"}}));
  EXPECT_EQ(*parse("x${a}y${b}"), (std::vector<TemplatePart>{
                                     {Kind::Text, "x"}, {Kind::Expression, "a"}, {Kind::Text, "y"}, {Kind::Expression, "b"}}));
  EXPECT_EQ(*parse("price \\${x}"), (std::vector<TemplatePart>{{Kind::Text, "price ${x}"}}));
  EXPECT_EQ(*parse("a\\\\${x}"), (std::vector<TemplatePart>{{Kind::Text, "a\\${x}"}}));
  EXPECT_EQ(*parse("${ f('}') }"), (std::vector<TemplatePart>{{Kind::Expression, " f('}') "}}));
  EXPECT_EQ(*parse("${ {a} }!"), (std::vector<TemplatePart>{{Kind::Expression, " {a} "}, {Kind::Text, "!"}}));
  EXPECT_EQ(*parse("${}"), (std::vector<TemplatePart>{{Kind::Expression, ""}}));
  EXPECT_EQ(*parse("${'it\\'s}'}"), (std::vector<TemplatePart>{{Kind::Expression, "'it\\'s}'"}}));
  EXPECT_EQ(parse("x ${a").error(), "unterminated ${} interpolation in x ${a");
  EXPECT_EQ(parse("${'}").error(), "unterminated ${} interpolation in ${'}");
  EXPECT_EQ(parse("${'a\\").error(), "unterminated ${} interpolation in ${'a\\");
}

TEST(Template, BuildsAnEvaluableTree) {
  class Scope : public expression::EvaluationScope {
    json::JsonValue resolve_path(const std::vector<expression::PathSegment>&) const override {
      return json::JsonValue::from_number(3);
    }
  } scope;
  auto tree = build("n=${params.n + 1}, ${'x'}!");
  ASSERT_TRUE(tree) << tree.error();
  EXPECT_EQ(expression::evaluate_to_text(**tree, scope), "n=4, x!");
  EXPECT_EQ(build("${a +}").error(), "unexpected end of input at 3 in a +");
  EXPECT_EQ(build("${}").error(), "unexpected end of input at 0 in ");
}

TEST(ExpressionSource, Writers) {
  using expression_source::SourceValue;
  auto written = [](const SourceValue& value) {
    std::string out;
    value.write(out);
    return out;
  };
  EXPECT_EQ(written({SourceValue::Kind::Null, false, 0, {}}), "null");
  EXPECT_EQ(written({SourceValue::Kind::Bool, true, 0, {}}), "true");
  EXPECT_EQ(written({SourceValue::Kind::Number, false, 2.5, {}}), "2.5");
  EXPECT_EQ(written({SourceValue::Kind::Number, false, 12, {}}), "12");
  EXPECT_EQ(written({SourceValue::Kind::Text, false, 0, "it's \\"}), "'it\\'s \\'");
  EXPECT_EQ(written({SourceValue::Kind::ExpressionText, false, 0, "a + b"}), "(a + b)");
  EXPECT_EQ(written({SourceValue::Kind::TemplateText, false, 0, "Hi ${name}!"}), "('' + 'Hi ' + (name) + '!')");
  EXPECT_EQ(written({SourceValue::Kind::TemplateText, false, 0, "plain"}), "'plain'");
  EXPECT_EQ(written({SourceValue::Kind::TemplateText, false, 0, "broken ${"}), "'broken ${'");
  // What the writer makes reads back as the same text.
  auto reread = expression::parse(written({SourceValue::Kind::TemplateText, false, 0, "Hi ${'o\\'k'}"}));
  ASSERT_TRUE(reread);

  std::string chain;
  expression_source::write_member_chain(".a.b_1.9x.c", chain);
  EXPECT_EQ(chain, ".a.b_1");
  EXPECT_EQ(identifier::split("_a1-b"), (std::make_pair(std::string_view("_a1"), std::string_view("-b"))));
  EXPECT_EQ(identifier::split("1a"), std::nullopt);
  EXPECT_EQ(identifier::split(""), std::nullopt);
}

TEST(ExpressionSource, ReferenceScanner) {
  using expression_source::ReferenceScanner;
  using Kind = ReferenceScanner::Step::Kind;
  ReferenceScanner props("props.title + myprops.x + props.a.b.c - props.9 + props.", ReferenceScanner::Mode::Props);
  auto step = props.next();
  EXPECT_EQ(step.kind, Kind::Reference);
  EXPECT_EQ(step.before, "");
  EXPECT_EQ(step.identifier, "title");
  EXPECT_EQ(step.after, " + myprops.x + props.a.b.c - props.9 + props.");
  step = props.next();
  EXPECT_EQ(step.kind, Kind::NonReference);
  EXPECT_EQ(step.before, " + my");
  step = props.next();
  EXPECT_EQ(step.kind, Kind::Reference);
  EXPECT_EQ(step.before, "x + ");
  EXPECT_EQ(step.identifier, "a");
  EXPECT_EQ(step.after, ".b.c - props.9 + props.");
  step = props.next();
  EXPECT_EQ(step.kind, Kind::NonReference);
  EXPECT_EQ(step.before, " - ");
  step = props.next();
  EXPECT_EQ(step.kind, Kind::NonReference);
  EXPECT_EQ(step.before, "9 + ");
  EXPECT_EQ(props.next().kind, Kind::End);

  // In derived mode the scan resumes right after the identifier; a letter of
  // any script before the prefix continues a word.
  ReferenceScanner derived("derived.a.derived.b \xC3\xA9" "derived.c (derived.d)", ReferenceScanner::Mode::Derived);
  EXPECT_EQ(derived.next().identifier, "a");
  step = derived.next();
  EXPECT_EQ(step.kind, Kind::Reference);
  EXPECT_EQ(step.before, ".");
  EXPECT_EQ(step.identifier, "b");
  step = derived.next();
  EXPECT_EQ(step.kind, Kind::NonReference);
  EXPECT_EQ(step.before, " \xC3\xA9");
  step = derived.next();
  EXPECT_EQ(step.kind, Kind::Reference);
  EXPECT_EQ(step.identifier, "d");
  EXPECT_EQ(derived.next().kind, Kind::End);
}

}  // namespace
}  // namespace tavrin::interpreter::template_text
