#include "core/interpreter/src/runtime/instance/nested_nav.h"

namespace tavrin::interpreter::instance {
namespace {

const compile::CompiledProp::Destinations* destinations_of(const compile::CompiledNode& node) {
  for (const auto& [name, prop] : node.props) {
    if (const auto* map = std::get_if<compile::CompiledProp::Destinations>(&prop.value)) return map;
  }
  return nullptr;
}

}  // namespace

NestedNavRegistry::NestedNavRegistry(const compile::NodeBox& start) {
  std::vector<compile::NodeBox> stack;
  if (start) stack.push_back(start);
  while (!stack.empty()) {
    compile::NodeBox node = std::move(stack.back());
    stack.pop_back();
    if (destinations_of(*node) != nullptr) {
      owner_ = std::move(node);
      return;
    }
    for (const auto& [name, prop] : node->props) {
      if (const auto* inner = std::get_if<compile::NodeBox>(&prop.value)) stack.push_back(*inner);
    }
    for (const compile::NodeBox& child : node->children) stack.push_back(child);
  }
}

const compile::Destination* NestedNavRegistry::destination(std::string_view name) const {
  if (!owner_) return nullptr;
  const auto* map = destinations_of(*owner_);
  return map ? map->destinations.find(name) : nullptr;
}

std::shared_ptr<const DestinationInstance> NestedNavRegistry::open(std::string_view name,
                                                                   std::shared_ptr<const DestinationDataState> data) {
  const compile::Destination* found = destination(name);
  if (found == nullptr) return nullptr;
  auto instance = std::make_shared<const DestinationInstance>(
      DestinationInstance{std::string(name), found->tree_form ? std::move(data) : nullptr, next_id_++});
  opened_.push_back(instance);
  return instance;
}

}  // namespace tavrin::interpreter::instance
