#pragma once

// The registry of one nested navigation: it finds the node whose
// "destinations" prop serves a tree, looks destinations up by name and opens
// numbered destination instances.
//
// Owner: the caller's thread; a registry is not shared.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/interpreter/src/compile/compiler/compiled_node.h"

namespace tavrin::interpreter::instance {

// The data state a destination opens with; its contents belong to the
// screen data binding, the registry only carries it.
struct DestinationDataState;

struct DestinationInstance {
  std::string name;
  std::shared_ptr<const DestinationDataState> data;
  std::uint64_t id = 0;
};

class NestedNavRegistry {
 public:
  // Searches the tree from `start`: the first node met (last child first)
  // with a "destinations" prop owns the registry.
  explicit NestedNavRegistry(const compile::NodeBox& start);

  [[nodiscard]] const compile::NodeBox& owner() const noexcept { return owner_; }
  [[nodiscard]] const compile::Destination* destination(std::string_view name) const;
  // A new instance numbered from 0 up; none when there is no such
  // destination. A destination in the node form keeps no data.
  std::shared_ptr<const DestinationInstance> open(std::string_view name,
                                                  std::shared_ptr<const DestinationDataState> data);
  [[nodiscard]] const std::vector<std::shared_ptr<const DestinationInstance>>& opened() const noexcept {
    return opened_;
  }

 private:
  compile::NodeBox owner_;
  std::vector<std::shared_ptr<const DestinationInstance>> opened_;
  std::uint64_t next_id_ = 0;
};

}  // namespace tavrin::interpreter::instance
