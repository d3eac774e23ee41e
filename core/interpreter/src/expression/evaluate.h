#pragma once

// Evaluation of expression trees against a scope, and the entry points that
// turn a result into text, a flag or a number. Evaluation never fails:
// missing paths and operands of the wrong kind give null or false.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/json_value.h"
#include "core/interpreter/src/expression/expression.h"

namespace tavrin::interpreter::expression {

// What an expression is evaluated against. `resolve_path` receives the steps
// with every computed step already replaced by its value, and answers null
// for a path that leads nowhere.
class EvaluationScope {
 public:
  virtual ~EvaluationScope() = default;
  [[nodiscard]] virtual JsonValue resolve_path(const std::vector<PathSegment>& steps) const = 0;
};

[[nodiscard]] JsonValue evaluate(const Expression& expression, const EvaluationScope& scope);

// The display text of the result.
[[nodiscard]] std::string evaluate_to_text(const Expression& expression, const EvaluationScope& scope);
// True exactly when the result is the boolean true.
[[nodiscard]] bool evaluate_to_bool(const Expression& expression, const EvaluationScope& scope);
[[nodiscard]] std::optional<double> evaluate_to_number(const Expression& expression, const EvaluationScope& scope);
// The path local.<name>.
[[nodiscard]] std::vector<PathSegment> local_path(std::string_view name);
// True without a condition; false with a condition and no scope.
[[nodiscard]] bool is_shown(const Expression* condition, const EvaluationScope* scope);

// `==` of the language: null equals null, booleans and strings by value,
// numbers numerically; arrays and objects equal nothing.
[[nodiscard]] bool loosely_equal(const JsonValue& a, const JsonValue& b);

// Null, arrays and objects give ""; booleans "true"/"false"; a string itself;
// an integral number below 10^15 in magnitude its digits; NaN "nan", the
// infinities "inf" and "-inf"; other numbers their shortest round-trip text.
[[nodiscard]] std::string to_display_text(const JsonValue& value);

// A compiled expression kept with the scope it is evaluated in; a result
// that is no number counts as 0.
struct HeldExpression {
  ExpressionBox expression;
  [[nodiscard]] double evaluate_number(const EvaluationScope& scope) const;
};

}  // namespace tavrin::interpreter::expression

namespace tavrin::interpreter::text {

// True when `part` occurs in `text` as a run of bytes.
[[nodiscard]] bool contains(std::string_view text, std::string_view part);
// Charset 0: digits; 1: after upper-casing, digits and A-F; 2: after
// upper-casing, digits and A-Z. Keeps the accepted characters in order.
[[nodiscard]] std::string filter_mask_charset(std::uint8_t charset, std::string_view text);
// The first mask character other than "#" that the charset accepts.
[[nodiscard]] std::optional<std::string> first_mask_literal_match(std::uint8_t charset, std::string_view mask);

}  // namespace tavrin::interpreter::text
