#include "core/interpreter/src/compile/compiler/style_bindings.h"

#include "core/interpreter/src/compile/compiler/compile.h"

namespace tavrin::interpreter::compile::style {

namespace {

constexpr std::size_t kFontSizeSlot = 13;
constexpr std::size_t kLineHeightSlot = 15;

using BoundCorners = std::array<std::variant<double, ExpressionBox>, 4>;

bool has_bound_corners(const CompiledStyle& style) { return std::holds_alternative<BoundCorners>(style.corner_radii); }

// A color literal read from the expression's text, or none.
std::optional<ColorValue> bound_color(const ExpressionBox& expression, const expression::EvaluationScope& scope) {
  if (!expression) return std::nullopt;
  return color::parse(expression::evaluate_to_text(*expression, scope));
}

}  // namespace

void set_number(CompiledStyle& style, const StyleTarget& target, double value) { apply(style, target, value); }

bool has_bindings(const CompiledStyle& style) noexcept {
  const bool bound_background =
      style.background && std::holds_alternative<BoundExpression>(*style.background);
  const bool bound_tint = style.glass_tint && std::holds_alternative<ExpressionBox>(*style.glass_tint);
  return (style.bound && !style.bound->empty()) || bound_background || bound_tint || style.hit_disabled ||
         has_bound_corners(style);
}

std::shared_ptr<const CompiledStyle> apply_bindings(std::shared_ptr<const CompiledStyle> style,
                                                    const expression::EvaluationScope& scope) {
  if (!style || !has_bindings(*style)) return style;
  auto resolved = std::make_shared<CompiledStyle>(*style);
  // The two bindable colors, each on its own.
  if (resolved->background) {
    if (const auto* bound = std::get_if<BoundExpression>(&*resolved->background)) {
      auto color = bound_color(bound->expression, scope);
      if (color) {
        resolved->background = std::visit([](const auto& c) { return ColorOrGradient{c}; }, *color);
      } else {
        resolved->background.reset();
      }
    }
  }
  if (resolved->glass_tint) {
    if (const auto* bound = std::get_if<ExpressionBox>(&*resolved->glass_tint)) {
      auto color = bound_color(*bound, scope);
      if (color) {
        resolved->glass_tint = std::move(*color);
      } else {
        resolved->glass_tint.reset();
      }
    }
  }
  // The bound flag sets or clears the hit-disabled mark.
  if (resolved->hit_disabled) {
    if (expression::evaluate_to_bool(*resolved->hit_disabled, scope)) {
      resolved->add_mark(NodeMark::HitDisabled);
    } else {
      resolved->marks &= static_cast<std::uint8_t>(~(1U << static_cast<unsigned>(NodeMark::HitDisabled)));
    }
    resolved->hit_disabled = nullptr;
  }
  // Corner radii written as expressions take their numbers; a corner whose
  // expression gives none has no literal beside it here, so it is 0.
  if (const auto* corners = std::get_if<BoundCorners>(&resolved->corner_radii)) {
    std::array<double, 4> numbers{};
    for (std::size_t i = 0; i < 4; ++i) {
      const auto& corner = (*corners)[i];
      if (const auto* literal = std::get_if<double>(&corner)) {
        numbers[i] = *literal;
      } else if (const auto& expression = std::get<ExpressionBox>(corner)) {
        numbers[i] = expression::evaluate_to_number(*expression, scope).value_or(0);
      }
    }
    resolved->corner_radii = numbers;
  }
  // Bound numbers in list order; no number leaves the member as it was.
  if (auto bound = std::move(resolved->bound)) {
    resolved->bound = nullptr;
    for (const BoundStyleValue& value : *bound) {
      if (!value.expression) continue;
      if (auto number = expression::evaluate_to_number(*value.expression, scope)) {
        set_number(*resolved, value.target, *number);
      }
    }
  }
  return resolved;
}

std::shared_ptr<const CompiledStyle> lower_for_render(std::shared_ptr<const CompiledStyle> style,
                                                      const expression::EvaluationScope& scope,
                                                      std::optional<double> text_scale) {
  auto resolved = apply_bindings(std::move(style), scope);
  if (!resolved || !text_scale) return resolved;
  const auto& font_size = resolved->numbers[kFontSizeSlot];
  const auto& line_height = resolved->numbers[kLineHeightSlot];
  if (!font_size && !line_height) return resolved;
  auto scaled = std::make_shared<CompiledStyle>(*resolved);
  if (font_size) scaled->numbers[kFontSizeSlot] = *font_size * *text_scale;
  if (line_height) scaled->numbers[kLineHeightSlot] = *line_height * *text_scale;
  return scaled;
}

}  // namespace tavrin::interpreter::compile::style
