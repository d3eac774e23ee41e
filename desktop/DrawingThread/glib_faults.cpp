#include "desktop/DrawingThread/glib_faults.h"

#include <glib.h>

#include <mutex>
#include <stdexcept>

#include "desktop/DrawingThread/process_ending.h"

namespace tavrin::desktop {
namespace {

std::mutex& critical_mutex() {
  static auto* mutex = new std::mutex();
  return *mutex;
}

std::function<void(const std::string&)>& critical_receiver() {
  static auto* receiver = new std::function<void(const std::string&)>();
  return *receiver;
}

std::string field_text(const GLogField* fields, gsize count, const char* key) {
  for (gsize i = 0; i < count; ++i) {
    if (g_strcmp0(fields[i].key, key) != 0 || fields[i].value == nullptr) continue;
    if (fields[i].length < 0) return static_cast<const char*>(fields[i].value);
    return std::string(static_cast<const char*>(fields[i].value), static_cast<std::size_t>(fields[i].length));
  }
  return {};
}

GLogWriterOutput write_glib_report(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer) {
  if ((level & G_LOG_LEVEL_ERROR) != 0) {
    const std::string domain = field_text(fields, count, "GLIB_DOMAIN");
    const std::string message = field_text(fields, count, "MESSAGE");
    ProcessEnding::on_fault("an exception left a handler the UI framework called",
                            std::make_exception_ptr(std::runtime_error(domain.empty() ? message : domain + ": " + message)));
  }
  const GLogWriterOutput written = g_log_writer_default(level, fields, count, nullptr);
  if ((level & G_LOG_LEVEL_CRITICAL) != 0) {
    std::function<void(const std::string&)> receiver;
    {
      std::lock_guard lock(critical_mutex());
      receiver = critical_receiver();
    }
    if (receiver) {
      const std::string domain = field_text(fields, count, "GLIB_DOMAIN");
      receiver((domain.empty() ? std::string() : domain + " ") + "critical: " + field_text(fields, count, "MESSAGE"));
    }
  }
  return written;
}

}  // namespace

void route_glib_faults(std::function<void(const std::string& line)> critical) {
  {
    std::lock_guard lock(critical_mutex());
    critical_receiver() = std::move(critical);
  }
  static std::once_flag installed;
  std::call_once(installed, [] { g_log_set_writer_func(write_glib_report, nullptr, nullptr); });
}

}  // namespace tavrin::desktop
