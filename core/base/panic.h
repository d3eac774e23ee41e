#pragma once

// A panic is the core's report of a broken invariant of its own code. It never
// returns: the panic hook runs on the panicking thread (it logs the text under
// the target "panic" and, once the boundary has installed its hook, writes a
// last-run-end record), then the process ends.
//
// Malformed outside input never panics; it is a failure value.

#include <string>
#include <string_view>

namespace tavrin::base {

// Where a panic was raised.
struct PanicPlace {
  const char* file;
  unsigned line;
  unsigned column;
};

// The hook receives the panic text: "panicked at <file>:<line>:<column>:" on its
// first line, then the message.
using PanicHook = void (*)(std::string_view panic_text);

// Installs the process's panic hook. Returns false (and changes nothing) when a
// hook is already installed: the process's entry point installs it once.
[[nodiscard]] bool install_panic_hook(PanicHook hook);

// True once `install_panic_hook` succeeded.
[[nodiscard]] bool panic_hook_installed();

// The text a panic hands to the hook.
[[nodiscard]] std::string panic_text(std::string_view message, const PanicPlace& where);

// The place defaults to the caller's, through the compiler's builtins, which
// GCC 12 and clang 14 both have (clang 14 cannot build std::source_location).
[[noreturn]] void panic(std::string_view message, const char* file = __builtin_FILE(),
                        unsigned line = __builtin_LINE(), unsigned column = __builtin_COLUMN());

}  // namespace tavrin::base

// Checks an invariant of our own code, in release builds too.
#define TAVRIN_CHECK(condition)                                               \
  do {                                                                        \
    if (!(condition)) ::tavrin::base::panic("check failed: " #condition);     \
  } while (false)
