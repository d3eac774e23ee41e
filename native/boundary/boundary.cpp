#include "native/boundary/boundary.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "core/app-binding/app_core/app_core.h"
#include "core/app-binding/picture_holds.h"
#include "core/app-binding/drawing_wire/batch.h"
#include "core/app-binding/drawing_wire/pure_questions.h"
#include "core/app-binding/drawing_wire/to_core.h"
#include "core/base/diagnostic_log.h"
#include "core/native-strings/native_strings.h"
#include "core/base/panic.h"
#include "core/runtime/clock.h"
#include "native/boundary/agent_page_picture_host.h"
#include "native/boundary/drawing_queue.h"
#include "native/host/host_start.h"
#include "native/host/last_run_end.h"
#include "native/host/host_reports.h"
#include "native/host/last_run_records.h"
#include "native/host/native_threads.h"
#include "native/host/sdk_inbox.h"
#include "platform/os-stand-ins/os_stand_ins.h"

namespace tavrin::boundary {
namespace {

namespace dw = drawing_wire;
namespace lre = native_host::last_run_end;
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kCoreHandle = 1;
constexpr std::uint32_t kStackGuaranteeBytes = 14872;
constexpr int kFailFastCode = 7;
constexpr std::chrono::seconds kStopBudget{5};
// What stop keeps of the app core's 5 s for its own end (log wait, marking).
constexpr std::chrono::milliseconds kStopReserve{250};
constexpr std::chrono::seconds kLogWaitLimit{30};

// The running core's record.
struct NativeSession {
  NativeSession(std::shared_ptr<DrawingQueue> queue, std::shared_ptr<Surfaces> surfaces,
                native_host::HostParts host)
      : queue(std::move(queue)), surfaces_shared(std::move(surfaces)), surfaces(*surfaces_shared),
        host(std::move(host)) {}

  // Shared with the app core's drawing-thread port, which holds it weakly.
  std::shared_ptr<DrawingQueue> queue;
  // Shared with the host's services, which push to it on this thread.
  std::shared_ptr<Surfaces> surfaces_shared;
  Surfaces& surfaces;
  native_host::HostParts host;
  // The run's core. This build refuses every capture run, so a session
  // always holds the app core.
  std::shared_ptr<app_core::AppCore> core;
  std::uint64_t user_input_count = 0;
  // The pictures handed to the desktop under hold numbers.
  app_binding::PictureHolds picture_holds;
  // The pictures of the agent pages the desktop stands.
  AgentPagePictureHost agent_pages;
  // The ends of the native threads the session started; stop waits for them.
  // TODO: the updater and the hang watch join the session as their
  // components are built, each with its thread's end here.
  std::vector<std::shared_ptr<app_core::ThreadEnding>> threads;
};

// The shared object through which a window's render output leaves the core.
// TODO: it carries the drawing queue's handles once the interpreter kernel
// renders into windows; until then it names its window only.
class SessionWindowOutput final : public app_core::WindowOutput {
 public:
  explicit SessionWindowOutput(std::uint64_t window) : window_(window) {}
  [[nodiscard]] std::uint64_t window() const override { return window_; }

 private:
  std::uint64_t window_;
};

// Keeping a window out of screen capture has no X11 form: the window stays
// capturable, and the first request says so once in the log.
bool exclude_from_capture(bool excluded) {
  static std::once_flag logged;
  std::call_once(logged, [] { diagnostic_log::log("native", "capture_exclusion supported=false"); });
  return !excluded;
}

enum class SlotState : std::uint8_t { never_started, start_refused, running, stopped };

struct SessionSlot {
  std::mutex mutex;
  SlotState state = SlotState::never_started;
  std::thread::id drawing_thread;
  std::unique_ptr<NativeSession> session;
  std::vector<std::uint8_t> batch;  // the session batch buffer
};

SessionSlot& slot() {
  static SessionSlot* the_slot = new SessionSlot;  // lives to the process's end
  return *the_slot;
}

std::atomic<bool> in_call{false};
thread_local std::vector<std::uint8_t> pure_batch;

std::string panic_place(std::string_view text) {
  constexpr std::string_view kPrefix = "panicked at ";
  const std::string_view first_line = text.substr(0, text.find('\n'));
  if (!first_line.starts_with(kPrefix)) return {};
  std::string place(first_line.substr(kPrefix.size()));
  while (!place.empty() && place.back() == ':') place.pop_back();
  std::vector<std::string> parts;
  for (std::size_t start = 0;;) {
    const std::size_t slash = place.find_first_of("/\\", start);
    parts.push_back(place.substr(start, slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  std::size_t from = parts.size() - 1;
  for (std::size_t i = parts.size(); i-- > 0;) {
    if (parts[i] == "src") {
      from = i == 0 ? 0 : i - 1;
      break;
    }
  }
  std::string joined;
  for (std::size_t i = from; i < parts.size(); ++i) {
    if (!joined.empty()) joined += '/';
    joined += parts[i];
  }
  return joined;
}

void panic_hook(std::string_view text) {
  diagnostic_log::log_and_wait("panic", text);
  std::vector<std::string> lines;
  if (std::string place = panic_place(text); !place.empty()) lines.push_back(std::move(place));
  lre::write_fault("panic", std::nullopt, lines, lre::LockTaking::try_only);
}

// The one-time entry setup.
void run_entry_setup() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (!base::install_panic_hook(&panic_hook)) {
      base::panic("the process's panic policy is set once, by the process's entry point");
    }
    // The TLS client of this build keeps no process-wide provider to install.
    // TODO: install it here once the transport has one.
    diagnostic_log::log("native", "entry panic_policy=true crypto_provider=false");
  });
}

TavrinSlice* fill(TavrinSlice* out, const std::vector<std::uint8_t>& buffer) {
  out->ptr = buffer.data();
  out->len = buffer.size();
  return out;
}

std::span<const std::uint8_t> bytes_of(const std::uint8_t* ptr, std::size_t len) {
  if (ptr == nullptr || len == 0) return {};
  return {ptr, len};
}

[[noreturn]] void not_taken(std::string_view export_name, std::uint64_t kind) {
  raise_fault(std::string(export_name) + " does not take a message of kind " + std::to_string(kind));
}

// The session call discipline: in-call flag, slot lock, handle and thread.
// The caller holds the returned lock for the call; `release` clears the flag.
class SessionCall {
 public:
  enum class Lookup : std::uint8_t { needs_session, session_optional };

  SessionCall(std::string_view export_name, std::uint64_t handle, Lookup lookup)
      : export_name_(export_name), lock_(claim(export_name)) {
    SessionSlot& s = slot();
    switch (s.state) {
      case SlotState::never_started:
      case SlotState::stopped:
        foreign(handle);
      case SlotState::start_refused:
        check_thread(s);
        if (lookup == Lookup::needs_session) foreign(handle);
        break;
      case SlotState::running:
        if (handle != kCoreHandle) foreign(handle);
        check_thread(s);
        session_ = s.session.get();
        break;
    }
  }

  ~SessionCall() {
    lock_.unlock();
    in_call.store(false);
  }

  [[nodiscard]] NativeSession* session() const { return session_; }

  // Encodes the batch into the session buffer, freeing the previous one.
  TavrinSlice* answer(TavrinSlice* out, dw::Batch batch) {
    std::vector<std::uint8_t> encoded = dw::encode_batch(batch);
    slot().batch.swap(encoded);
    return fill(out, slot().batch);
  }

  static std::unique_lock<std::mutex> claim(std::string_view export_name) {
    if (in_call.exchange(true)) {
      raise_fault(std::string(export_name) + " was called before the previous call of the boundary returned");
    }
    return std::unique_lock(slot().mutex);
  }

 private:
  [[noreturn]] void foreign(std::uint64_t handle) const {
    raise_fault(std::string(export_name_) + " was given " + std::to_string(handle) +
                ", which is not the running core's handle");
  }

  void check_thread(const SessionSlot& s) const {
    if (std::this_thread::get_id() != s.drawing_thread) {
      raise_fault(std::string(export_name_) + " was called on a thread that is not the drawing thread");
    }
  }

  std::string_view export_name_;
  std::unique_lock<std::mutex> lock_;
  NativeSession* session_ = nullptr;
};

app_core::WindowMetricsInput metrics_input(const dw::WindowMetricsReport& report) {
  app_core::WindowMetricsInput input{report.width, report.height, report.title_band, std::nullopt};
  if (report.buttons) input.buttons = std::pair{report.buttons->centre_line, report.buttons->trailing_edge};
  return input;
}

dw::WindowReportAnswer report_answer(const app_core::WindowReport& report) {
  switch (report.kind) {
    case app_core::WindowReport::Kind::taken:
      return {dw::WindowReportAnswer::Kind::taken, 0, {}};
    case app_core::WindowReport::Kind::not_taken:
      return {dw::WindowReportAnswer::Kind::not_taken, 0, {}};
    case app_core::WindowReport::Kind::fault:
      break;
  }
  return {dw::WindowReportAnswer::Kind::fault, report.measure, report.text};
}

// The window kinds, handed to the app core's window model on this thread.
// None when the message is not one of them.
std::optional<std::optional<dw::ToCoreAnswer>> dispatch_window(NativeSession& session, const dw::ToCore& message) {
  app_core::AppCore& core = *session.core;
  using Told = std::optional<dw::ToCoreAnswer>;
  const std::uint64_t kind = message.kind();
  if (const auto* opened = message.get_if<dw::WindowOpened>()) {
    if (auto shell = session.host.saved_shells->give(opened->window)) {
      core.saved_shell_received(opened->window, *std::move(shell));
    }
    // TODO: a taken window queues its surface change once the window's
    // surface is built.
    const auto report = core.open_window(opened->window, metrics_input(opened->metrics),
                                         std::make_shared<SessionWindowOutput>(opened->window));
    if (report.kind == app_core::WindowReport::Kind::taken) {
      if (auto reason = native_host::OpenWindows::foreign_handle(opened->os_window)) {
        raise_fault("window " + std::to_string(opened->window) +
                    " was reported open with a handle that is none of the app's: " + *reason);
      }
      session.host.open_windows->opened(opened->window, opened->os_window);
    }
    return Told(dw::ToCoreAnswer(kind, report_answer(report)));
  }
  if (const auto* metrics = message.get_if<dw::WindowMetrics>()) {
    const auto report = core.set_window_metrics(metrics->window, metrics_input(metrics->metrics));
    return Told(dw::ToCoreAnswer(kind, report_answer(report)));
  }
  if (const auto* closed = message.get_if<dw::WindowClosed>()) {
    // While the system shuts down, the window's shell is kept first.
    // TODO: protected screens and panels and chat files forget the window
    // too, once they are built.
    if (session.host.observation && session.host.observation->shutting_down()) {
      session.host.saved_shells->keep(closed->window, core.saved_shell(closed->window));
    }
    core.close_window(closed->window);
    session.host.open_windows->closed(closed->window);
    session.host.alerts->forget_window(closed->window);
    return Told();
  }
  if (const auto* pressed = message.get_if<dw::WindowCommandPressed>()) {
    const bool taken = core.window_command(pressed->window, static_cast<std::uint8_t>(pressed->command.command),
                                           pressed->command.index);
    return Told(dw::ToCoreAnswer(kind, dw::FlagAnswer{taken}));
  }
  if (const auto* available = message.get_if<dw::WindowCommandAvailable>()) {
    const bool can = core.window_command_available(
        available->window, static_cast<std::uint8_t>(available->command.command), available->command.index);
    return Told(dw::ToCoreAnswer(kind, dw::FlagAnswer{can}));
  }
  if (const auto* asked = message.get_if<dw::DefaultAction>()) {
    return Told(dw::ToCoreAnswer(kind, dw::DefaultActionAnswer{core.default_action(asked->window, asked->instance)}));
  }
  if (const auto* titles = message.get_if<dw::WindowTabTitles>()) {
    return Told(dw::ToCoreAnswer(kind, dw::TextListAnswer{core.window_tab_titles(titles->window)}));
  }
  if (const auto* drag = message.get_if<dw::PaneWidthDrag>()) {
    core.drag_pane_width(drag->window, drag->width, drag->ended);
    return Told();
  }
  if (const auto* visible = message.get_if<dw::WindowVisible>()) {
    core.set_window_visible(visible->window, visible->visible);
    return Told();
  }
  if (const auto* blockers = message.get_if<dw::WindowBlockers>()) {
    session.host.open_windows->set_blockers(blockers->window, blockers->blockers);
    return Told();
  }
  if (const auto* key = message.get_if<dw::WindowKey>()) {
    core.set_window_key(key->window, key->key);
    return Told();
  }
  if (const auto* asked = message.get_if<dw::WindowPlaceAsked>()) {
    return Told(dw::ToCoreAnswer(kind, dw::WindowPlaceAnswer{session.host.window_places->place(asked->arrangement)}));
  }
  if (const auto* settled = message.get_if<dw::WindowPlaceSettled>()) {
    session.host.window_places->settle(settled->arrangement,
                                       native_host::WindowPlace{settled->bounds, settled->maximized});
    return Told();
  }
  if (const auto* exclusion = message.get_if<dw::WindowCaptureExclusion>()) {
    if (!session.host.open_windows->is_open(exclusion->window)) {
      raise_fault("a message of kind " + std::to_string(kind) + " asks for the capture exclusion of window " +
                  std::to_string(exclusion->window) + ", which is not open");
    }
    return Told(dw::ToCoreAnswer(kind, dw::FlagAnswer{exclude_from_capture(exclusion->excluded)}));
  }
  return std::nullopt;
}

// Keeps the shell of every open window (none forgets a kept one).
void store_open_shells(NativeSession& session) {
  for (const std::uint64_t window : session.host.open_windows->windows()) {
    session.host.saved_shells->keep(window, session.core->saved_shell(window));
  }
}

dw::LinkOutcomeAnswer link_answer(app_core::LinkOutcome outcome) {
  using Case = dw::LinkOutcomeAnswer::Case;
  switch (outcome) {
    case app_core::LinkOutcome::other_prod:
    case app_core::LinkOutcome::other_dev:
    case app_core::LinkOutcome::other_alpha:
      return {Case::other_channel, static_cast<std::uint8_t>(outcome)};
    case app_core::LinkOutcome::unread:
      return {Case::unread, 0};
    case app_core::LinkOutcome::held:
      return {Case::held, 0};
    case app_core::LinkOutcome::opened:
      return {Case::opened, 0};
  }
  return {Case::unread, 0};
}

// The app kinds handed to the app core on this thread. None when the
// message is not one of them.
std::optional<std::optional<dw::ToCoreAnswer>> dispatch_app(NativeSession& session, const dw::ToCore& message) {
  using Told = std::optional<dw::ToCoreAnswer>;
  app_core::AppCore& core = *session.core;
  if (const auto* activity = message.get_if<dw::AppActivityChanged>()) {
    core.set_app_activity(static_cast<std::uint8_t>(activity->activity));
    if (activity->activity != dw::AppActivity::active) store_open_shells(session);
    return Told();
  }
  if (const auto* link = message.get_if<dw::LinkReceived>()) {
    // A waiting browser sign-in takes its callback link first.
    if (session.host.web_authentication && session.host.web_authentication->offer_link(link->link)) {
      return Told(dw::ToCoreAnswer(message.kind(), dw::LinkOutcomeAnswer{dw::LinkOutcomeAnswer::Case::web_sign_in, 0}));
    }
    return Told(dw::ToCoreAnswer(message.kind(), link_answer(core.link_received(link->link))));
  }
  if (const auto* alert = message.get_if<dw::AlertAnswered>()) {
    session.host.alerts->answered(alert->request, alert->confirmed);
    return Told();
  }
  if (const auto* unlock = message.get_if<dw::AppLockUnlock>()) {
    core.unlock_app(unlock->window);
    return Told();
  }
  if (message.get_if<dw::AppLockSignOut>()) {
    core.sign_out_from_app_lock();
    return Told();
  }
  return std::nullopt;
}

// The picture holds and the screen instances' questions the session answers
// itself. None when the message is not one of them.
std::optional<std::optional<dw::ToCoreAnswer>> dispatch_pictures(NativeSession& session, const dw::ToCore& message) {
  using Told = std::optional<dw::ToCoreAnswer>;
  if (const auto* released = message.feature_if<dw::PictureReleased>()) {
    if (session.picture_holds.release(released->hold) == app_binding::PictureHolds::Release::never_given) {
      raise_fault("picture_released names the hold " + std::to_string(released->hold) + ", which was never given");
    }
    return Told();
  }
  const auto* report = message.get_if<dw::InstanceReport>();
  if (report != nullptr && std::holds_alternative<dw::ClockTextAsked>(report->report) &&
      report->target.owner == dw::ReportTarget::Owner::screen) {
    // TODO: the interpreter kernel finds the instance's text node and formats
    // its clock declaration at the current time in the session's language
    // (clock_text::format). Until the app core hands out screen instances no
    // instance is found, and a question about an instance that is not found
    // answers the empty text.
    return Told(dw::ToCoreAnswer(118, dw::FeatureAnswer{dw::ClockTextAnswer{}}));
  }
  return std::nullopt;
}

// The agent-page kinds but the pure question 129. None when the message is
// not one of them; dropped when no app core runs.
std::optional<std::optional<dw::ToCoreAnswer>> dispatch_agent_pages(NativeSession& session,
                                                                     const dw::ToCore& message) {
  using Told = std::optional<dw::ToCoreAnswer>;
  if (const auto* stood = message.feature_if<dw::TryAgentPagePicturesStood>()) {
    if (!session.core) return Told();
    session.core->agent_page_blocks_arrived(stood->control_path.value_or(std::string()), stood->blocks);
    session.agent_pages.stand(stood->pictures, session.core->agent_page_pictures(stood->blocks),
                              stood->control_path);
    return Told();
  }
  if (const auto* gone = message.feature_if<dw::AgentPagePicturesLetGo>()) {
    session.agent_pages.let_go(gone->pictures);
    return Told();
  }
  if (const auto* at = message.feature_if<dw::AgentPagePictureAt>()) {
    switch (at->what) {
      case dw::AgentPagePictureAt::Case::wanted:
        session.agent_pages.wanted(at->pictures, at->place);
        return Told();
      case dw::AgentPagePictureAt::Case::unreadable:
        session.agent_pages.unreadable(at->pictures, at->place);
        return Told();
      case dw::AgentPagePictureAt::Case::asked:
        break;
    }
    dw::ImagePictureAnswer answer;
    auto file = session.agent_pages.ready_picture(at->pictures, at->place);
    // Only the wire's formats (png, jpeg, gif) travel; another code is no
    // picture the desktop could draw, and takes no hold.
    if (file && file->format <= static_cast<std::uint8_t>(dw::ImagePictureAnswer::Format::gif)) {
      std::string path = file->file.path;
      const std::uint8_t format = file->format;
      const std::uint64_t hold = session.picture_holds.hold(
          app_binding::HeldPicture{format, std::make_shared<app_binding::HeldPictureFile>(std::move(file->file))});
      answer.picture = dw::ImagePictureAnswer::Picture{static_cast<dw::ImagePictureAnswer::Format>(format),
                                                       dw::ImagePictureAnswer::File{std::move(path), hold}};
    }
    return Told(dw::ToCoreAnswer(181, dw::FeatureAnswer{std::move(answer)}));
  }
  if (const auto* press = message.feature_if<dw::AgentPageControlPress>()) {
    // A page the host does not hold makes no call.
    const auto path = session.agent_pages.control_path(press->pictures);
    if (session.core && path) session.core->agent_page_control_pressed(*path, press->item, press->part);
    return Told();
  }
  return std::nullopt;
}

// What a session message's dispatch yields: told (no answer) or an answer.
// A refusal never returns: it is a boundary fault.
std::optional<dw::ToCoreAnswer> dispatch(NativeSession& session, const dw::ToCore& message) {
  constexpr std::string_view kSend = "tavrin_send";
  const std::uint64_t kind = message.kind();
  if (const auto* asked = message.get_if<dw::NativeText>()) {
    // The key's text in the session's language, or none for a key the
    // tables do not hold or arguments that do not fit it.
    return dw::ToCoreAnswer(
        12, dw::OptionalTextAnswer{native_strings::text_by_key(asked->key, asked->arguments, session.host.language)});
  }
  if (const auto* install = message.get_if<dw::UpdateInstall>()) {
    // No updater runs in this process (Linux has no application package):
    // an install has nothing to install.
    (void)install;
    return dw::ToCoreAnswer(189, dw::UpdateInstallStart{1});
  }
  if (message.get_if<dw::UpdateCheck>() || message.get_if<dw::UpdateLater>()) {
    raise_fault(std::string(kSend) + " was given the updater's command of kind " + std::to_string(kind) +
                " in a process that started no updater");
  }
  if (message.get_if<dw::UserInput>()) {
    ++session.user_input_count;
    return std::nullopt;
  }
  if (const auto* fault = message.get_if<dw::DrawingFault>()) {
    diagnostic_log::log("core", fault->text);
    return std::nullopt;
  }
  if (auto pages = dispatch_agent_pages(session, message)) return *std::move(pages);
  if (session.core) {
    if (auto window = dispatch_window(session, message)) return *std::move(window);
    if (auto app = dispatch_app(session, message)) return *std::move(app);
    if (auto pictures = dispatch_pictures(session, message)) return *std::move(pictures);
  }
  // Kind 1 belongs to `tavrin_start`; kinds 110 and 111 to a capture run.
  // TODO: the screen-instance kinds, the alert answers and the feature
  // groups reach a screen instance or a native service once they are built;
  // until then they are not taken.
  not_taken(kSend, kind);
}

// Tells the native services that end before the app core to end: the
// alerts answer their waiting requests false, the workers behind the OS
// ports stop taking jobs.
void end_services_before_core(NativeSession& session) {
  if (session.host.observation) {
    session.host.observation->end();
    session.threads.push_back(session.host.observation->ending());
  }
  if (session.host.hang_watch) {
    session.host.hang_watch->stop();
    session.threads.push_back(session.host.hang_watch->ending());
  }
  if (session.host.alerts) session.host.alerts->end();
  if (session.host.clipboard) {
    session.host.clipboard->end();
    session.threads.push_back(session.host.clipboard->ending());
  }
  for (const auto& worker : session.host.workers) {
    (void)worker->end();
    session.threads.push_back(worker->ending());
  }
}

// Tells the native services that end after the app core to end (the kept
// files' writers, the shell opener), then waits for every native thread of
// the session until `joined_by`; answers how many had not ended by then,
// each logged.
std::size_t end_native_services(NativeSession& session, Clock::time_point joined_by) {
  if (session.host.window_places) session.threads.push_back(session.host.window_places->end());
  if (session.host.saved_shells) session.threads.push_back(session.host.saved_shells->end());
  if (session.host.shell_opener) {
    (void)session.host.shell_opener->end();
    session.threads.push_back(session.host.shell_opener->ending());
  }
  const auto clock = runtime::system_clock();
  const std::size_t left = native_host::wait_for_native_threads(session.threads, *clock, joined_by);
  session.threads.clear();
  return left;
}

// The previous run's records go to the running core, in the order read.
void hand_over_last_run_ends(NativeSession& session) {
  for (auto& record : session.host.last_run_ends) {
    app_core::AppDiagnostic diagnostic;
    diagnostic.kind = std::string(record.kind_name());
    if (record.kind == lre::LastRunEnd::Kind::crash_with_number) diagnostic.number = record.number;
    if (record.kind == lre::LastRunEnd::Kind::hang) diagnostic.seconds = record.seconds;
    diagnostic.road = record.road;
    diagnostic.details = record.details;
    diagnostic.app_build = record.app_build;
    diagnostic.os_version = record.os_version;
    session.core->app_diagnostic_received(std::move(diagnostic));
  }
  session.host.last_run_ends.clear();
}

// Hangs that ended while the program ran reach the app core in the form of
// the record they would have left.
void hand_over_ended_hangs(NativeSession& session) {
  std::vector<std::pair<double, std::optional<std::vector<std::string>>>> ended;
  {
    std::lock_guard lock(session.host.ended_hangs->mutex);
    ended.swap(session.host.ended_hangs->ended);
  }
  const auto build = lre::build_and_os();
  for (auto& [seconds, stack] : ended) {
    diagnostic_log::log("native", "report " + native_host::host_report_text(native_host::HostReport{
                                                  native_host::HostReport::HangOver{seconds, stack}}));
    if (!build) continue;
    auto record = lre::parse(lre::format_hang(seconds, stack, build->first, build->second));
    if (!record) continue;
    session.host.last_run_ends.push_back(*std::move(record));
  }
  if (!session.host.last_run_ends.empty()) hand_over_last_run_ends(session);
}

// The OS observation's reports reach the app core in the order they came;
// after the computer's sleep and a session lock every open window's shell
// is kept.
void hand_over_host_reports(NativeSession& session) {
  using Report = native_host::HostReport;
  for (auto& report : session.host.host_reports->drain()) {
    diagnostic_log::log("native", "report " + native_host::host_report_text(report));
    app_core::AppCore& core = *session.core;
    std::visit(
        [&](auto& fact) {
          using Fact = std::decay_t<decltype(fact)>;
          if constexpr (std::is_same_v<Fact, Report::ReducedMotion>) {
            core.set_reduced_motion(fact.on);
          } else if constexpr (std::is_same_v<Fact, Report::TextScale>) {
            core.set_os_text_scale(fact.scale);
          } else if constexpr (std::is_same_v<Fact, Report::DisplaysAsleep>) {
            core.set_displays_asleep(fact.asleep);
          } else if constexpr (std::is_same_v<Fact, Report::SessionLocked>) {
            core.set_session_locked(fact.locked);
            if (fact.locked) store_open_shells(session);
          } else if constexpr (std::is_same_v<Fact, Report::WillSleep>) {
            core.will_sleep();
            store_open_shells(session);
          } else if constexpr (std::is_same_v<Fact, Report::DidWake>) {
            core.did_wake();
          } else if constexpr (std::is_same_v<Fact, Report::NetworkPath>) {
            core.network_path_changed(fact.satisfied);
          } else if constexpr (std::is_same_v<Fact, Report::CalendarChanged>) {
            core.calendar_changed();
          } else if constexpr (std::is_same_v<Fact, Report::MemoryPressure>) {
            core.memory_pressure_received(fact.critical ? 1 : 0);
          } else if constexpr (std::is_same_v<Fact, Report::LocationLevel>) {
            core.location_level_changed(fact.level);
          } else if constexpr (std::is_same_v<Fact, Report::HangOver>) {
            // Hangs come through the hang watch's own list.
            (void)fact;
          } else {
            static_assert(std::is_same_v<Fact, Report::WindowBrightness>);
            core.set_window_brightness(fact.dark ? 1 : 0);
          }
        },
        report.report);
  }
}

// Starts the app core on the calling (drawing) thread, which becomes its
// owner thread.
std::variant<std::shared_ptr<app_core::AppCore>, app_core::AppStartFailure> start_app_core(
    const dw::Launch& launch, native_host::HostParts& host) {
  app_core::CoreStartRecord record;
  record.data_folder = host.paths.data;
  record.app_language = host.language;
  // The build's channel is "prod"; the home region comes from the OS ports
  // record's locale at the app core's start.
  record.build_channel = 0;
  // TODO: the environment choice (a local backend address) once the
  // environment document is read by the app core.
  app_core::StartFacts facts;
  // TODO: the OS text scale of the OS ports record; 1 until it is built.
  facts.os_text_scale = 1.0;
  facts.app_activity = static_cast<std::uint8_t>(launch.app_activity);
  facts.launch_purpose = static_cast<std::uint8_t>(launch.purpose);
  app_core::StartParts parts;
  // The app core owns the OS ports record from here.
  parts.os_ports = std::move(host.os_ports);
  return app_core::AppCore::start(std::move(record), facts, std::move(parts));
}

std::string hresult_text(std::int32_t code) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", static_cast<std::uint32_t>(code));
  return text;
}

}  // namespace

void raise_fault(const std::string& text) {
  diagnostic_log::fault(text);
  lre::write_fault("boundary", std::nullopt, {});
  ::_exit(kFailFastCode);
}

TavrinSlice* start(TavrinSlice* out, const std::uint8_t* launch, std::size_t len) {
  run_entry_setup();
  const auto started_at = Clock::now();
  constexpr std::string_view kStart = "tavrin_start";
  // The stack guarantee: only logged.
  const auto refused = platform::set_thread_stack_guarantee(kStackGuaranteeBytes);
  diagnostic_log::log("native", "stack_guarantee thread=drawing refused code=" + hresult_text(refused.code));
  // In-call flag and slot.
  auto lock = SessionCall::claim(kStart);
  SessionSlot& s = slot();
  if (s.state != SlotState::never_started) raise_fault("tavrin_start in a process that already started its core");
  // The launch.
  auto decoded = dw::decode_message(bytes_of(launch, len));
  if (!decoded) {
    raise_fault(std::string(kStart) + " was given bytes that do not decode: " + decoded.error().display_text());
  }
  const dw::Launch* launch_record = decoded->get_if<dw::Launch>();
  if (launch_record == nullptr) not_taken(kStart, decoded->kind());
  // The wake message must be a window message; the wake window an fd.
  if (launch_record->wake_message > UINT32_MAX) {
    raise_fault("tavrin_start was given a launch whose wake cannot be posted: the wake message " +
                std::to_string(launch_record->wake_message) + " is not a window message");
  }
  const std::optional<int> wake_fd = dw::wake_descriptor(*launch_record);
  if (!wake_fd) {
    raise_fault("tavrin_start was given a launch whose wake cannot be posted: the wake window " +
                std::to_string(launch_record->wake_window) + " is not a file descriptor");
  }
  s.drawing_thread = std::this_thread::get_id();
  // The drawing queue and the surfaces exist before the native host, whose
  // services reach the drawing thread through them.
  auto queue = std::make_shared<DrawingQueue>(*wake_fd, static_cast<std::uint32_t>(launch_record->wake_message));
  auto surfaces = std::make_shared<Surfaces>();
  native_host::DrawingViews views;
  views.port = std::make_shared<DrawingQueuePort>(queue);
  views.drawing_thread = s.drawing_thread;
  views.post_message = [weak = std::weak_ptr<DrawingQueue>(queue)](dw::ToDrawing message) {
    if (auto q = weak.lock()) {
      q->push_callback([message = std::move(message)]() -> std::optional<dw::ToDrawing> { return message; });
    }
  };
  views.post_job = [weak = std::weak_ptr<DrawingQueue>(queue)](std::function<void()> job) {
    if (auto q = weak.lock()) q->push_one_shot(std::move(job));
  };
  views.push_now = [weak = std::weak_ptr<Surfaces>(surfaces)](dw::ToDrawing message) {
    if (auto pending = weak.lock()) pending->push(std::move(message));
  };
  // The native host.
  auto host = native_host::start_host(*launch_record, std::move(views));
  std::optional<dw::ToCoreAnswer> answer;
  if (!host) {
    diagnostic_log::log("native", "start refused " + host.error().printed());
    s.state = SlotState::start_refused;
    answer = dw::ToCoreAnswer(1, dw::StartOutcome{host.error()});
  } else {
    // The session's queue exists before the core, whose jobs it carries.
    auto session = std::make_unique<NativeSession>(std::move(queue), std::move(surfaces), *std::move(host));
    auto core = start_app_core(*launch_record, session->host);
    if (const auto* failure = std::get_if<app_core::AppStartFailure>(&core)) {
      // The app core shut down what it had built before it answered; its
      // failure is the refusal of case `core`, carrying its kind and text.
      const dw::StartRefusal refusal{dw::StartRefusalReason::core, failure->kind, {failure->message}};
      diagnostic_log::log("native", "start refused " + refusal.printed());
      s.state = SlotState::start_refused;
      end_services_before_core(*session);
      end_native_services(*session, Clock::now() + kStopReserve);
      answer = dw::ToCoreAnswer(1, dw::StartOutcome{refusal});
    } else {
      // No updater: a Linux process runs in no application package.
      diagnostic_log::log("native", "update none reason=no_package");
      s.session = std::move(session);
      s.session->core = std::get<std::shared_ptr<app_core::AppCore>>(std::move(core));
      s.state = SlotState::running;
      // There is no push channel on this desktop: the app core hears so at once.
      s.session->core->push_service_registration_changed(app_core::PushChannelOutcome{});
      hand_over_last_run_ends(*s.session);
      // What the push service left for the process before the core stood.
      // TODO: the app core's push handling takes the items once it is built;
      // until then the inbox only counts them.
      (void)native_host::sdk_inbox::hand_over(*s.session->host.sdk_inbox, [](auto items) {
        diagnostic_log::log("native", "sdk_inbox received count=" + std::to_string(items.size()) + " handled=none");
      });
      const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started_at);
      answer = dw::ToCoreAnswer(
          1, dw::StartOutcome{dw::StartOutcome::Launched{kCoreHandle, std::nullopt,
                                                         static_cast<std::uint64_t>(elapsed.count())}});
    }
  }
  // The first batch.
  dw::Batch batch = s.session ? s.session->surfaces.collect(std::move(answer)) : dw::Batch{std::move(answer), {}};
  std::vector<std::uint8_t> encoded = dw::encode_batch(batch);
  s.batch.swap(encoded);
  TavrinSlice* result = fill(out, s.batch);
  lock.unlock();
  in_call.store(false);
  return result;
}

TavrinSlice* send(TavrinSlice* out, std::uint64_t handle, const std::uint8_t* message, std::size_t len) {
  run_entry_setup();
  constexpr std::string_view kSend = "tavrin_send";
  auto decoded = dw::decode_message(bytes_of(message, len));
  if (!decoded) {
    raise_fault(std::string(kSend) + " was given bytes that do not decode: " + decoded.error().display_text());
  }
  if (dw::is_pure_question(decoded->kind())) {
    auto answer = dw::pure_answer(*decoded);
    if (!answer) not_taken(kSend, decoded->kind());
    std::vector<std::uint8_t> encoded = dw::encode_batch(dw::Batch{std::move(answer), {}});
    pure_batch.swap(encoded);
    return fill(out, pure_batch);
  }
  SessionCall call(kSend, handle, SessionCall::Lookup::needs_session);
  NativeSession& session = *call.session();
  auto answer = dispatch(session, *decoded);
  return call.answer(out, session.surfaces.collect(std::move(answer)));
}

TavrinSlice* take(TavrinSlice* out, std::uint64_t handle) {
  run_entry_setup();
  SessionCall call("tavrin_take", handle, SessionCall::Lookup::needs_session);
  NativeSession& session = *call.session();
  DrawingQueue::run(session.queue->drain(), session.surfaces);
  hand_over_ended_hangs(session);
  hand_over_host_reports(session);
  return call.answer(out, session.surfaces.collect(std::nullopt));
}

void stop(std::uint64_t handle) {
  run_entry_setup();
  SessionCall call("tavrin_stop", handle, SessionCall::Lookup::session_optional);
  NativeSession* session = call.session();
  auto deadline = Clock::now() + kStopBudget;
  // TODO: the native services are told to end before the app core (camera
  // view, request channel, films, agent pages, chat file texts, artifacts,
  // hang watch, worker threads, OS observation, alerts, app icon, protected
  // screens and panels, chat-file jobs, paste thread, clipboard) and after
  // it (kept files, notification center, shell opener, picture thread);
  // their threads are joined until 250 ms before the deadline.
  if (session != nullptr) end_services_before_core(*session);
  if (session != nullptr && session->core) deadline = session->core->shutdown_keeping(kStopReserve);
  // The native threads are waited for until 250 ms before the deadline; the
  // count is of those that had not ended by then.
  if (session != nullptr) {
    (void)end_native_services(*session, deadline - kStopReserve);
  } else {
    diagnostic_log::log("native", "stopped threads_left=0");
  }
  if (session != nullptr) session->surfaces.drop_all();
  diagnostic_log::wait(deadline);
  slot().state = SlotState::stopped;
}

void push_start(std::int32_t mode) {
  run_entry_setup();
  switch (mode) {
    case 0:
    case 2:
      // No OS push service exists for this program on Linux.
      diagnostic_log::log("native", "push_service supported=false");
      return;
    case 1: {
      diagnostic_log::log("native", "update none reason=push_start");
      const auto wait_from = Clock::now();
      if (auto folder = native_host::app_data_folder(); !folder) {
        diagnostic_log::log("native", "push_service no_data_folder " + folder.error().message);
      } else {
        diagnostic_log::log("native", "push_service supported=false");
      }
      diagnostic_log::wait(wait_from + kStopBudget);
      return;
    }
    default:
      raise_fault("tavrin_push_start was given " + std::to_string(mode) + ", which names no start of a process");
  }
}

std::uint32_t frame_place_wait(std::int32_t limit_ms) {
  run_entry_setup();
  const auto limit = static_cast<std::uint32_t>(limit_ms);
  if (limit == 0) return 2;
  if (limit > 1000) {
    raise_fault("tavrin_frame_place_wait was given a limit of " + std::to_string(limit) +
                " ms: one call waits 1000 ms at most");
  }
  // No compositor clock here: the thread has no frame place.
  // TODO: the compositor frame place of companion figure rendering.
  return 3;
}

void log_wait() { diagnostic_log::wait(Clock::now() + kLogWaitLimit); }

void fault_record(const std::uint8_t* text, std::size_t len) {
  const auto bytes = bytes_of(text, len);
  const auto split =
      lre::split_lines(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  lre::write_fault("drawing part", split.number, split.lines);
}

}  // namespace tavrin::boundary
