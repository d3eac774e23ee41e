#pragma once

// The condition language of plural rules: comparisons of "n" (the number
// tested) and numeric literals, with "%" remainders, joined by "&&", "||",
// "!" and parentheses. Values are 64-bit floats.
//
// Pure; any thread.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/expected.h"

namespace tavrin::plural {

struct ConditionError {
  enum class Kind : std::uint8_t {
    unexpected,   // a character that does not fit, at `position`
    nested,       // more than 32 open "!" and "(" levels
    not_boolean,  // the condition is a number, not a truth value
    operand,      // `op` was given operands of the wrong kind
  };
  Kind kind = Kind::unexpected;
  std::size_t position = 0;  // characters from the condition's start
  std::string op;

  // "Unexpected(3)", "Nested", "NotBoolean", "Operand(&&)".
  [[nodiscard]] std::string debug_text() const;
  friend bool operator==(const ConditionError&, const ConditionError&) = default;
};

// A parsed condition (a tree of nodes); copyable, immutable once built.
class Condition {
 public:
  struct Node;
  Condition() = default;
  explicit Condition(std::shared_ptr<const Node> root) : root_(std::move(root)) {}

  [[nodiscard]] const Node* root() const { return root_.get(); }
  friend bool operator==(const Condition& a, const Condition& b) { return a.root_ == b.root_; }

 private:
  std::shared_ptr<const Node> root_;
};

namespace condition {

[[nodiscard]] Expected<Condition, ConditionError> parse(std::string_view text);

// Whether the condition holds for `n`. An empty condition never holds.
[[nodiscard]] bool holds(const Condition& condition, double n);

}  // namespace condition
}  // namespace tavrin::plural
