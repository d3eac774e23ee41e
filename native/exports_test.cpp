// The library exports exactly the eight entry points, with C linkage.

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <set>
#include <string>

#include "tests/support/test_paths.h"

namespace {

const std::set<std::string> eight_exports = {
    "tavrin_start",       "tavrin_send",          "tavrin_take",
    "tavrin_stop",        "tavrin_push_start",    "tavrin_frame_place_wait",
    "tavrin_log_wait",    "tavrin_fault_record",
};

// Names of the defined dynamic symbols of the library that are functions or
// objects (`nm -D --defined-only`), without the linker's version markers.
std::set<std::string> defined_dynamic_symbols(const std::string& path) {
  std::set<std::string> names;
  const std::string command = "nm -D --defined-only '" + path + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return names;
  std::array<char, 512> line{};
  while (std::fgets(line.data(), line.size(), pipe) != nullptr) {
    char type = 0;
    char name[400] = {};
    if (std::sscanf(line.data(), "%*s %c %399s", &type, name) != 2) continue;
    if (type != 'T' && type != 'D' && type != 'B' && type != 'W' && type != 'R') continue;
    names.insert(name);
  }
  pclose(pipe);
  return names;
}

TEST(Exports, ExactlyTheEightNames) {
  EXPECT_EQ(defined_dynamic_symbols(tavrin::test_support::native_library_path()), eight_exports);
}

// The binding parts the running core makes at start are in the product, not
// only in their tests: the local symbols name them.
TEST(Exports, TheBindingPartsAreLinkedIn) {
  std::string symbols;
  const std::string command = std::string("nm -C '") + tavrin::test_support::native_library_path() + "'";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::array<char, 4096> chunk{};
  while (std::fgets(chunk.data(), chunk.size(), pipe) != nullptr) symbols += chunk.data();
  pclose(pipe);
  for (const char* name : {"tavrin::app_binding::KernelGate::window_command(", "tavrin::app_binding::PictureStore::create(",
                           "tavrin::app_core::make_binding_parts(", "tavrin::boundary::DrawingQueuePort::post(",
                           "tavrin::native_host::build_os_ports(", "tavrin::native_host::HangWatch::start(",
                           "tavrin::native_host::Alerts::answered("}) {
    EXPECT_NE(symbols.find(name), std::string::npos) << name;
  }
}

TEST(Exports, EachResolvesByName) {
  // Kept loaded: unloading would unmap what its libraries keep for the life
  // of the process, which the leak checker then reports without a name.
  void* library = dlopen(tavrin::test_support::native_library_path().c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  ASSERT_NE(library, nullptr) << dlerror();
  for (const auto& name : eight_exports) {
    EXPECT_NE(dlsym(library, name.c_str()), nullptr) << name;
  }
  dlclose(library);
}

}  // namespace
