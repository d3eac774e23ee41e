#pragma once

// What the native side knows of the build and the device: the build's fixed
// identity, the environment compiled in with the environment document read
// from beside the executable, and the device facts the core reports (the OS
// version, the computer's model and the physical memory).

#include <cstdint>
#include <string>
#include <string_view>

#include "core/base/expected.h"

namespace tavrin::native_host {

struct BuildIdentity {
  static constexpr std::string_view kBuildNumber = "202612101239";
  static constexpr std::string_view kChannel = "prod";
  static constexpr std::string_view kPlatform = "linux";
  static constexpr std::string_view kArchitecture = "x64";
  static constexpr std::string_view kVersion = "1.1.2";
};

struct Environment {
  std::string app_name = "tavrin-desktop";
  // The app name, "://" and "sign-in/callback".
  std::string callback_address = "tavrin-desktop://sign-in/callback";
  std::string version = std::string(BuildIdentity::kVersion);
  std::string build_number = std::string(BuildIdentity::kBuildNumber);
  // The environment document beside the executable; empty when it is
  // missing, unreadable or not UTF-8.
  // TODO: the outside authentication service's address and public token and
  // the three deployment identifiers, once a deployment supplies them.
  std::string document;
};

// Reads the environment document at `document_path`; never fails.
[[nodiscard]] Environment read_environment(const std::string& document_path);

struct DeviceFacts {
  std::string os_version;     // the kernel release ("6.1.0-18-amd64")
  std::string model;          // the computer's product name, or "unknown"
  std::uint64_t memory = 0;   // total physical memory in bytes
};

// The OS version from uname(2), the model from
// /sys/class/dmi/id/product_name (or "unknown" where the machine has no DMI
// table), the memory from sysinfo(2). A failure is one English sentence:
// "the OS did not report its version: {}", "the OS did not report the
// memory: {}".
[[nodiscard]] Expected<DeviceFacts> read_device_facts();

}  // namespace tavrin::native_host
