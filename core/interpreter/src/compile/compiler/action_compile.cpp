// Actions and action lists against the vocabulary's actions and system actions.

#include <algorithm>

#include "core/interpreter/src/compile/compiler/compile.h"

namespace tavrin::interpreter::compile::action {
namespace {

using vocabulary::ActionParamKind;
using vocabulary::EnumGroupId;

tl::unexpected<std::string> fault(std::string text) { return tl::unexpected(std::move(text)); }

bool is_reserved(std::string_view name) {
  return name == "action" || name == "when" || name == "busy_local" || name == "on_success" || name == "on_failure";
}

// Puts the caller's clock mode back on every return.
class ActionPlace {
 public:
  explicit ActionPlace(CompileContext& context) : context_(context), saved_(context.clock_place) {
    context.clock_place = ClockMode::Action;
  }
  ActionPlace(const ActionPlace&) = delete;
  ActionPlace& operator=(const ActionPlace&) = delete;
  ~ActionPlace() { context_.clock_place = saved_; }

 private:
  CompileContext& context_;
  ClockMode saved_;
};

Expected<ActionParamValue, std::string> enum_param(const JsonValue& value, const VocabularyDocument& vocabulary,
                                                   EnumGroupId group, const std::string& context,
                                                   std::string_view display) {
  auto text = value.as_str();
  if (!text || !vocabulary.enum_group(group).contains(*text)) {
    return fault(context + ": unknown " + std::string(display));
  }
  return ActionParamValue{std::string(*text)};
}

struct EnumParam {
  EnumGroupId group;
  std::string_view display;
};
std::optional<EnumParam> enum_param_of(ActionParamKind kind) {
  switch (kind) {
    case ActionParamKind::HapticName: return EnumParam{EnumGroupId::Haptic, "haptic name"};
    case ActionParamKind::LiveVideoCommand: return EnumParam{EnumGroupId::LiveVideoCommand, "live video command"};
    case ActionParamKind::OnboardingSoundName: return EnumParam{EnumGroupId::OnboardingSound, "onboarding sound name"};
    case ActionParamKind::OnboardingSubmissionField:
      return EnumParam{EnumGroupId::OnboardingSubmissionField, "onboarding submission field"};
    case ActionParamKind::OsSettingsTarget: return EnumParam{EnumGroupId::OsSettings, "os settings target"};
    case ActionParamKind::OsSheetKind: return EnumParam{EnumGroupId::OsSheet, "os sheet kind"};
    case ActionParamKind::PermissionKind: return EnumParam{EnumGroupId::Permission, "permission kind"};
    case ActionParamKind::PresentationKind: return EnumParam{EnumGroupId::Presentation, "presentation"};
    default: return std::nullopt;
  }
}

ExpressionBox literal(const JsonValue& value) {
  return std::make_shared<const expression::Expression>(expression::Expression{expression::Literal{value}});
}

Expected<ActionParamValue, std::string> compile_param(CompileContext& context, std::string_view param,
                                                      const vocabulary::ActionParamDeclaration& declaration,
                                                      const JsonValue& value, const CompileScope& scope,
                                                      bool outside_gesture, const std::string& ctx) {
  const VocabularyDocument& vocabulary = *context.vocabulary;
  if (auto group = enum_param_of(declaration.kind)) {
    return enum_param(value, vocabulary, group->group, ctx, group->display);
  }
  auto text = value.as_str();
  switch (declaration.kind) {
    case ActionParamKind::ActionList: {
      const JsonArray* list = value.as_array();
      if (list == nullptr || list->empty()) return fault(ctx + ": expected a non-empty action list");
      TAVRIN_TRY_ASSIGN(ActionList actions,
                        compile_list(context, *list, scope, outside_gesture || param == "on_cue"));
      return ActionParamValue{std::move(actions)};
    }
    case ActionParamKind::AnchorName: {
      if (!text) return fault(ctx + ": expected anchor name");
      const bool has_locals = scope.owner && scope.owner->locals.has_value();
      if (has_locals && text->find("${") == std::string_view::npos && !scope.owner->anchors.contains(*text)) {
        return fault(ctx + ": unknown anchor " + std::string(*text));
      }
      TAVRIN_TRY_ASSIGN(ExpressionBox compiled, expr::compile_template(context, *text, scope));
      return ActionParamValue{ActionParamValue::Template{std::move(compiled)}};
    }
    case ActionParamKind::Enum:
      if (!text || !declaration.values || !declaration.values->contains(*text)) return fault(ctx + ": invalid value");
      return ActionParamValue{std::string(*text)};
    case ActionParamKind::Expression: {
      if (value.is_bool() || value.is_number()) return ActionParamValue{ActionParamValue::Expression{literal(value)}};
      if (!text) return fault(ctx + ": expected an expression string or a number/bool literal");
      TAVRIN_TRY_ASSIGN(ExpressionBox compiled, expr::compile(context, *text, scope));
      return ActionParamValue{ActionParamValue::Expression{std::move(compiled)}};
    }
    case ActionParamKind::ExpressionString: {
      if (!text) return fault(ctx + ": expected an expression string");
      TAVRIN_TRY_ASSIGN(ExpressionBox compiled, expr::compile(context, *text, scope));
      return ActionParamValue{ActionParamValue::Expression{std::move(compiled)}};
    }
    case ActionParamKind::LocalName: {
      if (!text) return fault(ctx + ": expected local name");
      if (auto bad = check_local(scope, ctx, *text, declaration.requires_type)) return fault(std::move(*bad));
      return ActionParamValue{std::string(*text)};
    }
    case ActionParamKind::NativeSourceName: {
      if (!text) return fault(ctx + ": expected native source name");
      if (text->find("${") != std::string_view::npos) {
        TAVRIN_TRY_ASSIGN(ExpressionBox compiled, expr::compile_template(context, *text, scope));
        return ActionParamValue{ActionParamValue::Template{std::move(compiled)}};
      }
      return enum_param(value, vocabulary, EnumGroupId::NativeSource, ctx, "native source");
    }
    case ActionParamKind::Number: {
      auto number = value.as_number();
      if (!number) return fault(ctx + ": expected number literal");
      return ActionParamValue{*number};
    }
    case ActionParamKind::OverlayName:
      if (!text || !scope.owner || !scope.owner->overlays.contains(*text)) return fault(ctx + ": unknown overlay");
      return ActionParamValue{std::string(*text)};
    case ActionParamKind::ParamsMap: {
      TAVRIN_TRY_ASSIGN(ParamsMap params, prop::compile_params(context, value, scope, ctx));
      return ActionParamValue{ActionParamValue::Map{std::move(params)}};
    }
    case ActionParamKind::RouteName:
      if (!text || !((scope.owner && scope.owner->routes.contains(*text)) || context.routes.contains(*text))) {
        return fault(ctx + ": unknown route");
      }
      return ActionParamValue{std::string(*text)};
    case ActionParamKind::SystemActionKind:
      if (!text || !vocabulary.system_actions.contains(*text)) return fault(ctx + ": unknown system_action kind");
      return ActionParamValue{std::string(*text)};
    case ActionParamKind::Template: {
      if (!text) return fault(ctx + ": expected string");
      TAVRIN_TRY_ASSIGN(ExpressionBox compiled, expr::compile_template(context, *text, scope));
      return ActionParamValue{ActionParamValue::Template{std::move(compiled)}};
    }
    default:
      break;
  }
  // System-action params are compiled in the payload pass.
  return fault(ctx + ": expected params object");
}

// The text of the last declared system_action_kind param, or "?".
std::string system_action_kind(const vocabulary::ActionDeclaration& declaration,
                               const OrderedMap<ActionParamValue>& params) {
  std::string kind = "?";
  for (const auto& [name, param] : declaration.params) {
    if (param.kind != ActionParamKind::SystemActionKind) continue;
    const ActionParamValue* value = params.find(name);
    if (value == nullptr) continue;
    if (auto* text = std::get_if<std::string>(&value->value)) kind = *text;
  }
  return kind;
}

Expected<std::optional<PayloadMap>, std::string> compile_payload(CompileContext& context, const std::string& ctx,
                                                                 const std::string& kind, const JsonValue* payload,
                                                                 const CompileScope& scope) {
  const vocabulary::SystemActionDeclaration* system = context.vocabulary->system_actions.find(kind);
  if (system == nullptr || system->params.empty()) {
    if (payload != nullptr) return fault(ctx + ": kind " + kind + " does not take params (kind-only send)");
    return std::nullopt;
  }
  PayloadMap map;
  const JsonObject* object = nullptr;
  if (payload != nullptr) {
    object = payload->as_object();
    if (object == nullptr) return fault(ctx + ": expected params object");
    for (const auto& member : *object) {
      const vocabulary::SystemParamDeclaration* param = system->params.find(member.key);
      if (param == nullptr) return fault(ctx + ": kind " + kind + " does not take payload key " + member.key);
      using vocabulary::SystemParamKind;
      if ((member.value.is_bool() && param->kind == SystemParamKind::ExpressionBool) ||
          (member.value.is_number() && param->kind == SystemParamKind::ExpressionNumber)) {
        map.insert(member.key, literal(member.value));
      } else if (auto text = member.value.as_str()) {
        TAVRIN_TRY_ASSIGN(ExpressionBox compiled, expr::compile(context, *text, scope));
        map.insert(member.key, std::move(compiled));
      } else {
        return fault(ctx + "." + member.key + ": expected " +
                     std::string(vocabulary::kSystemParamKindNames[static_cast<std::size_t>(param->kind)]) +
                     " or literal");
      }
    }
  }
  for (const auto& [key, param] : system->params) {
    if (param.required && (object == nullptr || !object->contains_key(key))) {
      return fault(ctx + ": kind " + kind + " requires payload key " + key);
    }
  }
  return map;
}

// The text of a Text param, or of an Expression param that is a literal text.
std::optional<std::string> literal_text(const ActionParamValue& value) {
  if (auto* text = std::get_if<std::string>(&value.value)) return *text;
  if (auto* compiled = std::get_if<ActionParamValue::Expression>(&value.value)) {
    if (auto* literal = std::get_if<expression::Literal>(&compiled->expression->node)) {
      if (auto text = literal->value.as_str()) return std::string(*text);
    }
  }
  return std::nullopt;
}

Expected<void, std::string> check_gesture(const CompileContext& context, const std::string& name,
                                          const vocabulary::ActionDeclaration& declaration,
                                          const OrderedMap<ActionParamValue>& params) {
  const vocabulary::GestureRule& rule = declaration.gesture;
  if (rule.gesture_bound) {
    const std::string bound = name + " must run inside a user gesture event";
    if (!rule.exemption) return fault(bound);
    const ActionParamValue* value = params.find(rule.exemption->param);
    auto text = value ? literal_text(*value) : std::nullopt;
    if (!text || !rule.exemption->values.contains(*text)) return fault(bound);
  }
  const std::string kind = system_action_kind(declaration, params);
  const vocabulary::SystemActionDeclaration* system = context.vocabulary->system_actions.find(kind);
  if (system != nullptr && system->gesture_bound) return fault(kind + " must run inside a user gesture event");
  return {};
}

const ActionList& empty_list() {
  static const ActionList empty = std::make_shared<const std::vector<CompiledAction>>();
  return empty;
}

Expected<ActionList, std::string> compile_chain(CompileContext& context, const JsonObject& object,
                                                std::string_view member, const CompileScope& scope,
                                                bool outside_gesture) {
  const JsonValue* value = object.get(member);
  const JsonArray* list = value ? value->as_array() : nullptr;
  if (list == nullptr) return empty_list();
  return compile_list(context, *list, scope, outside_gesture);
}

}  // namespace

Compiled<CompiledAction> compile(CompileContext& context, const JsonValue& value, const CompileScope& scope,
                                 bool outside_gesture) {
  ActionPlace place(context);
  const JsonObject* object = value.as_object();
  const JsonValue* name_value = object ? object->get("action") : nullptr;
  const auto name_text = name_value ? name_value->as_str() : std::nullopt;
  if (!name_text) return fault("invalid action value");
  CompiledAction action;
  action.name = std::string(*name_text);
  const std::string& name = action.name;
  const vocabulary::ActionDeclaration* declaration = context.vocabulary->actions.find(name);
  if (declaration == nullptr) return fault("unknown action " + name);

  if (const JsonValue* when = object->get("when")) {
    auto text = when->as_str();
    if (!text) return fault("action " + name + ": when must be a bool expression string");
    TAVRIN_TRY_ASSIGN(action.when, expr::compile(context, *text, scope));
  }
  if (const JsonValue* busy = object->get("busy_local")) {
    auto text = busy->as_str();
    if (!text) return fault("action " + name + ": busy_local must be a local name");
    if (auto bad = check_local(scope, "action " + name + ".busy_local", *text, vocabulary::LocalType::Bool)) {
      return fault(std::move(*bad));
    }
    action.busy_local = std::string(*text);
  }
  TAVRIN_TRY_ASSIGN(action.on_success, compile_chain(context, *object, "on_success", scope, outside_gesture));
  TAVRIN_TRY_ASSIGN(action.on_failure, compile_chain(context, *object, "on_failure", scope, outside_gesture));

  for (const auto& member : *object) {
    if (is_reserved(member.key)) continue;
    const vocabulary::ActionParamDeclaration* param = declaration->params.find(member.key);
    if (param == nullptr) return fault("action " + name + ": unknown param " + member.key);
    if (param->kind == ActionParamKind::SystemActionParams) continue;
    TAVRIN_TRY_ASSIGN(ActionParamValue compiled,
                      compile_param(context, member.key, *param, member.value, scope, outside_gesture,
                                    "action " + name + "." + member.key));
    action.params.insert(member.key, std::move(compiled));
  }
  for (const auto& [param_name, param] : declaration->params) {
    if (param.required && (is_reserved(param_name) || !object->contains_key(param_name))) {
      return fault("action " + name + ": missing required param " + param_name);
    }
  }
  for (const auto& [param_name, param] : declaration->params) {
    if (param.kind != ActionParamKind::SystemActionParams) continue;
    const JsonValue* payload = is_reserved(param_name) ? nullptr : object->get(param_name);
    TAVRIN_TRY_ASSIGN(auto map, compile_payload(context, "action " + name + "." + param_name,
                                                system_action_kind(*declaration, action.params), payload, scope));
    if (map) action.params.insert(param_name, ActionParamValue{ActionParamValue::Map{std::move(*map)}});
  }
  if (outside_gesture) TAVRIN_TRY(check_gesture(context, name, *declaration, action.params));
  if (const ActionParamValue* error_local = action.params.find("error_local")) {
    if (auto* text = std::get_if<std::string>(&error_local->value)) action.error_local = *text;
  }
  return action;
}

Compiled<ActionList> compile_list(CompileContext& context, const JsonArray& values, const CompileScope& scope,
                                  bool outside_gesture) {
  if (values.empty()) return empty_list();
  std::vector<CompiledAction> actions;
  actions.reserve(values.size());
  for (const JsonValue& value : values) {
    TAVRIN_TRY_ASSIGN(CompiledAction action, compile(context, value, scope, outside_gesture));
    actions.push_back(std::move(action));
  }
  return std::make_shared<const std::vector<CompiledAction>>(std::move(actions));
}

ActionList open_url_node(const VocabularyDocument& vocabulary, std::string_view url) {
  if (!vocabulary.actions.contains("open_url")) return empty_list();
  CompiledAction action;
  action.name = "open_url";
  expression::Template tree;
  tree.pieces.push_back(expression::TemplatePiece{std::make_shared<const std::string>(url)});
  action.params.insert("url", ActionParamValue{ActionParamValue::Template{
                                  std::make_shared<const expression::Expression>(expression::Expression{std::move(tree)})}});
  action.params.insert("presentation", ActionParamValue{std::string("in_app")});
  action.on_success = empty_list();
  action.on_failure = empty_list();
  return std::make_shared<const std::vector<CompiledAction>>(std::vector<CompiledAction>{std::move(action)});
}

CompiledAction bare(std::string_view name) {
  CompiledAction action;
  action.name = std::string(name);
  action.on_success = empty_list();
  action.on_failure = empty_list();
  return action;
}

ExpressionBox expression_param(const CompiledAction& action, std::string_view name) {
  const ActionParamValue* param = action.params.find(name);
  if (param == nullptr) return nullptr;
  if (const auto* tree = std::get_if<ActionParamValue::Template>(&param->value)) return tree->expression;
  if (const auto* tree = std::get_if<ActionParamValue::Expression>(&param->value)) return tree->expression;
  return nullptr;
}

std::optional<double> number_param(const CompiledAction& action, std::string_view name) {
  const ActionParamValue* param = action.params.find(name);
  const double* number = param ? std::get_if<double>(&param->value) : nullptr;
  return number ? std::optional<double>(*number) : std::nullopt;
}

std::optional<std::string_view> text_param(const CompiledAction& action, std::string_view name) {
  const ActionParamValue* param = action.params.find(name);
  const std::string* text = param ? std::get_if<std::string>(&param->value) : nullptr;
  return text ? std::optional<std::string_view>(*text) : std::nullopt;
}

namespace {

// "http" or "https" in any case, "://", then a host closed by "/", "?" or "#".
bool begins_with_web_origin(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  std::string scheme(text.substr(0, colon));
  for (char& c : scheme) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  if (scheme != "http" && scheme != "https") return false;
  const std::string_view rest = text.substr(colon + 1);
  if (rest.substr(0, 2) != "//") return false;
  return rest.substr(2).find_first_of("/?#") != std::string_view::npos;
}

}  // namespace

std::uint8_t open_url_check(const CompiledAction& action) {
  if (action.name != "open_url") return 255;
  ExpressionBox url = expression_param(action, "url");
  if (!url) return 255;
  bool fixed = false;
  if (const auto* tree = std::get_if<expression::Template>(&url->node)) {
    const auto& pieces = tree->pieces;
    auto literal = [](const expression::TemplatePiece& piece) {
      return std::get_if<std::shared_ptr<const std::string>>(&piece.piece);
    };
    const bool all_literal = std::all_of(pieces.begin(), pieces.end(), [&](const auto& piece) { return literal(piece); });
    if (pieces.empty() || all_literal) {
      fixed = true;
    } else if (const auto* first = literal(pieces.front()); first && begins_with_web_origin(**first)) {
      fixed = true;
    } else if (pieces.size() == 1) {
      fixed = expr::is_literal_tree(*std::get<ExpressionBox>(pieces.front().piece));
    }
  } else {
    fixed = expr::is_literal_tree(*url);
  }
  if (!fixed) return 2;
  return text_param(action, "presentation") == "in_app" ? 0 : 1;
}

}  // namespace tavrin::interpreter::compile::action

namespace tavrin::interpreter::compile::expr {

bool is_literal_tree(const expression::Expression& tree) {
  if (std::holds_alternative<expression::Literal>(tree.node)) return true;
  const auto* conditional = std::get_if<expression::Conditional>(&tree.node);
  return conditional != nullptr && is_literal_tree(*conditional->then_branch) &&
         is_literal_tree(*conditional->else_branch);
}

}  // namespace tavrin::interpreter::compile::expr
