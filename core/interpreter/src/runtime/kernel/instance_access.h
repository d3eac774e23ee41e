#pragma once

// The kernel as `InstanceHandle` reaches it: each handle input becomes the
// kernel input of the same meaning, given through the kernel's one door.
//
// Owner: the kernel's thread (the kernel's thread rule applies).

#include <memory>

#include "core/interpreter/src/runtime/instance/instance_handle.h"
#include "core/interpreter/src/runtime/kernel/kernel.h"

namespace tavrin::interpreter::kernel {

class KernelInstanceAccess final : public instance::InstanceKernel {
 public:
  explicit KernelInstanceAccess(std::shared_ptr<Kernel> kernel) : kernel_(std::move(kernel)) {}

  std::uint8_t take_input(instance::KernelInput input) override;
  std::optional<bool> holds_node(std::uint64_t instance, std::uint64_t render_id) override;

 private:
  std::shared_ptr<Kernel> kernel_;
};

}  // namespace tavrin::interpreter::kernel
