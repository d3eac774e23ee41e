#include "core/interpreter/src/expression/evaluate.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <charconv>
#include <cmath>

namespace tavrin::interpreter::expression {
namespace {

std::optional<double> number_of(const JsonValue& value) { return value.as_number(); }

JsonValue finite_or_null(double value) {
  return std::isfinite(value) ? JsonValue::from_number(value) : JsonValue::null();
}

JsonValue binary(const Binary& node, const EvaluationScope& scope) {
  switch (node.op) {
    case BinaryOperator::And: {
      if (evaluate(*node.left, scope).as_bool() != std::optional<bool>(true)) return JsonValue::from_bool(false);
      return JsonValue::from_bool(evaluate(*node.right, scope).as_bool() == std::optional<bool>(true));
    }
    case BinaryOperator::Or: {
      if (evaluate(*node.left, scope).as_bool() == std::optional<bool>(true)) return JsonValue::from_bool(true);
      return JsonValue::from_bool(evaluate(*node.right, scope).as_bool() == std::optional<bool>(true));
    }
    case BinaryOperator::Coalesce: {
      JsonValue left = evaluate(*node.left, scope);
      if (!left.is_null()) return left;
      return evaluate(*node.right, scope);
    }
    default:
      break;
  }
  const JsonValue left = evaluate(*node.left, scope);
  const JsonValue right = evaluate(*node.right, scope);
  const auto a = number_of(left);
  const auto b = number_of(right);
  switch (node.op) {
    case BinaryOperator::Multiply:
      return a && b ? finite_or_null(*a * *b) : JsonValue::null();
    case BinaryOperator::Divide:
      return a && b ? finite_or_null(*a / *b) : JsonValue::null();
    case BinaryOperator::Subtract:
      return a && b ? finite_or_null(*a - *b) : JsonValue::null();
    case BinaryOperator::Remainder: {
      if (!a || !b || *b == 0 || !std::isfinite(*b) || !std::isfinite(*a / *b)) return JsonValue::null();
      return finite_or_null(*a - *b * std::trunc(*a / *b));
    }
    case BinaryOperator::Add:
      if (a && b) return finite_or_null(*a + *b);
      if (left.is_string() || right.is_string()) {
        return JsonValue::from_string(to_display_text(left) + to_display_text(right));
      }
      return JsonValue::null();
    case BinaryOperator::Less:
      return JsonValue::from_bool(a && b && *a < *b);
    case BinaryOperator::LessOrEqual:
      return JsonValue::from_bool(a && b && *a <= *b);
    case BinaryOperator::Greater:
      return JsonValue::from_bool(a && b && *a > *b);
    case BinaryOperator::GreaterOrEqual:
      return JsonValue::from_bool(a && b && *a >= *b);
    case BinaryOperator::In: {
      const json::JsonArray* items = right.as_array();
      if (items == nullptr) return JsonValue::from_bool(false);
      for (const JsonValue& item : *items) {
        if (loosely_equal(left, item)) return JsonValue::from_bool(true);
      }
      return JsonValue::from_bool(false);
    }
    case BinaryOperator::Equal:
      return JsonValue::from_bool(loosely_equal(left, right));
    case BinaryOperator::NotEqual:
      return JsonValue::from_bool(!loosely_equal(left, right));
    default:
      return JsonValue::null();
  }
}

}  // namespace

bool loosely_equal(const JsonValue& a, const JsonValue& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case JsonValue::Kind::Null:
      return true;
    case JsonValue::Kind::Bool:
      return a.as_bool() == b.as_bool();
    case JsonValue::Kind::Number:
      return *a.as_number() == *b.as_number();
    case JsonValue::Kind::String:
      return a.as_str() == b.as_str();
    default:
      return false;
  }
}

std::string to_display_text(const JsonValue& value) {
  switch (value.kind()) {
    case JsonValue::Kind::Bool:
      return *value.as_bool() ? "true" : "false";
    case JsonValue::Kind::String:
      return std::string(*value.as_str());
    case JsonValue::Kind::Number: {
      const double number = *value.as_number();
      if (std::isnan(number)) return "nan";
      if (std::isinf(number)) return number > 0 ? "inf" : "-inf";
      if (std::trunc(number) == number && std::fabs(number) < 1e15) {
        return std::to_string(static_cast<long long>(number));
      }
      char buffer[64];
      const auto written = std::to_chars(buffer, buffer + sizeof(buffer), number);
      return std::string(buffer, written.ptr);
    }
    default:
      return {};
  }
}

JsonValue evaluate(const Expression& expression, const EvaluationScope& scope) {
  return std::visit(
      [&scope](const auto& node) -> JsonValue {
        using Node = std::decay_t<decltype(node)>;
        if constexpr (std::is_same_v<Node, Literal>) {
          return node.value;
        } else if constexpr (std::is_same_v<Node, Path>) {
          std::vector<PathSegment> steps;
          steps.reserve(node.segments.size());
          for (const PathSegment& segment : node.segments) {
            if (const auto* computed = std::get_if<PathSegment::Computed>(&segment.step)) {
              steps.push_back(PathSegment{PathSegment::Value{evaluate(*computed->expression, scope)}});
            } else {
              steps.push_back(segment);
            }
          }
          return scope.resolve_path(steps);
        } else if constexpr (std::is_same_v<Node, Not>) {
          return JsonValue::from_bool(evaluate(*node.operand, scope).as_bool() != std::optional<bool>(true));
        } else if constexpr (std::is_same_v<Node, Binary>) {
          return binary(node, scope);
        } else if constexpr (std::is_same_v<Node, Conditional>) {
          const bool chosen = evaluate(*node.condition, scope).as_bool() == std::optional<bool>(true);
          return evaluate(chosen ? *node.then_branch : *node.else_branch, scope);
        } else {
          std::string text;
          for (const TemplatePiece& piece : node.pieces) {
            if (const auto* literal = std::get_if<0>(&piece.piece)) {
              text += **literal;
            } else {
              text += to_display_text(evaluate(*std::get<1>(piece.piece), scope));
            }
          }
          return JsonValue::from_string(std::move(text));
        }
      },
      expression.node);
}

std::string evaluate_to_text(const Expression& expression, const EvaluationScope& scope) {
  return to_display_text(evaluate(expression, scope));
}

bool evaluate_to_bool(const Expression& expression, const EvaluationScope& scope) {
  return evaluate(expression, scope).as_bool() == std::optional<bool>(true);
}

std::optional<double> evaluate_to_number(const Expression& expression, const EvaluationScope& scope) {
  return evaluate(expression, scope).as_number();
}

std::vector<PathSegment> local_path(std::string_view name) {
  return {PathSegment{PathSegment::Field{"local"}}, PathSegment{PathSegment::Field{std::string(name)}}};
}

bool is_shown(const Expression* condition, const EvaluationScope* scope) {
  if (condition == nullptr) return true;
  if (scope == nullptr) return false;
  return evaluate_to_bool(*condition, *scope);
}

double HeldExpression::evaluate_number(const EvaluationScope& scope) const {
  if (!expression) return 0.0;
  return evaluate_to_number(*expression, scope).value_or(0.0);
}

}  // namespace tavrin::interpreter::expression

namespace tavrin::interpreter::text {

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

std::string filter_mask_charset(std::uint8_t charset, std::string_view text) {
  icu::UnicodeString unicode =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
  if (charset == 1 || charset == 2) unicode.toUpper(icu::Locale::getRoot());
  std::string kept;
  for (std::int32_t i = 0; i < unicode.length(); i = unicode.moveIndex32(i, 1)) {
    const UChar32 c = unicode.char32At(i);
    const bool digit = c >= '0' && c <= '9';
    bool accepted = digit;
    if (charset == 1) accepted = digit || (c >= 'A' && c <= 'F');
    if (charset == 2) accepted = digit || (c >= 'A' && c <= 'Z');
    if (accepted) kept.push_back(static_cast<char>(c));
  }
  return kept;
}

std::optional<std::string> first_mask_literal_match(std::uint8_t charset, std::string_view mask) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(mask.data());
  const auto length = static_cast<std::int32_t>(mask.size());
  std::int32_t offset = 0;
  while (offset < length) {
    const std::int32_t start = offset;
    UChar32 c;
    U8_NEXT_OR_FFFD(bytes, offset, length, c);
    if (c == '#') continue;
    const std::string_view character = mask.substr(static_cast<std::size_t>(start),
                                                   static_cast<std::size_t>(offset - start));
    if (!filter_mask_charset(charset, character).empty()) return std::string(character);
  }
  return std::nullopt;
}

}  // namespace tavrin::interpreter::text
