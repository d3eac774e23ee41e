#include "core/app-binding/app_core/app_core.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "core/app-binding/app_core/client_runtime_composition.h"
#include "core/app-binding/app_core/core_shutdown.h"
#include "core/app-binding/app_core/definition_delivery_run.h"
#include "core/app-binding/app_core/desktop_vocabulary.h"
#include "core/app-binding/app_core/internal/binding_parts.h"
#include "core/app-binding/app_core/internal/core_stop.h"
#include "core/app-binding/app_core/screen_data_bridge.h"
#include "core/app-binding/app_core/sign_in_steps.h"
#include "core/app-binding/app_core/interpreter_kernel.h"
#include "core/app-binding/app_diagnostic_fields.h"
#include "core/app-binding/client_runtime.h"
#include "core/app-binding/link_slot.h"
#include "core/app-binding/tasks.h"
#include "core/base/panic.h"
#include "core/client-protocol/client_runtime.h"
#include "core/client-protocol/deadline_stop.h"
#include "core/client-protocol/device_preferences.h"
#include "core/client-protocol/keyed_values.h"
#include "core/client-protocol/sleep_preparation.h"
#include "core/client-protocol/telemetry.h"
#include "core/runtime/block_on.h"
#include "core/runtime/clock.h"
#include "core/runtime/race.h"
#include "core/runtime/runtime.h"

namespace tavrin::app_core {

static_assert(std::is_same_v<SteadyTime, std::chrono::steady_clock::time_point>,
              "the core's clock counts in the steady clock's instants");

// The kernel's view of the windows at one moment.
struct WindowSample {
  std::uint8_t state = 2;  // 0 active, 1 inactive, 2 no program
  std::vector<std::uint64_t> open;
  std::vector<std::uint64_t> visible;
};

// The host facts the presence reads.
struct PresenceFacts {
  bool session_locked = false;
  bool displays_asleep = false;
  bool sleeping = false;
};

// The core log as the binding's log sink.
class CoreLogSink final : public app_binding::LogSink {
 public:
  explicit CoreLogSink(std::shared_ptr<CoreLogPort> log) : log_(std::move(log)) {}
  void write_line(std::string line) override { log_->write_line(line); }

 private:
  std::shared_ptr<CoreLogPort> log_;
};

// Everything start built that the shutdown stops; behind the host lock.
struct RunningCore {
  std::unique_ptr<runtime::Runtime> runtime;
  // The binding's task set: all of the core's own tasks run in it.
  std::optional<app_binding::Tasks> tasks;
  std::shared_ptr<ClientRuntime> client;
  // The kernel gate, kernel link, screen-data waits and picture store.
  std::optional<BindingParts> binding;
  // The UI-definition delivery.
  std::shared_ptr<DefinitionDeliveryRun> delivery;
  // The window that last reported it has the keyboard.
  std::optional<std::uint64_t> key_window;
  // The host facts of the OS observation.
  bool reduced_motion = false;
  double os_text_scale = 1.0;
  bool displays_asleep = false;
  bool session_locked = false;
  bool sleeping = false;
  bool network_unsatisfied = false;
  std::uint64_t network_generation = 0;
  std::uint8_t location_level = 3;
  std::uint8_t window_brightness = 0;
};

namespace {

using namespace std::chrono_literals;
using app_binding::AccountEntryNone;
using app_binding::AccountEntrySession;
using app_binding::AccountStateRecord;

std::atomic<std::uint8_t> g_build_channel{3};

std::string float_text(double value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

// The launch wait: answers the account, none, or that the login was not
// known by the deadline.
enum class LaunchWait : std::uint8_t { no_account, account, not_standing };

struct LaunchAnswer {
  LaunchWait wait = LaunchWait::not_standing;
  std::shared_ptr<AccountRuntime> account;
};

runtime::Async<LaunchAnswer> wait_launch_account(std::shared_ptr<ClientRuntime> client,
                                                 std::shared_ptr<runtime::Clock> clock,
                                                 std::chrono::milliseconds limit) {
  auto stop = std::make_shared<client_protocol::DeadlineStop>(clock, clock->deadline_after(limit));
  auto login = client->login().subscribe();
  for (;;) {
    std::shared_ptr<AccountRuntime> account = *client->root_state().borrow();
    if (account) co_return LaunchAnswer{LaunchWait::account, account};
    if (*login.borrow_and_update() != LoginState::not_known) co_return LaunchAnswer{LaunchWait::no_account, nullptr};
    auto changed = co_await runtime::race_stop(stop, login.changed());
    if (!changed || !*changed) co_return LaunchAnswer{LaunchWait::not_standing, nullptr};
  }
}

// "known" or "unknown" for the launch account's entry.
std::uint8_t admission_of(const AccountRuntime& account) {
  AccountStateRecord state = *const_cast<AccountRuntime&>(account).account_state().borrow();
  if (std::holds_alternative<AccountEntryNone>(state.entry)) return 1;
  if (std::holds_alternative<AccountEntrySession>(state.entry)) return 0;
  const std::string& step = std::get<std::string>(state.entry);
  return step == "phone" || step == "invite_waitlist" || step == "region_closed" ? 1 : 0;
}

// The stop over a running core taken out of its place: the stages, the
// secure program, the live tasks and the runtime, then the thread endings and
// the report.
void shut_down(CoreLogPort& log, const ShutdownClock& clock, std::unique_ptr<RunningCore> core,
               std::vector<std::shared_ptr<ThreadEnding>> endings) {
  const auto time = core->runtime->handle().clock();
  log.write_line("core stopping tasks=" + std::to_string(core->tasks->live()) +
                 " elapsed_ms=" + std::to_string(clock.ms_since_start(time->now())));
  StageJobs jobs;
  auto client = core->client;
  jobs.protocol = [client]() -> runtime::Async<std::uint64_t> { return client->stop(); };
  // TODO: the call controller's run loop, once the call stack is built; no
  // call controller runs here, so the stage ends at once.
  ShutdownParts parts;
  parts.runtime = core->runtime.get();
  parts.tasks = core->tasks;
  parts.drop_rest = [&core] { core->client.reset(); };
  const CoreShutdownReport report = run_core_shutdown(clock, std::move(jobs), std::move(parts));
  log_thread_endings(log, clock, *time, endings);
  log_shutdown_report(log, report);
  if (core->binding) stop_binding_parts(*std::move(core->binding), log);
  core.reset();
}


std::string_view flag_text(bool flag) { return flag ? "true" : "false"; }

WindowSample window_sample(const Kernel& kernel) {
  return {kernel.window_state_byte(), kernel.window_ids(), kernel.flagged_window_ids()};
}

PresenceFacts presence_facts(const RunningCore& running) {
  return {running.session_locked, running.displays_asleep, running.sleeping};
}

// The app's text scale: the OS scale when the device values say the text
// size follows the system, else the level the user chose.
double app_text_scale(const RunningCore& running) {
  return client_protocol::storage::device_preferences::text_scale(*running.client->device_values(),
                                                                  running.os_text_scale);
}

// Away, or present with the app active or not.
struct Presence {
  bool away = true;
  bool app_active = false;
  friend bool operator==(const Presence&, const Presence&) = default;
};

bool is_visible(const WindowSample& sample, std::uint64_t window) {
  return std::find(sample.visible.begin(), sample.visible.end(), window) != sample.visible.end();
}

// A window counts as shown when the kernel lists it as visible.
// TODO: the shown overrides of the protected panels and artifact mounts
// decide first once those are built; nothing writes one yet.
std::vector<std::pair<std::uint64_t, bool>> shown_pairs(const WindowSample& sample) {
  std::vector<std::pair<std::uint64_t, bool>> pairs;
  pairs.reserve(sample.open.size());
  for (const std::uint64_t window : sample.open) pairs.emplace_back(window, is_visible(sample, window));
  return pairs;
}

Presence presence_of(const WindowSample& sample, const PresenceFacts& facts) {
  if (facts.session_locked || facts.displays_asleep || facts.sleeping) return {true, false};
  for (const auto& [window, shown] : shown_pairs(sample)) {
    (void)window;
    if (shown) return {false, sample.state == 0};
  }
  return {true, false};
}

std::string_view scene_phase(const Presence& presence) {
  if (presence.away) return "background";
  return presence.app_active ? "active" : "inactive";
}

std::uint32_t saturated_count(std::size_t count) {
  return count > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(count);
}

client_protocol::client_runtime::ScreenFacts screen_facts_of(const WindowSample& sample, const PresenceFacts& facts) {
  client_protocol::client_runtime::ScreenFacts screen;
  screen.app_active = sample.state == 0;
  screen.open_windows = saturated_count(sample.open.size());
  screen.visible_windows = saturated_count(sample.visible.size());
  screen.session_locked = facts.session_locked;
  screen.displays_asleep = facts.displays_asleep ? 1 : 0;
  return screen;
}

std::string screen_facts_text(const client_protocol::client_runtime::ScreenFacts& facts) {
  return "ScreenFacts { app_active: " + std::string(flag_text(facts.app_active)) +
         ", open_windows: " + std::to_string(facts.open_windows) +
         ", visible_windows: " + std::to_string(facts.visible_windows) +
         ", session_locked: " + std::string(flag_text(facts.session_locked)) +
         ", displays_asleep: " + std::string(flag_text(facts.displays_asleep == 1)) + " }";
}

// Records one telemetry event of text fields in the client runtime's queue.
void record_host_event(const RunningCore& running, const std::string& name, const std::string& key,
                       std::string value) {
  if (const auto backend = running.client->backend()) backend->shared()->record_event(name, {{key, std::move(value)}});
}

// What the host-presence step leaves for the kernel once the host lock is
// released: each open window's shown flag, and whether the app is away.
struct HostEffects {
  std::vector<std::pair<std::uint64_t, bool>> shown;
  bool app_away = true;
};

// The host-presence step over the samples and facts before and after a
// change; runs under the host lock with the running core present. Changed
// screen facts are logged and told to the client runtime; a changed presence
// is logged, and a changed scene phase is logged and recorded. Answers the
// effects for the kernel, or none when nothing changed.
// TODO: the app lock's host transition, the figure's shown flag, the
// protected panels and the live view's background command join the effects
// once those subsystems are built; until then the app is away exactly when
// its presence is.
std::optional<HostEffects> presence_step(CoreLogPort& log, const RunningCore& running, const WindowSample& before,
                                         const PresenceFacts& facts_before, const WindowSample& after,
                                         const PresenceFacts& facts_after) {
  const auto screen_before = screen_facts_of(before, facts_before);
  const auto screen_after = screen_facts_of(after, facts_after);
  if (screen_before != screen_after) {
    log.write_line("host " + screen_facts_text(screen_after));
    if (const auto backend = running.client->backend()) backend->shared()->tell_host(screen_after);
  }
  const Presence was = presence_of(before, facts_before);
  const Presence is = presence_of(after, facts_after);
  auto shown_after = shown_pairs(after);
  if (screen_before == screen_after && was == is && shown_pairs(before) == shown_after) return std::nullopt;
  if (was != is) {
    if (is.away) {
      log.write_line("host presence away");
    } else {
      log.write_line("host presence present active=" + std::string(flag_text(is.app_active)));
    }
  }
  if (scene_phase(was) != scene_phase(is)) {
    record_host_event(running, "scene_phase_transition", "phase", std::string(scene_phase(is)));
    log.write_line("host scene_phase " + std::string(scene_phase(is)));
  }
  return HostEffects{std::move(shown_after), is.away};
}

// Gives the kernel the effects of a host-presence step; the host lock is
// released.
void apply_host_effects(Kernel& kernel, const std::optional<HostEffects>& effects) {
  if (!effects) return;
  for (const auto& [window, shown] : effects->shown) kernel.set_window_shown(window, shown);
  kernel.set_app_away(effects->app_away);
}

// The name of an input/output failure kind from the error number the
// telemetry uploader acknowledges with.
std::string_view io_failure_kind(std::uint8_t code) {
  switch (code) {
    case ENOENT: return "NotFound";
    case EACCES:
    case EPERM: return "PermissionDenied";
    case EEXIST: return "AlreadyExists";
    case ENOSPC: return "StorageFull";
    case EROFS: return "ReadOnlyFilesystem";
    case ENOTDIR: return "NotADirectory";
    case EISDIR: return "IsADirectory";
    case EMFILE:
    case ENFILE: return "TooManyOpenFiles";
    case EIO: return "Io";
    default: return "Other";
  }
}

}  // namespace

std::uint8_t running_build_channel() { return g_build_channel.load(); }
bool build_channel_unknown() { return g_build_channel.load() == 3; }

std::variant<KernelWindowMetrics, WindowReport> convert_metrics(const WindowMetricsInput& input) {
  auto fault = [](std::uint8_t measure, double value) -> std::optional<WindowReport> {
    if (std::isfinite(value) && !(value < 0)) return std::nullopt;
    return WindowReport{WindowReport::Kind::fault, measure,
                        float_text(value) + " is not a length: a length is finite and not negative"};
  };
  std::optional<WindowReport> failed;
  if (input.buttons && !failed) failed = fault(3, input.buttons->first);
  if (input.buttons && !failed) failed = fault(4, input.buttons->second);
  if (!failed) failed = fault(0, input.width);
  if (!failed) failed = fault(1, input.height);
  if (input.third && !failed) failed = fault(2, *input.third);
  if (failed) return *failed;
  return KernelWindowMetrics{input.width, input.height, input.third, input.buttons};
}

std::variant<std::shared_ptr<AppCore>, AppStartFailure> AppCore::start(CoreStartRecord record, StartFacts facts,
                                                                       StartParts parts) {
  if (parts.os_ports) {
    // Every slot but the optional ones is filled by the native host; an
    // empty one is a broken invariant of the record.
    if (const auto empty = parts.os_ports->empty_required_slots(); !empty.empty()) {
      base::panic("the OS ports record reached the app core with slot " + std::to_string(empty.front()) +
                  " empty");
    }
    if (!parts.log) parts.log = parts.os_ports->core_log;
    if (!parts.drawing_thread) parts.drawing_thread = parts.os_ports->drawing_thread;
    if (!record.home_region && parts.os_ports->locale) record.home_region = parts.os_ports->locale->home_region();
  }
  auto log = parts.log ? parts.log : diagnostic_core_log();
  if (parts.os_ports) {
    std::string empty;
    for (const std::uint8_t slot : parts.os_ports->empty_optional_slots()) {
      empty += (empty.empty() ? "" : ",") + std::to_string(slot);
    }
    log->write_line("os_ports optional_empty slots=" + empty);
  }
  // The task runtime and the binding's task set on it.
  runtime::RuntimeOptions options;
  options.name = "app-binding-runtime";
  options.worker_threads = std::max(2u, std::thread::hardware_concurrency());
  options.clock = parts.clock;
  auto rt = runtime::Runtime::start(std::move(options));
  if (!rt) return AppStartFailure{0, rt.error().message};
  auto running = std::make_unique<RunningCore>();
  running->runtime = *std::move(rt);
  running->tasks.emplace(running->runtime->handle());
  const auto clock = running->runtime->handle().clock();
  g_build_channel.store(record.build_channel.value_or(3));
  // TODO: the root owner's fallback region comes from the OS locale port
  // once the OS ports are built; the start record carries the region the
  // native host found.
  // TODO: the built-in phone metadata (start failure kind 4 when it does not
  // load).
  log->write_line("host os_text_scale " + float_text(facts.os_text_scale));
  // The interpreter kernel on this thread, its program timers posted to the
  // drawing thread.
  InterpreterKernelParts kernel_parts;
  kernel_parts.drawing_thread = parts.drawing_thread;
  // TODO: the definition delivery driver hands the program its first
  // definition (input 52) once it runs in the app core; until then the
  // program starts with an empty loaded state, so windows open (and render
  // nothing) as they did before the kernel ran here.
  kernel_parts.definition =
      parts.definition ? std::move(parts.definition) : std::make_shared<interpreter::kernel::DefinitionState>();
  std::shared_ptr<InterpreterKernel> interpreter = InterpreterKernel::start(std::move(kernel_parts));
  if (!interpreter) return AppStartFailure{3, "timers: the timer thread did not start"};
  std::shared_ptr<Kernel> kernel = interpreter;
  // The binding's shared parts over the drawing-thread port.
  running->binding.emplace(make_binding_parts(parts.drawing_thread,
                                              std::weak_ptr<app_binding::KernelPort>(interpreter), clock,
                                              record.data_folder, *log));
  // The client runtime, with the binding's screen-data bridge.
  ClientCompositionPorts client_ports;
  client_ports.screen_data = std::make_shared<ScreenDataBridge>(
      running->binding->drawing_thread, running->binding->link, running->binding->waits.changes, clock, log);
  if (parts.os_ports) {
    client_ports.device_secrets = parts.os_ports->device_only_secrets;
    client_ports.roots = parts.os_ports->os_roots;
    client_ports.proxies = parts.os_ports->proxy;
  }
  auto composed = compose_client_runtime(record.local_backend, record.data_folder, running->runtime->handle(),
                                         std::move(client_ports), record.build_channel);
  if (auto* failure = std::get_if<CompositionFailure>(&composed)) {
    stop_binding_parts(*std::move(running->binding), *log);
    (void)kernel->stop_timers();
    return AppStartFailure{failure->kind, failure->message};
  }
  const ClientBackend client_backend = std::get<ComposedClient>(composed).backend;
  running->client = std::get<ComposedClient>(composed).runtime;
  spawn_diagnostics_watchers(*running->tasks, std::get<ComposedClient>(composed), log);
  running->reduced_motion = facts.reduced_motion;
  running->os_text_scale = facts.os_text_scale;
  // The kernel's first text scale and motion setting.
  kernel->set_text_scale(app_text_scale(*running));
  kernel->set_reduced_motion(facts.reduced_motion);
  // The launch account, waited for at most `launch_wait` on the core's clock.
  auto launch = runtime::block_on(running->runtime->handle(),
                                  wait_launch_account(running->client, clock, parts.launch_wait));
  LaunchAnswer answer = launch.value_or(LaunchAnswer{});
  if (answer.wait == LaunchWait::not_standing) {
    log->write_line("launch account not_standing limit_ms=" + std::to_string(parts.launch_wait.count()));
  }
  // TODO: the app lock (its cover port and the stored "app_lock_enabled"
  // value; a failed read counts as enabled); without a cover port the
  // runtime is told the app is not locked.
  running->client->set_app_locked(false);
  // The root owner and the sign-in capability beside it.
  auto root_owner = std::make_shared<RootOwner>(log, running->client, record.home_region, facts.launch_purpose);
  root_owner->set_chosen_region(std::get<ComposedClient>(composed).chosen_region);
  auto sign_in = SignInCapability::start(root_owner, log, /*passkeys=*/false);
  root_owner->add_shell_listener(sign_in);
  // The desktop vocabulary; a document that does not parse stops what was
  // built and fails the start.
  auto vocabulary = parse_vocabulary_document(parts.vocabulary_text ? *parts.vocabulary_text
                                                                    : std::string(desktop_vocabulary_text()));
  if (!vocabulary) {
    const ShutdownClock shutdown_clock = ShutdownClock::at(clock->now(), 0ns);
    std::vector<std::shared_ptr<ThreadEnding>> endings{kernel->stop_timers()};
    shut_down(*log, shutdown_clock, std::move(running), std::move(endings));
    return AppStartFailure{3, "vocabulary: " + vocabulary.error().message};
  }
  // The UI-definition delivery: the first program from the store or the
  // built-in seed, then the backend's.
  {
    DefinitionDeliveryParts delivery;
    delivery.data_folder = record.data_folder;
    delivery.vocabulary = *vocabulary;
    delivery.drawing_thread = running->binding->drawing_thread;
    delivery.clock = clock;
    delivery.spawn = [tasks = *running->tasks](runtime::Async<void> work) { (void)tasks.spawn(std::move(work)); };
    // The client runtime's network and its environment's API origin (none
    // while no environment is known: the delivery then asks no backend and
    // keeps the stored tiers and the seed), and the seed key store over the
    // device-only secrets.
    delivery.network = client_backend.definition_network();
    delivery.seed_keys = client_backend.seed_keys(std::make_shared<CoreLogSink>(log));
    delivery.kernel = interpreter_program(kernel);
    delivery.log = log;
    if (answer.account) delivery.account = answer.account->account_id();
    delivery.platform = record.platform;
    delivery.app_language = record.app_language;
    auto started = DefinitionDeliveryRun::start(std::move(delivery));
    if (!started) {
      const ShutdownClock shutdown_clock = ShutdownClock::at(clock->now(), 0ns);
      std::vector<std::shared_ptr<ThreadEnding>> endings{kernel->stop_timers()};
      shut_down(*log, shutdown_clock, std::move(running), std::move(endings));
      return AppStartFailure{3, "definitions: " + started.error()};
    }
    running->delivery = *std::move(started);
  }
  RootScopeRecord launch_record;
  if (answer.account) {
    launch_record.kind = 1;
    launch_record.admission = admission_of(*answer.account);
    launch_record.account = answer.account;
    log->write_line(std::string("root scope launch=account admission=") +
                    (launch_record.admission == 0 ? "known" : "unknown"));
  } else {
    log->write_line("root scope launch=no_account");
  }
  // The root-scope slot takes the launch, then the first publication.
  auto put = root_owner->put_root_scope(std::move(launch_record));
  if (const auto* pending = std::get_if<std::uint8_t>(&put); pending && *pending != 255) {
    root_owner->drive_and_publish(*kernel, *pending);
  }
  // TODO: the initial source updates, the sources' watchers and the feature
  // bindings' listeners, once the screen-data sources are built.
  log->write_line("core started tasks=" + std::to_string(running->tasks->live()));
  std::shared_ptr<AppCore> core(new AppCore);
  core->log_ = std::move(log);
  core->clock_ = clock;
  core->kernel_ = std::move(kernel);
  core->root_owner_ = std::move(root_owner);
  core->sign_in_ = std::move(sign_in);
  core->os_ports_ = std::move(parts.os_ports);
  core->platform_ = record.platform;
  core->app_language_ = record.app_language;
  core->running_ = std::move(running);
  return core;
}

AppCore::~AppCore() {
  owner_.check("AppCore::~AppCore");
  // A core that was never stopped still ends its runtime's threads.
  if (running_) running_->runtime->shutdown_background(5000ms);
}

bool AppCore::running() const {
  std::lock_guard lock(host_mutex_);
  return running_ != nullptr;
}

std::chrono::steady_clock::time_point AppCore::shutdown_keeping(std::chrono::nanoseconds kept) {
  owner_.check("AppCore::shutdown_keeping");
  const ShutdownClock clock = ShutdownClock::at(clock_->now(), kept);
  std::unique_ptr<RunningCore> core;
  {
    std::lock_guard lock(host_mutex_);
    core = std::move(running_);
  }
  if (!core) return clock.end;
  std::vector<std::shared_ptr<ThreadEnding>> endings{
      kernel_->stop_delivery(), core->delivery ? core->delivery->stop() : nullptr, kernel_->stop_timers()};
  root_owner_->release_root_scope();
  shut_down(*log_, clock, std::move(core), std::move(endings));
  return clock.end;
}

WindowReport AppCore::open_window(std::uint64_t window, const WindowMetricsInput& metrics,
                                  std::shared_ptr<WindowOutput> output) {
  owner_.check("AppCore::open_window");
  auto converted = convert_metrics(metrics);
  if (auto* report = std::get_if<WindowReport>(&converted)) return *report;
  const WindowSample before = window_sample(*kernel_);
  if (!kernel_->open_window(window, std::get<KernelWindowMetrics>(converted), std::move(output))) {
    return WindowReport{WindowReport::Kind::not_taken, 0, {}};
  }
  std::optional<double> pane_width;
  {
    std::lock_guard lock(host_mutex_);
    if (running_) pane_width = running_->client->pane_width();
  }
  if (pane_width) kernel_->set_pane_width(window, false, *pane_width);
  host_presence_step(before, window_sample(*kernel_));
  if (root_owner_->note_window_opened()) {
    std::shared_ptr<DefinitionDeliveryRun> delivery;
    {
      std::lock_guard lock(host_mutex_);
      if (running_) delivery = running_->delivery;
    }
    if (delivery) delivery->window_opened();
  }
  if (root_owner_->root_scope_running(window)) {
    root_owner_->present_root(*kernel_, window, root_owner_->current_root_screen(), false);
  }
  return WindowReport{WindowReport::Kind::taken, 0, {}};
}

WindowReport AppCore::set_window_metrics(std::uint64_t window, const WindowMetricsInput& metrics) {
  owner_.check("AppCore::set_window_metrics");
  auto converted = convert_metrics(metrics);
  if (auto* report = std::get_if<WindowReport>(&converted)) return *report;
  kernel_->set_window_metrics(window, std::get<KernelWindowMetrics>(converted));
  return WindowReport{WindowReport::Kind::taken, 0, {}};
}

void AppCore::close_window(std::uint64_t window) {
  owner_.check("AppCore::close_window");
  const WindowSample before = window_sample(*kernel_);
  kernel_->close_window(window);
  root_owner_->forget_held_shell(window);
  {
    std::lock_guard lock(host_mutex_);
    if (running_) {
      if (running_->key_window == window) running_->key_window.reset();
    }
  }
  host_presence_step(before, window_sample(*kernel_));
  // TODO: the artifact mounts of the window close once the mounts are built.
}

bool AppCore::window_command(std::uint64_t window, std::uint8_t command, std::uint32_t argument) {
  owner_.check("AppCore::window_command");
  if (kernel_->window_command(window, command, argument)) return true;
  // A dismissal the kernel did not take goes to the gate's listeners; the
  // answer stays false.
  if (command == 0) {
    if (auto gate = kernel_gate()) gate->window_command(app_binding::WindowCommand{command, argument, window});
  }
  return false;
}

bool AppCore::window_command_available(std::uint64_t window, std::uint8_t command, std::uint32_t argument) {
  owner_.check("AppCore::window_command_available");
  if (kernel_->window_command_available(window, command, argument)) return true;
  if (command != 0) return false;
  auto gate = kernel_gate();
  return gate && gate->window_command_available(app_binding::WindowCommand{command, argument, window});
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> AppCore::default_action(std::uint64_t window,
                                                                               std::optional<std::uint64_t> node) {
  owner_.check("AppCore::default_action");
  return kernel_->default_action(window, node);
}

std::vector<std::string> AppCore::window_tab_titles(std::uint64_t window) {
  owner_.check("AppCore::window_tab_titles");
  return kernel_->window_tab_titles(window);
}

void AppCore::drag_pane_width(std::uint64_t window, double width, bool final) {
  owner_.check("AppCore::drag_pane_width");
  kernel_->set_pane_width(window, true, width);
  if (!final) return;
  const auto read_back = kernel_->pane_width(window);
  if (!read_back) return;
  std::lock_guard lock(host_mutex_);
  if (running_) (void)running_->tasks->spawn(running_->client->set_pane_width(*read_back));
}

void AppCore::saved_shell_received(std::uint64_t window, std::vector<std::uint8_t> shell) {
  owner_.check("AppCore::saved_shell_received");
  root_owner_->hold_shell(window, std::move(shell));
}

std::shared_ptr<AgentPagePictureSet> AppCore::agent_page_pictures(const json::JsonValue& blocks) {
  owner_.check("AppCore::agent_page_pictures");
  std::weak_ptr<app_binding::PictureStore> store;
  {
    std::lock_guard lock(host_mutex_);
    if (running_ && running_->binding) store = running_->binding->pictures.store;
  }
  return std::make_shared<AgentPagePictureSet>(blocks, std::move(store));
}

void AppCore::agent_page_blocks_arrived(std::string_view control_path, const json::JsonValue& blocks) {
  owner_.check("AppCore::agent_page_blocks_arrived");
  // TODO: the account's agent-page binding records the page's blocks under
  // its control path for the page's controls and starts its refresh job when
  // the record changed; until that binding exists nothing is recorded.
  (void)control_path;
  (void)blocks;
}

void AppCore::agent_page_control_pressed(std::string_view control_path, std::string_view item,
                                         const drawing_wire::PageControlPart& part) {
  owner_.check("AppCore::agent_page_control_pressed");
  // TODO: with a path, the account's agent-page binding matches the page to
  // an account scope, finds the control `item` in the page's recorded blocks
  // and starts the control write of `part` ("no control" / "sent"). No
  // account scope takes agent-page controls yet, so none matches.
  (void)item;
  (void)part;
  const std::string_view answer = control_path.empty() ? "no path" : "no account";
  log_->write_line("agent_page control answer=" + std::string(answer));
}

std::shared_ptr<app_binding::KernelGate> AppCore::kernel_gate() const {
  std::lock_guard lock(host_mutex_);
  if (!running_ || !running_->binding) return nullptr;
  return running_->binding->gate;
}

std::shared_ptr<app_binding::ClientRuntime> AppCore::client_runtime() const {
  std::lock_guard lock(host_mutex_);
  if (!running_) return nullptr;
  return running_->client;
}

std::optional<std::uint64_t> AppCore::key_window() const {
  std::lock_guard lock(host_mutex_);
  if (!running_) return std::nullopt;
  return running_->key_window;
}

std::optional<std::vector<std::uint8_t>> AppCore::saved_shell(std::uint64_t window) {
  owner_.check("AppCore::saved_shell");
  return kernel_->window_shell(window);
}

LinkOutcome AppCore::link_received(std::string_view link) {
  owner_.check("AppCore::link_received");
  if (!link_slot_) {
    // The program's callback scheme reads besides "tavrin".
    std::string further_scheme;
    if (os_ports_ && os_ports_->web_authentication) further_scheme = os_ports_->web_authentication->callback_scheme();
    link_slot_ = std::make_shared<app_binding::LinkSlot>([log = log_](std::string line) { log->write_line(line); },
                                                         std::move(further_scheme));
  }
  const auto shells = kernel_->shell_window_ids();
  const std::optional<std::uint64_t> shell =
      shells.empty() ? std::nullopt : std::optional<std::uint64_t>(shells.front());
  return link_slot_->receive(link, shell) == app_binding::LinkSlot::Received::unread ? LinkOutcome::unread
                                                                                      : LinkOutcome::held;
}

void AppCore::app_diagnostic_received(AppDiagnostic diagnostic) {
  owner_.check("AppCore::app_diagnostic_received");
  std::lock_guard lock(host_mutex_);
  if (!running_) return;
  // The record's telemetry fields; a crash record's number is its
  // exception type, and its details are its call stack.
  app_binding::app_diagnostic::Diagnostic fields_of;
  fields_of.kind = app_binding::app_diagnostic::kind_of(diagnostic.kind).value_or(app_binding::app_diagnostic::Kind::crash);
  if (fields_of.kind == app_binding::app_diagnostic::Kind::crash) fields_of.exception_type = diagnostic.number;
  if (diagnostic.seconds) fields_of.hang_seconds = *diagnostic.seconds;
  fields_of.app_build = diagnostic.app_build;
  fields_of.os_version = diagnostic.os_version;
  fields_of.call_stack = diagnostic.details;
  if (const auto telemetry = running_->client->telemetry()) {
    telemetry->record("app_diagnostic", app_binding::app_diagnostic::telemetry_fields(fields_of),
                      telemetry->elapsed_seconds());
  }
  log_->write_line("app_diagnostic kind=" + diagnostic.kind);
}

void AppCore::push_service_registration_changed(PushChannelOutcome outcome) {
  owner_.check("AppCore::push_service_registration_changed");
  std::lock_guard lock(host_mutex_);
  if (!running_) return;
  // TODO: push registration keeps the channel's digest and registers it with
  // the account once the account's push requests are built; without a
  // channel it stays unregistered.
  switch (outcome.kind) {
    case PushChannelOutcome::Kind::none:
      log_->write_line("push channel none");
      break;
    case PushChannelOutcome::Kind::obtained:
      log_->write_line("push channel obtained ends_ms=" + std::to_string(outcome.ends_unix_ms));
      break;
    case PushChannelOutcome::Kind::refused:
      log_->write_line("push channel refused code=" + std::to_string(outcome.code));
      break;
  }
}


void AppCore::host_presence_step(const WindowSample& before, const WindowSample& after) {
  std::optional<HostEffects> effects;
  {
    std::lock_guard lock(host_mutex_);
    if (!running_) return;
    const PresenceFacts facts = presence_facts(*running_);
    effects = presence_step(*log_, *running_, before, facts, after, facts);
  }
  apply_host_effects(*kernel_, effects);
}

void AppCore::set_window_visible(std::uint64_t window, bool visible) {
  owner_.check("AppCore::set_window_visible");
  const WindowSample before = window_sample(*kernel_);
  kernel_->set_window_visible(window, visible);
  const WindowSample after = window_sample(*kernel_);
  host_presence_step(before, after);
  // TODO: the artifact mounts are told the window's visibility and whether
  // the first shell window is hidden, once the mounts are built.
}

void AppCore::set_app_activity(std::uint8_t activity) {
  owner_.check("AppCore::set_app_activity");
  const WindowSample before = window_sample(*kernel_);
  kernel_->set_app_activity(activity);
  const WindowSample after = window_sample(*kernel_);
  host_presence_step(before, after);
  // TODO: every artifact mount is told whether the app is inactive, once the
  // mounts are built.
}

void AppCore::set_window_key(std::uint64_t window, bool key) {
  owner_.check("AppCore::set_window_key");
  const WindowSample sample = window_sample(*kernel_);
  if (std::find(sample.open.begin(), sample.open.end(), window) == sample.open.end()) return;
  {
    std::lock_guard lock(host_mutex_);
    if (!running_) return;
    if (key) {
      running_->key_window = window;
    } else if (running_->key_window == window) {
      running_->key_window.reset();
    }
  }
  host_presence_step(sample, sample);
}

void AppCore::unlock_app(std::uint64_t window) {
  owner_.check("AppCore::unlock_app");
  // TODO: the app lock starts the owner authentication for the cover of
  // `window`; this build wears no cover, so a press has nothing to unlock.
  log_->write_line("app_lock unlock window=" + std::to_string(window) + " cover=none");
}

void AppCore::sign_out_from_app_lock() {
  owner_.check("AppCore::sign_out_from_app_lock");
  // TODO: the app lock signs the account out from its cover once it is built.
  log_->write_line("app_lock sign_out cover=none");
}

void AppCore::set_reduced_motion(bool on) {
  owner_.check("AppCore::set_reduced_motion");
  {
    std::lock_guard lock(host_mutex_);
    if (running_) {
      running_->reduced_motion = on;
      log_->write_line("host reduced_motion " + std::string(flag_text(on)));
    }
  }
  // TODO: the companion figure is told first once it is built.
  kernel_->set_reduced_motion(on);
}

void AppCore::set_os_text_scale(double scale) {
  owner_.check("AppCore::set_os_text_scale");
  log_->write_line("host os_text_scale " + float_text(scale));
  double current = scale;
  {
    std::lock_guard lock(host_mutex_);
    if (running_) {
      running_->os_text_scale = scale;
      current = app_text_scale(*running_);
    }
  }
  // TODO: the protected-screen host gets the same scale once it is built.
  kernel_->set_text_scale(current);
}

void AppCore::set_displays_asleep(bool asleep) {
  owner_.check("AppCore::set_displays_asleep");
  change_presence_fact([asleep](PresenceFacts& facts) { facts.displays_asleep = asleep; });
}

void AppCore::set_session_locked(bool locked) {
  owner_.check("AppCore::set_session_locked");
  change_presence_fact([locked](PresenceFacts& facts) { facts.session_locked = locked; });
}

namespace {

// "hang_up={settled|left} files={written|unopened:<kind>|left}".
std::string sleep_preparation_text(const std::optional<client_protocol::client_runtime::SleepOutcome>& outcome) {
  std::string text = "hang_up=";
  text += outcome && outcome->call_settled ? "settled" : "left";
  text += " files=";
  if (!outcome || !outcome->flushed) {
    text += "left";
  } else if (*outcome->flushed == client_protocol::telemetry_uploader::kFolderUsable) {
    text += "written";
  } else {
    text += "unopened:" + std::string(io_failure_kind(*outcome->flushed));
  }
  return text;
}

}  // namespace

void AppCore::will_sleep() {
  owner_.check("AppCore::will_sleep");
  log_->write_line("host will_sleep");
  change_presence_fact([](PresenceFacts& facts) { facts.sleeping = true; });
  // The client runtime's sleep preparation, driven to its end on this thread
  // under the host lock; it keeps its own 1.5 s deadline.
  std::lock_guard lock(host_mutex_);
  if (!running_) return;
  const auto backend = running_->client->backend();
  if (!backend) return;
  client_protocol::client_runtime::SleepPorts ports;
  // TODO: the call stack's hang-up and its settling wait, and the telemetry
  // uploader's commands, once the call audio path and the uploader run in
  // the client runtime; without them no call runs and nothing is flushed.
  auto outcome = runtime::block_on(running_->runtime->handle(),
                                   client_protocol::client_runtime::prepare_for_sleep(backend->shared(), std::move(ports)));
  log_->write_line("host sleep_prepared " + sleep_preparation_text(outcome));
}

void AppCore::did_wake() {
  owner_.check("AppCore::did_wake");
  log_->write_line("host did_wake");
  {
    std::lock_guard lock(host_mutex_);
    if (running_) {
      if (const auto backend = running_->client->backend()) backend->did_wake();
    }
  }
  change_presence_fact([](PresenceFacts& facts) { facts.sleeping = false; });
  log_->write_line("host calendar_changed");
  kernel_->calendar_changed();
}

// A host fact that changes no window: both samples are the one taken before
// the change, and the host-presence step runs under the host lock.
void AppCore::change_presence_fact(const std::function<void(PresenceFacts&)>& change) {
  const WindowSample sample = window_sample(*kernel_);
  std::optional<HostEffects> effects;
  {
    std::lock_guard lock(host_mutex_);
    if (!running_) return;
    const PresenceFacts before = presence_facts(*running_);
    PresenceFacts after = before;
    change(after);
    running_->session_locked = after.session_locked;
    running_->displays_asleep = after.displays_asleep;
    running_->sleeping = after.sleeping;
    effects = presence_step(*log_, *running_, sample, before, sample, after);
  }
  apply_host_effects(*kernel_, effects);
}

void AppCore::network_path_changed(bool satisfied) {
  owner_.check("AppCore::network_path_changed");
  bool was_unsatisfied = false;
  std::shared_ptr<DefinitionDeliveryRun> delivery;
  {
    std::lock_guard lock(host_mutex_);
    if (!running_) return;
    was_unsatisfied = running_->network_unsatisfied;
    running_->network_unsatisfied = !satisfied;
    const std::uint64_t generation = ++running_->network_generation;
    log_->write_line("host NetworkPath { satisfied: " + std::string(flag_text(satisfied)) +
                     ", generation: " + std::to_string(generation) + " }");
    if (const auto backend = running_->client->backend()) {
      // The generation is the path's identifier; it stays far below the
      // signed range.
      backend->network_path_changed(static_cast<std::int64_t>(generation & INT64_MAX), satisfied ? 1 : 0);
    }
    delivery = running_->delivery;
  }
  // Only a change between satisfied and not satisfied reaches the delivery;
  // the first report counts from a satisfied path.
  if (delivery && satisfied == was_unsatisfied) {
    if (satisfied) {
      delivery->network_regained();
    } else {
      delivery->network_lost();
    }
  }
}

void AppCore::calendar_changed() {
  owner_.check("AppCore::calendar_changed");
  {
    std::lock_guard lock(host_mutex_);
    if (running_) {
      if (const auto backend = running_->client->backend()) backend->calendar_changed();
    }
  }
  // TODO: the screen-data sources' calendar update, once they are built.
  log_->write_line("host calendar_changed");
  kernel_->calendar_changed();
}

void AppCore::memory_pressure_received(std::uint8_t level) {
  owner_.check("AppCore::memory_pressure_received");
  {
    std::lock_guard lock(host_mutex_);
    if (!running_) return;
    const std::string name = level == 0 ? "warning" : "critical";
    record_host_event(*running_, "memory_warning", "level", name);
    log_->write_line("host memory_pressure " + name);
    // TODO: the open browser live view goes to the background once it is
    // built.
  }
  kernel_->memory_pressure();
}

void AppCore::location_level_changed(std::uint8_t level) {
  owner_.check("AppCore::location_level_changed");
  std::lock_guard lock(host_mutex_);
  // TODO: the screen-data sources receive the location level once they are
  // built; the running core keeps it until then.
  if (running_) running_->location_level = level;
}

void AppCore::set_window_brightness(std::uint8_t brightness) {
  owner_.check("AppCore::set_window_brightness");
  std::shared_ptr<app_binding::PictureStore> store;
  {
    std::lock_guard lock(host_mutex_);
    if (!running_) return;
    running_->window_brightness = brightness;
    if (running_->binding) store = running_->binding->pictures.store;
  }
  if (store) store->set_brightness(brightness != 0);
}

}  // namespace tavrin::app_core
