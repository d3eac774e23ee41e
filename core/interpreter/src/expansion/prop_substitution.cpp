#include "core/interpreter/src/expansion/prop_substitution.h"

#include "core/interpreter/src/expression/template.h"

namespace tavrin::interpreter::expansion {

namespace {

using json::JsonValue;
using expression_source::SourceValue;

// The prop named by a text that is exactly "props." and one identifier.
const ScopeValue* plain_reference(const ComponentScope& scope, std::string_view text) {
  if (text.size() <= 6 || text.substr(0, 6) != "props.") return nullptr;
  auto split = identifier::split(text.substr(6));
  if (!split || !split->second.empty()) return nullptr;
  return scope.find(split->first);
}

// Copies `text` with each reference the scanner finds passed to `replace`,
// which writes its replacement and answers true, or answers false to keep
// the reference as written. None when nothing was replaced.
template <class Replace>
std::optional<std::string> rewrite(std::string_view text, expression_source::ReferenceScanner::Mode mode,
                                   Replace&& replace) {
  using expression_source::ReferenceScanner;
  const std::string_view prefix = mode == ReferenceScanner::Mode::Props ? "props." : "derived.";
  ReferenceScanner scanner(text, mode);
  std::string out;
  bool replaced = false;
  const char* consumed = text.data();
  while (true) {
    const ReferenceScanner::Step step = scanner.next();
    if (step.kind == ReferenceScanner::Step::Kind::End) break;
    out += step.before;
    if (step.kind == ReferenceScanner::Step::Kind::NonReference) {
      out += prefix;
      consumed = step.before.data() + step.before.size() + prefix.size();
      continue;
    }
    std::string path;
    if (mode == ReferenceScanner::Mode::Props) expression_source::write_member_chain(step.after, path);
    if (replace(step.identifier, std::string_view(path), out)) {
      replaced = true;
    } else {
      out += prefix;
      out += step.identifier;
      out += path;
    }
    consumed = step.after.data() + path.size();
  }
  if (!replaced) return std::nullopt;
  out += text.substr(static_cast<std::size_t>(consumed - text.data()));
  return out;
}

// A literal of a structured prop's member: null, a bool, a number or a quoted text.
bool write_literal(const JsonValue& value, std::string& out) {
  SourceValue source;
  if (value.is_null()) {
    source.kind = SourceValue::Kind::Null;
  } else if (auto flag = value.as_bool()) {
    source = SourceValue{SourceValue::Kind::Bool, *flag, 0, {}};
  } else if (auto number = value.as_number()) {
    source = SourceValue{SourceValue::Kind::Number, false, *number, {}};
  } else if (auto text = value.as_str()) {
    source = SourceValue{SourceValue::Kind::Text, false, 0, std::string(*text)};
  } else {
    return false;
  }
  source.write(out);
  return true;
}

bool write_prop(const ScopeValue& entry, std::string_view path, std::string& out) {
  const JsonValue& value = entry.value;
  switch (entry.value_class) {
    case ScopeValueClass::Nodes: return false;
    case ScopeValueClass::Scalar:
      if (value.is_array() || value.is_object()) return false;
      if (auto text = value.as_str()) {
        SourceValue{SourceValue::Kind::ExpressionText, false, 0, std::string(*text)}.write(out);
      } else {
        write_literal(value, out);
      }
      out += path;
      return true;
    case ScopeValueClass::Text: {
      auto text = value.as_str();
      if (!text) return false;
      SourceValue{SourceValue::Kind::TemplateText, false, 0, std::string(*text)}.write(out);
      out += path;
      return true;
    }
    case ScopeValueClass::Structured: {
      if (path.empty()) return false;
      const JsonValue* at = &value;
      std::string_view rest = path;
      while (!rest.empty()) {
        auto step = identifier::split(rest.substr(1));
        at = at->get(step->first);
        if (at == nullptr) return false;
        rest = step->second;
      }
      return write_literal(*at, out);
    }
  }
  return false;
}

// `derived.NAME` references become "(" + the derived expression + ")".
std::optional<std::string> inline_derived_references(std::string_view text, const DerivedMap& derived) {
  return rewrite(text, expression_source::ReferenceScanner::Mode::Derived,
                 [&](std::string_view name, std::string_view, std::string& out) {
                   for (const auto& [key, expression] : derived) {
                     if (key != name) continue;
                     out += "(" + expression + ")";
                     return true;
                   }
                   return false;
                 });
}

// `props.NAME` references become the prop's value as expression source,
// where the prop's kind allows it.
std::optional<std::string> substitute_prop_references(std::string_view text, const ComponentScope& scope) {
  return rewrite(text, expression_source::ReferenceScanner::Mode::Props,
                 [&](std::string_view name, std::string_view path, std::string& out) {
                   const ScopeValue* entry = scope.find(name);
                   return entry != nullptr && write_prop(*entry, path, out);
                 });
}

// A text that is no plain reference: derived references inlined, then, in a
// component's scope, its prop references substituted.
std::optional<JsonValue> template_path(const ComponentScope& scope, std::string_view text) {
  std::optional<std::string> inlined = inline_derived_references(text, scope.derived());
  std::optional<std::string> substituted;
  if (!scope.is_root()) substituted = substitute_prop_references(inlined ? std::string_view(*inlined) : text, scope);
  if (substituted) return JsonValue::from_string(std::move(*substituted));
  if (inlined) return JsonValue::from_string(std::move(*inlined));
  return std::nullopt;
}

std::optional<JsonValue> derive_expression_text(const ComponentScope& scope, std::string_view text) {
  const ScopeValue* entry = plain_reference(scope, text);
  if (!entry) return template_path(scope, text);
  const JsonValue& value = entry->value;
  SourceValue source;
  switch (entry->value_class) {
    case ScopeValueClass::Nodes: return std::nullopt;
    case ScopeValueClass::Structured: return value;
    case ScopeValueClass::Scalar:
      if (value.is_array() || value.is_object()) return value;
      if (value.is_bool()) source = SourceValue{SourceValue::Kind::Bool, *value.as_bool(), 0, {}};
      else if (value.is_number()) source = SourceValue{SourceValue::Kind::Number, false, *value.as_number(), {}};
      else if (value.is_string()) source = SourceValue{SourceValue::Kind::ExpressionText, false, 0, std::string(*value.as_str())};
      break;
    case ScopeValueClass::Text:
      if (!value.is_string()) return value;
      source = SourceValue{SourceValue::Kind::TemplateText, false, 0, std::string(*value.as_str())};
      break;
  }
  std::string out;
  source.write(out);
  return JsonValue::from_string(std::move(out));
}

std::optional<JsonValue> derive_text(const ComponentScope& scope, std::string_view text) {
  auto derived = derive_expression_text(scope, text);
  if (!derived) return std::nullopt;
  if (derived->is_string()) return derived;
  if (auto flag = derived->as_bool()) return JsonValue::from_str(*flag ? "true" : "false");
  return std::nullopt;
}

std::optional<JsonValue> derive_style_value(const ComponentScope& scope, const JsonValue& value) {
  if (auto text = value.as_str()) {
    if (const ScopeValue* entry = plain_reference(scope, *text)) return entry->value;
    // Colours ("#…") and design tokens ("@…") stay as written.
    if (text->starts_with("#") || text->starts_with("@")) return std::nullopt;
    return template_path(scope, *text);
  }
  if (const auto* items = value.as_array()) {
    std::optional<json::JsonArray> copy;
    for (std::size_t i = 0; i < items->size(); ++i) {
      if (auto changed = derive_style_value(scope, (*items)[i])) {
        if (!copy) copy = *items;
        (*copy)[i] = std::move(*changed);
      }
    }
    return copy ? std::optional(JsonValue::from_vec(std::move(*copy))) : std::nullopt;
  }
  if (const auto* object = value.as_object()) {
    PropsBuilder builder(*object);
    for (const auto& [key, member] : *object) {
      if (auto changed = derive_style_value(scope, member)) builder.set(key, std::move(*changed));
    }
    return builder.take();
  }
  return std::nullopt;
}

// Each member through `derive`, for an object with at least one member.
template <class Derive>
std::optional<JsonValue> derive_members(const JsonValue& value, Derive derive) {
  const auto* object = value.as_object();
  if (!object || object->empty()) return std::nullopt;
  PropsBuilder builder(*object);
  for (const auto& [key, member] : *object) {
    if (auto changed = derive(member)) builder.set(key, std::move(*changed));
  }
  return builder.take();
}

}  // namespace

ScopeValueClass class_of(ComponentPropType type) {
  switch (type) {
    case ComponentPropType::Int:
    case ComponentPropType::Double:
    case ComponentPropType::Bool: return ScopeValueClass::Scalar;
    case ComponentPropType::Object:
    case ComponentPropType::List: return ScopeValueClass::Structured;
    case ComponentPropType::Node:
    case ComponentPropType::NodeList: return ScopeValueClass::Nodes;
    default: return ScopeValueClass::Text;
  }
}

bool refers_to_derived(std::string_view expression) {
  expression_source::ReferenceScanner scanner(expression, expression_source::ReferenceScanner::Mode::Derived);
  while (true) {
    const auto step = scanner.next();
    if (step.kind == expression_source::ReferenceScanner::Step::Kind::End) return false;
    if (step.kind == expression_source::ReferenceScanner::Step::Kind::Reference) return true;
  }
}

Expected<ComponentScope, std::string> ComponentScope::build(std::string_view component, DerivedMap derived,
                                                            std::vector<ScopeValue> values) {
  for (const auto& [name, expression] : derived) {
    if (refers_to_derived(expression)) {
      return tl::unexpected("component " + std::string(component) + ": derived " + name + " cannot reference derived");
    }
  }
  return ComponentScope(std::move(values), std::move(derived));
}

const ScopeValue* ComponentScope::find(std::string_view name) const {
  if (!values_) return nullptr;
  for (const auto& value : *values_) {
    if (*value.name == name) return &value;
  }
  return nullptr;
}

void PropsBuilder::set(std::string key, JsonValue value) {
  if (!copy_) copy_ = source_;
  copy_->insert(std::move(key), std::move(value));
}

std::optional<JsonValue> PropsBuilder::take() {
  if (!copy_) return std::nullopt;
  auto object = std::move(*copy_);
  copy_.reset();
  return JsonValue::from_object(std::move(object));
}

std::optional<JsonValue> derive_props(const ComponentScope& scope, const JsonValue& value, SourceMode mode) {
  if (auto text = value.as_str()) {
    if (mode == SourceMode::Expression) return derive_expression_text(scope, *text);
    if (const ScopeValue* entry = plain_reference(scope, *text)) return entry->value;
    return template_path(scope, *text);
  }
  if (const auto* items = value.as_array()) {
    std::optional<json::JsonArray> copy;
    for (std::size_t i = 0; i < items->size(); ++i) {
      if (auto changed = derive_props(scope, (*items)[i], mode)) {
        if (!copy) copy = *items;
        (*copy)[i] = std::move(*changed);
      }
    }
    return copy ? std::optional(JsonValue::from_vec(std::move(*copy))) : std::nullopt;
  }
  if (const auto* object = value.as_object()) {
    if (const JsonValue* type = object->get("type"); type && type->is_string()) return derive_node(scope, value);
    PropsBuilder builder(*object);
    for (const auto& [key, member] : *object) {
      if (auto changed = derive_props(scope, member, mode)) builder.set(key, std::move(*changed));
    }
    return builder.take();
  }
  return std::nullopt;
}

std::optional<JsonValue> derive_prop(const ComponentScope& scope, std::string_view key, const JsonValue& value) {
  if (key == "on") {
    // TODO: action handlers derive their expression members as expressions;
    // here every member of a handler is derived as a value.
    return derive_members(value, [&](const JsonValue& handler) { return derive_props(scope, handler); });
  }
  if (key == "style") {
    return derive_members(value, [&](const JsonValue& member) { return derive_style_value(scope, member); });
  }
  if (key == "motion") {
    return derive_members(value,
                          [&](const JsonValue& member) { return derive_props(scope, member, SourceMode::Expression); });
  }
  if (key == "repeat") {
    const auto* object = value.as_object();
    const JsonValue* source = object ? object->get("source") : nullptr;
    if (!source || !source->is_string()) return std::nullopt;
    PropsBuilder builder(*object);
    if (const JsonValue* where = object->get("where"); where && where->is_string()) {
      if (auto changed = derive_text(scope, *where->as_str())) builder.set("where", std::move(*changed));
    }
    if (auto changed = template_path(scope, *source->as_str())) builder.set("source", std::move(*changed));
    if (const JsonValue* filter = object->get("filter"); filter && filter->is_object()) {
      PropsBuilder filter_builder(*filter->as_object());
      if (const JsonValue* query = filter->get("query"); query && query->is_string()) {
        if (auto changed = template_path(scope, *query->as_str())) filter_builder.set("query", std::move(*changed));
      }
      if (auto changed = filter_builder.take()) builder.set("filter", std::move(*changed));
    }
    return builder.take();
  }
  if (key == "visible") {
    if (auto text = value.as_str()) return derive_text(scope, *text);
    return std::nullopt;
  }
  if (key == "identity") {
    if (auto text = value.as_str()) return derive_expression_text(scope, *text);
    return std::nullopt;
  }
  return std::nullopt;
}

std::optional<JsonValue> derive_node(const ComponentScope& scope, const JsonValue& node) {
  const auto* object = node.as_object();
  if (!object) return std::nullopt;
  PropsBuilder builder(*object);
  for (const auto& [key, member] : *object) {
    std::optional<JsonValue> changed;
    if (key == "children") {
      if (const auto* children = member.as_array()) {
        std::optional<json::JsonArray> copy;
        for (std::size_t i = 0; i < children->size(); ++i) {
          if (!(*children)[i].is_object()) continue;
          if (auto child = derive_node(scope, (*children)[i])) {
            if (!copy) copy = *children;
            (*copy)[i] = std::move(*child);
          }
        }
        if (copy) changed = JsonValue::from_vec(std::move(*copy));
      }
    } else if (key == "props") {
      changed = derive_members(member, [&](const JsonValue& prop) { return derive_props(scope, prop); });
    } else {
      changed = derive_prop(scope, key, member);
    }
    if (changed) builder.set(key, std::move(*changed));
  }
  return builder.take();
}

}  // namespace tavrin::interpreter::expansion
