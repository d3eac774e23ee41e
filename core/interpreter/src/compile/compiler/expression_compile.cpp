// Expression and template compile: parse, then check operators, clock reads
// and binding paths against the vocabulary and the place.

#include <algorithm>
#include <functional>

#include "core/interpreter/src/compile/compiler/compile.h"
#include "core/interpreter/src/expression/template.h"

namespace tavrin::interpreter::compile::expr {
namespace {

using expression::Binary;
using expression::BinaryOperator;
using expression::Expression;
using expression::Path;
using expression::PathSegment;

// Visits every node of the tree, nested ones (computed steps, template
// pieces) included, parents before children, left before right. The parser
// bounds a tree's height, so the recursion is bounded too.
void visit(const Expression& tree, const std::function<void(const Expression&)>& each) {
  each(tree);
  std::visit(
      [&](const auto& node) {
        using T = std::decay_t<decltype(node)>;
        if constexpr (std::is_same_v<T, Path>) {
          for (const PathSegment& segment : node.segments) {
            if (auto* computed = std::get_if<PathSegment::Computed>(&segment.step)) visit(*computed->expression, each);
          }
        } else if constexpr (std::is_same_v<T, expression::Not>) {
          visit(*node.operand, each);
        } else if constexpr (std::is_same_v<T, Binary>) {
          visit(*node.left, each);
          visit(*node.right, each);
        } else if constexpr (std::is_same_v<T, expression::Conditional>) {
          visit(*node.condition, each);
          visit(*node.then_branch, each);
          visit(*node.else_branch, each);
        } else if constexpr (std::is_same_v<T, expression::Template>) {
          for (const auto& piece : node.pieces) {
            if (auto* inner = std::get_if<expression::ExpressionBox>(&piece.piece)) visit(**inner, each);
          }
        }
      },
      tree.node);
}

const std::string* field_name(const PathSegment& segment) {
  auto* field = std::get_if<PathSegment::Field>(&segment.step);
  return field ? &field->name : nullptr;
}

const std::string* root_of(const Path& path) {
  return path.segments.empty() ? nullptr : field_name(path.segments.front());
}

// A path that reads the screen clock: "device" alone, or its second step is
// "now_epoch_ms" or computed.
bool path_reads_clock(const Path& path) {
  const std::string* root = root_of(path);
  if (root == nullptr || *root != "device") return false;
  if (path.segments.size() < 2) return true;
  const auto& second = path.segments[1].step;
  if (std::holds_alternative<PathSegment::Computed>(second)) return true;
  const std::string* name = field_name(path.segments[1]);
  return name != nullptr && *name == "now_epoch_ms";
}

bool is_clock_path(const Expression& tree) {
  const auto* path = std::get_if<Path>(&tree.node);
  if (path == nullptr || path->segments.size() != 2) return false;
  const std::string* root = field_name(path->segments[0]);
  const std::string* field = field_name(path->segments[1]);
  return root && field && *root == "device" && *field == "now_epoch_ms";
}

bool any_clock(const Expression& tree) {
  bool found = false;
  visit(tree, [&](const Expression& node) {
    if (auto* path = std::get_if<Path>(&node.node); path && path_reads_clock(*path)) found = true;
  });
  return found;
}

bool is_comparison(BinaryOperator op) {
  return op == BinaryOperator::Less || op == BinaryOperator::LessOrEqual || op == BinaryOperator::Greater ||
         op == BinaryOperator::GreaterOrEqual;
}

// True when the tree reads the clock anywhere but as one whole side of a
// threshold comparison.
bool clock_outside_threshold(const Expression& tree) {
  if (auto* binary = std::get_if<Binary>(&tree.node); binary && is_comparison(binary->op)) {
    if (is_clock_path(*binary->left) && !any_clock(*binary->right)) return false;
    if (is_clock_path(*binary->right) && !any_clock(*binary->left)) return false;
  }
  if (auto* path = std::get_if<Path>(&tree.node); path && path_reads_clock(*path)) return true;
  bool outside = false;
  std::visit(
      [&](const auto& node) {
        using T = std::decay_t<decltype(node)>;
        auto check = [&](const Expression& child) { outside = outside || clock_outside_threshold(child); };
        if constexpr (std::is_same_v<T, Path>) {
          for (const PathSegment& segment : node.segments) {
            if (auto* computed = std::get_if<PathSegment::Computed>(&segment.step)) check(*computed->expression);
          }
        } else if constexpr (std::is_same_v<T, expression::Not>) {
          check(*node.operand);
        } else if constexpr (std::is_same_v<T, Binary>) {
          check(*node.left);
          check(*node.right);
        } else if constexpr (std::is_same_v<T, expression::Conditional>) {
          check(*node.condition);
          check(*node.then_branch);
          check(*node.else_branch);
        } else if constexpr (std::is_same_v<T, expression::Template>) {
          for (const auto& piece : node.pieces) {
            if (auto* inner = std::get_if<expression::ExpressionBox>(&piece.piece)) check(**inner);
          }
        }
      },
      tree.node);
  return outside;
}

void record_read(CompileContext& context, const std::string& root) {
  ReadsRecord& reads = context.reads;
  if (!reads.active()) return;
  if (root == "data" || reads.data_names.contains(root)) {
    reads.state = ReadsRecord::State::ReadsData;
    return;
  }
  if (root != "screen" && context.vocabulary->sources.heads.contains(root)) reads.sources.insert(root);
}

std::optional<std::string> check_path(CompileContext& context, const Path& path, const CompileScope& scope) {
  const std::string* root = root_of(path);
  if (root == nullptr) return std::nullopt;
  record_read(context, *root);
  if (scope.names.contains(*root)) return std::nullopt;
  if (*root == "data" || *root == "local" || *root == "params") return std::nullopt;
  const std::string* second = path.segments.size() > 1 ? field_name(path.segments[1]) : nullptr;
  const std::string* third = path.segments.size() > 2 ? field_name(path.segments[2]) : nullptr;
  const vocabulary::BindingSources& sources = context.vocabulary->sources;
  if (*root == "lookup") {
    if (second != nullptr && context.lookups.contains(*second)) return std::nullopt;
    return "invalid lookup source path (expected lookup.{declared lookup}.{path})";
  }
  if (*root == "widget") {
    const OrderedSet* fields = second ? sources.widgets.find(*second) : nullptr;
    if (fields != nullptr && third != nullptr && fields->contains(*third)) return std::nullopt;
    return "unknown widget source path";
  }
  if (*root == "overlay") {
    if (path.segments.size() == 3 && third != nullptr && *third == "armed") {
      if (context.overlay_name && second != nullptr && *second == *context.overlay_name) {
        context.armed_read = true;
        return std::nullopt;
      }
      return "invalid overlay source path (overlay.{name}.armed is read only in the tree of the screen overlay "
             "{name})";
    }
    if (path.segments.size() == 3 && second != nullptr && context.overlay_registry.contains(*second) &&
        third != nullptr && *third == "presented") {
      return std::nullopt;
    }
    return "invalid overlay source path (expected overlay.{registry name}.presented)";
  }
  const OrderedSet* fields = sources.heads.find(*root);
  if (fields == nullptr) return "unknown binding source " + *root;
  if (second == nullptr || !fields->contains(*second)) return "unknown field on binding source " + *root;
  if (context.overlay_name && *root == "device" &&
      (*second == "screen_width" || *second == "screen_height" || *second == "regular_width")) {
    return "overlay " + *context.overlay_name + ": device." + *second +
           " is the owner screen's region and is not read in a screen overlay";
  }
  context.field_reads->add(*root, *second);
  return std::nullopt;
}

}  // namespace

Expected<void, std::string> check(CompileContext& context, const Expression& tree, const CompileScope& scope) {
  // 1. Operators the vocabulary allows.
  bool used[expression::kBinaryOperatorCount] = {};
  visit(tree, [&](const Expression& node) {
    if (auto* binary = std::get_if<Binary>(&node.node)) used[static_cast<int>(binary->op)] = true;
  });
  const OrderedSet& allowed = context.vocabulary->enum_group(vocabulary::EnumGroupId::ExpressionOperator);
  std::vector<std::string> unknown;
  for (int op = 0; op < expression::kBinaryOperatorCount; ++op) {
    const std::string_view text = expression::text_of(static_cast<BinaryOperator>(op));
    if (used[op] && !allowed.contains(text)) unknown.emplace_back(text);
  }
  if (!unknown.empty()) return tl::unexpected("unknown expression operators " + debug_list(std::move(unknown)));

  // 2. The clock, by place.
  if (context.clock_place == ClockMode::Node && clock_outside_threshold(tree)) {
    return tl::unexpected(std::string(
        "device.now_epoch_ms is read outside a threshold: a node reads the clock only as one whole side of <, "
        "<=, > or >= whose other side does not read it"));
  }
  if (context.clock_place == ClockMode::Reactive && any_clock(tree)) {
    return tl::unexpected(std::string(
        "device.now_epoch_ms is read in a reactive place the kernel does not keep true to the clock: a place "
        "that is not a node's, or a node of a standalone definition"));
  }

  // 3. Binding paths, in tree order.
  std::optional<std::string> fault;
  visit(tree, [&](const Expression& node) {
    if (fault) return;
    if (auto* path = std::get_if<Path>(&node.node)) fault = check_path(context, *path, scope);
  });
  if (fault) return tl::unexpected(std::move(*fault));
  return {};
}

Compiled<ExpressionBox> compile(CompileContext& context, std::string_view text, const CompileScope& scope) {
  auto parsed = expression::parse(text);
  if (!parsed) return tl::unexpected("expression parse failed: " + parsed.error());
  TAVRIN_TRY(check(context, **parsed, scope));
  return std::move(*parsed);
}

Compiled<ExpressionBox> compile_template(CompileContext& context, std::string_view text, const CompileScope& scope) {
  auto built = template_text::build(text);
  if (!built) return tl::unexpected("template parse failed: " + built.error());
  TAVRIN_TRY(check(context, **built, scope));
  return std::move(*built);
}

bool reads_data(const Expression& tree, const OrderedSet& names) {
  bool found = false;
  visit(tree, [&](const Expression& node) {
    auto* path = std::get_if<Path>(&node.node);
    if (path == nullptr) return;
    const std::string* root = root_of(*path);
    if (root != nullptr && (*root == "data" || names.contains(*root))) found = true;
  });
  return found;
}

std::string format_style_fault(const OrderedSet& group, std::string_view subject, std::string_view kind) {
  std::vector<std::string> values = group.names();
  std::sort(values.begin(), values.end());
  std::string joined;
  for (std::size_t i = 0; i < values.size(); ++i) joined += (i ? "|" : "") + values[i];
  return std::string(subject) + ": format " + std::string(kind) + " style must be " + joined;
}

}  // namespace tavrin::interpreter::compile::expr

namespace tavrin::interpreter::compile::prop {

Compiled<ParamsMap> compile_params(CompileContext& context, const JsonValue& value, const CompileScope& scope,
                                   std::string_view location) {
  const JsonObject* object = value.as_object();
  if (object == nullptr) return tl::unexpected(std::string(location) + ": expected params object");
  ParamsMap params;
  params.reserve(object->size());
  for (const auto& member : *object) {
    if (auto flag = member.value.as_bool()) {
      params.insert(member.key, ParamValue{*flag});
    } else if (auto text = member.value.as_str()) {
      TAVRIN_TRY_ASSIGN(ExpressionBox compiled, expr::compile_template(context, *text, scope));
      params.insert(member.key, ParamValue{std::move(compiled)});
    } else {
      return tl::unexpected(std::string(location) + "." + member.key + ": expected string or bool");
    }
  }
  return params;
}

}  // namespace tavrin::interpreter::compile::prop
