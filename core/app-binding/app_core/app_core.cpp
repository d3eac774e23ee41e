#include "core/app-binding/app_core/app_core.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <set>
#include <sstream>

#include "core/app-binding/app_core/client_runtime_composition.h"
#include "core/app-binding/app_core/core_shutdown.h"
#include "core/app-binding/app_core/definition_delivery_run.h"
#include "core/app-binding/app_core/desktop_vocabulary.h"
#include "core/app-binding/app_core/internal/binding_parts.h"
#include "core/app-binding/app_core/internal/core_stop.h"
#include "core/app-binding/app_core/sign_in_steps.h"
#include "core/app-binding/app_core/interpreter_kernel.h"
#include "core/app-binding/app_diagnostic_fields.h"
#include "core/app-binding/client_runtime.h"
#include "core/app-binding/link_slot.h"
#include "core/app-binding/tasks.h"
#include "core/base/panic.h"
#include "core/client-protocol/deadline_stop.h"
#include "core/runtime/block_on.h"
#include "core/runtime/clock.h"
#include "core/runtime/race.h"
#include "core/runtime/runtime.h"

namespace tavrin::app_core {

static_assert(std::is_same_v<SteadyTime, std::chrono::steady_clock::time_point>,
              "the core's clock counts in the steady clock's instants");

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
  // The host facts the desktop reported.
  // TODO: the host-presence step (presence, scene phase, telemetry and the
  // app lock) reads these once host telling is built.
  std::set<std::uint64_t> visible_windows;
  bool app_active = true;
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
  // The client runtime.
  ClientCompositionPorts client_ports;
  if (parts.os_ports) {
    client_ports.device_secrets = parts.os_ports->device_only_secrets;
    client_ports.roots = parts.os_ports->os_roots;
    client_ports.proxies = parts.os_ports->proxy;
  }
  auto composed = compose_client_runtime(record.local_backend, record.data_folder, running->runtime->handle(),
                                         std::move(client_ports), record.build_channel);
  if (auto* failure = std::get_if<CompositionFailure>(&composed)) {
    (void)kernel->stop_timers();
    return AppStartFailure{failure->kind, failure->message};
  }
  const ClientBackend client_backend = std::get<ComposedClient>(composed).backend;
  running->client = std::get<ComposedClient>(composed).runtime;
  // The binding's shared parts over the drawing-thread port.
  running->binding.emplace(make_binding_parts(parts.drawing_thread,
                                              std::weak_ptr<app_binding::KernelPort>(interpreter), clock,
                                              record.data_folder, *log));
  running->app_active = facts.app_activity == 0;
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
  if (!kernel_->open_window(window, std::get<KernelWindowMetrics>(converted), std::move(output))) {
    return WindowReport{WindowReport::Kind::not_taken, 0, {}};
  }
  std::optional<double> pane_width;
  {
    std::lock_guard lock(host_mutex_);
    if (running_) pane_width = running_->client->pane_width();
  }
  if (pane_width) kernel_->set_pane_width(window, false, *pane_width);
  // TODO: the host-presence step (presence, scene phase, telemetry, app
  // lock) with the before and after samples, once host telling is built.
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
  kernel_->close_window(window);
  root_owner_->forget_held_shell(window);
  {
    std::lock_guard lock(host_mutex_);
    if (running_) {
      if (running_->key_window == window) running_->key_window.reset();
      running_->visible_windows.erase(window);
    }
  }
  // TODO: the presence step and the artifact mounts, once host telling and
  // the mounts are built.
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
  // TODO: written by a task on the client runtime into the device values.
  if (running_) running_->client->set_pane_width(*read_back);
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
  const auto fields = app_binding::app_diagnostic::telemetry_fields(fields_of);
  // TODO: record the event "app_diagnostic" with `fields` and the telemetry
  // clock's seconds once the client runtime hands out its telemetry queue.
  (void)fields;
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

namespace {

std::string_view flag_text(bool flag) { return flag ? "true" : "false"; }

// The kernel's view of the windows at one moment.
struct WindowSample {
  std::uint8_t state = 2;  // 0 active, 1 inactive, 2 no program
  std::vector<std::uint64_t> open;
  std::vector<std::uint64_t> visible;
};

WindowSample window_sample(const Kernel& kernel) {
  return {kernel.window_state_byte(), kernel.window_ids(), kernel.flagged_window_ids()};
}

PresenceFacts presence_facts(const RunningCore& running) {
  return {running.session_locked, running.displays_asleep, running.sleeping};
}

// Away, or present with the app active or not.
struct Presence {
  bool away = true;
  bool app_active = false;
  friend bool operator==(const Presence&, const Presence&) = default;
};

Presence presence_of(const WindowSample& sample, const PresenceFacts& facts) {
  if (facts.session_locked || facts.displays_asleep || facts.sleeping || sample.visible.empty()) return {true, false};
  return {false, sample.state == 0};
}

std::string_view scene_phase(const Presence& presence) {
  if (presence.away) return "background";
  return presence.app_active ? "active" : "inactive";
}

std::uint32_t saturated_count(std::size_t count) {
  return count > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(count);
}

std::string screen_facts_text(const WindowSample& sample, const PresenceFacts& facts) {
  return "ScreenFacts { app_active: " + std::string(flag_text(sample.state == 0)) +
         ", open_windows: " + std::to_string(saturated_count(sample.open.size())) +
         ", visible_windows: " + std::to_string(saturated_count(sample.visible.size())) +
         ", session_locked: " + std::string(flag_text(facts.session_locked)) +
         ", displays_asleep: " + std::string(flag_text(facts.displays_asleep)) + " }";
}

// The host-presence step over the samples and facts before and after a
// change; runs under the host lock.
// TODO: the screen facts go to the client runtime, the scene phase to its
// telemetry, and the effects (app lock, figure, protected panels, live view,
// the kernel's shown flags and app-away flag) follow once those are built.
void presence_step(CoreLogPort& log, const WindowSample& before, const PresenceFacts& facts_before,
                   const WindowSample& after, const PresenceFacts& facts_after) {
  const std::string screen_before = screen_facts_text(before, facts_before);
  const std::string screen_after = screen_facts_text(after, facts_after);
  if (screen_before != screen_after) log.write_line("host " + screen_after);
  const Presence was = presence_of(before, facts_before);
  const Presence is = presence_of(after, facts_after);
  if (was == is) return;
  if (is.away) {
    log.write_line("host presence away");
  } else {
    log.write_line("host presence present active=" + std::string(flag_text(is.app_active)));
  }
  if (scene_phase(was) != scene_phase(is)) log.write_line("host scene_phase " + std::string(scene_phase(is)));
}

}  // namespace

void AppCore::set_window_visible(std::uint64_t window, bool visible) {
  owner_.check("AppCore::set_window_visible");
  const WindowSample before = window_sample(*kernel_);
  kernel_->set_window_visible(window, visible);
  const WindowSample after = window_sample(*kernel_);
  std::lock_guard lock(host_mutex_);
  if (!running_) return;
  const bool changed = visible ? running_->visible_windows.insert(window).second
                               : running_->visible_windows.erase(window) != 0;
  if (changed) {
    log_->write_line("host window=" + std::to_string(window) + " visible=" + (visible ? "true" : "false"));
  }
  const PresenceFacts facts = presence_facts(*running_);
  presence_step(*log_, before, facts, after, facts);
}

void AppCore::set_app_activity(std::uint8_t activity) {
  owner_.check("AppCore::set_app_activity");
  const WindowSample before = window_sample(*kernel_);
  kernel_->set_app_activity(activity);
  const WindowSample after = window_sample(*kernel_);
  std::lock_guard lock(host_mutex_);
  if (!running_) return;
  const PresenceFacts facts = presence_facts(*running_);
  presence_step(*log_, before, facts, after, facts);
  const bool active = activity == 0;
  if (running_->app_active == active) return;
  running_->app_active = active;
  log_->write_line(std::string("host app_active=") + (active ? "true" : "false"));
}

void AppCore::set_window_key(std::uint64_t window, bool key) {
  owner_.check("AppCore::set_window_key");
  const auto open = kernel_->window_ids();
  if (std::find(open.begin(), open.end(), window) == open.end()) return;
  std::lock_guard lock(host_mutex_);
  if (!running_) return;
  if (key) {
    running_->key_window = window;
  } else if (running_->key_window == window) {
    running_->key_window.reset();
  }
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
  std::lock_guard lock(host_mutex_);
  if (!running_) return;
  running_->reduced_motion = on;
  log_->write_line("host reduced_motion " + std::string(flag_text(on)));
}

void AppCore::set_os_text_scale(double scale) {
  owner_.check("AppCore::set_os_text_scale");
  log_->write_line("host os_text_scale " + float_text(scale));
  std::lock_guard lock(host_mutex_);
  if (running_) running_->os_text_scale = scale;
}

void AppCore::set_displays_asleep(bool asleep) {
  owner_.check("AppCore::set_displays_asleep");
  change_presence_fact([asleep](PresenceFacts& facts) { facts.displays_asleep = asleep; });
}

void AppCore::set_session_locked(bool locked) {
  owner_.check("AppCore::set_session_locked");
  change_presence_fact([locked](PresenceFacts& facts) { facts.session_locked = locked; });
}

void AppCore::will_sleep() {
  owner_.check("AppCore::will_sleep");
  log_->write_line("host will_sleep");
  change_presence_fact([](PresenceFacts& facts) { facts.sleeping = true; });
  // TODO: the client runtime's sleep preparation (at most 1.5 s), once the
  // runtime offers it.
}

void AppCore::did_wake() {
  owner_.check("AppCore::did_wake");
  log_->write_line("host did_wake");
  change_presence_fact([](PresenceFacts& facts) { facts.sleeping = false; });
  log_->write_line("host calendar_changed");
}

// A host fact that changes no window: both samples are the one taken before
// the change, and the host-presence step runs under the host lock.
void AppCore::change_presence_fact(const std::function<void(PresenceFacts&)>& change) {
  const WindowSample sample = window_sample(*kernel_);
  std::lock_guard lock(host_mutex_);
  if (!running_) return;
  const PresenceFacts before = presence_facts(*running_);
  PresenceFacts after = before;
  change(after);
  running_->session_locked = after.session_locked;
  running_->displays_asleep = after.displays_asleep;
  running_->sleeping = after.sleeping;
  presence_step(*log_, sample, before, sample, after);
}

void AppCore::network_path_changed(bool satisfied) {
  owner_.check("AppCore::network_path_changed");
  std::lock_guard lock(host_mutex_);
  if (!running_) return;
  running_->network_unsatisfied = !satisfied;
  ++running_->network_generation;
  log_->write_line("host NetworkPath { satisfied: " + std::string(flag_text(satisfied)) +
                   ", generation: " + std::to_string(running_->network_generation) + " }");
}

void AppCore::calendar_changed() {
  owner_.check("AppCore::calendar_changed");
  log_->write_line("host calendar_changed");
}

void AppCore::memory_pressure_received(std::uint8_t level) {
  owner_.check("AppCore::memory_pressure_received");
  std::lock_guard lock(host_mutex_);
  if (!running_) return;
  log_->write_line(std::string("host memory_pressure ") + (level == 0 ? "warning" : "critical"));
}

void AppCore::location_level_changed(std::uint8_t level) {
  owner_.check("AppCore::location_level_changed");
  std::lock_guard lock(host_mutex_);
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
