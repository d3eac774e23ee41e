#include "core/app-language/plural_condition.h"

#include <gtest/gtest.h>

#include <string>

namespace tavrin::plural {
namespace {

bool holds_text(const std::string& text, double n) {
  auto parsed = condition::parse(text);
  EXPECT_TRUE(parsed) << text;
  return parsed && condition::holds(*parsed, n);
}

TEST(PluralCondition, EvaluatesComparisonsRemaindersAndJoins) {
  struct Case {
    const char* text;
    double n;
    bool truth;
  };
  const Case cases[] = {
      {"n == 1", 1, true},
      {"n == 1", 2, false},
      {"n % 10 == 1 && n % 100 != 11", 21, true},
      {"n % 10 == 1 && n % 100 != 11", 11, false},
      {"n % 10 == 1 && n % 100 != 11", -21, false},  // truncating remainder: -1
      {"n % 10 == -1", -21, true},
      {"n < 2 || n > 10", 11, true},
      {"n < 2 || n > 10", 5, false},
      {"!(n >= 2 && n <= 4)", 3, false},
      {"!(n >= 2 && n <= 4)", 5, true},
      {"!!(n == 0)", 0, true},
      {"n % 0 == 1", 1, false},
      {"n % 0 != 1", 1, true},
      {"n % 0 == n % 0", 3, true},  // both undefined: equal
      {"n % 0 < 1", 0, false},
      {"n == 1.5", 1.5, true},
      {"\t n\r\n==\n1 ", 1, true},
      {"1 == 1", 7, true},
  };
  for (const Case& c : cases) EXPECT_EQ(holds_text(c.text, c.n), c.truth) << c.text << " n=" << c.n;
}

TEST(PluralCondition, RefusesWithTheErrorOfItsFault) {
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {"n", "NotBoolean"},
      {"n % 3", "NotBoolean"},
      {"n == 1 x", "Unexpected(7)"},
      {"", "Unexpected(0)"},
      {"n ==", "Unexpected(4)"},
      {"(n == 1", "Unexpected(7)"},
      {"n == 1.", "Unexpected(7)"},
      {"n && n == 1", "Operand(&&)"},
      {"n == 1 || 2", "Operand(||)"},
      {"!n", "Operand(!)"},
      {"(n == 1) == 1", "Operand(==)"},
      {"(n == 1) % 2 == 0", "Operand(%)"},
      {"m == 1", "Unexpected(0)"},
  };
  for (const Case& c : cases) {
    auto parsed = condition::parse(c.text);
    ASSERT_FALSE(parsed) << c.text;
    EXPECT_EQ(parsed.error().debug_text(), c.error) << c.text;
  }
}

TEST(PluralCondition, NestingStopsAfterThirtyTwoLevels) {
  const auto nested = [](int levels, const char* open) {
    std::string text;
    for (int i = 0; i < levels; ++i) text += open;
    text += "n == 1";
    if (std::string(open) == "(") text += std::string(levels, ')');
    return text;
  };
  EXPECT_TRUE(condition::parse(nested(32, "(")));
  EXPECT_EQ(condition::parse(nested(33, "(")).error().kind, ConditionError::Kind::nested);
  EXPECT_TRUE(condition::parse(nested(32, "!")));
  EXPECT_EQ(condition::parse(nested(33, "!")).error().kind, ConditionError::Kind::nested);
  EXPECT_TRUE(condition::parse("(n == 1) && (n == 1) && (n == 1)"));  // levels close again
}

}  // namespace
}  // namespace tavrin::plural
