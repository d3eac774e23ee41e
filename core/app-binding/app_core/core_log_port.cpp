#include "core/app-binding/app_core/core_log_port.h"

#include "core/base/diagnostic_log.h"

namespace tavrin::app_core {
namespace {

class DiagnosticCoreLog final : public CoreLogPort {
 public:
  void write_line(std::string_view line) override { diagnostic_log::log("core", line); }
};

}  // namespace

std::shared_ptr<CoreLogPort> diagnostic_core_log() { return std::make_shared<DiagnosticCoreLog>(); }

}  // namespace tavrin::app_core
