// Atom props: one compiler per prop kind of the vocabulary.

#include "core/interpreter/src/compile/compiler/compile.h"

namespace tavrin::interpreter::compile::prop {
namespace {

using vocabulary::EnumGroupId;
using vocabulary::PropKind;

tl::unexpected<std::string> fault(std::string text) { return tl::unexpected(std::move(text)); }

bool is_source_path(const vocabulary::BindingSources& sources, const std::vector<std::string_view>& segments) {
  if (segments.size() == 2) {
    const OrderedSet* fields = sources.heads.find(segments[0]);
    return fields != nullptr && fields->contains(segments[1]);
  }
  if (segments.size() == 3 && segments[0] == "widget") {
    const OrderedSet* fields = sources.widgets.find(segments[1]);
    return fields != nullptr && fields->contains(segments[2]);
  }
  return false;
}

std::vector<std::string_view> split_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t dot = text.find('.');
    parts.push_back(text.substr(0, dot));
    if (dot == std::string_view::npos) return parts;
    text = text.substr(dot + 1);
  }
}

class PropCompiler {
 public:
  PropCompiler(CompileContext& context, const CompileScope& scope, std::string location)
      : context_(context), scope_(scope), where_(std::move(location)) {}

  Compiled<CompiledProp> run(const vocabulary::PropDeclaration& declaration, const JsonValue& value) {
    auto text = value.as_str();
    const VocabularyDocument& vocabulary = *context_.vocabulary;
    using P = CompiledProp;
    switch (declaration.kind) {
      case PropKind::AnchorName:
        if (!text) return fault(where_ + ": expected anchor name");
        return wrap<P::Template>(expr::compile_template(context_, *text, scope_));
      case PropKind::AssetName:
        if (!text) return fault(where_ + ": expected asset name string");
        return wrap<P::AssetName>(expr::compile_template(context_, *text, scope_));
      case PropKind::Bool:
        if (!value.is_bool()) return fault(where_ + ": expected bool literal");
        return P{*value.as_bool()};
      case PropKind::Color: {
        TAVRIN_TRY_ASSIGN(ColorValue color, color::check(*context_.tokens, value, where_));
        return P{std::move(color)};
      }
      case PropKind::ColorOrExpression:
        if (text && (text->empty() || (text->front() != '#' && text->front() != '@'))) {
          TAVRIN_TRY_ASSIGN(ExpressionBox compiled, expr::compile(context_, *text, scope_));
          return P{P::ColorOrExpression{std::move(compiled)}};
        } else {
          TAVRIN_TRY_ASSIGN(ColorValue color, color::check(*context_.tokens, value, where_));
          return P{P::ColorOrExpression{std::move(color)}};
        }
      case PropKind::ColorOrGradient: {
        TAVRIN_TRY_ASSIGN(ColorOrGradient paint, gradient::check(context_, value, scope_, where_));
        return P{std::move(paint)};
      }
      case PropKind::DataRef:
        if (!text) return fault(where_ + ": expected a data path string");
        return wrap<P::DataRef>(data_ref(*text));
      case PropKind::Destinations:
        return destinations(value);
      case PropKind::Enum:
        if (!text || !declaration.values || !declaration.values->contains(*text)) return fault(where_ + ": invalid value");
        return P{P::Text{std::string(*text)}};
      case PropKind::ExpressionBool:
        if (auto flag = value.as_bool()) return P{P::ExpressionBool{*flag}};
        if (!text) return fault(where_ + ": expected bool or expression");
        return wrap<P::ExpressionBool>(expr::compile(context_, *text, scope_));
      case PropKind::ExpressionNumber:
        if (auto number = value.as_number()) return P{P::ExpressionNumber{*number}};
        if (!text) return fault(where_ + ": expected number or expression");
        return wrap<P::ExpressionNumber>(expr::compile(context_, *text, scope_));
      case PropKind::FalseOnly:
        if (value.as_bool() != false) return fault(where_ + ": expected false");
        return P{false};
      case PropKind::Format:
        return format(value);
      case PropKind::GlyphName:
        if (!text || !vocabulary.enum_group(EnumGroupId::Glyph).contains(*text)) {
          return fault(where_ + ": unknown glyph name");
        }
        return P{P::Text{std::string(*text)}};
      case PropKind::Landing:
        return landing(value);
      case PropKind::LocalName:
        if (!text) return fault(where_ + ": expected local name");
        if (auto bad = check_local(scope_, where_, *text, declaration.requires_type)) return fault(std::move(*bad));
        return P{P::LocalName{std::string(*text)}};
      case PropKind::MenuRows:
        return menu_rows(value);
      case PropKind::MotionRef: {
        TAVRIN_TRY_ASSIGN(NodeMotion motion,
                          node_motion::compile(context_, value, scope_, node_motion::Mode::MotionRef));
        auto curve = motion.atom->consumed_curve(motion.curve);
        if (!curve) return fault(where_ + ": motion atom has no curve to consume");
        return P{P::MotionRef{std::move(curve)}};
      }
      case PropKind::Node: {
        const CompileScope item_scope = declaration.item ? scope_.with_item(*declaration.item) : scope_;
        TAVRIN_TRY_ASSIGN(NodeBox compiled, node::compile(context_, value, item_scope, NodeKind::Plain));
        return P{std::move(compiled)};
      }
      case PropKind::Number:
        if (!value.is_number()) return fault(where_ + ": expected number literal");
        return P{*value.as_number()};
      case PropKind::NumberArray: {
        const JsonArray* list = value.as_array();
        std::vector<double> numbers;
        for (std::size_t i = 0; list != nullptr && i < list->size(); ++i) {
          auto number = (*list)[i].as_number();
          if (!number) break;
          numbers.push_back(*number);
        }
        if (list == nullptr || list->empty() || numbers.size() != list->size()) {
          return fault(where_ + ": expected a non-empty number list");
        }
        return P{std::move(numbers)};
      }
      case PropKind::OffsetPair: {
        const JsonArray* list = value.as_array();
        if (list == nullptr || list->size() != 2 || !(*list)[0].is_number() || !(*list)[1].is_number()) {
          return fault(where_ + ": expected [x, y] numbers");
        }
        return P{std::make_pair(*(*list)[0].as_number(), *(*list)[1].as_number())};
      }
      case PropKind::ParamsMap: {
        TAVRIN_TRY_ASSIGN(ParamsMap params, compile_params(context_, value, scope_, where_));
        return P{std::move(params)};
      }
      case PropKind::Press:
        return press(value);
      case PropKind::RouteName:
        if (!text) return fault(where_ + ": expected route name");
        return P{P::Text{std::string(*text)}};
      case PropKind::Runs: {
        const JsonArray* list = value.as_array();
        if (list == nullptr || list->empty()) return fault(where_ + ": runs must be a non-empty list");
        TAVRIN_TRY_ASSIGN(std::vector<RunEntry> entries, text_run::compile_list(context_, *list, scope_, where_));
        return P{P::Runs{std::move(entries)}};
      }
      case PropKind::Segments:
        return segments(value);
      case PropKind::ShadowName: {
        const ShadowLayers* token = text ? context_.tokens->shadows.find(*text) : nullptr;
        if (token == nullptr) return fault(where_ + ": unknown shadow token");
        return P{*token};
      }
      case PropKind::Template:
        if (!text) return fault(where_ + ": expected string");
        return wrap<P::Template>(expr::compile_template(context_, *text, scope_));
      case PropKind::WritePath:
        return write_path(value);
    }
    return fault(where_ + ": expected string");
  }

  Compiled<ExpressionBox> data_ref(std::string_view text) {
    TAVRIN_TRY_ASSIGN(ExpressionBox compiled, expr::compile(context_, text, scope_));
    const std::string bare = where_ + ": expected a bare data.*, repeat item, or source path";
    const auto* path = std::get_if<expression::Path>(&compiled->node);
    const auto* root = path ? std::get_if<expression::PathSegment::Field>(&path->segments.front().step) : nullptr;
    if (root == nullptr) return fault(bare);
    if (root->name == "data" || scope_.names.contains(root->name)) return compiled;
    std::string joined;
    std::vector<std::string_view> names;
    for (const auto& segment : path->segments) {
      const auto* field = std::get_if<expression::PathSegment::Field>(&segment.step);
      if (field == nullptr) return fault(bare);
      if (!joined.empty()) joined += '.';
      joined += field->name;
      names.push_back(field->name);
    }
    const vocabulary::BindingSources& sources = context_.vocabulary->sources;
    if (sources.structured.contains(joined)) return compiled;
    if (is_source_path(sources, names)) return fault(where_ + ": data_ref must point at a data subtree");
    return fault(bare);
  }

 private:
  template <class Case>
  static Compiled<CompiledProp> wrap(Compiled<ExpressionBox> compiled) {
    if (!compiled) return tl::unexpected(std::move(compiled).error());
    return CompiledProp{Case{std::move(*compiled)}};
  }

  Compiled<ExpressionBox> template_of(const JsonObject& object, std::string_view key, const std::string& bad) {
    const JsonValue* value = object.get(key);
    if (value == nullptr) return ExpressionBox{};
    auto text = value->as_str();
    if (!text) return fault(bad);
    return expr::compile_template(context_, *text, scope_);
  }

  Compiled<CompiledProp> format(const JsonValue& value) {
    const JsonObject* object = value.as_object();
    if (object == nullptr) return fault(where_ + ": format must be an object");
    const VocabularyDocument& vocabulary = *context_.vocabulary;
    const OrderedSet& fields = vocabulary.enum_group(EnumGroupId::TextFormatField);
    auto unknown = unknown_keys(*object, [&](std::string_view key) { return fields.contains(key); });
    if (!unknown.empty()) return fault(where_ + ": unknown format fields " + debug_list(std::move(unknown)));
    static constexpr std::string_view kKinds[] = {"countdown", "elapsed", "ago", "ellipsis"};
    const JsonValue* kind_value = object->get("kind");
    const auto kind_text = kind_value ? kind_value->as_str() : std::nullopt;
    TextFormat result;
    int kind = -1;
    for (int i = 0; kind_text && i < 4; ++i) {
      if (kKinds[i] == *kind_text) kind = i;
    }
    if (kind < 0) return fault(where_ + ": format requires kind (countdown|elapsed|ago|ellipsis)");
    result.kind = static_cast<std::uint8_t>(kind);
    const std::string kind_name(kKinds[kind]);
    const bool ellipsis = kind == 3;
    const JsonValue* anchor = object->get("anchor");
    if (ellipsis) {
      if (anchor != nullptr) return fault(where_ + ": anchor is not an ellipsis field");
    } else {
      auto text = anchor ? anchor->as_str() : std::nullopt;
      if (!text) return fault(where_ + ": format " + kind_name + " requires an anchor expression");
      TAVRIN_TRY_ASSIGN(result.anchor, expr::compile(context_, *text, scope_));
    }
    TAVRIN_TRY_ASSIGN(result.prefix, template_of(*object, "prefix", where_ + ": format prefix must be a template string"));
    if (object->contains_key("suffix")) {
      if (ellipsis) return fault(where_ + ": suffix is not an ellipsis field");
      TAVRIN_TRY_ASSIGN(result.suffix,
                        template_of(*object, "suffix", where_ + ": format suffix must be a template string"));
    }
    if (const JsonValue* style = object->get("style")) {
      static constexpr EnumGroupId kStyleGroups[] = {EnumGroupId::TextFormatCountdownStyle,
                                                     EnumGroupId::TextFormatElapsedStyle,
                                                     EnumGroupId::TextFormatAgoStyle};
      const OrderedSet* group = ellipsis ? nullptr : &vocabulary.enum_group(kStyleGroups[kind]);
      if (group == nullptr || group->empty()) return fault(where_ + ": style is not a format " + kind_name + " field");
      auto text = style->as_str();
      auto code = text && group->contains(*text) ? parse_time_format_style(*text) : std::nullopt;
      if (!code) return fault(expr::format_style_fault(*group, where_, kind_name));
      result.style = code;
    }
    if (const JsonValue* bare = object->get("bare_seconds")) {
      auto flag = bare->as_bool();
      if (!flag) return fault(where_ + ": bare_seconds must be a bool");
      if (kind >= 2) return fault(where_ + ": bare_seconds is countdown|elapsed-only");
      if (result.style == 1) return fault(where_ + ": bare_seconds is units-style only");
      result.bare_seconds = flag;
    }
    return CompiledProp{std::move(result)};
  }

  Compiled<ExpressionBox> expression_field(const JsonObject& object, std::string_view field) {
    const JsonValue* value = object.get(field);
    if (value == nullptr) return ExpressionBox{};
    auto text = value->as_str();
    if (!text) return fault(where_ + ": " + std::string(field) + " must be a bool expression string");
    return expr::compile(context_, *text, scope_);
  }

  Compiled<CompiledProp> menu_rows(const JsonValue& value) {
    const JsonArray* list = value.as_array();
    if (list == nullptr || list->empty()) return fault(where_ + ": rows must be a non-empty list");
    CompiledProp::MenuRows rows;
    for (const JsonValue& row_value : *list) {
      const JsonObject* row = row_value.as_object();
      if (row == nullptr) return fault(where_ + ": row must be an object");
      auto unknown = unknown_keys(*row, [](std::string_view key) {
        return key == "label" || key == "icon_asset" || key == "icon_system" || key == "checked" ||
               key == "destructive" || key == "visible" || key == "on_tap";
      });
      if (!unknown.empty()) return fault(where_ + ": unknown row fields " + debug_list(std::move(unknown)));
      const JsonValue* label_value = row->get("label");
      const auto label = label_value ? label_value->as_str() : std::nullopt;
      if (!label) return fault(where_ + ": row requires a label template");
      MenuRow compiled;
      TAVRIN_TRY_ASSIGN(compiled.icon,
                        template_of(*row, "icon_asset", where_ + ": icon_asset must be an asset name template"));
      if (compiled.icon) compiled.icon_kind = 1;
      if (const JsonValue* system = row->get("icon_system")) {
        if (!system->is_string()) return fault(where_ + ": icon_system must be a symbol name template");
        if (compiled.icon_kind == 1) return fault(where_ + ": icon_asset and icon_system are exclusive");
        TAVRIN_TRY_ASSIGN(compiled.icon, expr::compile_template(context_, *system->as_str(), scope_));
        compiled.icon_kind = 2;
      }
      TAVRIN_TRY_ASSIGN(compiled.checked, expression_field(*row, "checked"));
      if (const JsonValue* destructive = row->get("destructive")) {
        if (!destructive->is_bool()) return fault(where_ + ": destructive must be a bool");
        compiled.destructive = *destructive->as_bool();
      }
      TAVRIN_TRY_ASSIGN(compiled.visible, expression_field(*row, "visible"));
      const JsonValue* on_tap = row->get("on_tap");
      const JsonArray* actions = on_tap ? on_tap->as_array() : nullptr;
      if (actions == nullptr || actions->empty()) return fault(where_ + ": row requires an on_tap action list");
      TAVRIN_TRY_ASSIGN(compiled.label, expr::compile_template(context_, *label, scope_));
      TAVRIN_TRY_ASSIGN(compiled.on_tap, action::compile_list(context_, *actions, scope_, false));
      rows.rows.push_back(std::move(compiled));
    }
    return CompiledProp{std::move(rows)};
  }

  Compiled<CompiledProp> segments(const JsonValue& value) {
    const JsonArray* list = value.as_array();
    if (list == nullptr || list->empty()) return fault(where_ + ": segments must be a non-empty list");
    CompiledProp::Segments result;
    OrderedSet seen;
    for (const JsonValue& segment_value : *list) {
      const JsonObject* segment = segment_value.as_object();
      if (segment == nullptr) return fault(where_ + ": segment must be an object");
      auto unknown = unknown_keys(*segment, [](std::string_view key) { return key == "value" || key == "label"; });
      if (!unknown.empty()) return fault(where_ + ": unknown segment fields " + debug_list(std::move(unknown)));
      const JsonValue* value_member = segment->get("value");
      const auto text = value_member ? value_member->as_str() : std::nullopt;
      if (!text || text->empty()) return fault(where_ + ": segment requires a value string");
      if (!seen.insert(std::string(*text))) return fault(where_ + ": duplicate segment value " + std::string(*text));
      const JsonValue* label_value = segment->get("label");
      const auto label = label_value ? label_value->as_str() : std::nullopt;
      if (!label) return fault(where_ + ": segment requires a label template");
      TAVRIN_TRY_ASSIGN(ExpressionBox compiled, expr::compile_template(context_, *label, scope_));
      result.segments.push_back(Segment{std::string(*text), std::move(compiled)});
    }
    return CompiledProp{std::move(result)};
  }

  Compiled<CompiledProp> press(const JsonValue& value) {
    if (auto text = value.as_str()) {
      if (!context_.vocabulary->enum_group(EnumGroupId::PressButtonStyle).contains(*text)) {
        return fault(where_ + ": invalid press style " + std::string(*text));
      }
      return CompiledProp{PressValue{std::string(*text)}};
    }
    const JsonObject* object = value.as_object();
    const JsonValue* atom_value = object && object->size() == 1 ? object->get("atom") : nullptr;
    const auto name = atom_value ? atom_value->as_str() : std::nullopt;
    if (!name) return fault(where_ + ": press must be a press style or {atom: name}");
    auto atom = context_.motion_atom(*name);
    if (!atom) return fault(where_ + ": unknown motion atom " + std::string(*name));
    if (!atom->curves.contains("main")) return fault(where_ + ": press atom " + std::string(*name) + " has no main curve");
    if (atom->kind != vocabulary::MotionKind::Press) {
      return fault(where_ + ": press atom '" + std::string(*name) + "' must be kind 'press'");
    }
    return CompiledProp{PressValue{std::move(atom)}};
  }

  Compiled<CompiledProp> destinations(const JsonValue& value) {
    const JsonObject* object = value.as_object();
    if (object == nullptr || object->empty()) return fault(where_ + ": destinations must be a non-empty object");
    CompiledProp::Destinations result;
    result.destinations.reserve(object->size());
    const OrderedSet& param_types = context_.vocabulary->enum_group(EnumGroupId::RouteParamType);
    for (const auto& member : *object) {
      const std::string at = where_ + "." + member.key;
      const JsonObject* destination = member.value.as_object();
      if (destination == nullptr) return fault(at + ": destination must be a node or a params/data/tree object");
      Destination compiled;
      const JsonValue* tree = destination->get("tree");
      if (tree != nullptr) {
        compiled.tree_form = true;
        const JsonValue* params_value = destination->get("params");
        if (const JsonObject* params = params_value ? params_value->as_object() : nullptr) {
          for (const auto& param : *params) {
            auto type = param.value.as_str();
            if (!type || !param_types.contains(*type)) {
              return fault(at + "." + param.key + ": destination param type must be a route_param_type name");
            }
          }
        }
        if (const JsonValue* data = destination->get("data")) {
          TAVRIN_TRY_ASSIGN(compiled.data, compile_data_declaration(context_, *data, at));
        }
      }
      TAVRIN_TRY_ASSIGN(compiled.tree,
                        node::compile(context_, tree != nullptr ? *tree : member.value, scope_, NodeKind::Plain));
      result.destinations.insert(member.key, std::move(compiled));
    }
    return CompiledProp{std::move(result)};
  }

  Compiled<CompiledProp> landing(const JsonValue& value) {
    const std::string bad = where_ + ": landing requires when (bool expression), route and optional params";
    const JsonObject* object = value.as_object();
    if (object == nullptr) return fault(bad);
    auto unknown = unknown_keys(*object, [](std::string_view key) {
      return key == "when" || key == "route" || key == "params";
    });
    const JsonValue* when_value = object->get("when");
    const JsonValue* route_value = object->get("route");
    const auto when = when_value ? when_value->as_str() : std::nullopt;
    const auto route = route_value ? route_value->as_str() : std::nullopt;
    if (!unknown.empty() || !when || !route) return fault(bad);
    if (!scope_.owner || !scope_.owner->destinations.contains(*route)) {
      return fault(where_ + ": unknown destination " + std::string(*route));
    }
    Landing result;
    result.route = std::string(*route);
    if (const JsonValue* params = object->get("params")) {
      TAVRIN_TRY_ASSIGN(result.params, compile_params(context_, *params, scope_, where_ + ".params"));
    }
    TAVRIN_TRY_ASSIGN(result.when, expr::compile(context_, *when, scope_));
    return CompiledProp{std::move(result)};
  }

  Compiled<CompiledProp> write_path(const JsonValue& value) {
    auto text = value.as_str();
    if (!text) return fault(where_ + ": expected write path");
    if (text->size() > 5 && text->substr(0, 6) == "local.") {
      const std::string_view name = text->substr(6);
      if (auto bad = check_local(scope_, where_, name, vocabulary::LocalType::Bool)) return fault(std::move(*bad));
      return CompiledProp{WritePath{false, std::string(name)}};
    }
    const VocabularyDocument& vocabulary = *context_.vocabulary;
    if (!vocabulary.enum_group(EnumGroupId::WritableSourcePath).contains(*text)) {
      return fault(where_ + ": not a writable path: " + std::string(*text));
    }
    if (!is_source_path(vocabulary.sources, split_dots(*text))) {
      return fault(where_ + ": unknown source path: " + std::string(*text));
    }
    return CompiledProp{WritePath{true, std::string(*text)}};
  }

  CompileContext& context_;
  const CompileScope& scope_;
  std::string where_;
};

}  // namespace

std::optional<std::uint8_t> parse_time_format_style(std::string_view text) {
  if (text == "duration") return 0;
  if (text == "clock") return 1;
  if (text == "units") return 2;
  if (text == "short") return 3;
  return std::nullopt;
}

Compiled<DataDeclarationBody> compile_data_declaration(CompileContext& context, const JsonValue& value,
                                                       std::string_view location) {
  const std::string where(location);
  if (auto kind = value.as_str()) {
    DataDeclarationBody body;
    body.kind = std::string(*kind);
    return body;
  }
  const JsonObject* object = value.as_object();
  if (object == nullptr) return tl::unexpected(where + " data declaration schema mismatch");
  const OrderedSet& fields = context.vocabulary->enum_group(EnumGroupId::ScreenDataField);
  auto unknown = unknown_keys(*object, [&](std::string_view key) { return fields.contains(key); });
  if (!unknown.empty()) return tl::unexpected(where + " unknown data fields " + debug_list(std::move(unknown)));
  bool manual = false;
  if (const JsonValue* refetch = object->get("refetch")) {
    if (refetch->as_str() != "manual") return tl::unexpected(where + " data refetch must be manual");
    manual = true;
  }
  return data_declaration::compile_body(context, *object, manual, location);
}

Compiled<CompiledProp> compile(CompileContext& context, std::string_view atom, std::string_view name,
                               const vocabulary::PropDeclaration& declaration, const JsonValue& value,
                               const CompileScope& scope) {
  std::string location = std::string(atom) + "." + std::string(name);
  if (atom == "embedded_screen" && name == "instance") {
    return tl::unexpected(location + ": the kernel writes this prop, a definition does not");
  }
  return PropCompiler(context, scope, std::move(location)).run(declaration, value);
}

}  // namespace tavrin::interpreter::compile::prop
