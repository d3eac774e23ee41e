#include "core/interpreter/src/runtime/kernel/instance_access.h"

#include "core/interpreter/src/runtime/kernel/overload.h"

namespace tavrin::interpreter::kernel {

std::uint8_t KernelInstanceAccess::take_input(instance::KernelInput input) {
  using Handle = instance::KernelInput;
  const std::uint64_t id = input.instance;
  return std::visit(
      Overload{
          [&](Handle::SetLocal& set) {
            return kernel_->take_input(
                false, KernelInput{in::SetLocal{std::move(set.name), std::move(set.value), id, set.target}});
          },
          [&](Handle::SetRegion& region) {
            return kernel_->take_input(false, KernelInput{in::SetInstanceSize{region.width, region.height, id}});
          },
          [&](Handle::DeliverValue& value) {
            return kernel_->take_input(
                false, KernelInput{in::DeliverValue{std::move(value.value), std::move(value.text), value.word, id}});
          },
          // TODO: measures, report cases, reports, shown images, completions
          // and visible nodes reach the instance's binding once the
          // screen-instance binding takes them; until then a running kernel
          // refuses them.
          [&](auto&) -> std::uint8_t { return kernel_->is_closed() ? 255 : 0; },
      },
      input.input);
}

std::optional<bool> KernelInstanceAccess::holds_node(std::uint64_t instance, std::uint64_t render_id) {
  return kernel_->read([&](const Running* running) -> std::optional<bool> {
    if (!running) return std::nullopt;
    // An instance not planned yet holds no node.
    const auto found = running->instances.find(instance);
    if (found == running->instances.end() || !found->second.tree) return false;
    return found->second.tree->holds(render_id);
  });
}

}  // namespace tavrin::interpreter::kernel
