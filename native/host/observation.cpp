#include "native/host/observation.h"

#include <future>
#include <utility>

#include "core/base/diagnostic_log.h"
#include "native/host/native_threads.h"
#include "platform/os-services/os_observation.h"

namespace tavrin::native_host {

void HostReports::push(HostReport report) {
  std::lock_guard lock(mutex_);
  pending_.push_back(std::move(report));
}

std::vector<HostReport> HostReports::drain() {
  std::lock_guard lock(mutex_);
  std::vector<HostReport> taken;
  taken.swap(pending_);
  return taken;
}

std::optional<HostReport> host_report_of(const platform::OsEvent& event) {
  using Kind = platform::OsEvent::Kind;
  switch (event.kind) {
    case Kind::animations_enabled:
      return HostReport{HostReport::ReducedMotion{!event.flag}};
    case Kind::text_scale:
      return HostReport{HostReport::TextScale{event.number}};
    case Kind::session_locked:
      return HostReport{HostReport::SessionLocked{event.flag}};
    case Kind::will_sleep:
      return HostReport{HostReport::WillSleep{}};
    case Kind::did_wake:
      return HostReport{HostReport::DidWake{}};
    case Kind::network_available:
      return HostReport{HostReport::NetworkPath{event.flag}};
    case Kind::time_zone_changed:
      return HostReport{HostReport::CalendarChanged{}};
    case Kind::memory_low:
      // The low-memory monitor's levels: 50 low, 100 medium, 255 critical.
      // Below medium the system only reclaims caches, which is no pressure.
      if (event.number < 100) return std::nullopt;
      return HostReport{HostReport::MemoryPressure{event.number >= 255}};
    case Kind::dark_scheme:
      return HostReport{HostReport::WindowBrightness{event.flag}};
    case Kind::shutting_down:
      // No report: the observation keeps it as its own flag.
      return std::nullopt;
  }
  return std::nullopt;
}

Expected<std::shared_ptr<Observation>> Observation::start(std::shared_ptr<HostReports> reports,
                                                          std::function<void()> wake) {
  auto observation = std::shared_ptr<Observation>(new Observation());
  observation->stop_ = std::make_shared<platform::ObservationStop>();
  auto stood = std::make_shared<std::promise<platform::ObservationStood>>();
  auto standing = stood->get_future();
  auto ending = start_named_thread(
      "os-observation", [stop = observation->stop_, shutting_down = observation->shutting_down_, stood,
                         reports = std::move(reports), wake = std::move(wake)] {
        auto told = stood;
        platform::observe_os(
            [&](const platform::OsEvent& event) {
              if (event.kind == platform::OsEvent::Kind::shutting_down) {
                shutting_down->store(event.flag);
                diagnostic_log::log("native", std::string("os_observation shutting_down=") +
                                                  (event.flag ? "true" : "false"));
                return;
              }
              auto report = host_report_of(event);
              if (!report) return;
              reports->push(*std::move(report));
              wake();
            },
            [&](platform::ObservationStood stood_now) {
              told->set_value(stood_now);
              told.reset();
            },
            *stop);
      });
  // The body holds the only other handle of the promise: it is released
  // with the body, so a thread that ends before standing breaks it.
  stood.reset();
  if (!ending) return fail("native", "the OS gave no thread for the observation: " + ending.error().message);
  observation->ending_ = *std::move(ending);
  platform::ObservationStood result;
  try {
    result = standing.get();
  } catch (const std::future_error&) {
    return fail("native", "the observation thread ended before its window stood");
  }
  diagnostic_log::log("native", std::string("os_observation started session_bus=") +
                                    (result.session_bus ? "true" : "false") +
                                    " system_bus=" + (result.system_bus ? "true" : "false") +
                                    " interface_settings=" + (result.interface_settings ? "true" : "false"));
  return observation;
}

Observation::~Observation() { end(); }

void Observation::end() {
  if (stop_) stop_->quit();
}

}  // namespace tavrin::native_host
