#pragma once

// Where a test finds the files it reads and the library it loads. ctest hands
// the paths to every entry in its environment (TAVRIN_SOURCE_DIR, and
// TAVRIN_NATIVE_LIBRARY for the tests of the exports), so no compiled unit
// holds the path of one checkout and a second checkout's build reuses the
// compiler cache. A test run by hand needs the same variables.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace tavrin::test_support {

// The value of the environment variable `name`; ends the process with a
// message naming it when it is not set, since every later step would fail
// for a reason that is harder to read.
inline std::string required_environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') {
    std::fprintf(stderr, "%s is not set: run the tests through ctest, or set it by hand\n", name);
    std::exit(2);
  }
  return value;
}

// A file or folder of the source tree, `relative` to its root.
inline std::string source_path(std::string_view relative) {
  return required_environment("TAVRIN_SOURCE_DIR") + "/" + std::string(relative);
}

// The built libtavrin_native.so.
inline std::string native_library_path() { return required_environment("TAVRIN_NATIVE_LIBRARY"); }

}  // namespace tavrin::test_support
