#pragma once

// The core's log port as the binding's features use it: one owned text line
// per call. The diagnostic form writes each line under the target "native";
// tests hand in a recording sink and compare lines exactly.
//
// Any thread.

#include <string>
#include <string_view>

#include "core/base/diagnostic_log.h"

namespace tavrin::app_binding {

class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void write_line(std::string line) = 0;
};

class DiagnosticLogSink final : public LogSink {
 public:
  void write_line(std::string line) override { diagnostic_log::log("native", line); }
};

}  // namespace tavrin::app_binding
