#include "platform/os-stand-ins/os_stand_ins.h"

namespace tavrin::platform {

StackGuaranteeRefused set_thread_stack_guarantee(std::uint32_t) { return {}; }

std::optional<std::string> package_family_name() { return std::nullopt; }

}  // namespace tavrin::platform
