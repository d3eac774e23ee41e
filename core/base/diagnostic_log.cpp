#include "core/base/diagnostic_log.h"

#include "core/base/log_writer.h"

namespace tavrin::diagnostic_log {

void log(std::string_view target, std::string_view text) {
  DiagnosticLog::process_wide().log(target, text);
}

void log_and_wait(std::string_view target, std::string_view text) {
  DiagnosticLog::process_wide().log_and_wait(target, text);
}

void fault(std::string_view text) { log_and_wait("fault", text); }

void wait(std::chrono::steady_clock::time_point deadline) {
  DiagnosticLog::process_wide().wait_written_until(deadline);
}

}  // namespace tavrin::diagnostic_log
