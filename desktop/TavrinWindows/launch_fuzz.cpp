// Feeds arbitrary bytes to the readers of what a launch carries: the bytes
// split at NUL into arguments for the launch mode, and at line feeds into
// URIs handed over by another launch. Nothing may crash; a refusal names
// every argument; a share holds no more places than URIs were handed.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "desktop/TavrinWindows/launch_mode.h"
#include "desktop/TavrinWindows/main_instance.h"

namespace tw = tavrin::desktop::windows;

namespace {

std::vector<std::string> split(const std::uint8_t* data, std::size_t size, char at) {
  std::vector<std::string> parts(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (static_cast<char>(data[i]) == at) {
      parts.emplace_back();
    } else {
      parts.back() += static_cast<char>(data[i]);
    }
  }
  return parts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> arguments = split(data, size, '\0');
  const tw::LaunchMode mode = tw::read_launch_mode(tw::LaunchArguments(arguments));
  if (const auto* refused = std::get_if<tw::launch_mode::Refused>(&mode)) {
    std::size_t length = std::string("This build has no launch mode for the arguments:").size();
    for (const std::string& argument : arguments) length += 1 + argument.size();
    if (refused->complaint.size() != length) std::abort();
  }
  const std::vector<std::string> uris = split(data, size, '\n');
  const tw::ActivationCarried carried = tw::carried_by_uris(uris);
  if (const auto* share = std::get_if<tw::carried::Share>(&carried); share != nullptr && share->places.size() > uris.size()) {
    std::abort();
  }
  (void)tw::carried_by_arguments(tw::LaunchArguments(arguments));
  return 0;
}
