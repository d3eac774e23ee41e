// The OS observation of the native host against the mock logind and
// low-memory monitor on a private system bus (the test runs under
// with-buses): the reports it keeps for the take, the wake each one posts,
// and its end.

#include "native/host/observation.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include "core/base/testing/log_capture.h"
#include "core/runtime/clock.h"
#include "platform/os-services/os_observation.h"

namespace tavrin::native_host {
namespace {

using Kind = platform::OsEvent::Kind;

TEST(HostReportOf, EachEventBecomesItsReport) {
  struct Case {
    platform::OsEvent event;
    std::optional<std::string> text;  // the report's text, none for no report
  };
  const Case cases[] = {
      {{Kind::animations_enabled, false, 0}, "reduced_motion=true"},
      {{Kind::animations_enabled, true, 0}, "reduced_motion=false"},
      {{Kind::text_scale, false, 1.25}, "os_text_scale=1.25"},
      {{Kind::session_locked, true, 0}, "session_locked=true"},
      {{Kind::will_sleep, false, 0}, "will_sleep"},
      {{Kind::did_wake, false, 0}, "did_wake"},
      {{Kind::network_available, false, 0}, "network_path satisfied=false"},
      {{Kind::time_zone_changed, false, 0}, "calendar_changed"},
      {{Kind::memory_low, false, 50}, std::nullopt},
      {{Kind::memory_low, false, 100}, "memory_pressure level=Warning"},
      {{Kind::memory_low, false, 255}, "memory_pressure level=Critical"},
      {{Kind::dark_scheme, true, 0}, "window_brightness=Dark"},
      {{Kind::dark_scheme, false, 0}, "window_brightness=Light"},
  };
  for (const auto& c : cases) {
    const auto report = host_report_of(c.event);
    ASSERT_EQ(report.has_value(), c.text.has_value()) << static_cast<int>(c.event.kind);
    if (report) {
      EXPECT_EQ(host_report_text(*report), *c.text);
    }
  }
}

TEST(Observation, ReportsWaitForTheTakeAndEachWakesTheDesktop) {
  test_support::LogCapture capture;
  auto reports = std::make_shared<HostReports>();
  std::mutex mutex;
  std::condition_variable woken;
  int wakes = 0;
  auto observation = Observation::start(reports, [&] {
    std::lock_guard lock(mutex);
    ++wakes;
    woken.notify_all();
  });
  ASSERT_TRUE(observation) << observation.error().message;
  // logind announces the power-off and the sleep; the low-memory monitor a
  // critical level.
  ASSERT_EQ(std::system("gdbus call --system -d org.freedesktop.login1 -o /org/freedesktop/login1 "
                        "-m org.freedesktop.DBus.Mock.EmitSignal org.freedesktop.login1.Manager PrepareForShutdown b "
                        "'[<true>]' >/dev/null"),
            0);
  ASSERT_EQ(std::system("gdbus call --system -d org.freedesktop.login1 -o /org/freedesktop/login1 "
                        "-m org.freedesktop.DBus.Mock.EmitSignal org.freedesktop.login1.Manager PrepareForSleep b "
                        "'[<true>]' >/dev/null"),
            0);
  ASSERT_EQ(std::system("gdbus call --system -d org.freedesktop.LowMemoryMonitor -o /org/freedesktop/LowMemoryMonitor "
                        "-m org.freedesktop.DBus.Mock.EmitWarning 255 >/dev/null"),
            0);
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(woken.wait_for(lock, std::chrono::seconds(10), [&] { return wakes == 2; }));
  }
  const auto taken = reports->drain();
  ASSERT_EQ(taken.size(), 2U);
  EXPECT_EQ(host_report_text(taken[0]), "will_sleep");
  EXPECT_EQ(host_report_text(taken[1]), "memory_pressure level=Critical");
  EXPECT_TRUE(reports->drain().empty());
  // The power-off is no report: the observation keeps it (it came before
  // the sleep, from the same peer).
  EXPECT_TRUE((*observation)->shutting_down());
  // The end lets the thread go within the stop's bound.
  (*observation)->end();
  const auto clock = runtime::system_clock();
  EXPECT_EQ((*observation)->ending()->wait_until(*clock, clock->now() + std::chrono::milliseconds(250)), std::nullopt);
  const std::string log = capture.finish();
  EXPECT_NE(log.find("tavrin native os_observation started session_bus=true system_bus=true"), std::string::npos)
      << log;
}

}  // namespace
}  // namespace tavrin::native_host
