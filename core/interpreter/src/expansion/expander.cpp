#include "core/interpreter/src/expansion/expander.h"

#include "core/interpreter/src/expression/template.h"

namespace tavrin::interpreter::expansion {

namespace {

using json::JsonArray;
using json::JsonObject;
using json::JsonValue;

struct Unchanged {};
using Outcome = std::variant<Unchanged, JsonValue, JsonArray>;
using Expanded = Expected<Outcome, std::string>;

tl::unexpected<std::string> failure(std::string text) { return tl::unexpected(std::move(text)); }

// The one node of an outcome: the written value when unchanged; none for a
// splice of other than one node.
std::optional<JsonValue> collect_one(Outcome outcome, const JsonValue& written) {
  if (std::holds_alternative<Unchanged>(outcome)) return written;
  if (auto* one = std::get_if<JsonValue>(&outcome)) return std::move(*one);
  auto& many = std::get<JsonArray>(outcome);
  if (many.size() == 1) return std::move(many.front());
  return std::nullopt;
}

class Expander {
 public:
  Expander(const ComponentResolver& resolver, const NodePropTable& node_props)
      : resolver_(resolver), node_props_(node_props) {}

  Expanded expand_node(const JsonValue& node, const ComponentScope* scope) {
    if (depth_ == kMaxTreeDepth) return failure("tree nests deeper than " + std::to_string(kMaxTreeDepth) + " nodes");
    ++depth_;
    auto outcome = expand_node_inner(node, scope);
    --depth_;
    return outcome;
  }

 private:
  Expanded expand_node_inner(const JsonValue& node, const ComponentScope* scope) {
    const JsonValue* type = node.get("type");
    if (!type || !type->is_string()) return failure("node type must be a string");
    const std::string_view type_text = *type->as_str();

    if (type_text.size() > 6 && type_text.substr(0, 6) == "props.") {
      auto split = identifier::split(type_text.substr(6));
      if (split && split->second.empty()) {
        if (!scope || scope->is_root()) {
          return failure("prop splice " + std::string(type_text) + " outside a component body");
        }
        const ScopeValue* bound = scope->find(split->first);
        if (bound && bound->value.is_array()) return Outcome(JsonArray(*bound->value.as_array()));
        if (bound && bound->value.is_object()) return Outcome(bound->value);
        return failure("prop splice " + std::string(type_text) + " has no node value");
      }
    }

    auto declaration = resolver_.find(type_text);
    if (!declaration) return failure(declaration.error());
    if (*declaration) return expand_component(node, type_text, **declaration, scope);
    return expand_atom_node(node, type_text, scope);
  }

  // Expands a list of child nodes; splices take the item's place.
  Expected<std::optional<JsonArray>, std::string> expand_node_list(const JsonArray& items, const ComponentScope* scope,
                                                                   bool objects_only) {
    std::optional<JsonArray> copy;
    for (std::size_t i = 0; i < items.size(); ++i) {
      const JsonValue& item = items[i];
      if (objects_only && !item.is_object()) {
        if (!copy) copy.emplace(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(i));
        continue;
      }
      auto outcome = expand_node(item, scope);
      if (!outcome) return tl::unexpected(outcome.error());
      if (std::holds_alternative<Unchanged>(*outcome)) {
        if (copy) copy->push_back(item);
        continue;
      }
      if (!copy) copy.emplace(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(i));
      if (auto* one = std::get_if<JsonValue>(&*outcome)) {
        copy->push_back(std::move(*one));
      } else {
        for (auto& spliced : std::get<JsonArray>(*outcome)) copy->push_back(std::move(spliced));
      }
    }
    return copy;
  }

  Expected<std::optional<JsonValue>, std::string> expand_destinations(const JsonValue& value,
                                                                      const ComponentScope* scope) {
    const JsonObject& destinations = *value.as_object();
    PropsBuilder builder(destinations);
    for (const auto& [name, destination] : destinations) {
      if (!destination.is_object()) continue;
      const JsonValue* tree = destination.get("tree");
      const JsonValue& target = tree ? *tree : destination;
      auto outcome = expand_node(target, scope);
      if (!outcome) return tl::unexpected(outcome.error());
      if (std::holds_alternative<Unchanged>(*outcome)) continue;
      auto one = collect_one(std::move(*outcome), target);
      if (!one) return failure("destination " + name + " must hold one node");
      if (tree) {
        PropsBuilder with_tree(*destination.as_object());
        with_tree.set("tree", std::move(*one));
        builder.set(name, *with_tree.take());
      } else {
        builder.set(name, std::move(*one));
      }
    }
    return builder.take();
  }

  Expanded expand_atom_node(const JsonValue& node, std::string_view type, const ComponentScope* scope) {
    const JsonObject& object = *node.as_object();
    PropsBuilder result(object);
    const vocabulary::OrderedMap<bool>* shapes = node_props_.find(type);
    for (const auto& [key, member] : object) {
      if (key == "children") {
        if (member.is_null()) continue;
        if (const JsonArray* children = member.as_array()) {
          auto expanded = expand_node_list(*children, scope, false);
          if (!expanded) return tl::unexpected(expanded.error());
          if (*expanded) result.set(key, JsonValue::from_vec(std::move(**expanded)));
        } else {
          result.set(key, JsonValue::from_vec({}));
        }
        continue;
      }
      if (key == "props") {
        const JsonObject* props = member.as_object();
        if (!props || (!scope && !shapes)) continue;
        PropsBuilder changed_props(*props);
        for (const auto& [name, prop] : *props) {
          std::optional<JsonValue> derived = scope ? derive_props(*scope, prop) : std::nullopt;
          const JsonValue& current = derived ? *derived : prop;
          std::optional<JsonValue> expanded;
          const bool* destinations = shapes ? shapes->find(name) : nullptr;
          if (destinations && current.is_object()) {
            if (!*destinations) {
              auto outcome = expand_node(current, scope);
              if (!outcome) return tl::unexpected(outcome.error());
              if (!std::holds_alternative<Unchanged>(*outcome)) {
                expanded = collect_one(std::move(*outcome), current);
                if (!expanded) return failure("node prop " + name + " must hold one node");
              }
            } else {
              auto outcome = expand_destinations(current, scope);
              if (!outcome) return tl::unexpected(outcome.error());
              expanded = std::move(*outcome);
            }
          }
          if (expanded) {
            changed_props.set(name, std::move(*expanded));
          } else if (derived) {
            changed_props.set(name, std::move(*derived));
          }
        }
        if (auto changed = changed_props.take()) result.set(key, std::move(*changed));
        continue;
      }
      if (scope) {
        if (auto changed = derive_prop(*scope, key, member)) result.set(key, std::move(*changed));
      }
    }
    if (auto changed = result.take()) return Outcome(std::move(*changed));
    return Outcome(Unchanged{});
  }

  Expected<std::optional<JsonValue>, std::string> expand_prop_value(ComponentPropType type, const JsonValue& value,
                                                                    const ComponentScope* scope) {
    if (type == ComponentPropType::Node && value.is_object()) {
      auto outcome = expand_node(value, scope);
      if (!outcome) return tl::unexpected(outcome.error());
      auto one = collect_one(std::move(*outcome), value);
      return one ? std::move(one) : std::optional(JsonValue::null());
    }
    if (type == ComponentPropType::NodeList && value.is_array()) {
      auto list = expand_node_list(*value.as_array(), scope, true);
      if (!list) return tl::unexpected(list.error());
      return *list ? JsonValue::from_vec(std::move(**list)) : JsonValue::from_vec(*value.as_array());
    }
    return std::optional<JsonValue>();
  }

  Expanded expand_component(const JsonValue& instance, std::string_view name_view,
                            const ComponentDeclaration& declaration, const ComponentScope* outer) {
    const std::string name(name_view);
    for (const auto& on_stack : stack_) {
      if (on_stack == name) return failure("component reference cycle at " + name);
    }
    const JsonValue* given_value = instance.get("props");
    const JsonObject* given = given_value ? given_value->as_object() : nullptr;
    if (given) {
      for (const auto& [prop, value] : *given) {
        if (!declaration.props.contains(prop)) return failure("component " + name + ": unknown prop " + prop);
      }
    }
    std::vector<ScopeValue> values;
    values.reserve(declaration.props.size());
    for (const auto& [prop_name, prop] : declaration.props) {
      const JsonValue* written = given ? given->get(prop_name) : nullptr;
      JsonValue bound;
      if (written) {
        std::optional<JsonValue> resolved = outer ? derive_props(*outer, *written) : std::nullopt;
        const JsonValue& current = resolved ? *resolved : *written;
        auto expanded = expand_prop_value(prop.type, current, outer);
        if (!expanded) return tl::unexpected(expanded.error());
        bound = *expanded ? std::move(**expanded) : current;
      } else if (prop.default_value) {
        auto expanded = expand_prop_value(prop.type, *prop.default_value, outer);
        if (!expanded) return tl::unexpected(expanded.error());
        bound = *expanded ? std::move(**expanded) : *prop.default_value;
      } else {
        return failure("component " + name + ": missing required prop " + prop_name);
      }
      values.push_back(ScopeValue{std::move(bound), prop.name, class_of(prop.type)});
    }
    auto scope = ComponentScope::build(name, declaration.derived, std::move(values));
    if (!scope) return tl::unexpected(scope.error());

    stack_.push_back(name);
    auto body = expand_node(declaration.body, &*scope);
    stack_.pop_back();
    if (!body) return body;
    auto root = collect_one(std::move(*body), declaration.body);
    if (!root) return failure("component " + name + " must expand to one node");
    const JsonObject* root_object = root->as_object();
    if (!root_object) return Outcome(std::move(*root));

    PropsBuilder carried(*root_object);
    for (const auto& [key, member] : *instance.as_object()) {
      const bool merged = key == "on" || key == "style";
      const bool replaced =
          key == "motion" || key == "repeat" || key == "region" || key == "visible" || key == "hit_through";
      if (!merged && !replaced) continue;
      if (replaced && member.is_null()) continue;
      std::optional<JsonValue> resolved = outer ? derive_prop(*outer, key, member) : std::nullopt;
      const JsonValue& value = resolved ? *resolved : member;
      if (replaced) {
        carried.set(key, value);
        continue;
      }
      const JsonObject* members = value.as_object();
      if (!members || members->empty()) continue;
      const JsonValue* own = root_object->get(key);
      JsonObject merged_object = own && own->is_object() ? *own->as_object() : JsonObject();
      for (const auto& [name_in, item] : *members) merged_object.insert(name_in, item);
      carried.set(key, JsonValue::from_object(std::move(merged_object)));
    }
    if (auto changed = carried.take()) return Outcome(std::move(*changed));
    return Outcome(std::move(*root));
  }

  const ComponentResolver& resolver_;
  const NodePropTable& node_props_;
  std::vector<std::string> stack_;
  std::size_t depth_ = 0;
};

}  // namespace

Expected<JsonValue, std::string> expand_tree(const JsonValue& tree, const ComponentResolver& resolver,
                                             const NodePropTable& node_props, const JsonValue* derived) {
  auto read = read_derived(derived);
  if (!read) return tl::unexpected(read.error());
  for (const auto& [name, expression] : *read) {
    if (refers_to_derived(expression)) return tl::unexpected("derived " + name + " cannot reference derived");
  }
  std::optional<ComponentScope> root;
  if (!read->empty()) root = ComponentScope::root(std::move(*read));
  Expander expander(resolver, node_props);
  auto outcome = expander.expand_node(tree, root ? &*root : nullptr);
  if (!outcome) return tl::unexpected(outcome.error());
  auto one = collect_one(std::move(*outcome), tree);
  if (!one) return tl::unexpected(std::string(kNotOneNode));
  return std::move(*one);
}

}  // namespace tavrin::interpreter::expansion
