#include "core/app-binding/app_core/app_core.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>

#include "core/app-binding/app_core/capture_core.h"
#include "core/app-binding/app_core/client_runtime_composition.h"
#include "core/app-binding/app_core/interpreter_kernel.h"
#include "core/app-binding/app_core/test_support.h"
#include "core/app-binding/kernel_registries.h"
#include "core/base/json_text.h"
#include "core/interpreter/src/compile/loaded_definition.h"
#include "core/runtime/clock.h"

namespace tavrin::app_core {
namespace {

using namespace std::chrono_literals;
using testing::CapturedLog;

struct Started {
  std::shared_ptr<CapturedLog> log = std::make_shared<CapturedLog>();
  std::shared_ptr<runtime::ManualClock> clock = runtime::ManualClock::create();
  std::variant<std::shared_ptr<AppCore>, AppStartFailure> outcome;
};

// A loaded definition for the kernel's program: windows open only with one.
std::shared_ptr<interpreter::kernel::DefinitionState> loaded_definition() {
  return std::make_shared<interpreter::kernel::DefinitionState>();
}

Started start_core(CoreStartRecord record = {}, std::optional<std::string> vocabulary = std::nullopt,
                   std::shared_ptr<interpreter::kernel::DefinitionState> definition = loaded_definition()) {
  Started s;
  StartParts parts;
  parts.log = s.log;
  parts.clock = s.clock;
  parts.vocabulary_text = std::move(vocabulary);
  parts.definition = std::move(definition);
  s.outcome = AppCore::start(std::move(record), StartFacts{1.25, 0, false, 0}, std::move(parts));
  return s;
}

std::vector<std::string> starting_with(const std::vector<std::string>& lines, std::string_view prefix) {
  std::vector<std::string> out;
  for (const auto& line : lines) {
    if (line.starts_with(prefix)) out.push_back(line);
  }
  return out;
}

TEST(AppCoreStart, StartsWithoutAnAccountAndStopsOnTheCoresClock) {
  auto s = start_core();
  auto core = std::get<std::shared_ptr<AppCore>>(s.outcome);
  EXPECT_EQ(s.log->lines(), (std::vector<std::string>{"host os_text_scale 1.25", "kernel_gate started",
                                                      "screen_data_waits started",
                                                      "picture_store started folder=images",
                                                      "root scope launch=no_account", "core started tasks=2"}));
  EXPECT_TRUE(build_channel_unknown());
  s.log->clear();
  const auto before = s.clock->now();
  EXPECT_EQ(core->shutdown_keeping(250ms), before + 5s);
  // Nothing was hung, so the stop took no time of the core's clock.
  EXPECT_EQ(s.log->lines(), (std::vector<std::string>{
                                "root scope released",
                                // The login and session watchers.
                                "core stopping tasks=2 elapsed_ms=0",
                                "kernel stopped threads_left=0 elapsed_ms=0",
                                "core ends protocol=ended room=ended tasks=ended elapsed_ms=0",
                                "secure write=ended joint=dropped elapsed_ms=0",
                                "core stopped tasks_left=0 elapsed_ms=0",
                                "picture_store stopped",
                                "kernel_gate stopped listeners=0",
                                "screen_data_waits stopped",
                            }));
  EXPECT_FALSE(core->running());
  EXPECT_EQ(core->kernel_gate(), nullptr);
  // A second shutdown writes nothing and still answers 5 s from now.
  s.log->clear();
  s.clock->advance(1s);
  EXPECT_EQ(core->shutdown_keeping(250ms), before + 6s);
  EXPECT_TRUE(s.log->lines().empty());
}

TEST(AppCoreStart, AgentPagePicturesStandNothingWithoutAnAccountNorAfterTheStop) {
  auto s = start_core();
  auto core = std::get<std::shared_ptr<AppCore>>(s.outcome);
  auto blocks = json::parse_text(R"([{"type": "figure", "media": "https://pics.test/a.png"}])");
  ASSERT_TRUE(blocks.has_value());
  const auto pictures = core->agent_page_pictures(*blocks);
  EXPECT_EQ(pictures->size(), 1U);
  EXPECT_TRUE(pictures->picture("https://pics.test/a.png", 0, std::nullopt)->is_closed())
      << "the picture store is detached until an account opens";
  core->shutdown_keeping(250ms);
  EXPECT_EQ(core->agent_page_pictures(*blocks)->size(), 1U);
  EXPECT_TRUE(pictures->picture("https://pics.test/a.png", 0, std::nullopt)->is_closed());
}

TEST(AppCoreStart, AControlPressLogsItsAnswerByWhetherThePageHasAPath) {
  auto s = start_core();
  auto core = std::get<std::shared_ptr<AppCore>>(s.outcome);
  auto blocks = json::parse_text(R"([{"type": "list", "items": [{"id": "t", "control": {"type": "toggle"}}]}])");
  ASSERT_TRUE(blocks.has_value());
  s.log->clear();
  using Part = drawing_wire::PageControlPart;
  const struct {
    std::string_view path;
    Part part;
    std::string_view line;
  } cases[] = {
      {"", {Part::Case::toggle, 0}, "agent_page control answer=no path"},
      {"sheets/habits", {Part::Case::star, 255}, "agent_page control answer=no account"},
      {"/sheets/habits", {Part::Case::option, 7}, "agent_page control answer=no account"},
  };
  for (const auto& c : cases) {
    core->agent_page_blocks_arrived(c.path, *blocks);
    core->agent_page_control_pressed(c.path, "t", c.part);
    EXPECT_EQ(s.log->lines(), (std::vector<std::string>{std::string(c.line)})) << c.path;
    s.log->clear();
  }
  core->shutdown_keeping(250ms);
}

TEST(AppCoreStart, AVocabularyThatDoesNotParseShutsTheCoreDown) {
  auto s = start_core({}, std::string("[1, 2"));
  const auto& failure = std::get<AppStartFailure>(s.outcome);
  EXPECT_EQ(failure.kind, 3);
  EXPECT_TRUE(failure.message.starts_with("vocabulary: vocabulary document is not JSON: ")) << failure.message;
  const auto lines = s.log->lines();
  EXPECT_EQ(starting_with(lines, "core stopping tasks=").size(), 1u);
  EXPECT_EQ(starting_with(lines, "kernel stopped threads_left=0").size(), 1u);
  EXPECT_TRUE(starting_with(lines, "root scope launch").empty());
  auto not_object = start_core({}, std::string("[]"));
  EXPECT_EQ(std::get<AppStartFailure>(not_object.outcome).message, "vocabulary: vocabulary document must be an object");
  // A document that is JSON but breaks the vocabulary's rules names the member at fault.
  auto no_style = start_core({}, std::string(R"({"atoms": {}, "actions": {}, "system_actions": {}})"));
  EXPECT_EQ(std::get<AppStartFailure>(no_style.outcome).message, "vocabulary: style: expected an object");
}

TEST(AppCoreStart, ALocalBackendMustBeOnLoopback) {
  CoreStartRecord record;
  record.local_backend = "http://10.0.0.2:8080";
  auto s = start_core(record);
  const auto& failure = std::get<AppStartFailure>(s.outcome);
  EXPECT_EQ(failure.kind, 2);
  EXPECT_EQ(failure.message, "local_address");
  record.local_backend = "127.0.0.1:8443";
  auto ok = start_core(record);
  EXPECT_TRUE(std::holds_alternative<std::shared_ptr<AppCore>>(ok.outcome));
  std::get<std::shared_ptr<AppCore>>(ok.outcome)->shutdown_keeping(250ms);
}

TEST(LoopbackBackend, Hosts) {
  for (const char* yes : {"127.0.0.1", "127.255.3.4:80", "http://localhost:9000", "[::1]:443", "[::1]", "localhost/"}) {
    EXPECT_TRUE(is_loopback_backend(yes)) << yes;
  }
  for (const char* no : {"128.0.0.1", "127.0.0", "localhost:0", "localhost:080", "localhost:65536", "[::2]",
                         "example.com", "127.0.0.1.example.com", "http://localhost/api", "0127.0.0.1", ""}) {
    EXPECT_FALSE(is_loopback_backend(no)) << no;
  }
}

TEST(WindowModel, MetricsConversion) {
  struct Case {
    WindowMetricsInput input;
    std::optional<std::uint8_t> measure;
    std::string text;
  };
  const double nan = std::nan("");
  const std::vector<Case> cases = {
      {{-0.0, 10, {}, {}}, std::nullopt, ""},
      {{10, -1, {}, {}}, 1, "-1 is not a length: a length is finite and not negative"},
      {{nan, -1, {}, {}}, 0, "nan is not a length: a length is finite and not negative"},
      {{-5, 1, {}, std::pair{1.0, -2.5}}, 4, "-2.5 is not a length: a length is finite and not negative"},
      {{1, 1, -3.0, {}}, 2, "-3 is not a length: a length is finite and not negative"},
  };
  for (const Case& c : cases) {
    auto converted = convert_metrics(c.input);
    if (!c.measure) {
      EXPECT_TRUE(std::holds_alternative<KernelWindowMetrics>(converted));
      continue;
    }
    const auto& report = std::get<WindowReport>(converted);
    EXPECT_EQ(report.measure, *c.measure);
    EXPECT_EQ(report.text, c.text);
  }
}

TEST(WindowModel, OpenCloseAndPaneWidth) {
  auto s = start_core();
  auto core = std::get<std::shared_ptr<AppCore>>(s.outcome);
  auto* kernel = dynamic_cast<InterpreterKernel*>(core->kernel().get());
  ASSERT_NE(kernel, nullptr);
  auto holds_window = [kernel](std::uint64_t window) {
    const auto ids = kernel->window_ids();
    return std::find(ids.begin(), ids.end(), window) != ids.end();
  };
  EXPECT_EQ(core->open_window(3, {10, -1, {}, {}}, nullptr).kind, WindowReport::Kind::fault);
  EXPECT_FALSE(holds_window(3));
  EXPECT_EQ(core->open_window(3, {800, 600, {}, {}}, nullptr).kind, WindowReport::Kind::taken);
  EXPECT_EQ(core->open_window(3, {800, 600, {}, {}}, nullptr).kind, WindowReport::Kind::not_taken);
  core->drag_pane_width(3, 300, false);
  core->drag_pane_width(3, 320, true);
  EXPECT_EQ(kernel->pane_width(3), 320);
  core->close_window(3);
  EXPECT_FALSE(holds_window(3));
  // The next window takes the stored width.
  EXPECT_EQ(core->open_window(4, {800, 600, {}, {}}, nullptr).kind, WindowReport::Kind::taken);
  EXPECT_EQ(kernel->pane_width(4), 320);
  core->shutdown_keeping(250ms);
}

// Started without a definition, the program still takes windows (its
// loaded state is empty until one is delivered); the stop closes the
// program before its timer thread ends.
TEST(WindowModel, AProgramWithoutADefinitionTakesWindowsAndTheStopClosesIt) {
  auto s = start_core({}, std::nullopt, nullptr);
  auto core = std::get<std::shared_ptr<AppCore>>(s.outcome);
  EXPECT_EQ(core->open_window(3, {800, 600, {}, {}}, nullptr).kind, WindowReport::Kind::taken);
  auto* kernel = dynamic_cast<InterpreterKernel*>(core->kernel().get());
  ASSERT_NE(kernel, nullptr);
  EXPECT_TRUE(kernel->deliver_definition(std::make_shared<interpreter::compile::LoadedDefinition>()));
  EXPECT_FALSE(core->kernel()->is_closed());
  core->shutdown_keeping(250ms);
  EXPECT_TRUE(core->kernel()->is_closed());
  EXPECT_EQ(core->kernel()->window_state_byte(), 2);
}

TEST(AppCoreDeathTest, AnotherThreadEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        auto s = start_core();
        auto core = std::get<std::shared_ptr<AppCore>>(s.outcome);
        std::thread([&] { core->open_window(1, {1, 1, {}, {}}, nullptr); }).join();
      },
      "the core takes AppCore::open_window on the thread that started it: AppCore belongs to thread");
}

TEST(CaptureCoreDeathTest, EntryPointsKeepTheThreadRule) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const base::OwnerThread owner("CaptureCore");
  CaptureCore::enter(owner, "CaptureCore::open_window");  // passes on the owner
  EXPECT_DEATH(std::thread([&owner] { CaptureCore::enter(owner, "CaptureCore::open_window"); }).join(),
               "the core takes CaptureCore::open_window on the thread that started it");
  EXPECT_EQ(FrameRegistryError{}.text(), "a release build does not read the frame registry");
  EXPECT_EQ((FrameRegistryError{FrameRegistryError::Case::no_frame, "f1", {}}.text()),
            "the frame registry has no frame f1");
}

// A gate listener that records what the gate told and asked it.
class RecordingGateListener final : public app_binding::GateListener {
 public:
  void window_command(const app_binding::WindowCommand& command) override {
    told.push_back({command.command, command.window});
  }
  bool window_command_available(const app_binding::WindowCommand& command) override {
    asked.push_back({command.command, command.window});
    return can;
  }
  std::vector<std::pair<std::uint32_t, std::uint64_t>> told;
  std::vector<std::pair<std::uint32_t, std::uint64_t>> asked;
  bool can = false;
};

// With no program in the kernel, a dismissal goes to the gate's listeners
// (and still answers false); other commands never reach them.
TEST(AppCoreWindowModel, DismissalsTheKernelDidNotTakeReachTheGate) {
  auto s = start_core();
  auto core = std::get<std::shared_ptr<AppCore>>(s.outcome);
  auto listener = std::make_shared<RecordingGateListener>();
  ASSERT_NE(core->kernel_gate(), nullptr);
  core->kernel_gate()->subscribe(listener);
  EXPECT_FALSE(core->window_command(4, 0, 0));
  EXPECT_FALSE(core->window_command(4, 3, 0));
  EXPECT_EQ(listener->told, (std::vector<std::pair<std::uint32_t, std::uint64_t>>{{0, 4}}));
  EXPECT_FALSE(core->window_command_available(4, 0, 0));
  listener->can = true;
  EXPECT_TRUE(core->window_command_available(4, 0, 0));
  EXPECT_FALSE(core->window_command_available(4, 5, 1));
  EXPECT_EQ(listener->asked.size(), 2u);
  (void)core->shutdown_keeping(250ms);
}

// The host facts: a change of visibility or activity is a host-presence
// step; the key window follows only windows the kernel lists as open.
TEST(AppCoreHostFacts, VisibilityActivityAndKey) {
  auto s = start_core();
  auto core = std::get<std::shared_ptr<AppCore>>(s.outcome);
  const auto kernel = std::dynamic_pointer_cast<InterpreterKernel>(core->kernel());
  ASSERT_NE(kernel, nullptr);
  ASSERT_EQ(core->open_window(2, WindowMetricsInput{800, 600, std::nullopt, std::nullopt}, nullptr).kind,
            WindowReport::Kind::taken);
  s.log->clear();
  core->set_window_visible(2, true);
  core->set_window_visible(2, true);
  core->set_app_activity(1);
  core->set_app_activity(1);
  core->set_window_visible(2, false);
  // Each change the kernel sees is a host-presence step: the window shown
  // makes the app present and active, the activity 1 inactive, the window
  // hidden away.
  EXPECT_EQ(s.log->lines(),
            (std::vector<std::string>{
                "host ScreenFacts { app_active: true, open_windows: 1, visible_windows: 1, session_locked: false, "
                "displays_asleep: false }",
                "host presence present active=true", "host scene_phase active",
                "host ScreenFacts { app_active: false, open_windows: 1, visible_windows: 1, session_locked: false, "
                "displays_asleep: false }",
                "host presence present active=false", "host scene_phase inactive",
                "host ScreenFacts { app_active: false, open_windows: 1, visible_windows: 0, session_locked: false, "
                "displays_asleep: false }",
                "host presence away", "host scene_phase background"}));
  // The kernel is told every time.
  EXPECT_EQ(kernel->program()->read([](const interpreter::kernel::Running* r) { return r->windows.at(2).visible; }),
            false);
  EXPECT_EQ(kernel->window_state_byte(), 1);
  // The key window follows only windows the kernel lists.
  core->set_window_key(9, true);
  EXPECT_EQ(core->key_window(), std::nullopt);
  core->set_window_key(2, true);
  EXPECT_EQ(core->key_window(), 2u);
  EXPECT_EQ(core->link_received("tavrin://anything"), LinkOutcome::unread);
  EXPECT_EQ(core->saved_shell(2), std::nullopt);
  (void)core->shutdown_keeping(250ms);
}

// The OS observation's reports: each is kept and logged in its own words;
// the lock changes the screen facts; with no window of the program shown the
// app stays away, so the lock and the sleep change no presence.
TEST(AppCoreHostFacts, HostReportsOfTheObservation) {
  auto s = start_core();
  auto core = std::get<std::shared_ptr<AppCore>>(s.outcome);
  s.log->clear();
  core->set_os_text_scale(1.5);
  core->set_session_locked(true);
  core->will_sleep();
  core->did_wake();
  core->network_path_changed(false);
  core->network_path_changed(true);
  core->memory_pressure_received(0);
  core->memory_pressure_received(2);
  core->calendar_changed();
  core->set_reduced_motion(true);
  core->location_level_changed(2);
  core->set_window_brightness(1);
  EXPECT_EQ(s.log->lines(), (std::vector<std::string>{"host os_text_scale 1.5",
                                                      "host ScreenFacts { app_active: true, open_windows: 0, "
                                                      "visible_windows: 0, session_locked: true, displays_asleep: false }",
                                                      "host will_sleep",
                                                      "host sleep_prepared hang_up=settled files=left",
                                                      "host did_wake",
                                                      "host calendar_changed",
                                                      "host NetworkPath { satisfied: false, generation: 1 }",
                                                      "host NetworkPath { satisfied: true, generation: 2 }",
                                                      "host memory_pressure warning", "host memory_pressure critical",
                                                      "host calendar_changed", "host reduced_motion true"}));
  // After the stop the reports change nothing and say nothing.
  (void)core->shutdown_keeping(250ms);
  s.log->clear();
  core->network_path_changed(false);
  core->memory_pressure_received(1);
  EXPECT_TRUE(s.log->lines().empty());
}

}  // namespace
}  // namespace tavrin::app_core
