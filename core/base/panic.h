#pragma once

// A panic is the core's report of a broken invariant of its own code. It never
// returns: the panic hook runs on the panicking thread (it logs the text under
// the target "panic" and, once the boundary has installed its hook, writes a
// last-run-end record), then the process ends.
//
// Malformed outside input never panics; it is a failure value.

#include <string>
#include <string_view>

// The column of the caller, as a default argument. clang before 15 cannot
// build std::source_location but has the builtin; GCC 12 has only the former.
#if defined(__clang__)
#define TAVRIN_CALLER_COLUMN __builtin_COLUMN()
#else
#include <source_location>
#define TAVRIN_CALLER_COLUMN std::source_location::current().column()
#endif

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

// The place defaults to the caller's.
[[noreturn]] void panic(std::string_view message, const char* file = __builtin_FILE(),
                        unsigned line = __builtin_LINE(), unsigned column = TAVRIN_CALLER_COLUMN);

}  // namespace tavrin::base

// Checks an invariant of our own code, in release builds too.
#define TAVRIN_CHECK(condition)                                               \
  do {                                                                        \
    if (!(condition)) ::tavrin::base::panic("check failed: " #condition);     \
  } while (false)
