// Node compilation: a node with its whole subtree, overlay roots, and the two
// tree walks the definition compiler runs before compiling.

#include "core/interpreter/src/compile/compiler/compile.h"

namespace tavrin::interpreter::compile {

bool CompiledProp::is_true() const noexcept {
  const bool* flag = std::get_if<bool>(&value);
  return flag != nullptr && *flag;
}

bool CompiledNode::is_press_target() const noexcept {
  if (atom == "button" || atom == "tap_menu") return true;
  if (const CompiledProp* press = prop("press")) {
    const auto* value = std::get_if<PressValue>(&press->value);
    if (value != nullptr && std::holds_alternative<std::shared_ptr<const motion::MotionAtom>>(value->press)) {
      return true;
    }
  }
  return look.press_motion.has_value();
}

namespace {

tl::unexpected<std::string> fault(std::string text) { return tl::unexpected(std::move(text)); }

bool prop_is_true(const OrderedMap<CompiledProp>& props, std::string_view name) {
  const CompiledProp* prop = props.find(name);
  return prop != nullptr && prop->is_true();
}

// ---- Confirming actions of screen overlays ----

ExpressionBox not_armed(std::string_view overlay) {
  expression::Path path;
  for (std::string_view step : {std::string_view("overlay"), overlay, std::string_view("armed")}) {
    path.segments.push_back(expression::PathSegment{expression::PathSegment::Field{std::string(step)}});
  }
  auto read = std::make_shared<const expression::Expression>(expression::Expression{std::move(path)});
  return std::make_shared<const expression::Expression>(expression::Expression{expression::Not{std::move(read)}});
}

// Checks a node that declares itself its overlay's confirming control, and
// keeps it disabled until the overlay is armed.
std::optional<std::string> compile_confirming_control(std::string_view overlay, bool under_repeat,
                                                      OrderedMap<CompiledProp>& props) {
  const std::string prefix = "overlay " + std::string(overlay) + ": confirming_action";
  if (under_repeat) return prefix + " must not stand under a repeat";
  if (prop_is_true(props, "default_action")) return prefix + " must not be declared with default_action";
  if (prop_is_true(props, "back_action")) return prefix + " must not be declared with back_action";
  if (props.contains("confirm_title")) return prefix + " must not be declared with confirm_title";
  const CompiledProp* disabled = props.find("disabled");
  ExpressionBox rewritten = not_armed(overlay);
  if (disabled != nullptr) {
    const auto* value = std::get_if<CompiledProp::ExpressionBool>(&disabled->value);
    const bool* literal = std::get_if<bool>(&disabled->value);
    if (value == nullptr && literal == nullptr) {
      return "overlay " + std::string(overlay) + ": disabled of the confirming_action control must be a bool or an "
             "expression";
    }
    const bool* flag = value ? std::get_if<bool>(&value->value) : literal;
    if (flag != nullptr && *flag) return std::nullopt;
    if (value != nullptr && flag == nullptr) {
      rewritten = std::make_shared<const expression::Expression>(expression::Expression{expression::Binary{
          expression::BinaryOperator::Or, std::move(rewritten), std::get<ExpressionBox>(value->value)}});
    }
  }
  props.insert("disabled", CompiledProp{CompiledProp::ExpressionBool{std::move(rewritten)}});
  return std::nullopt;
}

// Nodes of a compiled tree (children and node-valued props) that declare
// `name` as the literal true.
std::uint64_t count_declaring_nodes(const NodeBox& root, std::string_view name) {
  std::uint64_t count = 0;
  std::vector<const CompiledNode*> stack{root.get()};
  while (!stack.empty()) {
    const CompiledNode* node = stack.back();
    stack.pop_back();
    if (prop_is_true(node->props, name)) ++count;
    for (const NodeBox& child : node->children) stack.push_back(child.get());
    for (const auto& [prop_name, prop] : node->props) {
      if (const auto* inner = std::get_if<NodeBox>(&prop.value)) stack.push_back(inner->get());
      if (const auto* map = std::get_if<CompiledProp::Destinations>(&prop.value)) {
        for (const auto& [destination_name, destination] : map->destinations) stack.push_back(destination.tree.get());
      }
    }
  }
  return count;
}

std::optional<std::string> check_confirming_overlay(std::string_view overlay, const NodeBox& root, bool armed_read) {
  const std::string prefix = "overlay " + std::string(overlay) + ": ";
  const std::uint64_t count = count_declaring_nodes(root, "confirming_action");
  if (count > 1) return prefix + "confirming_action is declared more than once";
  if (count == 1) {
    for (std::string_view other : {"back_action", "default_action"}) {
      if (count_declaring_nodes(root, other) == 0) {
        return prefix + "an overlay that declares confirming_action must declare " + std::string(other);
      }
    }
    return std::nullopt;
  }
  if (armed_read) {
    return prefix + "overlay." + std::string(overlay) + ".armed is read and the overlay declares no confirming_action";
  }
  return std::nullopt;
}

// ---- Text inputs ----

// The first literal of a literal digit mask that the field's own charset
// would accept.
std::optional<char32_t> digit_mask_clash(std::string_view atom, const OrderedMap<CompiledProp>& props) {
  if (atom != "text_input") return std::nullopt;
  const CompiledProp* mask = props.find("digit_mask");
  const CompiledProp* charset = props.find("charset");
  const auto* mask_template = mask ? std::get_if<CompiledProp::Template>(&mask->value) : nullptr;
  const auto* charset_text = charset ? std::get_if<CompiledProp::Text>(&charset->value) : nullptr;
  if (mask_template == nullptr || charset_text == nullptr) return std::nullopt;
  const auto* tree = std::get_if<expression::Template>(&mask_template->expression->node);
  if (tree == nullptr) return std::nullopt;
  std::string text;
  for (const auto& piece : tree->pieces) {
    const auto* literal = std::get_if<std::shared_ptr<const std::string>>(&piece.piece);
    if (literal == nullptr) return std::nullopt;
    text += **literal;
  }
  auto accepted = [&](unsigned char c) {
    const bool digit = c >= '0' && c <= '9';
    if (charset_text->text == "alphanumeric") return digit || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (charset_text->text == "hex") return digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    return digit;
  };
  for (unsigned char c : text) {
    if (c != '#' && c < 0x80 && accepted(c)) return static_cast<char32_t>(c);
  }
  return std::nullopt;
}

std::string char_literal(char32_t c) {
  std::string out = "'";
  if (c == '\'' || c == '\\') out += '\\';
  out += static_cast<char>(c);
  out += '\'';
  return out;
}

// ---- Overlay placement ----

Expected<std::optional<std::uint8_t>, std::string> read_region(std::string_view overlay, const JsonObject& root) {
  const JsonValue* region = root.get("region");
  if (region == nullptr || region->is_null()) return std::nullopt;
  if (region->as_str() == "window") return std::uint8_t{0};
  if (region->as_str() == "content_panel") return std::uint8_t{1};
  return fault("overlay " + std::string(overlay) + ": region: must be 'window' or 'content_panel'");
}

Compiled<OverlayPlacement> read_placement(std::string_view overlay, const JsonObject& root, std::string_view atom) {
  const std::string name(overlay);
  if (atom == "system_sheet" || atom == "system_cover") {
    for (std::string_view member : {"region", "hit_through"}) {
      const JsonValue* value = root.get(member);
      if (value != nullptr && !value->is_null()) {
        return fault("overlay " + name + ": a " + std::string(atom) + " root must not declare " + std::string(member));
      }
    }
    return OverlayPlacement{static_cast<std::uint8_t>(atom == "system_sheet" ? 2 : 3), false};
  }
  TAVRIN_TRY_ASSIGN(auto region, read_region(overlay, root));
  const JsonValue* hit_through = root.get("hit_through");
  if (hit_through != nullptr && !hit_through->is_null() && !hit_through->is_bool()) {
    return fault("overlay " + name + ": hit_through must be a bool literal");
  }
  if (!region) return fault("overlay " + name + " requires region");
  return OverlayPlacement{*region, hit_through != nullptr && hit_through->as_bool() == true};
}

// ---- The node body ----

bool is_bare_local_path(std::string_view text) {
  if (text.size() <= 6 || text.substr(0, 6) != "local.") return false;
  for (char c : text.substr(6)) {
    const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!word) return false;
  }
  return true;
}

}  // namespace

namespace node {

bool takes_press_motion(const CompiledNode& node) {
  const CompiledProp* press = node.prop("press");
  const auto* value = press ? std::get_if<PressValue>(&press->value) : nullptr;
  const bool press_atom =
      value != nullptr && std::holds_alternative<std::shared_ptr<const motion::MotionAtom>>(value->press);
  return motion::takes_press_motion(node.atom, press_atom, node.look.press_motion.has_value());
}

Compiled<NodeBox> compile(CompileContext& context, const JsonValue& value, const CompileScope& scope, NodeKind kind) {
  SavedPlace saved(context);
  context.reads = ReadsRecord{};
  context.clock_place = context.clock_node;
  return compile_within(context, value, scope, kind);
}

Compiled<NodeBox> compile_within(CompileContext& context, const JsonValue& value, const CompileScope& scope,
                                 NodeKind kind) {
  const VocabularyDocument& vocabulary = *context.vocabulary;
  // 1. Atom.
  const JsonObject* object = value.as_object();
  const JsonValue* type_value = object ? object->get("type") : nullptr;
  const auto type = type_value ? type_value->as_str() : std::nullopt;
  if (!type) return fault("unknown atom ?");
  const std::string atom_name(*type);
  const vocabulary::AtomDeclaration* atom = vocabulary.atoms.find(atom_name);
  if (atom == nullptr) return fault("unknown atom " + atom_name);

  // 2. Members only an overlay root declares.
  if (kind != NodeKind::Standalone2 && kind != NodeKind::OverlayRoot) {
    for (std::string_view member : {"region", "hit_through"}) {
      const JsonValue* present = object->get(member);
      if (present != nullptr && !present->is_null()) {
        return fault(atom_name + ": " + std::string(member) + " is declared only on the root of an overlay");
      }
    }
  }

  // 3. Scope.
  CompileScope node_scope = scope;
  auto result = std::make_shared<CompiledNode>();
  CompiledNode& node = *result;
  node.atom = atom_name;

  // 4. Repeat.
  const JsonValue* repeat_value = object->get("repeat");
  if (const JsonObject* repeat = repeat_value ? repeat_value->as_object() : nullptr) {
    const OrderedSet& fields = vocabulary.enum_group(vocabulary::EnumGroupId::RepeatField);
    auto unknown = unknown_keys(*repeat, [&](std::string_view key) { return fields.contains(key); });
    if (!unknown.empty()) return fault("unknown repeat fields " + debug_list(std::move(unknown)));
    const JsonValue* source_value = repeat->get("source");
    const JsonValue* item_value = repeat->get("item_name");
    const auto source = source_value ? source_value->as_str() : std::nullopt;
    const auto item = item_value ? item_value->as_str() : std::nullopt;
    if (!source || !item) return fault("repeat requires source and item_name");
    CompiledRepeat compiled;
    if (const JsonValue* id_field = repeat->get("id_field")) {
      if (!id_field->is_string()) return fault("repeat.id_field must be a string");
      compiled.id_field = std::string(*id_field->as_str());
    }
    if (const JsonValue* filter_value = repeat->get("filter")) {
      const JsonObject* filter = filter_value->as_object();
      const JsonValue* query_value = filter ? filter->get("query") : nullptr;
      const JsonValue* fields_value = filter ? filter->get("fields") : nullptr;
      const auto query = query_value ? query_value->as_str() : std::nullopt;
      const JsonArray* field_list = fields_value ? fields_value->as_array() : nullptr;
      const bool texts = field_list != nullptr && !field_list->empty() &&
                         std::all_of(field_list->begin(), field_list->end(), [](const JsonValue& field) {
                           return field.is_string();
                         });
      if (!query || !texts) return fault("repeat.filter requires query and fields");
      RepeatFilter compiled_filter;
      TAVRIN_TRY_ASSIGN(compiled_filter.query, expr::compile(context, *query, scope));
      for (const JsonValue& field : *field_list) compiled_filter.fields.emplace_back(*field.as_str());
      compiled.filter = std::move(compiled_filter);
    }
    TAVRIN_TRY_ASSIGN(compiled.source, expr::compile(context, *source, scope));
    compiled.item_names = std::make_shared<const std::vector<std::string>>(item_names(*item));
    CompileScope item_scope = node_scope.with_item(*item);
    if (const JsonValue* where = repeat->get("where")) {
      auto text = where->as_str();
      if (!text) return fault("repeat.where must be a bool expression string");
      TAVRIN_TRY_ASSIGN(compiled.where, expr::compile(context, *text, item_scope));
    }
    if (expr::reads_data(*compiled.source, scope.data_names)) {
      item_scope.data_names.insert(std::string(*item));
      item_scope.reads_data = true;
    }
    if (compiled.where && expr::reads_data(*compiled.where, item_scope.data_names)) item_scope.reads_data = true;
    node_scope = std::move(item_scope);
    node.repeat = std::move(compiled);
  }

  // 5. A visible that reads screen data decides the node's existence from it.
  const JsonValue* visible = object->get("visible");
  if (auto text = visible ? visible->as_str() : std::nullopt) {
    auto parsed = expression::parse(*text);
    if (parsed && expr::reads_data(**parsed, node_scope.data_names)) node_scope.reads_data = true;
  }

  // 6. The node's reads record.
  context.reads = ReadsRecord{node_scope.data_names, {}, ReadsRecord::State::Active};

  // 7. Own props.
  const JsonValue* props_value = object->get("props");
  const JsonObject* props = props_value ? props_value->as_object() : nullptr;
  if (props != nullptr) {
    node.props.reserve(props->size());
    for (const auto& member : *props) {
      const vocabulary::PropDeclaration* declaration = atom->props.find(member.key);
      if (declaration == nullptr) return fault(atom_name + ": unknown prop " + member.key);
      TAVRIN_TRY_ASSIGN(CompiledProp compiled,
                        prop::compile(context, atom_name, member.key, *declaration, member.value, node_scope));
      node.props.insert(member.key, std::move(compiled));
    }
  }
  // 8. Declared props: given values and required ones.
  for (const auto& [name, declaration] : atom->props) {
    const bool set = props != nullptr && props->contains_key(name);
    if (declaration.given) {
      if (set) return fault(atom_name + ": the vocabulary gives prop " + name);
      TAVRIN_TRY_ASSIGN(CompiledProp compiled,
                        prop::compile(context, atom_name, name, declaration, *declaration.given, node_scope));
      node.props.insert(name, std::move(compiled));
    } else if (!set && declaration.required) {
      return fault(atom_name + ": missing required prop " + name);
    }
  }
  // 9. Confirming action.
  if (prop_is_true(node.props, "confirming_action")) {
    if (!context.overlay_name) {
      return fault(atom_name + ": confirming_action is declared only in the tree of a screen overlay");
    }
    if (auto bad = compile_confirming_control(*context.overlay_name, !node_scope.names.empty(), node.props)) {
      return fault(std::move(*bad));
    }
  }
  // 10. Digit mask.
  if (auto clash = digit_mask_clash(atom_name, node.props)) {
    return fault(atom_name + ".digit_mask: the separator " + char_literal(*clash) +
                 " is a character of the field's own set");
  }
  // 11. Scaled props.
  for (const auto& [name, declaration] : atom->props) {
    if (declaration.scaled && node.props.contains(name)) node.scaled_props.insert(name);
  }
  // 12. Style.
  const JsonValue* style_value = object->get("style");
  TAVRIN_TRY_ASSIGN(node.look, style::compile(context, style_value ? style_value->as_object() : nullptr, node_scope));
  // 13. A QR code draws in a square box of points.
  if (atom_name == "qr_code") {
    const double* width = std::get_if<double>(&node.look.width);
    const auto& height = node.look.numbers[9];
    if (width == nullptr || !(*width > 0) || !height || *height != *width) {
      return fault(atom_name + ": the style gives no square box (width and height are one positive number of points)");
    }
  }
  // 14. The record rests until the identity.
  ReadsRecord record = std::move(context.reads);
  context.reads = ReadsRecord{};

  // 15. Press surface.
  const CompiledProp* press_surface = node.props.find("press_surface");
  if ((press_surface != nullptr && press_surface->is_true()) ||
      (kind == NodeKind::PressChild && !node.repeat && (node.look.background || node.look.material) &&
       !node.look.glass)) {
    node.look.add_mark(NodeMark::PressSurface);
  }
  // 16. Children.
  const JsonValue* children_value = object->get("children");
  if (const JsonArray* children = children_value ? children_value->as_array() : nullptr) {
    const bool press_child = node.is_press_target() && !node.look.background && !node.look.material &&
                             !node.look.glass && children->size() == 1;
    CompileScope child_scope = node_scope;
    if (atom_name == "protected_panel") child_scope.in_protected_panel = true;
    node.children.reserve(children->size());
    for (const JsonValue& child : *children) {
      TAVRIN_TRY_ASSIGN(NodeBox compiled,
                        compile(context, child, child_scope, press_child ? NodeKind::PressChild : NodeKind::Plain));
      node.children.push_back(std::move(compiled));
    }
    if (!children->empty() && atom->children != vocabulary::ChildrenPolicy::List) {
      return fault(atom_name + " does not take children");
    }
    for (const NodeBox& child : node.children) {
      if (child->look.has_mark(NodeMark::PressSurface) ||
          (!child->is_press_target() && child->look.has_mark(NodeMark::HoldsPressSurface))) {
        node.look.add_mark(NodeMark::HoldsPressSurface);
        break;
      }
    }
  }
  // 17. Visible.
  if (visible != nullptr) {
    auto text = visible->as_str();
    if (!text) return fault("visible must be an expression string");
    TAVRIN_TRY_ASSIGN(node.visible, expr::compile(context, *text, node_scope));
  }
  // 18. Identity, with the node's record active again.
  if (const JsonValue* identity = object->get("identity")) {
    auto text = identity->as_str();
    if (!text) return fault("identity must be an expression string");
    if (visible != nullptr || node.repeat) return fault("identity must not be combined with visible or repeat");
    context.reads = std::move(record);
    auto compiled = expr::compile(context, *text, node_scope);
    record = std::move(context.reads);
    context.reads = ReadsRecord{};
    if (!compiled) return fault(std::move(compiled).error());
    node.identity = std::move(*compiled);
  }
  // 19. Handlers.
  const JsonValue* on_value = object->get("on");
  if (const JsonObject* on = on_value ? on_value->as_object() : nullptr) {
    for (const auto& member : *on) {
      const bool mounted_root =
          member.key == "mounted" && (kind == NodeKind::Standalone1 || kind == NodeKind::Standalone2);
      if (!atom->events.contains(member.key) && !mounted_root) {
        return fault(atom_name + " does not emit event " + member.key);
      }
      const bool outside_gesture = !atom->user_gesture.contains(member.key);
      Compiled<ActionList> actions = [&]() -> Compiled<ActionList> {
        if (const JsonArray* list = member.value.as_array()) {
          return action::compile_list(context, *list, node_scope, outside_gesture);
        }
        TAVRIN_TRY_ASSIGN(CompiledAction single, action::compile(context, member.value, node_scope, outside_gesture));
        return std::make_shared<const std::vector<CompiledAction>>(std::vector<CompiledAction>{std::move(single)});
      }();
      if (!actions) return fault(std::move(actions).error());
      node.on.insert(member.key, std::move(*actions));
    }
  }
  // 20. A dismissing surface answers presses on itself, not taps.
  if (prop_is_true(node.props, "dismissing_surface")) {
    const ActionList* tap = node.on.find("tap");
    if (tap == nullptr) return fault(atom_name + ": dismissing_surface is declared only on a node that wires on.tap");
    OrderedMap<ActionList> moved;
    for (const auto& [event, actions] : node.on) moved.insert(event == "tap" ? "surface_press" : event, actions);
    node.on = std::move(moved);
  }
  // 21. A text input inside a protected panel never takes input.
  if (node_scope.in_protected_panel && atom_name == "text_input") {
    node.props.insert("disabled", CompiledProp{true});
    node.look.hit_disabled = nullptr;
    node.look.add_mark(NodeMark::HitDisabled);
    OrderedMap<ActionList> kept;
    for (const auto& [event, actions] : node.on) {
      if (event != "change") kept.insert(event, actions);
    }
    node.on = std::move(kept);
  }
  // 22. Motion.
  if (const JsonValue* motion = object->get("motion")) {
    TAVRIN_TRY_ASSIGN(node.motion, node_motion::compile(context, *motion, node_scope, node_motion::Mode::Node));
    if (node.motion->atom->phases) {
      auto text = visible ? visible->as_str() : std::nullopt;
      if (!text || !is_bare_local_path(*text)) return fault("phase motion requires visible to be a bare local path");
      node.motion->phase_local = std::string(text->substr(6));
    }
  }
  // 23. Result.
  node.data_dependency = record.state == ReadsRecord::State::ReadsData ? 2 : node_scope.reads_data ? 1 : 0;
  node.data_boundary = node.data_dependency != 0 &&
                       (visible != nullptr || node.repeat || node.identity || !scope.reads_data);
  node.sources = std::move(record.sources);
  return NodeBox(std::move(result));
}

}  // namespace node

namespace overlay {

Compiled<Overlay> compile_root(CompileContext& context, std::string_view name, const JsonValue& root,
                               const CompileScope& scope) {
  Compiled<NodeBox> compiled;
  bool armed = false;
  {
    SavedPlace saved(context);
    const std::optional<std::string> saved_overlay = context.overlay_name;
    const bool saved_armed = context.armed_read;
    context.overlay_name = std::string(name);
    context.armed_read = false;
    context.reads = ReadsRecord{};
    context.clock_place = context.clock_node;
    compiled = node::compile_within(context, root, scope, NodeKind::OverlayRoot);
    context.overlay_name = saved_overlay;
    armed = context.armed_read;
    context.armed_read = saved_armed;
  }
  if (!compiled) return tl::unexpected(std::move(compiled).error());
  if (auto bad = check_confirming_overlay(name, *compiled, armed)) return fault(std::move(*bad));
  const CompiledNode& node = **compiled;
  const std::string prefix = "overlay " + std::string(name) + ": the root must not declare ";
  if (node.visible) return fault(prefix + "visible");
  if (node.identity) return fault(prefix + "identity");
  if (node.repeat) return fault(prefix + "repeat");
  TAVRIN_TRY_ASSIGN(OverlayPlacement placement, read_placement(name, *root.as_object(), node.atom));
  return Overlay{std::move(*compiled), placement};
}

}  // namespace overlay

namespace walk {
namespace {

// Visits every node reachable through children, node-valued props and
// destinations, with an explicit stack.
template <class Visit>
void each_prop(const VocabularyDocument& vocabulary, const JsonValue& root, Visit&& visit) {
  std::vector<const JsonValue*> stack{&root};
  while (!stack.empty()) {
    const JsonObject* node = stack.back()->as_object();
    stack.pop_back();
    const JsonValue* type = node ? node->get("type") : nullptr;
    if (type == nullptr) continue;
    const auto name = type->as_str();
    const vocabulary::AtomDeclaration* atom = name ? vocabulary.atoms.find(*name) : nullptr;
    const JsonValue* props_value = node->get("props");
    const JsonObject* props = props_value ? props_value->as_object() : nullptr;
    if (atom != nullptr && props != nullptr) {
      for (const auto& member : *props) {
        const vocabulary::PropDeclaration* declaration = atom->props.find(member.key);
        if (declaration == nullptr) continue;
        visit(declaration->kind, member.value);
        if (declaration->kind == vocabulary::PropKind::Node) stack.push_back(&member.value);
        if (declaration->kind != vocabulary::PropKind::Destinations) continue;
        if (const JsonObject* destinations = member.value.as_object()) {
          for (const auto& destination : *destinations) {
            const JsonObject* form = destination.value.as_object();
            const JsonValue* tree = form ? form->get("tree") : nullptr;
            stack.push_back(tree != nullptr ? tree : &destination.value);
          }
        }
      }
    }
    const JsonValue* children_value = node->get("children");
    if (const JsonArray* children = children_value ? children_value->as_array() : nullptr) {
      for (const JsonValue& child : *children) stack.push_back(&child);
    }
  }
}

}  // namespace

void collect_anchor_names(const VocabularyDocument& vocabulary, const JsonValue& root, OrderedSet& anchors) {
  each_prop(vocabulary, root, [&](vocabulary::PropKind kind, const JsonValue& value) {
    if (kind != vocabulary::PropKind::AnchorName) return;
    auto text = value.as_str();
    if (text && text->find("${") == std::string_view::npos) anchors.insert(std::string(*text));
  });
}

std::size_t count_destinations(const VocabularyDocument& vocabulary, const JsonValue& root, OrderedSet& names) {
  std::size_t count = 0;
  each_prop(vocabulary, root, [&](vocabulary::PropKind kind, const JsonValue& value) {
    if (kind != vocabulary::PropKind::Destinations) return;
    const JsonObject* map = value.as_object();
    if (map == nullptr) return;
    ++count;
    for (const auto& member : *map) names.insert(member.key);
  });
  return count;
}

}  // namespace walk
}  // namespace tavrin::interpreter::compile
