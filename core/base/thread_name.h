#pragma once

// Every thread the core starts has a name. The kernel keeps only 15 bytes of
// it, so the full name lives here too, for our own records and log lines.

#include <string>
#include <string_view>

namespace tavrin::base {

// Names the calling thread: the full name for `current_thread_name`, and the
// first 15 bytes (cut on a UTF-8 boundary) for the kernel.
void set_current_thread_name(std::string_view full_name);

// The full name given to the calling thread, or the kernel's name when the
// thread was not named through `set_current_thread_name`.
[[nodiscard]] std::string current_thread_name();

}  // namespace tavrin::base
