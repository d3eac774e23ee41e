#pragma once

// The expression language of expression animations and expression key
// frames, in the subset the tree uses:
//   numbers; references to animation parameters, reference objects and their
//   properties ("h0.TransformMatrix", "props.Progress", "tracker.Position.Y");
//   "this.StartingValue", "this.CurrentValue", "this.FinalValue",
//   "this.Target.<property>"; components (.X .Y .Z .XY, .M11…M44, .A .R .G .B);
//   + - * /, unary -, ! , comparisons, && ||, ?: ;
//   Vector2, Vector3, Clamp (scalar and vector), Max, Min, Sqrt, Square, Sin,
//   Cos, Floor, Ceil, Abs, Lerp, Matrix4x4.CreateTranslation,
//   Matrix4x4.CreateFromTranslation, Matrix4x4.CreateScale,
//   Matrix4x4.CreateFromAxisAngle, Matrix4x4.CreateRotationZ.
//
// Expressions are text from our own code, but they are parsed as outside
// input: any text gives a value or a failure, never a crash.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/expected.h"
#include "platform/composition/values.h"

namespace tavrin::platform::composition {

class CompositionAnimation;
class CompositionObject;

struct ExpressionContext {
  const CompositionAnimation* animation = nullptr;
  CompositionObject* target = nullptr;
  std::optional<Value> starting_value;
  std::optional<Value> current_value;
  std::optional<Value> final_value;
};

class Expression {
 public:
  struct Node;
  // Parses `text`; failure code "expression_syntax".
  [[nodiscard]] static Expected<Expression> parse(std::string_view text);
  // Failure codes "expression_reference" (an unknown name or property) and
  // "expression_type" (operands of kinds the operator does not take).
  [[nodiscard]] Expected<Value> evaluate(const ExpressionContext& context) const;
  // The first names of every reference path ("h0" of "h0.Offset.X").
  [[nodiscard]] std::vector<std::string> root_names() const;

  Expression(Expression&&) noexcept;
  Expression& operator=(Expression&&) noexcept;
  ~Expression();

 private:
  explicit Expression(std::unique_ptr<Node> root);
  std::unique_ptr<Node> root_;
};

// A component of a value by its expression name ("X", "M41", "A").
[[nodiscard]] std::optional<Value> value_component(const Value& v, std::string_view name);
// The value with one component replaced.
[[nodiscard]] std::optional<Value> with_component(const Value& v, std::string_view name, double c);

}  // namespace tavrin::platform::composition
