#include "core/app-binding/app_core/app_core.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <set>
#include <sstream>

#include "core/app-binding/app_core/client_runtime_composition.h"
#include "core/app-binding/app_core/core_shutdown.h"
#include "core/app-binding/app_core/desktop_vocabulary.h"
#include "core/app-binding/app_core/internal/binding_parts.h"
#include "core/app-binding/app_core/internal/core_stop.h"
#include "core/app-binding/app_core/sign_in_steps.h"
#include "core/app-binding/app_core/interpreter_kernel.h"
#include "core/app-binding/app_diagnostic_fields.h"
#include "core/app-binding/client_runtime.h"
#include "core/app-binding/tasks.h"
#include "core/base/panic.h"
#include "core/runtime/block_on.h"
#include "core/runtime/clock.h"
#include "core/runtime/race.h"
#include "core/runtime/runtime.h"

namespace tavrin::app_core {

static_assert(std::is_same_v<SteadyTime, std::chrono::steady_clock::time_point>,
              "the core's clock counts in the steady clock's instants");

// Everything start built that the shutdown stops; behind the host lock.
struct RunningCore {
  std::unique_ptr<runtime::Runtime> runtime;
  // The binding's task set: all of the core's own tasks run in it.
  std::optional<app_binding::Tasks> tasks;
  std::shared_ptr<ClientRuntime> client;
  // The kernel gate, kernel link, screen-data waits and picture store.
  std::optional<BindingParts> binding;
  // The host facts the desktop reported.
  // TODO: the host-presence step (presence, scene phase, telemetry and the
  // app lock) reads these once host telling is built.
  std::set<std::uint64_t> visible_windows;
  bool app_active = true;
  std::optional<std::uint64_t> key_window;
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

class ClockDeadline final : public runtime::StopCondition {
 public:
  ClockDeadline(std::shared_ptr<runtime::Clock> clock, runtime::Clock::time_point deadline)
      : clock_(std::move(clock)), deadline_(deadline) {}
  bool is_stopped() override { return clock_->now() >= deadline_; }
  runtime::Async<void> wait_stopped() override { co_await clock_->sleep_until(deadline_); }

 private:
  std::shared_ptr<runtime::Clock> clock_;
  runtime::Clock::time_point deadline_;
};

struct LaunchAnswer {
  LaunchWait wait = LaunchWait::not_standing;
  std::shared_ptr<AccountRuntime> account;
};

runtime::Async<LaunchAnswer> wait_launch_account(std::shared_ptr<ClientRuntime> client,
                                                 std::shared_ptr<runtime::Clock> clock,
                                                 std::chrono::milliseconds limit) {
  auto stop = std::make_shared<ClockDeadline>(clock, clock->deadline_after(limit));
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
  auto composed = compose_client_runtime(record.local_backend, record.data_folder, running->runtime->handle());
  if (auto* failure = std::get_if<CompositionFailure>(&composed)) {
    (void)kernel->stop_timers();
    return AppStartFailure{failure->kind, failure->message};
  }
  running->client = std::get<std::shared_ptr<ClientRuntime>>(composed);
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
  std::vector<std::shared_ptr<ThreadEnding>> endings{kernel_->stop_delivery(), kernel_->stop_timers()};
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
    // TODO: tell the UI-definition delivery driver that a window opened, once
    // the kernel holds one.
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
  (void)link;
  // TODO: the link slot reads the link with the program's link scheme,
  // answers another channel, holds it or opens it in the first shell window;
  // until link reading is built no link reads.
  log_->write_line("link unread");
  return LinkOutcome::unread;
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

void AppCore::set_window_visible(std::uint64_t window, bool visible) {
  owner_.check("AppCore::set_window_visible");
  kernel_->set_window_visible(window, visible);
  std::lock_guard lock(host_mutex_);
  if (!running_) return;
  const bool changed = visible ? running_->visible_windows.insert(window).second
                               : running_->visible_windows.erase(window) != 0;
  if (changed) {
    log_->write_line("host window=" + std::to_string(window) + " visible=" + (visible ? "true" : "false"));
  }
}

void AppCore::set_app_activity(std::uint8_t activity) {
  owner_.check("AppCore::set_app_activity");
  kernel_->set_app_activity(activity);
  std::lock_guard lock(host_mutex_);
  if (!running_) return;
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

}  // namespace tavrin::app_core
