#include "core/interpreter/src/runtime/screen_locals.h"

#include "core/interpreter/src/action/executor/agent_action_kind.h"

namespace tavrin::interpreter::runtime {

namespace {

json::JsonValue starting_value(vocabulary::LocalType type) {
  switch (type) {
    case vocabulary::LocalType::String: return json::JsonValue::from_str("");
    case vocabulary::LocalType::Number: return json::JsonValue::from_number(0);
    case vocabulary::LocalType::Bool: return json::JsonValue::from_bool(false);
    case vocabulary::LocalType::Array: return json::JsonValue::from_vec({});
    case vocabulary::LocalType::Object: return json::JsonValue::from_object(json::JsonObject{});
  }
  return json::JsonValue::null();
}

const std::string* literal_param(const compile::CompiledAction& action, std::string_view name) {
  const compile::ActionParamValue* param = action.params.find(name);
  return param ? std::get_if<std::string>(&param->value) : nullptr;
}

void collect_list(const compile::ActionList& list, json::JsonObject& locals) {
  if (list) ScreenLocals::collect_actions(*list, locals);
}

}  // namespace

void ScreenLocals::declare(const std::string& name, json::JsonObject& locals) {
  if (!locals.contains_key(name)) locals.insert(name, json::JsonValue::null());
}

void ScreenLocals::collect_actions(const std::vector<compile::CompiledAction>& actions, json::JsonObject& locals) {
  for (const auto& action : actions) {
    if (action.busy_local) locals.insert(*action.busy_local, json::JsonValue::from_bool(false));
    if (action.error_local) declare(*action.error_local, locals);
    const auto kind = action::parse_kind(action.name);
    if (kind == action::AgentActionKind::set_local || kind == action::AgentActionKind::set_member) {
      if (const std::string* name = literal_param(action, "name")) declare(*name, locals);
    }
    if (const std::string* result = literal_param(action, "result_local")) declare(*result, locals);
    collect_list(action.on_success, locals);
    collect_list(action.on_failure, locals);
    for (const auto& [param_name, param] : action.params) {
      if (const auto* list = std::get_if<compile::ActionList>(&param.value)) collect_list(*list, locals);
    }
  }
}

void ScreenLocals::collect(const compile::CompiledNode& node, const vocabulary::VocabularyDocument& vocabulary,
                          json::JsonObject& locals) {
  const vocabulary::AtomDeclaration* atom = vocabulary.atoms.find(node.atom);
  // 1. Props naming a local, at the starting value of their type.
  for (const auto& [name, prop] : node.props) {
    const auto* local = std::get_if<compile::CompiledProp::LocalName>(&prop.value);
    if (local == nullptr) continue;
    const vocabulary::PropDeclaration* declaration = atom ? atom->props.find(name) : nullptr;
    if (declaration != nullptr && declaration->requires_type) {
      locals.insert(local->name, starting_value(*declaration->requires_type));
    } else {
      declare(local->name, locals);
    }
  }
  // 2. Write paths into locals start false.
  for (const auto& [name, prop] : node.props) {
    const auto* path = std::get_if<compile::WritePath>(&prop.value);
    if (path != nullptr && !path->is_source) locals.insert(path->path, json::JsonValue::from_bool(false));
  }
  // 3. TODO: the definition's flag local, once the definition compiler
  // records it on the compiled node.
  // 4. Event handlers.
  for (const auto& [event, list] : node.on) collect_list(list, locals);
  // 5. Children.
  for (const auto& child : node.children) {
    if (child) collect(*child, vocabulary, locals);
  }
  // 6. Rows and runs with actions, and nested definitions.
  for (const auto& [name, prop] : node.props) {
    if (const auto* rows = std::get_if<compile::CompiledProp::MenuRows>(&prop.value)) {
      for (const auto& row : rows->rows) collect_list(row.on_tap, locals);
    } else if (const auto* runs = std::get_if<compile::CompiledProp::Runs>(&prop.value)) {
      for (const auto& entry : runs->entries) {
        if (const auto* run = std::get_if<compile::TextRun>(&entry)) {
          collect_list(run->on_tap, locals);
        } else {
          for (const auto& option : std::get<compile::RunGroup>(entry).cases) collect_list(option.run.on_tap, locals);
        }
      }
    } else if (const auto* nested = std::get_if<compile::NodeBox>(&prop.value)) {
      if (*nested) collect(**nested, vocabulary, locals);
    }
  }
  // 7. The first nested navigation's destinations only.
  for (const auto& [name, prop] : node.props) {
    const auto* destinations = std::get_if<compile::CompiledProp::Destinations>(&prop.value);
    if (destinations == nullptr) continue;
    for (const auto& [entry, destination] : destinations->destinations) {
      if (destination.tree) collect(*destination.tree, vocabulary, locals);
    }
    break;
  }
}

}  // namespace tavrin::interpreter::runtime
