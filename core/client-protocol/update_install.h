#pragma once

// Installing a staged package on this build. An install is laid out as
//
//   <install root>/current        a symbolic link to the running build's folder
//   <install root>/tavrin-<build>  one program folder per installed build
//
// The package is a zip archive holding one folder, the program folder of
// its build, which names its build in the file "build" (decimal digits, an
// optional line end). Installing unpacks it into "tavrin-<build>.part" beside
// the running build (entries that are absolute, contain "..", or are links
// pointing out of the folder are refused, and nothing is ever written
// through a link), checks the build identity, renames the program folder to
// "tavrin-<build>", and switches "current" to it when the program exits
// (a new link renamed over the old one, so "current" always names a whole
// build).
//
// Blocking file work; run it on the blocking pool. Failures are the install
// names of the update failures ("install_unpack", "install_identity",
// "install_location").

#include <filesystem>
#include <string>
#include <string_view>

#include "core/base/expected.h"

namespace tavrin::client_protocol::update {

// The folder that holds the running build's folder, when the running build
// lives as "<root>/tavrin-<build>" or is reached through "<root>/current".
[[nodiscard]] Expected<std::filesystem::path, std::string> install_root_of(const std::filesystem::path& program_folder);

// Unpacks `package` for `build` under `install_root`; the new program
// folder's path, or the failure's name.
[[nodiscard]] Expected<std::filesystem::path, std::string> unpack_package(const std::filesystem::path& package,
                                                                         const std::filesystem::path& install_root,
                                                                         std::string_view build);

// Points "<install root>/current" at `program_folder` (a folder directly
// under the root) in one rename; the failure's name otherwise.
[[nodiscard]] Expected<void, std::string> switch_current(const std::filesystem::path& install_root,
                                                        const std::filesystem::path& program_folder);

}  // namespace tavrin::client_protocol::update
