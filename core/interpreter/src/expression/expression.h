#pragma once

// Expression trees of the binding language of UI definitions, and the parser
// that reads one expression text into a tree.
//
// The language is small: literals (null, booleans, numbers without exponent,
// single-quoted strings), paths of fields, literal indexes and computed
// indexes, prefix `!`, fifteen binary operators and the conditional
// `c ? a : b`. The parser knows no root names: a path keeps its steps and the
// compilers decide what they mean.
//
// `parse` is pure and bounded: nesting and tree height both stop at 256, so
// any input gives a tree or one fault text without exhausting the stack.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/base/expected.h"
#include "core/base/json_value.h"

namespace tavrin::interpreter::expression {

using json::JsonValue;

struct Expression;
// Children are shared read-only: a tree never changes once built.
using ExpressionBox = std::shared_ptr<const Expression>;

// The number fixes both the order in which operators are tried and their
// level (see `level_of`).
enum class BinaryOperator : std::uint8_t {
  Multiply = 0,
  Divide = 1,
  Remainder = 2,
  Add = 3,
  Subtract = 4,
  Less = 5,
  LessOrEqual = 6,
  Greater = 7,
  GreaterOrEqual = 8,
  In = 9,
  Equal = 10,
  NotEqual = 11,
  And = 12,
  Or = 13,
  Coalesce = 14,
};

inline constexpr int kBinaryOperatorCount = 15;

// The operator's text as written in expressions ("*", "<=", "in", "??" ...).
[[nodiscard]] std::string_view text_of(BinaryOperator op) noexcept;
// Binding level: 7 for `* / %` down to 1 for `??`.
[[nodiscard]] unsigned level_of(BinaryOperator op) noexcept;
// When operator `op` stands at the start of `text`, the rest behind it.
// The word operator `in` needs a non-identifier character (or the end)
// behind it.
[[nodiscard]] std::optional<std::string_view> match_at(BinaryOperator op, std::string_view text) noexcept;

// One step of a path. `Index` is a literal index (parsed as a signed 64-bit
// integer, never negative, kept unsigned); `Value` is never parsed: an
// evaluation puts it in place of a `Computed` step.
struct PathSegment {
  struct Field {
    std::string name;
  };
  struct Index {
    std::uint64_t index;
  };
  struct Computed {
    ExpressionBox expression;
  };
  struct Value {
    JsonValue value;
  };
  std::variant<Field, Index, Computed, Value> step;
};

struct Literal {
  JsonValue value;
};
// A non-empty list of steps; the first is always the `Field` of the root name.
struct Path {
  std::vector<PathSegment> segments;
};
struct Not {
  ExpressionBox operand;
};
struct Binary {
  BinaryOperator op;
  ExpressionBox left;
  ExpressionBox right;
};
struct Conditional {
  ExpressionBox condition;
  ExpressionBox then_branch;
  ExpressionBox else_branch;
};
// Built by the template reader, never by `parse`.
struct TemplatePiece {
  std::variant<std::shared_ptr<const std::string>, ExpressionBox> piece;
};
struct Template {
  std::vector<TemplatePiece> pieces;
};

struct Expression {
  enum class Case : std::uint8_t { Literal = 0, Path = 1, Not = 2, Binary = 3, Conditional = 4, Template = 5 };
  std::variant<Literal, Path, Not, Binary, Conditional, Template> node;

  [[nodiscard]] Case kind() const noexcept { return static_cast<Case>(node.index()); }
};

// The deepest nesting and the tallest tree `parse` accepts.
inline constexpr unsigned kMaxNesting = 256;
inline constexpr unsigned kMaxHeight = 256;

// Reads one whole expression text. A fault is "<message> at <position> in
// <text>", the position counted in characters (Unicode scalar values) from
// the start of the text.
[[nodiscard]] Expected<ExpressionBox, std::string> parse(std::string_view text);

// A fully parenthesised rendering of a tree, for tests and diagnostics:
// literals as JSON text (strings in double quotes), paths as
// `root.field[3][(expr)]`, `(!x)`, `(l op r)`, `(c ? a : b)`.
[[nodiscard]] std::string debug_text(const Expression& expression);

}  // namespace tavrin::interpreter::expression
