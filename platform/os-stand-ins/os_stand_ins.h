#pragma once

// Operating-system calls with no counterpart on Linux. Each answers the way
// the real call answers when the facility is not there, so callers keep one
// road: a refusal with an OS result code, or "no such thing".

#include <cstdint>
#include <optional>
#include <string>

namespace tavrin::platform {

// The "not implemented" result code the stand-ins refuse with.
inline constexpr std::int32_t kNotImplemented = static_cast<std::int32_t>(0x80004001u);

// Setting a thread's stack guarantee (the bytes kept for handling a stack
// overflow). Linux has no such setting: always refused with kNotImplemented.
struct StackGuaranteeRefused {
  std::int32_t code = kNotImplemented;
};
[[nodiscard]] StackGuaranteeRefused set_thread_stack_guarantee(std::uint32_t bytes);

// The package family name of the running process: none, since a Linux
// process never runs inside an application package.
[[nodiscard]] std::optional<std::string> package_family_name();

}  // namespace tavrin::platform
