#include "core/base/panic.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace tavrin::base {
namespace {

std::atomic<PanicHook> installed_hook{nullptr};

// Until the entry point installs its hook, a panic still leaves its text on the
// standard error stream.
// TODO: route this through the diagnostic log writer once it exists.
void default_hook(std::string_view text) {
  std::fprintf(stderr, "tavrin panic %.*s\n", static_cast<int>(text.size()), text.data());
  std::fflush(stderr);
}

}  // namespace

bool install_panic_hook(PanicHook hook) {
  PanicHook expected = nullptr;
  return installed_hook.compare_exchange_strong(expected, hook);
}

bool panic_hook_installed() { return installed_hook.load() != nullptr; }

std::string panic_text(std::string_view message, const std::source_location& where) {
  std::string text = "panicked at ";
  text += where.file_name();
  text += ':';
  text += std::to_string(where.line());
  text += ':';
  text += std::to_string(where.column());
  text += ":\n";
  text += message;
  return text;
}

void panic(std::string_view message, const std::source_location& where) {
  const std::string text = panic_text(message, where);
  PanicHook hook = installed_hook.load();
  (hook != nullptr ? hook : default_hook)(text);
  std::abort();
}

}  // namespace tavrin::base
