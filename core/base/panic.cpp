#include "core/base/panic.h"

#include "core/base/diagnostic_log.h"

#include <atomic>
#include <cstdlib>

namespace tavrin::base {
namespace {

std::atomic<PanicHook> installed_hook{nullptr};

// Until the entry point installs its hook, a panic still leaves its text in the
// diagnostic log, and waits (within the log's bound) until it is written,
// since the process ends right after.
void default_hook(std::string_view text) { diagnostic_log::log_and_wait("panic", text); }

}  // namespace

bool install_panic_hook(PanicHook hook) {
  PanicHook expected = nullptr;
  return installed_hook.compare_exchange_strong(expected, hook);
}

bool panic_hook_installed() { return installed_hook.load() != nullptr; }

std::string panic_text(std::string_view message, const PanicPlace& where) {
  std::string text = "panicked at ";
  text += where.file;
  text += ':';
  text += std::to_string(where.line);
  text += ':';
  text += std::to_string(where.column);
  text += ":\n";
  text += message;
  return text;
}

void panic(std::string_view message, const char* file, unsigned line, unsigned column) {
  const std::string text = panic_text(message, PanicPlace{file, line, column});
  PanicHook hook = installed_hook.load();
  (hook != nullptr ? hook : default_hook)(text);
  std::abort();
}

}  // namespace tavrin::base
