#pragma once

// The app core: the one object through which every desktop message reaches
// the core's product logic once the boundary decoded it. `AppCore::start`
// builds the task runtime ("app-binding-runtime"), starts the interpreter
// kernel, composes the client runtime, builds the root owner and the sign-in
// capability, reads the desktop vocabulary document, waits at most 2 s for
// the launch account and launches the root scope. `shutdown_keeping` stops
// it within a 5 s budget on the task runtime's clock.
//
// Owner: the thread that ran `start` (the desktop's UI thread). Every method
// first checks the calling thread (base::OwnerThread); on any other thread the
// process ends with "the core takes AppCore::<method> on the thread that
// started it". No method takes a lock before that check.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "core/app-binding/app_core/agent_page_picture_set.h"
#include "core/app-binding/app_core/core_log_port.h"
#include "core/app-binding/app_core/kernel.h"
#include "core/app-binding/app_core/os_ports.h"
#include "core/app-binding/app_core/root_owner.h"
#include "core/base/owner_thread.h"

namespace tavrin::runtime {
class Clock;
}  // namespace tavrin::runtime
namespace tavrin::app_binding {
class ClientRuntime;
class DrawingThreadPort;
class KernelGate;
class LinkSlot;
}  // namespace tavrin::app_binding
namespace tavrin::interpreter::kernel {
struct DefinitionState;
}  // namespace tavrin::interpreter::kernel

namespace tavrin::app_core {

class SignInCapability;
struct RunningCore;
struct PresenceFacts;
struct WindowSample;

// What the native host knows at start.
struct CoreStartRecord {
  std::string data_folder;
  std::uint8_t app_language = 0;  // 0 en, 1 ko, 2 ja, 3 tr, 4 zh-Hant
  std::uint8_t platform = 1;
  std::optional<std::uint8_t> build_channel;  // 0 prod, 1 dev, 2 alpha
  // The environment choice: the address of a local backend, or none for the
  // built-in signed environment document.
  std::optional<std::string> local_backend;
  std::optional<std::string> home_region;
};

struct StartFacts {
  double os_text_scale = 1.0;
  std::uint8_t app_activity = 0;
  bool reduced_motion = false;
  std::uint8_t launch_purpose = 0;
};

// Kind 0 runtime, 1 and 2 composition, 3 kernel start, 4 phone metadata.
struct AppStartFailure {
  std::uint8_t kind = 0;
  std::string message;
};

// What start may be given instead of the built-in parts (tests).
struct StartParts {
  std::shared_ptr<CoreLogPort> log;
  std::shared_ptr<runtime::Clock> clock;  // the task runtime's clock
  std::optional<std::string> vocabulary_text;
  std::chrono::milliseconds launch_wait{2000};
  // The port through which the core's jobs reach its own (the UI) thread at
  // the next take; none releases every job unrun.
  std::shared_ptr<app_binding::DrawingThreadPort> drawing_thread;
  // The OS ports record the native host built; the app core owns it from
  // here. Its core log and drawing-thread slots stand in for `log` and
  // `drawing_thread` when those are not given. None in tests that need no OS.
  std::shared_ptr<OsPorts> os_ports;
  // The definition the interpreter kernel's program starts with; none starts
  // it with an empty loaded state.
  std::shared_ptr<interpreter::kernel::DefinitionState> definition;
};

// A report of an earlier run's end, handed over by the native host: its kind
// ("crash", "hang", ...) and what the record held.
struct AppDiagnostic {
  std::string kind;
  std::optional<std::int64_t> number;
  std::optional<double> seconds;
  std::string road;
  std::string details;
  std::string app_build;
  std::string os_version;
};

// What the push channel came to: obtained (the channel's address and its end
// in Unix ms), refused (the service's code), or none when the system has no
// push channel for this program.
struct PushChannelOutcome {
  enum class Kind : std::uint8_t { none, obtained, refused };
  Kind kind = Kind::none;
  std::string channel;
  std::int64_t ends_unix_ms = 0;
  std::int32_t code = 0;
};

// What became of a received link: another build channel (0 prod, 1 dev,
// 2 alpha), unread, held for a shell window to come, or opened.
enum class LinkOutcome : std::uint8_t {
  other_prod = 0,
  other_dev = 1,
  other_alpha = 2,
  unread = 3,
  held = 5,
  opened = 6,
};

// The window report: taken, not taken, or a metrics fault.
struct WindowReport {
  enum class Kind : std::uint8_t { taken, not_taken, fault };
  Kind kind = Kind::taken;
  std::uint8_t measure = 0;  // 0 width, 1 height, 2 third, 3 centre line, 4 trailing edge
  std::string text;
  friend bool operator==(const WindowReport&, const WindowReport&) = default;
};

// The drawing wire's window metrics.
struct WindowMetricsInput {
  double width = 0;
  double height = 0;
  std::optional<double> third;
  std::optional<std::pair<double, double>> buttons;
};

// The metrics as the kernel takes them, or the first value that is no length.
[[nodiscard]] std::variant<KernelWindowMetrics, WindowReport> convert_metrics(const WindowMetricsInput& input);

class AppCore : public std::enable_shared_from_this<AppCore> {
 public:
  [[nodiscard]] static std::variant<std::shared_ptr<AppCore>, AppStartFailure> start(CoreStartRecord record,
                                                                                     StartFacts facts,
                                                                                     StartParts parts = {});
  ~AppCore();

  // Window model.
  WindowReport open_window(std::uint64_t window, const WindowMetricsInput& metrics,
                           std::shared_ptr<WindowOutput> output);
  WindowReport set_window_metrics(std::uint64_t window, const WindowMetricsInput& metrics);
  void close_window(std::uint64_t window);
  bool window_command(std::uint64_t window, std::uint8_t command, std::uint32_t argument);
  bool window_command_available(std::uint64_t window, std::uint8_t command, std::uint32_t argument);
  std::optional<std::pair<std::uint64_t, std::uint64_t>> default_action(std::uint64_t window,
                                                                        std::optional<std::uint64_t> node);
  std::vector<std::string> window_tab_titles(std::uint64_t window);
  void drag_pane_width(std::uint64_t window, double width, bool final);
  void saved_shell_received(std::uint64_t window, std::vector<std::uint8_t> shell);
  // The window's shell in its byte form, or none.
  std::optional<std::vector<std::uint8_t>> saved_shell(std::uint64_t window);
  LinkOutcome link_received(std::string_view link);
  // Dropped once the core has stopped.
  void app_diagnostic_received(AppDiagnostic diagnostic);
  // The push channel's outcome, on the drawing thread.
  void push_service_registration_changed(PushChannelOutcome outcome);

  // Host telling: the window and app facts the desktop reports.
  void set_window_visible(std::uint64_t window, bool visible);
  // 0 the app is the active one, 1 it is not.
  void set_app_activity(std::uint8_t activity);
  void set_window_key(std::uint64_t window, bool key);
  // Host reports of the OS observation, handed over by the take. Each runs
  // the host-presence step: changed screen facts are logged and told to the
  // client runtime, a changed presence and scene phase are logged and the
  // phase is recorded as telemetry.
  void set_reduced_motion(bool on);
  void set_os_text_scale(double scale);
  void set_displays_asleep(bool asleep);
  void set_session_locked(bool locked);
  void will_sleep();
  void did_wake();
  void network_path_changed(bool satisfied);
  void calendar_changed();
  // 0 warning, any other value critical.
  void memory_pressure_received(std::uint8_t level);
  // 0 always, 1 when in use, 2 denied, 3 undetermined.
  void location_level_changed(std::uint8_t level);
  // 0 light, 1 dark.
  void set_window_brightness(std::uint8_t brightness);
  // The app lock cover's two buttons.
  void unlock_app(std::uint64_t window);
  void sign_out_from_app_lock();

  // Agent pages: the pictures a standing page's blocks name (the desktop
  // stood the page), looked up at their places while the desktop holds the
  // set; none stand after the core's stop.
  [[nodiscard]] std::shared_ptr<AgentPagePictureSet> agent_page_pictures(const json::JsonValue& blocks);
  // A page's blocks stand: its control path (empty when it has none) and
  // its blocks, told just before `agent_page_pictures`.
  void agent_page_blocks_arrived(std::string_view control_path, const json::JsonValue& blocks);
  // A control of a standing page was pressed: the page's control path, the
  // control item's id and the pressed part. Logs the control answer.
  void agent_page_control_pressed(std::string_view control_path, std::string_view item,
                                  const drawing_wire::PageControlPart& part);

  // Stops the core, keeping `kept` of the 5 s budget for the caller; answers
  // the instant of the core's clock by which the caller must be done.
  std::chrono::steady_clock::time_point shutdown_keeping(std::chrono::nanoseconds kept);

  // Handles for the capabilities and tests (owner thread).
  [[nodiscard]] const std::shared_ptr<RootOwner>& root_owner() const { return root_owner_; }
  [[nodiscard]] const std::shared_ptr<Kernel>& kernel() const { return kernel_; }
  [[nodiscard]] const std::shared_ptr<SignInCapability>& sign_in() const { return sign_in_; }
  [[nodiscard]] bool running() const;
  // The kernel gate of the running core, or none after its stop.
  [[nodiscard]] std::shared_ptr<app_binding::KernelGate> kernel_gate() const;
  // The key window the desktop reported, or none.
  [[nodiscard]] std::optional<std::uint64_t> key_window() const;
  // The client runtime of the running core, or none after its stop.
  [[nodiscard]] std::shared_ptr<app_binding::ClientRuntime> client_runtime() const;
  // The OS ports record start was given, or none.
  [[nodiscard]] const std::shared_ptr<OsPorts>& os_ports() const { return os_ports_; }

 private:
  AppCore() = default;
  void change_presence_fact(const std::function<void(PresenceFacts&)>& change);
  // The host-presence step over two window samples with unchanged host facts.
  void host_presence_step(const WindowSample& before, const WindowSample& after);

  std::shared_ptr<CoreLogPort> log_;
  std::shared_ptr<runtime::Clock> clock_;  // the task runtime's
  std::shared_ptr<Kernel> kernel_;
  std::shared_ptr<RootOwner> root_owner_;
  std::shared_ptr<SignInCapability> sign_in_;
  std::shared_ptr<OsPorts> os_ports_;
  // The pending received link, made at the first link.
  std::shared_ptr<app_binding::LinkSlot> link_slot_;
  base::OwnerThread owner_{"AppCore"};
  std::uint8_t platform_ = 1;
  std::uint8_t app_language_ = 0;
  mutable std::mutex host_mutex_;  // the host lock
  std::unique_ptr<RunningCore> running_;
};

// The running build channel: the start record's, or 3 when none was known.
[[nodiscard]] std::uint8_t running_build_channel();
[[nodiscard]] bool build_channel_unknown();

}  // namespace tavrin::app_core
