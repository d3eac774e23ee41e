#pragma once

// The props of one component instance as its body sees them, and the
// substitution of "props.<name>" references inside the body's values.
// Copy-on-write: every operation answers none when nothing changed, else a
// new value that shares every unchanged part with its input.
//
// A plain reference ("props.title" alone) takes the prop's value; in any
// other text (templates and expressions) "derived.<name>" references are
// inlined as their expressions and "props.<name>" references written as
// expression source, where the prop's kind allows.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/expected.h"
#include "core/base/json_value.h"
#include "core/interpreter/src/expansion/component_declaration.h"

namespace tavrin::interpreter::expansion {

// How a bound prop enters expression source: by its declared type.
enum class ScopeValueClass : std::uint8_t { Text = 0, Scalar = 1, Structured = 2, Nodes = 3 };
[[nodiscard]] ScopeValueClass class_of(ComponentPropType type);

struct ScopeValue {
  json::JsonValue value;
  std::shared_ptr<const std::string> name;
  ScopeValueClass value_class = ScopeValueClass::Text;
};

class ComponentScope {
 public:
  // The scope of a tree's root: its derived expressions, no props.
  [[nodiscard]] static ComponentScope root(DerivedMap derived) { return ComponentScope(std::nullopt, std::move(derived)); }
  // Fails with "component {}: derived {} cannot reference derived".
  [[nodiscard]] static Expected<ComponentScope, std::string> build(std::string_view component, DerivedMap derived,
                                                                   std::vector<ScopeValue> values);

  [[nodiscard]] bool is_root() const { return !values_.has_value(); }
  // None in the root scope.
  [[nodiscard]] const ScopeValue* find(std::string_view name) const;
  [[nodiscard]] const DerivedMap& derived() const { return derived_; }

 private:
  ComponentScope(std::optional<std::vector<ScopeValue>> values, DerivedMap derived)
      : values_(std::move(values)), derived_(std::move(derived)) {}
  std::optional<std::vector<ScopeValue>> values_;
  DerivedMap derived_;
};

// True when an expression text refers to a derived value.
[[nodiscard]] bool refers_to_derived(std::string_view expression);

enum class SourceMode : std::uint8_t { Value, Expression };

[[nodiscard]] std::optional<json::JsonValue> derive_props(const ComponentScope& scope, const json::JsonValue& value,
                                                          SourceMode mode = SourceMode::Value);
// One member of a node, by its name ("on", "style", "motion", "repeat",
// "visible", "identity"); other members are unchanged.
[[nodiscard]] std::optional<json::JsonValue> derive_prop(const ComponentScope& scope, std::string_view key,
                                                         const json::JsonValue& value);
[[nodiscard]] std::optional<json::JsonValue> derive_node(const ComponentScope& scope, const json::JsonValue& node);

// Copy-on-write building of an object: the first `set` copies the source's
// members; `take` answers none when nothing was set.
class PropsBuilder {
 public:
  explicit PropsBuilder(const json::JsonObject& source) : source_(source) {}
  void set(std::string key, json::JsonValue value);
  [[nodiscard]] std::optional<json::JsonValue> take();

 private:
  const json::JsonObject& source_;
  std::optional<json::JsonObject> copy_;
};

}  // namespace tavrin::interpreter::expansion
