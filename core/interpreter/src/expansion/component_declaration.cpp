#include "core/interpreter/src/expansion/component_declaration.h"

#include <array>

namespace tavrin::interpreter::expansion {

using json::JsonValue;

std::optional<ComponentPropType> parse_prop_type(std::string_view name) {
  static constexpr std::array<std::string_view, 10> kNames = {"string", "int",       "double", "bool",   "color",
                                                              "node",   "node_list", "enum",   "object", "list"};
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    if (kNames[i] == name) return static_cast<ComponentPropType>(i);
  }
  return std::nullopt;
}

Expected<DerivedMap, std::string> read_derived(const JsonValue* member) {
  DerivedMap derived;
  if (!member || member->is_null()) return derived;
  const json::JsonObject* object = member->as_object();
  if (!object) return tl::unexpected(std::string("derived must be an object"));
  for (const auto& [name, value] : *object) {
    auto text = value.as_str();
    if (!text) return tl::unexpected("derived " + name + " must be an expression string");
    derived.emplace_back(name, std::string(*text));
  }
  return derived;
}

Expected<std::shared_ptr<const ComponentDeclaration>, std::string> compile_declaration(const JsonValue& declaration) {
  if (!declaration.is_object()) return tl::unexpected(std::string("component declaration must be an object"));
  const JsonValue* tree = declaration.get("tree");
  if (!tree || tree->is_null()) return tl::unexpected(std::string("component declaration has no tree"));
  auto compiled = std::make_shared<ComponentDeclaration>();
  compiled->body = *tree;

  if (const JsonValue* props = declaration.get("props"); props && !props->is_null()) {
    const json::JsonObject* object = props->as_object();
    if (!object) return tl::unexpected(std::string("component props must be an object"));
    for (const auto& member : *object) {
      const std::string& name = member.key;
      const json::JsonValue& value = member.value;
      const auto fault = [&name](std::string_view message) {
        return tl::unexpected("component prop " + name + ": " + std::string(message));
      };
      if (!value.is_object()) return fault("declaration must be an object");
      const JsonValue* type = value.get("type");
      if (!type || !type->is_string()) return fault("type must be a string");
      PropDeclaration prop;
      if (const JsonValue* values = value.get("values"); values && !values->is_null()) {
        if (!values->is_array()) return fault("values must be a list of strings");
        for (const JsonValue& item : *values->as_array()) {
          if (!item.is_string()) return fault("values must be a list of strings");
          prop.values.emplace_back(*item.as_str());
        }
      }
      auto parsed = parse_prop_type(*type->as_str());
      if (!parsed) return fault("unknown prop type " + std::string(*type->as_str()));
      prop.type = *parsed;
      if (const JsonValue* fallback = value.get("default")) prop.default_value = *fallback;
      prop.name = std::make_shared<const std::string>(name);
      compiled->props.insert(name, std::move(prop));
    }
  }
  auto derived = read_derived(declaration.get("derived"));
  if (!derived) return tl::unexpected(derived.error());
  compiled->derived = std::move(*derived);
  return std::shared_ptr<const ComponentDeclaration>(std::move(compiled));
}

}  // namespace tavrin::interpreter::expansion
