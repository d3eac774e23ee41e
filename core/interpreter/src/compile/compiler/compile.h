#pragma once

// The compilers of UI definitions. Each turns one part of a definition (an
// expression or template text, a style, a node's motion, an action, a text
// run, the lookups, a prop, a node with its subtree) into its compiled form,
// checked against the vocabulary in force, or gives one plain fault text.
// The first fault ends the compile of the whole definition and travels up
// unchanged; nothing of a refused definition is kept.
//
// The compilers are pure apart from what they record in the context (reads,
// read fields, the armed read) and run on the caller's thread. Nesting is
// bounded by the definition's own depth, which the definition reader caps.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/expected.h"
#include "core/interpreter/src/compile/compiler/compiled_node.h"

namespace tavrin::interpreter::compile {

template <class T>
using Compiled = Expected<T, std::string>;

namespace expr {
// An expression text: "expression parse failed: <parser fault>", or the
// check's fault.
[[nodiscard]] Compiled<ExpressionBox> compile(CompileContext& context, std::string_view text,
                                              const CompileScope& scope);
// A template text: "template parse failed: <fault>", or the check's fault.
[[nodiscard]] Compiled<ExpressionBox> compile_template(CompileContext& context, std::string_view text,
                                                       const CompileScope& scope);
// Operators, clock reads and binding paths of a parsed tree; records reads.
[[nodiscard]] Expected<void, std::string> check(CompileContext& context, const expression::Expression& tree,
                                                const CompileScope& scope);
// True when a binding path of the tree has the root "data" or a root in `names`.
[[nodiscard]] bool reads_data(const expression::Expression& tree, const OrderedSet& names);
// "<subject>: format <kind> style must be <values sorted, joined by |>".
[[nodiscard]] std::string format_style_fault(const OrderedSet& group, std::string_view subject,
                                             std::string_view kind);
}  // namespace expr

namespace prop {
// A params object: member → bool or compiled template.
[[nodiscard]] Compiled<ParamsMap> compile_params(CompileContext& context, const JsonValue& value,
                                                 const CompileScope& scope, std::string_view location);
[[nodiscard]] Compiled<CompiledProp> compile(CompileContext& context, std::string_view atom,
                                             std::string_view name, const vocabulary::PropDeclaration& declaration,
                                             const JsonValue& value, const CompileScope& scope);
[[nodiscard]] Compiled<DataDeclarationBody> compile_data_declaration(CompileContext& context,
                                                                     const JsonValue& value,
                                                                     std::string_view location);
// 0 duration, 1 clock, 2 units, 3 short.
[[nodiscard]] std::optional<std::uint8_t> parse_time_format_style(std::string_view text);
}  // namespace prop

namespace color {
[[nodiscard]] std::optional<Rgba> parse_hex(std::string_view text);
// A colour literal: "adaptive", "adaptive@<0..1>", "<hex>/<hex>" or one hex colour.
[[nodiscard]] std::optional<ColorValue> parse(std::string_view text);
[[nodiscard]] Compiled<ColorValue> check(const DesignTokens& tokens, const JsonValue& value, std::string_view name);
}  // namespace color

namespace gradient {
[[nodiscard]] Compiled<ColorOrGradient> check(CompileContext& context, const JsonValue& value,
                                              const CompileScope& scope, std::string_view name);
}  // namespace gradient

namespace style {
// `style` is the node's "style" object, or null for none.
[[nodiscard]] Compiled<CompiledStyle> compile(CompileContext& context, const JsonObject* style,
                                              const CompileScope& scope);
}  // namespace style

namespace node_motion {
enum class Mode : std::uint8_t { Node = 0, MotionRef = 1 };
[[nodiscard]] Compiled<NodeMotion> compile(CompileContext& context, const JsonValue& value,
                                           const CompileScope& scope, Mode mode);
// What a node's entrance needs of its compiled motion: a literal duration or
// delay, and a transition anchor compiled from an alignment name.
[[nodiscard]] motion::NodeMotionView view_of(const NodeMotion& motion);
// "fade" 0, "move_bottom" 1, "move_bottom_fade" 2, "move_leading_fade" 3,
// "move_top_fade" 4, "move_trailing_fade" 5.
[[nodiscard]] std::optional<std::uint8_t> parse_transition(std::string_view text);
}  // namespace node_motion

namespace action {
[[nodiscard]] Compiled<CompiledAction> compile(CompileContext& context, const JsonValue& value,
                                               const CompileScope& scope, bool outside_gesture);
[[nodiscard]] Compiled<ActionList> compile_list(CompileContext& context, const JsonArray& values,
                                                const CompileScope& scope, bool outside_gesture);
// The built-in action that opens `url` in the app; an empty list when the
// vocabulary has no "open_url".
[[nodiscard]] ActionList open_url_node(const VocabularyDocument& vocabulary, std::string_view url);
// An action with the name and nothing else.
[[nodiscard]] CompiledAction bare(std::string_view name);
// A Template or Expression param's expression; none for other cases.
[[nodiscard]] ExpressionBox expression_param(const CompiledAction& action, std::string_view name);
[[nodiscard]] std::optional<double> number_param(const CompiledAction& action, std::string_view name);
[[nodiscard]] std::optional<std::string_view> text_param(const CompiledAction& action, std::string_view name);
// How an open_url action may be presented: 0 in the app with an origin fixed
// at compile time, 1 a fixed origin presented otherwise, 2 an origin not
// fixed at compile time, 255 not an open_url action or no "url".
[[nodiscard]] std::uint8_t open_url_check(const CompiledAction& action);
}  // namespace action

namespace expr {
// A literal, or a conditional whose two branches are literal trees.
[[nodiscard]] bool is_literal_tree(const expression::Expression& tree);
}  // namespace expr

namespace text_run {
[[nodiscard]] Compiled<TextRun> compile(CompileContext& context, const JsonObject& run,
                                        std::optional<std::string_view> excluded, const CompileScope& scope,
                                        std::string_view location);
[[nodiscard]] Compiled<RunGroup> compile_group(CompileContext& context, const JsonObject& group,
                                               const CompileScope& scope, std::string_view location);
// The elements of a "runs" prop in order.
[[nodiscard]] Compiled<std::vector<RunEntry>> compile_list(CompileContext& context, const JsonArray& runs,
                                                           const CompileScope& scope, std::string_view location);
}  // namespace text_run

namespace data_declaration {
[[nodiscard]] Compiled<DataDeclarationBody> compile_body(CompileContext& context, const JsonObject& object,
                                                         bool refetch_manual, std::string_view location);
}  // namespace data_declaration

namespace lookups {
[[nodiscard]] Compiled<Lookups> compile(CompileContext& context, const JsonValue& value,
                                        std::string_view location);
}  // namespace lookups

// Where a node stands: 0 plain, 1 and 2 the root of a standalone tree, 3 the
// root of an overlay, 4 the sole child of a press target.
enum class NodeKind : std::uint8_t { Plain = 0, Standalone1 = 1, Standalone2 = 2, OverlayRoot = 3, PressChild = 4 };

namespace node {
// Saves the reads record and the place clock mode, compiles, restores them.
[[nodiscard]] Compiled<NodeBox> compile(CompileContext& context, const JsonValue& value, const CompileScope& scope,
                                        NodeKind kind);
[[nodiscard]] Compiled<NodeBox> compile_within(CompileContext& context, const JsonValue& value,
                                               const CompileScope& scope, NodeKind kind);
}  // namespace node

namespace node {
// Whether the compiled node takes press motion (a button or tap menu, a
// "press" prop naming a press atom, or a style press motion).
[[nodiscard]] bool takes_press_motion(const CompiledNode& node);
}  // namespace node

namespace overlay {
[[nodiscard]] Compiled<Overlay> compile_root(CompileContext& context, std::string_view name,
                                             const JsonValue& root, const CompileScope& scope);
}  // namespace overlay

namespace walk {
// Adds the plain (untemplated) anchor names the tree declares.
void collect_anchor_names(const VocabularyDocument& vocabulary, const JsonValue& root, OrderedSet& anchors);
// Adds the destination names of every "destinations" map; gives their count.
std::size_t count_destinations(const VocabularyDocument& vocabulary, const JsonValue& root, OrderedSet& names);
}  // namespace walk

}  // namespace tavrin::interpreter::compile
