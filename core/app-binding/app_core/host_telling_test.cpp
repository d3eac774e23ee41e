// Host telling over a started core: the facts the desktop and the OS
// observation report reach the real client runtime (its host model, its
// telemetry queue and its sleep preparation) and the interpreter kernel.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/app-binding/app_core/app_core.h"
#include "core/app-binding/app_core/client_runtime_composition.h"
#include "core/app-binding/app_core/interpreter_kernel.h"
#include "core/app-binding/app_core/test_support.h"
#include "core/app-binding/client_runtime.h"
#include "core/client-protocol/client_runtime.h"
#include "core/client-protocol/telemetry.h"
#include "core/client-protocol/testing/temp_dir.h"
#include "core/interpreter/src/runtime/kernel/kernel.h"
#include "core/runtime/clock.h"
#include "core/runtime/testing/runtime_fixture.h"

namespace tavrin::app_core {
namespace {

using namespace std::chrono_literals;
using client_protocol::client_runtime::HostState;
using testing::CapturedLog;

struct HostCore {
  std::shared_ptr<CapturedLog> log = std::make_shared<CapturedLog>();
  std::shared_ptr<runtime::ManualClock> clock = runtime::ManualClock::create();
  std::shared_ptr<AppCore> core;

  explicit HostCore(CoreStartRecord record = {}, StartFacts facts = StartFacts{1.0, 0, false, 0}) {
    StartParts parts;
    parts.log = log;
    parts.clock = clock;
    parts.definition = std::make_shared<interpreter::kernel::DefinitionState>();
    auto started = AppCore::start(std::move(record), facts, std::move(parts));
    core = std::get<std::shared_ptr<AppCore>>(started);
  }
  ~HostCore() { (void)core->shutdown_keeping(250ms); }

  [[nodiscard]] HostState runtime_host() const { return core->client_runtime()->backend()->shared()->host_state(); }

  // The telemetry events recorded since the last call, as "name key=value".
  std::vector<std::string> take_events() const {
    std::vector<std::string> out;
    for (const auto& event : core->client_runtime()->telemetry()->take_batch(100).events) {
      std::string line = event.name;
      for (const auto& field : event.fields) {
        const std::string* text = field.value.as_text();
        line += " " + field.key + "=" + (text ? *text : "?");
      }
      out.push_back(line);
    }
    return out;
  }

  template <class T>
  T kernel_read(T interpreter::kernel::Running::*member) const {
    auto kernel = std::dynamic_pointer_cast<InterpreterKernel>(core->kernel());
    return kernel->program()->read([member](const interpreter::kernel::Running* r) { return r->*member; });
  }
};

std::string facts_line(bool active, int open, int visible, bool locked, bool asleep) {
  auto flag = [](bool on) { return on ? std::string("true") : std::string("false"); };
  return "host ScreenFacts { app_active: " + flag(active) + ", open_windows: " + std::to_string(open) +
         ", visible_windows: " + std::to_string(visible) + ", session_locked: " + flag(locked) +
         ", displays_asleep: " + flag(asleep) + " }";
}

// Every change of the screen facts reaches the client runtime's host model
// as one record; an unchanged report tells it nothing and logs nothing.
TEST(HostTelling, ScreenFactsReachTheClientRuntime) {
  HostCore h;
  ASSERT_EQ(h.core->open_window(2, {800, 600, {}, {}}, nullptr).kind, WindowReport::Kind::taken);
  EXPECT_EQ(h.runtime_host().screen.open_windows, 1u);
  EXPECT_EQ(h.runtime_host().screen.visible_windows, 0u);
  h.log->clear();
  h.core->set_window_visible(2, true);
  const auto screen = h.runtime_host().screen;
  EXPECT_EQ(screen.visible_windows, 1u);
  EXPECT_TRUE(screen.app_active);
  EXPECT_FALSE(screen.session_locked);
  EXPECT_EQ(screen.displays_asleep, 0);
  h.log->clear();
  // The same message again: the kernel takes it, nothing else moves.
  h.core->set_window_visible(2, true);
  EXPECT_TRUE(h.log->lines().empty());
  h.core->set_displays_asleep(true);
  EXPECT_EQ(h.runtime_host().screen.displays_asleep, 1);
  h.core->set_session_locked(true);
  EXPECT_TRUE(h.runtime_host().screen.session_locked);
  EXPECT_EQ(h.log->lines(), (std::vector<std::string>{facts_line(true, 1, 1, false, true), "host presence away",
                                                      "host scene_phase background",
                                                      facts_line(true, 1, 1, true, true)}));
  // Closing the last window is a presence step of its own.
  h.core->set_displays_asleep(false);
  h.core->set_session_locked(false);
  h.log->clear();
  h.core->close_window(2);
  EXPECT_EQ(h.runtime_host().screen.open_windows, 0u);
  EXPECT_EQ(h.log->lines(), (std::vector<std::string>{facts_line(true, 0, 0, false, false), "host presence away",
                                                      "host scene_phase background"}));
}

// A window shown while the session is locked changes the facts but not the
// presence: nothing about presence or phase is logged or recorded.
TEST(HostTelling, AWindowShownWhileLockedStaysAway) {
  HostCore h;
  ASSERT_EQ(h.core->open_window(2, {800, 600, {}, {}}, nullptr).kind, WindowReport::Kind::taken);
  h.core->set_session_locked(true);
  (void)h.take_events();
  h.log->clear();
  h.core->set_window_visible(2, true);
  EXPECT_EQ(h.log->lines(), (std::vector<std::string>{facts_line(true, 1, 1, true, false)}));
  EXPECT_TRUE(h.take_events().empty());
}

// Each scene phase change is one telemetry event in the client runtime's
// queue; memory pressure is recorded with its level name.
TEST(HostTelling, ScenePhasesAndMemoryPressureAreRecorded) {
  HostCore h;
  ASSERT_EQ(h.core->open_window(2, {800, 600, {}, {}}, nullptr).kind, WindowReport::Kind::taken);
  struct Step {
    std::function<void(AppCore&)> act;
    std::vector<std::string> events;
  };
  const std::vector<Step> steps = {
      {[](AppCore& c) { c.set_window_visible(2, true); }, {"scene_phase_transition phase=active"}},
      {[](AppCore& c) { c.set_app_activity(1); }, {"scene_phase_transition phase=inactive"}},
      {[](AppCore& c) { c.set_app_activity(1); }, {}},
      {[](AppCore& c) { c.set_app_activity(0); }, {"scene_phase_transition phase=active"}},
      {[](AppCore& c) { c.set_window_visible(2, false); }, {"scene_phase_transition phase=background"}},
      {[](AppCore& c) { c.set_app_activity(1); }, {}},
      {[](AppCore& c) { c.memory_pressure_received(0); }, {"memory_warning level=warning"}},
      {[](AppCore& c) { c.memory_pressure_received(2); }, {"memory_warning level=critical"}},
      {[](AppCore& c) { c.memory_pressure_received(255); }, {"memory_warning level=critical"}},
  };
  (void)h.take_events();
  for (std::size_t i = 0; i < steps.size(); ++i) {
    steps[i].act(*h.core);
    EXPECT_EQ(h.take_events(), steps[i].events) << "step " << i;
  }
}

// Sleep: the app is away while the machine sleeps, the runtime is told and
// its preparation reports that no call and no upload were left; waking tells
// the runtime and recomputes presence from the windows.
TEST(HostTelling, SleepAndWakeReachTheRuntime) {
  HostCore h;
  ASSERT_EQ(h.core->open_window(2, {800, 600, {}, {}}, nullptr).kind, WindowReport::Kind::taken);
  h.core->set_window_visible(2, true);
  h.log->clear();
  h.core->will_sleep();
  EXPECT_TRUE(h.runtime_host().suspended);
  EXPECT_EQ(h.log->lines(), (std::vector<std::string>{"host will_sleep", "host presence away",
                                                      "host scene_phase background",
                                                      "host sleep_prepared hang_up=settled files=left"}));
  h.log->clear();
  h.core->did_wake();
  EXPECT_FALSE(h.runtime_host().suspended);
  EXPECT_EQ(h.log->lines(), (std::vector<std::string>{"host did_wake", "host presence present active=true",
                                                      "host scene_phase active", "host calendar_changed"}));
}

// The kernel hears each presence step's shown flags and app-away flag, and
// every calendar change, including the one a wake brings.
TEST(HostTelling, TheKernelFollowsPresenceAndTheCalendar) {
  HostCore h;
  auto kernel = std::dynamic_pointer_cast<InterpreterKernel>(h.core->kernel());
  ASSERT_NE(kernel, nullptr);
  auto hidden = [&] {
    return kernel->program()->read([](const interpreter::kernel::Running* r) { return r->windows.at(2).flag; });
  };
  ASSERT_EQ(h.core->open_window(2, {800, 600, {}, {}}, nullptr).kind, WindowReport::Kind::taken);
  EXPECT_TRUE(hidden());
  EXPECT_EQ(h.kernel_read(&interpreter::kernel::Running::app_state), 1);
  h.core->set_window_visible(2, true);
  EXPECT_FALSE(hidden());
  EXPECT_EQ(h.kernel_read(&interpreter::kernel::Running::app_state), 0);
  h.core->set_session_locked(true);
  EXPECT_EQ(h.kernel_read(&interpreter::kernel::Running::app_state), 1);
  EXPECT_FALSE(hidden()) << "the window still counts as shown; the app is away";
  h.core->set_session_locked(false);
  EXPECT_EQ(h.kernel_read(&interpreter::kernel::Running::app_state), 0);
  const auto epoch = h.kernel_read(&interpreter::kernel::Running::calendar_epoch);
  h.core->calendar_changed();
  h.core->will_sleep();
  h.core->did_wake();
  EXPECT_EQ(h.kernel_read(&interpreter::kernel::Running::calendar_epoch), epoch + 2);
}

// Network reports number the path; the runtime's host model holds the last
// generation and whether it is reachable.
TEST(HostTelling, NetworkPathsAreNumberedForTheRuntime) {
  HostCore h;
  struct Report {
    bool satisfied;
    std::uint8_t reachability;
  };
  const std::vector<Report> reports = {{true, 1}, {true, 1}, {false, 0}, {true, 1}};
  h.log->clear();
  for (std::size_t i = 0; i < reports.size(); ++i) {
    h.core->network_path_changed(reports[i].satisfied);
    const HostState host = h.runtime_host();
    EXPECT_EQ(host.network_path, static_cast<std::int64_t>(i + 1));
    EXPECT_EQ(host.reachability, reports[i].reachability) << "report " << i;
  }
  EXPECT_EQ(h.log->lines().back(), "host NetworkPath { satisfied: true, generation: 4 }");
}

// The kernel's text scale is the app's: the OS scale only when the device
// values say the text size follows the system, else the user's level with
// anything out of range read as level 2.
TEST(HostTelling, TheKernelsTextScaleFollowsTheDeviceValues) {
  struct Case {
    const char* device_values;  // none: no file
    double at_start;
    double after_os_report;
  };
  const std::vector<Case> cases = {
      {nullptr, 1.0, 1.0},
      {R"({"appearance.text_size_follows_system": true})", 1.25, 1.75},
      {R"({"appearance.text_size_follows_system": "true", "appearance.text_size_level": 5})", 1.3, 1.3},
      {R"({"appearance.text_size_level": 0})", 0.8, 0.8},
      {R"({"appearance.text_size_level": 7.9})", 1.5, 1.5},
      {R"({"appearance.text_size_level": 8})", 1.0, 1.0},
      {R"({"appearance.text_size_level": -1})", 1.0, 1.0},
      {R"(not json)", 1.0, 1.0},
  };
  for (const Case& c : cases) {
    client_protocol::testing::TempDir dir;
    if (c.device_values) {
      std::filesystem::create_directories(dir.path() / "client-protocol");
      std::ofstream(dir.path() / "client-protocol" / "device.json") << c.device_values;
    }
    CoreStartRecord record;
    record.data_folder = dir.path().string();
    HostCore h(record, StartFacts{1.25, 0, true, 0});
    const std::string label = c.device_values ? c.device_values : "no file";
    EXPECT_DOUBLE_EQ(h.kernel_read(&interpreter::kernel::Running::text_scale), c.at_start) << label;
    EXPECT_EQ(h.kernel_read(&interpreter::kernel::Running::reduced_motion), 1u) << label;
    h.core->set_os_text_scale(1.75);
    EXPECT_DOUBLE_EQ(h.kernel_read(&interpreter::kernel::Running::text_scale), c.after_os_report) << label;
  }
}

// A dragged pane width is kept in the device values file, so the next start
// of the core opens windows with it.
TEST(HostTelling, APaneWidthOutlivesTheCore) {
  client_protocol::testing::TempDir dir;
  CoreStartRecord record;
  record.data_folder = dir.path().string();
  {
    HostCore h(record);
    ASSERT_EQ(h.core->open_window(3, {800, 600, {}, {}}, nullptr).kind, WindowReport::Kind::taken);
    h.core->drag_pane_width(3, 333, true);
  }
  HostCore again(record);
  ASSERT_EQ(again.core->open_window(4, {800, 600, {}, {}}, nullptr).kind, WindowReport::Kind::taken);
  EXPECT_EQ(again.core->kernel()->pane_width(4), 333);
}

// The diagnostics watchers write one line per change of a state's name and
// nothing while the name stays.
TEST(HostTelling, TheLoginWatcherLogsEachNewState) {
  HostCore h;
  h.log->clear();
  auto& login = h.core->client_runtime()->login();
  auto logged = [&](std::string_view line) {
    runtime::testing::spin_until([&] {
      const auto lines = h.log->lines();
      return !lines.empty() && lines.back() == line;
    });
  };
  login.send(app_binding::LoginState::signed_in);
  logged("login signed_in");
  login.send(app_binding::LoginState::signed_in);
  login.send(app_binding::LoginState::signed_out);
  logged("login signed_out");
  std::vector<std::string> login_lines;
  for (const auto& line : h.log->lines()) {
    if (line.starts_with("login ")) login_lines.push_back(line);
  }
  // The second signed_in is a change of the watch but not of the name.
  EXPECT_EQ(login_lines, (std::vector<std::string>{"login signed_in", "login signed_out"}));
}

TEST(HostTelling, SessionPhaseNames) {
  const std::vector<std::pair<std::uint8_t, std::string_view>> names = {
      {0, "blocked_update_required"}, {2, "idle"}, {7, "connecting"}, {10, "established"}, {12, "superseded"},
      {13, "unknown"}, {255, "unknown"}};
  for (const auto& [phase, name] : names) EXPECT_EQ(session_phase_name(phase), name) << int(phase);
}

// An earlier run's report is recorded in the client runtime's telemetry.
TEST(HostTelling, AnEarlierRunsDiagnosticIsRecorded) {
  HostCore h;
  (void)h.take_events();
  AppDiagnostic hang;
  hang.kind = "hang";
  hang.seconds = 4.5;
  h.core->app_diagnostic_received(hang);
  const auto batch = h.core->client_runtime()->telemetry()->take_batch(10);
  ASSERT_EQ(batch.events.size(), 1u);
  EXPECT_EQ(batch.events[0].name, "app_diagnostic");
}

}  // namespace
}  // namespace tavrin::app_core
