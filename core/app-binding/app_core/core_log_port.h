#pragma once

// The core's log lines: one call per line, under the target "core". Writing
// never fails towards the caller.

#include <memory>
#include <string_view>

namespace tavrin::app_core {

class CoreLogPort {
 public:
  virtual ~CoreLogPort() = default;
  virtual void write_line(std::string_view line) = 0;
};

// The port that writes to the process's diagnostic log.
std::shared_ptr<CoreLogPort> diagnostic_core_log();

}  // namespace tavrin::app_core
