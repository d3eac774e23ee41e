// Prop resolution for render planning: each compiled prop of a planned node
// becomes the value the render wire carries for it, or is left out.

#include "core/interpreter/src/compile/compiler/compile.h"
#include "core/interpreter/src/expression/resolution.h"
#include "core/interpreter/src/render/tree/render_value.h"

namespace tavrin::interpreter {

using json::JsonArray;
using json::JsonValue;

namespace {

using json::JsonArray;
using json::JsonValue;
using compile::CompiledProp;
using compile::ExpressionBox;
using render::PlanningContext;
using render::RenderValue;

std::string text_of(const ExpressionBox& expression, const expression::EvaluationScope& scope) {
  return expression ? expression::evaluate_to_text(*expression, scope) : std::string();
}

bool flag_of(const ExpressionBox& expression, const expression::EvaluationScope& scope) {
  return expression && expression::evaluate_to_bool(*expression, scope);
}

// An expression's text read as a colour literal; token references ("@name")
// are not resolved here and give none.
std::optional<compile::ColorValue> color_of(const ExpressionBox& expression, const expression::EvaluationScope& scope) {
  if (!expression) return std::nullopt;
  return compile::color::parse(expression::evaluate_to_text(*expression, scope));
}

std::vector<expression::PathSegment> dotted_path(std::string_view text) {
  std::vector<expression::PathSegment> steps;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    steps.push_back({expression::PathSegment::Field{std::string(text.substr(start, dot - start))}});
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return steps;
}

std::vector<render::RenderMenuRow> resolve_rows(std::string_view name, const std::vector<compile::MenuRow>& rows,
                                                PlanningContext& planning) {
  std::vector<render::RenderMenuRow> resolved;
  for (std::size_t position = 0; position < rows.size(); ++position) {
    const compile::MenuRow& row = rows[position];
    if (row.visible && !expression::evaluate_to_bool(*row.visible, planning.scope)) continue;
    render::RenderMenuRow out;
    out.label = text_of(row.label, planning.scope);
    if (row.icon_kind != 0) {
      std::string icon = text_of(row.icon, planning.scope);
      if (!icon.empty()) (row.icon_kind == 1 ? out.icon_asset : out.system_icon) = std::move(icon);
    }
    if (row.checked) out.checked = expression::evaluate_to_bool(*row.checked, planning.scope);
    out.destructive = row.destructive;
    if (row.on_tap && !row.on_tap->empty()) out.action_id = planning.ids.id_for(name, position, row.on_tap, {});
    resolved.push_back(std::move(out));
  }
  return resolved;
}

std::optional<RenderValue> resolve_value(std::string_view name, const CompiledProp& prop, PlanningContext& planning) {
  const expression::EvaluationScope& scope = planning.scope;
  using Case = CompiledProp::Case;
  const CompiledProp::Value& value = prop.value;
  switch (prop.kind()) {
    case Case::Number:
      return RenderValue{std::get<double>(value)};
    case Case::NumberArray:
      return RenderValue{std::get<std::vector<double>>(value)};
    case Case::OffsetPair:
      return RenderValue{std::get<std::pair<double, double>>(value)};
    case Case::Bool:
      return RenderValue{std::get<bool>(value)};
    case Case::Text:
      return RenderValue{std::get<CompiledProp::Text>(value).text};
    case Case::LocalName:
      return RenderValue{scope.resolve_path(expression::local_path(std::get<CompiledProp::LocalName>(value).name))};
    case Case::ShadowName:
      return RenderValue{std::get<compile::ShadowLayers>(value)};
    case Case::Template:
      return RenderValue{text_of(std::get<CompiledProp::Template>(value).expression, scope)};
    case Case::AssetName:
      return RenderValue{text_of(std::get<CompiledProp::AssetName>(value).expression, scope)};
    case Case::ExpressionNumber: {
      const auto& number = std::get<CompiledProp::ExpressionNumber>(value).value;
      if (const double* literal = std::get_if<double>(&number)) return RenderValue{*literal};
      const ExpressionBox& expression = std::get<ExpressionBox>(number);
      auto result = expression ? expression::evaluate_to_number(*expression, scope) : std::nullopt;
      if (!result) return std::nullopt;
      return RenderValue{*result};
    }
    case Case::ExpressionBool: {
      const auto& flag = std::get<CompiledProp::ExpressionBool>(value).value;
      if (const bool* literal = std::get_if<bool>(&flag)) return RenderValue{*literal};
      return RenderValue{flag_of(std::get<ExpressionBox>(flag), scope)};
    }
    case Case::Color:
      return RenderValue{std::get<compile::ColorValue>(value)};
    case Case::ColorOrExpression: {
      const auto& color = std::get<CompiledProp::ColorOrExpression>(value).value;
      if (const auto* literal = std::get_if<compile::ColorValue>(&color)) return RenderValue{*literal};
      auto parsed = color_of(std::get<ExpressionBox>(color), scope);
      if (!parsed) return std::nullopt;
      return RenderValue{*parsed};
    }
    case Case::ColorOrGradient: {
      const auto& fill = std::get<compile::ColorOrGradient>(value);
      return std::visit(
          [&](const auto& held) -> std::optional<RenderValue> {
            using Held = std::decay_t<decltype(held)>;
            if constexpr (std::is_same_v<Held, compile::BoundExpression>) {
              auto parsed = color_of(held.expression, scope);
              if (!parsed) return std::nullopt;
              return RenderValue{render::RenderFill{*parsed}};
            } else if constexpr (std::is_same_v<Held, compile::Gradient>) {
              return RenderValue{render::RenderFill{held}};
            } else {
              return RenderValue{render::RenderFill{compile::ColorValue{held}}};
            }
          },
          fill);
    }
    case Case::DataRef: {
      const ExpressionBox& expression = std::get<CompiledProp::DataRef>(value).expression;
      return RenderValue{expression ? expression::evaluate(*expression, scope) : JsonValue()};
    }
    case Case::WritePath: {
      const auto& path = std::get<compile::WritePath>(value);
      return RenderValue{scope.resolve_path(path.is_source ? dotted_path(path.path) : expression::local_path(path.path))};
    }
    case Case::MotionRef: {
      const auto& curve = std::get<CompiledProp::MotionRef>(value).curve;
      // TODO: a motion reference compiled without a curve has no render value
      // until the compiler always gives one.
      if (!curve) return std::nullopt;
      return RenderValue{*curve};
    }
    case Case::Press: {
      const auto* style = std::get_if<std::string>(&std::get<compile::PressValue>(value).press);
      if (style == nullptr) return std::nullopt;
      return RenderValue{render::RenderPress{*style}};
    }
    case Case::Runs:
      return RenderValue{text_runs::resolve(name, std::get<CompiledProp::Runs>(value).entries, planning)};
    case Case::Format: {
      const auto& format = std::get<compile::TextFormat>(value);
      render::RenderFormat out{format.kind, format.style, format.bare_seconds, std::nullopt, std::nullopt,
                               std::nullopt};
      // Countdown, elapsed and ago count from an anchor time.
      if (format.kind <= 2 && format.anchor) {
        if (auto anchor = expression::evaluate(*format.anchor, scope).as_number()) out.anchor = *anchor;
      }
      if (format.prefix) out.prefix = text_of(format.prefix, scope);
      if (format.suffix) out.suffix = text_of(format.suffix, scope);
      return RenderValue{std::move(out)};
    }
    case Case::MenuRows:
      return RenderValue{resolve_rows(name, std::get<CompiledProp::MenuRows>(value).rows, planning)};
    case Case::Segments: {
      std::vector<render::RenderSegment> segments;
      for (const compile::Segment& segment : std::get<CompiledProp::Segments>(value).segments) {
        segments.push_back({segment.value, text_of(segment.label, scope)});
      }
      return RenderValue{std::move(segments)};
    }
    case Case::Node:
    case Case::Destinations:
    case Case::Landing:
      // The tree planner plans node trees, destinations and landings itself.
      return std::nullopt;
    case Case::ParamsMap: {
      render::RenderParams params;
      for (const auto& [param, held] : std::get<compile::ParamsMap>(value)) {
        if (const bool* flag = std::get_if<bool>(&held.value)) {
          params.emplace_back(param, JsonValue::from_bool(*flag));
        } else {
          const ExpressionBox& expression = std::get<ExpressionBox>(held.value);
          params.emplace_back(param, expression ? expression::evaluate(*expression, scope) : JsonValue());
        }
      }
      return RenderValue{std::move(params)};
    }
  }
  return std::nullopt;
}

// One item of a run group, seen under the group's four names; every other
// path goes to the scope around the text.
class ItemScope final : public expression::EvaluationScope {
 public:
  ItemScope(const expression::EvaluationScope& inner, const std::vector<std::string>& names, const JsonValue& item,
            std::size_t index, std::size_t count)
      : inner_(inner), names_(names), item_(item), index_(index), count_(count) {}

  JsonValue resolve_path(const std::vector<expression::PathSegment>& steps) const override {
    const auto* root = steps.empty() ? nullptr : std::get_if<expression::PathSegment::Field>(&steps.front().step);
    if (root != nullptr) {
      if (auto bound = lookup(root->name)) return expression::resolve_path_from(*bound, steps, 1);
    }
    return inner_.resolve_path(steps);
  }

 private:
  std::optional<JsonValue> lookup(std::string_view name) const {
    if (names_.size() < 4) return std::nullopt;
    if (name == names_[0]) return item_;
    if (name == names_[1]) return JsonValue::from_number(static_cast<double>(index_));
    if (name == names_[2]) return JsonValue::from_bool(index_ == 0);
    if (name == names_[3]) return JsonValue::from_bool(index_ + 1 == count_);
    return std::nullopt;
  }

  const expression::EvaluationScope& inner_;
  const std::vector<std::string>& names_;
  const JsonValue& item_;
  std::size_t index_;
  std::size_t count_;
};

render::RenderTextRun resolve_run(std::string_view prop, const compile::TextRun& run,
                                  const expression::EvaluationScope& scope, PlanningContext& planning,
                                  std::size_t position) {
  render::RenderTextRun out;
  out.text = text_of(run.text, scope);
  out.color = run.color;
  out.font_size = run.font_size;
  out.font_weight = run.font_weight;
  out.underline = (run.decorations & 1U) != 0;
  out.strikethrough = (run.decorations & 2U) != 0;
  out.suffix_asset = run.suffix_asset;
  out.suffix_label = run.suffix_label;
  out.flag = run.from_link;
  if (run.on_tap && !run.on_tap->empty()) out.action_id = planning.ids.id_for(prop, position, run.on_tap, {});
  return out;
}

}  // namespace

namespace compile {

std::optional<render::ResolvedProp> CompiledProp::resolve(std::string_view name, const CompiledProp& prop,
                                                          render::PlanningContext& planning) {
  auto value = resolve_value(name, prop, planning);
  if (!value) return std::nullopt;
  return render::ResolvedProp{std::string(name), std::move(*value)};
}

}  // namespace compile

namespace text_runs {

std::vector<render::RenderTextRun> resolve(std::string_view prop, const std::vector<compile::RunEntry>& entries,
                                           render::PlanningContext& planning) {
  std::vector<render::RenderTextRun> runs;
  for (const compile::RunEntry& entry : entries) {
    if (const auto* run = std::get_if<compile::TextRun>(&entry)) {
      runs.push_back(resolve_run(prop, *run, planning.scope, planning, runs.size()));
      continue;
    }
    const auto& group = std::get<compile::RunGroup>(entry);
    const JsonValue source = group.source ? expression::evaluate(*group.source, planning.scope) : JsonValue();
    const JsonArray* items = source.as_array();
    if (items == nullptr || !group.item_names) continue;
    for (std::size_t index = 0; index < items->size(); ++index) {
      const ItemScope scope(planning.scope, *group.item_names, (*items)[index], index, items->size());
      for (const compile::RunCase& run_case : group.cases) {
        if (run_case.when && !expression::evaluate_to_bool(*run_case.when, scope)) continue;
        runs.push_back(resolve_run(prop, run_case.run, scope, planning, runs.size()));
        break;
      }
    }
  }
  return runs;
}

}  // namespace text_runs

}  // namespace tavrin::interpreter
