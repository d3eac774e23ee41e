#include "core/interpreter/src/render/tree/dependencies.h"

#include <algorithm>
#include <cmath>

namespace tavrin::interpreter::render::tree {

namespace {

using expression::Expression;
using expression::PathSegment;

bool boxes_equal(const expression::ExpressionBox& a, const expression::ExpressionBox& b) {
  if (a == b) return true;
  if (!a || !b) return false;
  return expressions_equal(*a, *b);
}

bool steps_equal(const PathSegment& a, const PathSegment& b) {
  if (a.step.index() != b.step.index()) return false;
  switch (a.step.index()) {
    case 0: return std::get<PathSegment::Field>(a.step).name == std::get<PathSegment::Field>(b.step).name;
    case 1: return std::get<PathSegment::Index>(a.step).index == std::get<PathSegment::Index>(b.step).index;
    case 2:
      return boxes_equal(std::get<PathSegment::Computed>(a.step).expression,
                         std::get<PathSegment::Computed>(b.step).expression);
    default: return std::get<PathSegment::Value>(a.step).value == std::get<PathSegment::Value>(b.step).value;
  }
}

PlanKey plan_key_of(const PathSegment& step) {
  switch (step.step.index()) {
    case 0: return PlanKey{PlanKey::Name{std::get<PathSegment::Field>(step.step).name}};
    case 1: return PlanKey{PlanKey::Index{std::get<PathSegment::Index>(step.step).index}};
    case 2: return PlanKey{PlanKey::Computed{std::get<PathSegment::Computed>(step.step).expression}};
    default: return PlanKey{PlanKey::Value{std::get<PathSegment::Value>(step.step).value}};
  }
}

// Every Path node of the tree in pre-order, a path's computed steps after
// the path itself.
template <class Visit>
void walk_paths(const Expression& expression, Visit&& visit) {
  switch (expression.kind()) {
    case Expression::Case::Literal: return;
    case Expression::Case::Path: {
      const auto& path = std::get<expression::Path>(expression.node);
      visit(path);
      for (const auto& step : path.segments) {
        if (const auto* computed = std::get_if<PathSegment::Computed>(&step.step)) {
          if (computed->expression) walk_paths(*computed->expression, visit);
        }
      }
      return;
    }
    case Expression::Case::Not: {
      const auto& operand = std::get<expression::Not>(expression.node).operand;
      if (operand) walk_paths(*operand, visit);
      return;
    }
    case Expression::Case::Binary: {
      const auto& binary = std::get<expression::Binary>(expression.node);
      if (binary.left) walk_paths(*binary.left, visit);
      if (binary.right) walk_paths(*binary.right, visit);
      return;
    }
    case Expression::Case::Conditional: {
      const auto& conditional = std::get<expression::Conditional>(expression.node);
      for (const auto* branch : {&conditional.condition, &conditional.then_branch, &conditional.else_branch}) {
        if (*branch) walk_paths(**branch, visit);
      }
      return;
    }
    case Expression::Case::Template:
      for (const auto& piece : std::get<expression::Template>(expression.node).pieces) {
        if (const auto* embedded = std::get_if<expression::ExpressionBox>(&piece.piece)) {
          if (*embedded) walk_paths(**embedded, visit);
        }
      }
      return;
  }
}

bool field_is(const PathSegment& step, std::string_view name) {
  const auto* field = std::get_if<PathSegment::Field>(&step.step);
  return field != nullptr && field->name == name;
}

// The path device.now_epoch_ms, exactly.
bool is_clock_path(const Expression& expression) {
  const auto* path = std::get_if<expression::Path>(&expression.node);
  return path != nullptr && path->segments.size() == 2 && field_is(path->segments[0], "device") &&
         field_is(path->segments[1], "now_epoch_ms");
}

bool is_ordering_for_clock(expression::BinaryOperator op) {
  using expression::BinaryOperator;
  return op == BinaryOperator::Less || op == BinaryOperator::LessOrEqual || op == BinaryOperator::Greater ||
         op == BinaryOperator::GreaterOrEqual;
}

bool thresholds_of(const expression::ExpressionBox& box, std::vector<ClockThreshold>& out) {
  return box && expression::clock_thresholds(*box, out);
}

bool clock_free(const expression::ExpressionBox& box) {
  std::vector<ClockThreshold> scratch;
  return !thresholds_of(box, scratch) && scratch.empty();
}

}  // namespace

bool operator==(const PlanKey& a, const PlanKey& b) {
  if (a.segment.index() != b.segment.index()) return false;
  switch (a.segment.index()) {
    case 0: return std::get<PlanKey::Name>(a.segment).name == std::get<PlanKey::Name>(b.segment).name;
    case 1: return std::get<PlanKey::Index>(a.segment).index == std::get<PlanKey::Index>(b.segment).index;
    case 2:
      return boxes_equal(std::get<PlanKey::Computed>(a.segment).expression,
                         std::get<PlanKey::Computed>(b.segment).expression);
    default: return std::get<PlanKey::Value>(a.segment).value == std::get<PlanKey::Value>(b.segment).value;
  }
}

bool expressions_equal(const Expression& a, const Expression& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case Expression::Case::Literal:
      return std::get<expression::Literal>(a.node).value == std::get<expression::Literal>(b.node).value;
    case Expression::Case::Path: {
      const auto& left = std::get<expression::Path>(a.node).segments;
      const auto& right = std::get<expression::Path>(b.node).segments;
      if (left.size() != right.size()) return false;
      for (std::size_t i = 0; i < left.size(); ++i) {
        if (!steps_equal(left[i], right[i])) return false;
      }
      return true;
    }
    case Expression::Case::Not:
      return boxes_equal(std::get<expression::Not>(a.node).operand, std::get<expression::Not>(b.node).operand);
    case Expression::Case::Binary: {
      const auto& left = std::get<expression::Binary>(a.node);
      const auto& right = std::get<expression::Binary>(b.node);
      return left.op == right.op && boxes_equal(left.left, right.left) && boxes_equal(left.right, right.right);
    }
    case Expression::Case::Conditional: {
      const auto& left = std::get<expression::Conditional>(a.node);
      const auto& right = std::get<expression::Conditional>(b.node);
      return boxes_equal(left.condition, right.condition) && boxes_equal(left.then_branch, right.then_branch) &&
             boxes_equal(left.else_branch, right.else_branch);
    }
    case Expression::Case::Template: {
      const auto& left = std::get<expression::Template>(a.node).pieces;
      const auto& right = std::get<expression::Template>(b.node).pieces;
      if (left.size() != right.size()) return false;
      for (std::size_t i = 0; i < left.size(); ++i) {
        if (left[i].piece.index() != right[i].piece.index()) return false;
        if (const auto* text = std::get_if<std::shared_ptr<const std::string>>(&left[i].piece)) {
          const auto& other = std::get<std::shared_ptr<const std::string>>(right[i].piece);
          if (!*text || !other) {
            if (*text != other) return false;
          } else if (**text != *other) {
            return false;
          }
        } else if (!boxes_equal(std::get<expression::ExpressionBox>(left[i].piece),
                                std::get<expression::ExpressionBox>(right[i].piece))) {
          return false;
        }
      }
      return true;
    }
  }
  return false;
}

unsigned RootNameTable::bit_for(const std::string& name) {
  if (auto found = bits_.find(name); found != bits_.end()) return found->second;
  const auto bit = static_cast<unsigned>(std::min<std::size_t>(bits_.size(), 63));
  bits_.emplace(name, bit);
  return bit;
}

std::optional<unsigned> RootNameTable::find(const std::string& name) const {
  if (auto found = bits_.find(name); found != bits_.end()) return found->second;
  return std::nullopt;
}

void DependencySet::add_key(DependencyKey key, RootNameTable& table) {
  if (!key.empty()) {
    if (const auto* name = std::get_if<PlanKey::Name>(&key.front().segment)) {
      root_mask |= std::uint64_t{1} << table.bit_for(name->name);
    }
  }
  for (const auto& held : keys) {
    if (held == key) return;
  }
  keys.push_back(std::move(key));
}

namespace dependencies {

void collect(DependencySet& set, const Expression& expression, RootNameTable& table) {
  std::vector<DependencyKey> taken;
  walk_paths(expression, [&](const expression::Path& path) {
    if (path.segments.empty() || std::holds_alternative<PathSegment::Computed>(path.segments.front().step)) return;
    DependencyKey candidate;
    for (const auto& step : path.segments) {
      if (std::holds_alternative<PathSegment::Computed>(step.step)) break;
      candidate.push_back(plan_key_of(step));
    }
    for (const auto& earlier : taken) {
      if (earlier == candidate) return;
    }
    taken.push_back(candidate);
    set.add_key(std::move(candidate), table);
  });
  std::vector<ClockThreshold> found;
  if (!expression::clock_thresholds(expression, found)) {
    for (auto& threshold : found) set.thresholds.push_back(std::move(threshold));
  }
}

}  // namespace dependencies

ClockThreshold::Wake ClockThreshold::wake_time(const expression::EvaluationScope& scope) const {
  constexpr double kBound = 9e18;
  const std::vector<PathSegment> clock = {PathSegment{PathSegment::Field{"device"}},
                                          PathSegment{PathSegment::Field{"now_epoch_ms"}}};
  const auto clock_value = scope.resolve_path(clock).as_number();
  if (!clock_value) return {};
  const double now = std::trunc(*clock_value);
  if (!std::isfinite(now) || std::fabs(now) >= kBound) return {};
  if (!threshold) return {};
  const auto value = expression::evaluate(*threshold, scope).as_number();
  if (!value) return {};
  const double wake = flips_after ? std::floor(*value) + 1 : std::ceil(*value);
  if (!std::isfinite(wake) || std::fabs(wake) >= kBound) return {};
  const auto wake_ms = static_cast<std::int64_t>(wake);
  return {static_cast<std::int64_t>(now) < wake_ms, wake_ms};
}

}  // namespace tavrin::interpreter::render::tree

namespace tavrin::interpreter::expression {

using render::tree::ClockThreshold;

bool clock_thresholds(const Expression& expression, std::vector<ClockThreshold>& out) {
  switch (expression.kind()) {
    case Expression::Case::Literal: return false;
    case Expression::Case::Path: {
      const auto& steps = std::get<Path>(expression.node).segments;
      if (!steps.empty() && render::tree::field_is(steps[0], "device")) {
        if (steps.size() == 1 || render::tree::field_is(steps[1], "now_epoch_ms") ||
            std::holds_alternative<PathSegment::Computed>(steps[1].step)) {
          return true;
        }
      }
      for (const auto& step : steps) {
        const auto* computed = std::get_if<PathSegment::Computed>(&step.step);
        if (computed != nullptr && render::tree::thresholds_of(computed->expression, out)) return true;
      }
      return false;
    }
    case Expression::Case::Not: return render::tree::thresholds_of(std::get<Not>(expression.node).operand, out);
    case Expression::Case::Conditional: {
      const auto& conditional = std::get<Conditional>(expression.node);
      if (render::tree::thresholds_of(conditional.condition, out)) return true;
      if (render::tree::thresholds_of(conditional.then_branch, out)) return true;
      return render::tree::thresholds_of(conditional.else_branch, out);
    }
    case Expression::Case::Template:
      for (const auto& piece : std::get<Template>(expression.node).pieces) {
        const auto* embedded = std::get_if<ExpressionBox>(&piece.piece);
        if (embedded != nullptr && render::tree::thresholds_of(*embedded, out)) return true;
      }
      return false;
    case Expression::Case::Binary: {
      const auto& binary = std::get<Binary>(expression.node);
      if (render::tree::is_ordering_for_clock(binary.op) && binary.left && binary.right) {
        const bool clock_left = render::tree::is_clock_path(*binary.left);
        const bool clock_right = !clock_left && render::tree::is_clock_path(*binary.right);
        if ((clock_left && render::tree::clock_free(binary.right)) ||
            (clock_right && render::tree::clock_free(binary.left))) {
          // clock < X and clock >= X flip at X; clock <= X and clock > X
          // after it; written the other way round, the other way.
          const bool strict_or_at_least =
              binary.op == BinaryOperator::Less || binary.op == BinaryOperator::GreaterOrEqual;
          out.push_back(ClockThreshold{clock_left ? binary.right : binary.left,
                                       clock_left ? !strict_or_at_least : strict_or_at_least});
          return false;
        }
      }
      if (render::tree::thresholds_of(binary.left, out)) return true;
      return render::tree::thresholds_of(binary.right, out);
    }
  }
  return false;
}

bool reads_clock(const Expression& expression) {
  std::vector<ClockThreshold> found;
  return clock_thresholds(expression, found) || !found.empty();
}

}  // namespace tavrin::interpreter::expression
