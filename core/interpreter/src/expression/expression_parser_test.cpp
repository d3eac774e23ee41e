#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/interpreter/src/expression/expression.h"
#include "core/interpreter/testing/deep_stack.h"

namespace tavrin::interpreter::expression {
namespace {

std::string tree(std::string_view text) {
  auto parsed = parse(text);
  if (!parsed) return "FAULT: " + parsed.error();
  return debug_text(**parsed);
}

std::string fault(std::string_view text) {
  auto parsed = parse(text);
  if (parsed) return "TREE: " + debug_text(**parsed);
  return parsed.error();
}

std::string repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(ExpressionParser, PrecedenceAndAssociativity) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a + b * c", "(a + (b * c))"},
      {"a - b - c", "((a - b) - c)"},
      {"a ?? b ?? c", "((a ?? b) ?? c)"},
      {"a || b && c", "(a || (b && c))"},
      {"a == b < c", "(a == (b < c))"},
      {"a < b < c", "((a < b) < c)"},
      {"a % b / c * d", "(((a % b) / c) * d)"},
      {"a ? b : c ? d : e", "(a ? b : (c ? d : e))"},
      {"a ? b ? c : d : e", "(a ? (b ? c : d) : e)"},
      {"a ? b : c + d", "(a ? b : (c + d))"},
      {"a + b ? c : d", "((a + b) ? c : d)"},
      {"a ?? b ? c : d", "((a ?? b) ? c : d)"},
      {"!a == b", "((!a) == b)"},
      {"! ! a", "(!(!a))"},
      {"a<=b", "(a <= b)"},
      {"a>=b>c", "((a >= b) > c)"},
      {"a in b", "(a in b)"},
      {"a!=b", "(a != b)"},
      {"a -5", "(a - 5)"},
      {"a - -1", "(a - -1)"},
      {"( a )", "a"},
      {" \t\na\r\n+\tb ", "(a + b)"},
      {"(a || b) && c", "((a || b) && c)"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(tree(text), expected) << text;
}

TEST(ExpressionParser, LiteralsAndPaths) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"-5", "-5"},
      {"1.5", "1.5"},
      {"007", "7"},
      {"true", "true"},
      {"false", "false"},
      {"null", "null"},
      {"True", "True"},
      {"true.x", "true.x"},
      {"null[0]", "null[0]"},
      {"nullx", "nullx"},
      {"'it\\'s'", "\"it's\""},
      {"'a\\b'", "\"a\\\\b\""},
      {"'line\nbreak'", "\"line\\nbreak\""},
      {"'caf\xC3\xA9'", "\"caf\xC3\xA9\""},
      {"a.b[0].c[d]", "a.b[0].c[(d)]"},
      {"a[ 1 ]", "a[1]"},
      {"a[-1]", "a[(-1)]"},
      {"a[(1 + 2)]", "a[((1 + 2))]"},
      {"a[9223372036854775807]", "a[9223372036854775807]"},
      {"_x9.y_", "_x9.y_"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(tree(text), expected) << text;
}

TEST(ExpressionParser, NumbersReadAsNearestDoubles) {
  auto negative_zero = parse("-0");
  ASSERT_TRUE(negative_zero);
  const auto& literal = std::get<Literal>((*negative_zero)->node);
  EXPECT_TRUE(std::signbit(*literal.value.as_number()));
  auto tiny = parse("0." + repeat("0", 400) + "1");
  ASSERT_TRUE(tiny) << tiny.error();
  EXPECT_EQ(*std::get<Literal>((*tiny)->node).value.as_number(), 0.0);
  auto third = parse("0.1");
  ASSERT_TRUE(third);
  EXPECT_EQ(*std::get<Literal>((*third)->node).value.as_number(), 0.1);
  // The index keeps the parsed number exactly.
  auto index = parse("a[42]");
  ASSERT_TRUE(index);
  const auto& path = std::get<Path>((*index)->node);
  ASSERT_EQ(path.segments.size(), 2u);
  EXPECT_EQ(std::get<PathSegment::Index>(path.segments[1].step).index, 42u);
}

TEST(ExpressionParser, FaultTexts) {
  const std::string twenty_nines = repeat("9", 20);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a ? b", "expected : at 5 in a ? b"},
      {"!= a", "unexpected character ! at 0 in != a"},
      {"a < = b", "unexpected character = at 4 in a < = b"},
      {"a inb", "unexpected trailing input at 2 in a inb"},
      {"- 5", "unexpected character - at 0 in - 5"},
      {"-a", "unexpected character - at 0 in -a"},
      {".5", "unexpected character . at 0 in .5"},
      {"1.", "unexpected trailing input at 1 in 1."},
      {"1.x", "unexpected trailing input at 1 in 1.x"},
      {"1e3", "unexpected trailing input at 1 in 1e3"},
      {"'abc", "unterminated string literal at 0 in 'abc"},
      {"a + '", "unterminated string literal at 4 in a + '"},
      {"\"a\"", "unexpected character \" at 0 in \"a\""},
      {"a .b", "unexpected trailing input at 2 in a .b"},
      {"a.", "expected identifier at 2 in a."},
      {"a.1", "expected identifier at 2 in a.1"},
      {"a[1 + 2]", "expected ] at 4 in a[1 + 2]"},
      {"a[b", "expected ] at 3 in a[b"},
      {"a[" + twenty_nines + "]", "array index out of range at 2 in a[" + twenty_nines + "]"},
      {"a[9223372036854775808]", "array index out of range at 2 in a[9223372036854775808]"},
      {"(a", "expected ) at 2 in (a"},
      {"a)", "unexpected trailing input at 1 in a)"},
      {"a b", "unexpected trailing input at 2 in a b"},
      {"1x", "unexpected trailing input at 1 in 1x"},
      {"", "unexpected end of input at 0 in "},
      {"  \t", "unexpected end of input at 3 in   \t"},
      {"a +", "unexpected end of input at 3 in a +"},
      {"\xC3\xA9", "unexpected character \xC3\xA9 at 0 in \xC3\xA9"},
      {"'\xC3\xA9' +", "unexpected end of input at 5 in '\xC3\xA9' +"},
      {"a +\xC2\xA0" "b", "unexpected character \xC2\xA0 at 3 in a +\xC2\xA0" "b"},
      {"a = b", "unexpected trailing input at 2 in a = b"},
      {repeat("9", 400), "invalid number literal (it does not read as a finite double) at 0 in " + repeat("9", 400)},
      {"a + -" + repeat("9", 400),
       "invalid number literal (it does not read as a finite double) at 4 in a + -" + repeat("9", 400)},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(fault(text), expected) << text;
}

// Nesting and height stop at 256 on an 8 MiB stack, as the product's threads
// have, and even hostile inputs end in a fault, never in a crash.
TEST(ExpressionParser, NestingAndHeightLimits) {
  testing::run_with_stack(testing::kWorkerStackBytes, [] {
    const std::string parens_256 = repeat("(", 256) + "1" + repeat(")", 256);
    EXPECT_EQ(tree(parens_256), "1");
    const std::string parens_257 = repeat("(", 257) + "1" + repeat(")", 257);
    EXPECT_EQ(fault(parens_257), "expression nested too deeply at 257 in " + parens_257);

    const std::string sum_255 = "a" + repeat(" + a", 255);
    EXPECT_TRUE(parse(sum_255)) << fault(sum_255);
    const std::string sum_256 = "a" + repeat(" + a", 256);
    // The 256th addition would be the 257th level: refused behind its right operand.
    EXPECT_EQ(fault(sum_256), "expression nested too deeply at " + std::to_string(sum_256.size()) + " in " + sum_256);

    EXPECT_TRUE(parse(repeat("!", 255) + "a"));
    EXPECT_EQ(fault(repeat("!", 256) + "a"),
              "expression nested too deeply at 257 in " + repeat("!", 256) + "a");

    // Right-nesting through conditionals and computed indexes is counted too.
    EXPECT_TRUE(parse(repeat("a ? b : ", 255) + "c"));
    EXPECT_FALSE(parse(repeat("a ? b : ", 256) + "c"));
    EXPECT_TRUE(parse(repeat("a[", 255) + "b" + repeat("]", 255)));
    EXPECT_FALSE(parse(repeat("a[", 300) + "b" + repeat("]", 300)));

    // A hundred thousand open parentheses stop at the counter.
    const std::string hostile = repeat("(", 100000);
    auto refused = parse(hostile);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().starts_with("expression nested too deeply at 257 in "));
    EXPECT_FALSE(parse(repeat("!(", 50000)));
    EXPECT_FALSE(parse(repeat("-1 - (", 50000)));
  });
}

TEST(ExpressionParser, OperatorMatching) {
  EXPECT_EQ(match_at(BinaryOperator::In, "in x"), std::optional<std::string_view>(" x"));
  EXPECT_EQ(match_at(BinaryOperator::In, "in"), std::optional<std::string_view>(""));
  EXPECT_EQ(match_at(BinaryOperator::In, "inside"), std::nullopt);
  EXPECT_EQ(match_at(BinaryOperator::In, "in_"), std::nullopt);
  EXPECT_EQ(match_at(BinaryOperator::LessOrEqual, "<=1"), std::optional<std::string_view>("1"));
  EXPECT_EQ(match_at(BinaryOperator::Less, "<=1"), std::optional<std::string_view>("=1"));
  EXPECT_EQ(level_of(BinaryOperator::Multiply), 7u);
  EXPECT_EQ(level_of(BinaryOperator::Coalesce), 1u);
  EXPECT_EQ(text_of(BinaryOperator::Or), "||");
}

}  // namespace
}  // namespace tavrin::interpreter::expression
