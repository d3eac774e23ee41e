#pragma once

// The eight exports of libtavrin_native.so, bound by name at run time. The
// library is loaded only by its full path in one folder: the program's own
// (a test names the folder of its stand-in library instead).
//
// Owner: process-wide; binding happens once, before the core starts.

#include <array>
#include <optional>
#include <string>

#include "native/tavrin_native.h"

namespace tavrin::desktop::boundary {

inline constexpr const char* kNativeLibraryName = "libtavrin_native.so";

// The declared exports, in the order they are looked up.
inline constexpr std::array<const char*, 8> kDeclaredExports = {
    "tavrin_start",           "tavrin_send",     "tavrin_take",         "tavrin_stop",
    "tavrin_frame_place_wait", "tavrin_log_wait", "tavrin_fault_record", "tavrin_push_start",
};

struct NativeExports {
  decltype(&::tavrin_start) start = nullptr;
  decltype(&::tavrin_send) send = nullptr;
  decltype(&::tavrin_take) take = nullptr;
  decltype(&::tavrin_stop) stop = nullptr;
  decltype(&::tavrin_frame_place_wait) frame_place_wait = nullptr;
  decltype(&::tavrin_log_wait) log_wait = nullptr;
  decltype(&::tavrin_fault_record) fault_record = nullptr;
  decltype(&::tavrin_push_start) push_start = nullptr;
};

class NativeLibrary {
 public:
  // The folder that holds the running program, with a trailing slash; empty
  // when /proc/self/exe cannot be read.
  static std::string program_folder();

  // Where the library is looked for from now on; the program's own folder
  // unless a test names another before the first use.
  static void look_in(std::string folder);
  static std::string path();

  // The library's full path when no such file exists.
  static std::optional<std::string> missing_library();
  // Loads the library and looks the declared exports up in order: the first
  // name that does not resolve (also when the library does not load), else none.
  static std::optional<std::string> first_missing_export();
  // The bound exports; every one resolved. Only after `first_missing_export`
  // answered none.
  static const NativeExports& exports();
};

}  // namespace tavrin::desktop::boundary
