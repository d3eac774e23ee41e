#pragma once

// The base of the desktop's own faults. A desktop component may throw one of
// these inside itself; its entries catch it and hand the fault on as a value,
// so none crosses a component boundary or a C frame.

#include <stdexcept>
#include <string>

namespace tavrin::desktop {

class DesktopFault : public std::runtime_error {
 public:
  explicit DesktopFault(const std::string& what) : std::runtime_error(what) {}
};

// A broken invariant of the desktop's own code: prints the place and the text,
// then ends the process. Never used for outside bytes.
[[noreturn]] void program_fault(const char* where, const std::string& text);

}  // namespace tavrin::desktop
