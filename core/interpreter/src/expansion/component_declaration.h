#pragma once

// A component of a UI definition: its declared props (with their types,
// defaults and enum values), its derived expressions and its tree.
// `compile_declaration` reads one declaration; `read_derived` reads a
// "derived" member. Pure; any thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/expected.h"
#include "core/base/json_value.h"
#include "core/interpreter/src/vocabulary/ordered_map.h"

namespace tavrin::interpreter::expansion {

enum class ComponentPropType : std::uint8_t {
  String = 0, Int = 1, Double = 2, Bool = 3, Color = 4, Node = 5, NodeList = 6, Enum = 7, Object = 8, List = 9,
};
[[nodiscard]] std::optional<ComponentPropType> parse_prop_type(std::string_view name);

struct PropDeclaration {
  std::shared_ptr<const std::string> name;
  ComponentPropType type = ComponentPropType::String;
  // A prop without a default is required.
  std::optional<json::JsonValue> default_value;
  std::vector<std::string> values;
};

// Derived names and their expression texts, in declaration order.
using DerivedMap = std::vector<std::pair<std::string, std::string>>;

struct ComponentDeclaration {
  vocabulary::OrderedMap<PropDeclaration> props;
  DerivedMap derived;
  json::JsonValue body;
};

// Absent or null gives an empty map.
[[nodiscard]] Expected<DerivedMap, std::string> read_derived(const json::JsonValue* member);

[[nodiscard]] Expected<std::shared_ptr<const ComponentDeclaration>, std::string> compile_declaration(
    const json::JsonValue& declaration);

}  // namespace tavrin::interpreter::expansion
