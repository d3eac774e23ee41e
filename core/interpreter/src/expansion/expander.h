#pragma once

// Node tree expansion: a screen, overlay or component tree of a definition
// becomes one tree of atom nodes. Component instances are replaced by their
// bodies with the instance's props bound, "props.<name>" splices take the
// nodes a prop holds, and the nodes inside node-bearing atom props (single
// nodes and destination maps) are expanded as well. Nesting is limited to 128
// levels. Pure and copy-on-write: unchanged subtrees are shared with the
// input. Runs on the caller's thread (the definition worker).

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/base/expected.h"
#include "core/base/json_value.h"
#include "core/interpreter/src/expansion/component_declaration.h"
#include "core/interpreter/src/expansion/prop_substitution.h"
#include "core/interpreter/src/vocabulary/ordered_map.h"

namespace tavrin::interpreter::expansion {

inline constexpr std::size_t kMaxTreeDepth = 128;
// The failure of a tree that expands to no node or to several.
inline constexpr std::string_view kNotOneNode = "tree must expand to one node";

// Finds a component by name: a failure text, none (no such component), or
// the declaration.
class ComponentResolver {
 public:
  virtual ~ComponentResolver() = default;
  [[nodiscard]] virtual Expected<std::shared_ptr<const ComponentDeclaration>, std::string> find(
      std::string_view name) const = 0;
};

// Components by name, in the definition's order.
class ComponentTable final : public ComponentResolver {
 public:
  void insert(std::string name, std::shared_ptr<const ComponentDeclaration> declaration) {
    components_.insert(std::move(name), std::move(declaration));
  }
  [[nodiscard]] Expected<std::shared_ptr<const ComponentDeclaration>, std::string> find(
      std::string_view name) const override {
    const auto* found = components_.find(name);
    return found ? *found : nullptr;
  }
  [[nodiscard]] std::size_t size() const { return components_.size(); }

 private:
  vocabulary::OrderedMap<std::shared_ptr<const ComponentDeclaration>> components_;
};

// Atom → prop → true when the prop holds named destinations, false for one node.
using NodePropTable = vocabulary::OrderedMap<vocabulary::OrderedMap<bool>>;

// The expanded root node, or the first failure text.
[[nodiscard]] Expected<json::JsonValue, std::string> expand_tree(const json::JsonValue& tree,
                                                                 const ComponentResolver& resolver,
                                                                 const NodePropTable& node_props,
                                                                 const json::JsonValue* derived);

}  // namespace tavrin::interpreter::expansion
