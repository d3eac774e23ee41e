#pragma once

// The values that travel through the interpreter kernel: its clock reading,
// the 56 kinds of `KernelInput`, the 17 kinds of `KernelOutput`, the records
// the outputs carry and the objects that carry them out (render sinks,
// program callbacks, listeners), the program timers and the fault records.
//
// Names used for the same things elsewhere in the core (one line each, the
// kernel's name first):
//   InputEffects            the per-input batch ("KernelOutput" of the render builder)
//   WindowState             a window's mounted state ("MountedInstance" of the shell)
//   render::build_messages  the render builder's settle ("Kernel::settle" there)
//   Running::settle         binding-root evaluation ("evaluate_binding_root")
//   kinds 42, 43, 44, 37, 35 start_flow, start_shell, show_root_screen,
//                           set_app_away, set_window_shown of the app core
//   input kind 14           SetInstanceSize; the delivery driver's own input 14
//                           is its delivery-moment flag
//
// Owner: the kernel's thread, except where a type says otherwise.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/base/json_value.h"

namespace tavrin::interpreter::compile {
struct LoadedDefinition;
}  // namespace tavrin::interpreter::compile

namespace tavrin::interpreter::action {
struct ExecutorRequest;
class InstanceActions;
}  // namespace tavrin::interpreter::action

namespace tavrin::interpreter::kernel {

class Kernel;

// (Unix-epoch milliseconds, monotonic seconds, monotonic nanoseconds). Time
// texts and `device.now_epoch_ms` read the first; seen marks, paging and
// timers the monotonic pair.
struct ClockReading {
  std::int64_t epoch_ms = 0;
  std::uint64_t mono_seconds = 0;
  std::uint64_t mono_nanoseconds = 0;
  friend bool operator==(const ClockReading&, const ClockReading&) = default;
};

class KernelClock {
 public:
  virtual ~KernelClock() = default;
  [[nodiscard]] virtual ClockReading read() const = 0;
};

// A record whose form belongs to a neighbouring component (the screen-data
// session, the chat binding, the render builder); the kernel only moves it.
using Boxed = std::shared_ptr<const void>;

// ---------------------------------------------------------------- outcomes

// An action's end: done, failed with a text, or a result value.
struct ActionOutcome {
  struct Done {};
  struct Failed {
    std::string text;
  };
  struct Result {
    json::JsonValue value;
  };
  std::variant<Done, Failed, Result> value;
};

// --------------------------------------------------------------- records

struct WindowMetrics {
  double width = 0;
  double height = 0;
  std::optional<double> third;
  std::optional<std::pair<double, double>> buttons;
  friend bool operator==(const WindowMetrics&, const WindowMetrics&) = default;
};

// Where a window's render-wire messages go: the window's render sink, or the
// sink a screen instance's messages go to.
class RenderSink {
 public:
  virtual ~RenderSink() = default;
  virtual void send(const std::vector<std::uint8_t>& bytes) = 0;
};

class RenderSinkFactory {
 public:
  virtual ~RenderSinkFactory() = default;
  [[nodiscard]] virtual std::shared_ptr<RenderSink> open(std::uint64_t key) = 0;
};

struct WindowRecord {
  WindowMetrics metrics;
  // 0 and 1 primary windows, 2 and up auxiliary ones.
  std::uint8_t kind = 0;
};

// The did-not-settle fault (case 0) lists the distinct (note kind, text)
// pairs of the mounts still moving; the other cases belong to their writers.
struct MountNote {
  std::uint64_t instance = 0;
  std::uint8_t kind = 0;
  std::optional<std::string> text;
};

struct KernelFault {
  std::uint8_t fault_case = 0;
  std::vector<std::pair<std::uint8_t, std::optional<std::string>>> notes;
  std::string screen;
  std::vector<std::string> names;
  friend bool operator==(const KernelFault&, const KernelFault&) = default;
};

struct DeliverySignal {
  std::uint8_t code = 0;
  std::uint8_t flag = 0;
};

struct ScreenArrival {
  std::uint64_t id = 0;
  std::string name;
  json::JsonObject values;
};

struct PresentationDismissal {
  std::string text;
  std::uint64_t value = 0;
};

struct WindowInputChange {
  std::uint64_t window = 0;
  std::optional<json::JsonValue> record;
};

// An event handed to a screen instance's place.
struct InstanceEvent {
  std::string name;
  json::JsonValue value;
  std::uint64_t word = 0;
  // The action request the event carries, if any.
  std::optional<std::uint64_t> action;
  // The action executor's request, when the event carries one.
  std::shared_ptr<const action::ExecutorRequest> request = nullptr;
  // The number the desktop attached to the event (its meaning is the
  // instance's); 0 when none.
  std::uint32_t number = 0;
};

// Where an instance stands: its window (place kinds 0 and 1), or a host of
// its own (kind 2).
class InstancePlace {
 public:
  virtual ~InstancePlace() = default;
  // True when the event carried an action request whose outcome nobody can
  // provide.
  virtual bool deliver_event(std::uint64_t instance, std::uint8_t flag, const InstanceEvent& event) = 0;
};

struct AccountScopeEvent {
  enum class Kind : std::uint8_t { opened, admitted, released };
  Kind kind = Kind::opened;
  Boxed record;
};

// The callbacks a loaded program hands the kernel; each output that names a
// callback carries a new reference to this object.
class ProgramCallbacks {
 public:
  virtual ~ProgramCallbacks() = default;
  virtual void sink_left(std::uint64_t /*key*/) {}
  virtual void instance_left(std::uint64_t /*instance*/) {}
  virtual void pictures_changed(const std::vector<std::pair<Boxed, std::uint32_t>>& /*pictures*/) {}
  virtual void window_input_changed(const WindowInputChange& /*change*/) {}
  virtual void announce(const Boxed& /*announcement*/) {}
  virtual void fault(const KernelFault& /*fault*/) {}
  virtual void delivery_moment() {}
};

class HostRequestHandler {
 public:
  virtual ~HostRequestHandler() = default;
  virtual void handle(std::uint8_t sub_kind, const Boxed& request) = 0;
};

// ---------------------------------------------------------------- listeners

class DeliveryMomentListener {
 public:
  virtual ~DeliveryMomentListener() = default;
  // Codes 2 to 7 (the listener's operations 1 to 6).
  virtual void signal(std::uint8_t code) = 0;
  // Codes 0 and 1 with their flag.
  virtual void state(bool code, std::uint8_t flag) = 0;
  virtual void account_opened(const Boxed& record) = 0;
  virtual void account_admitted() = 0;
  virtual void account_released() = 0;
};

class ScreenArrivalListener {
 public:
  virtual ~ScreenArrivalListener() = default;
  virtual void arrived(const ScreenArrival& arrival) = 0;
};

class DismissalListener {
 public:
  virtual ~DismissalListener() = default;
  virtual void dismissed(const PresentationDismissal& dismissal) = 0;
};

class PanelPlaceListener {
 public:
  virtual ~PanelPlaceListener() = default;
  virtual void unheld(const std::set<std::string>& places) = 0;
};

struct RenderRecord {
  std::string label;
  bool transaction = false;
  std::uint64_t build_nanoseconds = 0;
  std::uint64_t send_nanoseconds = 0;
};

class RecordsListener {
 public:
  virtual ~RecordsListener() = default;
  virtual void answered(const Boxed& record) = 0;
  virtual void rendered(const RenderRecord& record) = 0;
};

// ----------------------------------------------------------------- outputs

namespace out {
struct WindowChange {  // 0
  std::shared_ptr<RenderSink> sink;
  std::vector<std::uint8_t> bytes;
};
struct InstanceRender {  // 1
  std::vector<std::uint8_t> bytes;
  std::uint64_t key = 0;
  std::shared_ptr<RenderSinkFactory> factory;
  std::shared_ptr<RenderSink> sink;
  RenderRecord record;
};
struct SinkDeparture {  // 2
  std::shared_ptr<ProgramCallbacks> callback;
  std::uint64_t key = 0;
  std::uint64_t instance = 0;
};
struct InstanceDeparture {  // 3
  std::shared_ptr<ProgramCallbacks> callback;
  std::uint64_t instance = 0;
};
struct InstanceEventOut {  // 4
  std::shared_ptr<InstancePlace> place;
  std::uint64_t instance = 0;
  std::uint8_t flag = 0;
  InstanceEvent event;
};
struct TimerArm {  // 5
  std::uint64_t seconds = 0;
  std::uint32_t nanoseconds = 0;
  std::uint64_t timer = 0;
};
struct Pictures {  // 6
  std::shared_ptr<ProgramCallbacks> callback;
  std::vector<std::pair<Boxed, std::uint32_t>> pictures;
};
struct WindowInput {  // 7
  std::shared_ptr<ProgramCallbacks> callback;
  WindowInputChange change;
};
struct Arrival {  // 8
  ScreenArrival arrival;
};
struct Dismissal {  // 9
  PresentationDismissal dismissal;
};
struct UnheldPlaces {  // 10
  std::set<std::string> places;
};
struct Announcement {  // 11
  std::shared_ptr<ProgramCallbacks> callback;
  Boxed payload;
};
struct Fault {  // 12
  std::shared_ptr<ProgramCallbacks> callback;
  KernelFault fault;
};
struct Delivery {  // 13
  DeliverySignal signal;
};
struct DeliveryCallback {  // 14
  std::shared_ptr<ProgramCallbacks> callback;
};
struct HostRequest {  // 15
  std::uint8_t sub_kind = 0;
  Boxed request;
};
struct AccountScope {  // 16
  AccountScopeEvent event;
};
}  // namespace out

struct KernelOutput {
  std::variant<out::WindowChange, out::InstanceRender, out::SinkDeparture, out::InstanceDeparture,
               out::InstanceEventOut, out::TimerArm, out::Pictures, out::WindowInput, out::Arrival, out::Dismissal,
               out::UnheldPlaces, out::Announcement, out::Fault, out::Delivery, out::DeliveryCallback, out::HostRequest,
               out::AccountScope>
      value;
  [[nodiscard]] std::uint8_t kind() const noexcept { return static_cast<std::uint8_t>(value.index()); }
};

// ------------------------------------------------------------------ inputs

// A loaded definition as the kernel holds it.
// TODO: the definition context (window settings, indexed lookups, entry
// table, start text) and the definition port's value join this record once
// the compiled definition carries them.
struct DefinitionState {
  // What the definition announcement carries.
  Boxed definition;
  std::shared_ptr<ProgramCallbacks> callbacks;
  // Sent after delivery signal code 6 when present.
  bool has_delivery_callback = false;
  // The compiled definition; none in a program built without one (tests).
  std::shared_ptr<const compile::LoadedDefinition> compiled;
};

// A definition delivered while a program runs (input 52).
struct DeliveredDefinition {
  std::shared_ptr<const compile::LoadedDefinition> compiled;
  // What its announcement carries; none announces the compiled definition.
  Boxed announcement;
};

namespace in {
struct ScreenDataAnswer {  // 0
  std::uint64_t key = 0;
  Boxed answer;
};
struct ScreenSourcesChanged {  // 1
  std::vector<std::string> sources;
  bool acknowledge = false;
  std::uint64_t value = 0;
};
struct LoadForWaiter {  // 2
  std::uint64_t waiter = 0;
  std::string scope;
  std::string source;
  json::JsonObject arguments;
};
struct RefreshScreenData {};    // 3
struct StartScopeSources {};    // 4
struct SetScreenDataLanguage {  // 5
  std::string language;
};
struct MountInstance {  // 6
  Boxed seed;
  std::uint64_t instance = 0;
};
struct UnmountInstance {  // 7
  std::uint64_t instance = 0;
};
struct WindowInstanceTimers {  // 8
  std::uint64_t window = 0;
  Boxed payload;
};
struct InstanceConfirmationTimer {  // 9
  std::uint64_t instance = 0;
  Boxed payload;
};
struct SetLocal {  // 10, and 11 alike
  std::string name;
  json::JsonValue value;
  std::uint64_t instance = 0;
  std::uint64_t word = 0;
};
struct SetLocalAt : SetLocal {};  // 11
struct ReorderMove {              // 12
  Boxed record;
  // The reorder record's one-byte tag; 3 names no target.
  std::uint8_t tag = 0;
  std::uint64_t instance = 0;
  std::uint64_t word = 0;
};
struct ReorderEnd {  // 13
  std::uint64_t instance = 0;
  std::uint64_t word = 0;
  std::uint8_t byte = 0;
};
struct SetInstanceSize {  // 14
  double width = 0;
  double height = 0;
  std::uint64_t instance = 0;
};
struct DeliverValue {  // 15
  json::JsonValue value;
  std::string name;
  std::uint64_t word = 0;
  std::uint64_t instance = 0;
};
struct RunInstanceAction {  // 16
  Boxed event;
  std::uint64_t instance = 0;
  std::uint64_t action = 0;
};
struct OpenLink {  // 17
  std::string first;
  std::string second;
  std::uint64_t window = 0;
  std::uint64_t node = 0;
};
struct InstanceItems {  // 18
  std::vector<Boxed> items;
  std::uint64_t instance = 0;
};
struct UpdateEveryInstance {  // 19
  std::vector<Boxed> items;
};
struct UpdateChatCard {  // 20
  std::vector<std::string> texts;
  bool first_flag = false;
  bool second_flag = false;
  std::uint64_t card = 0;
};
struct CloseChatCard {  // 21
  std::uint64_t card = 0;
};
struct ReleaseCardMount {  // 22
  std::uint64_t instance = 0;
  std::uint64_t mount = 0;
};
struct SetSeenItems {  // 23
  std::vector<std::pair<std::string, std::uint64_t>> items;
  std::uint64_t instance = 0;
};
struct NextPage {  // 24
  std::uint64_t instance = 0;
  std::vector<std::string> nodes;
};
struct SetInstanceParams {  // 25
  json::JsonObject params;
  std::uint64_t instance = 0;
};
struct SetInstanceVisibility {  // 26
  std::uint64_t instance = 0;
  std::uint32_t hidden = 0;
};
struct RegisterSource {  // 27
  std::string name;
  std::shared_ptr<const json::JsonValue> source;
};
struct SetInstanceSource {  // 28
  std::string name;
  std::shared_ptr<const json::JsonValue> source;
  std::uint64_t instance = 0;
};
struct SetReducedMotion {  // 29
  std::uint32_t flag = 0;
};
struct SetTextScale {  // 30
  double scale = 1;
};
struct SetPanelPlaces {  // 31
  std::map<std::string, json::JsonValue> places;
};
struct OpenWindow {  // 32
  std::uint64_t window = 0;
  WindowRecord record;
  std::shared_ptr<RenderSink> sink;
};
struct CloseWindow {  // 33
  std::uint64_t window = 0;
};
struct SetWindowVisible {  // 34
  std::uint64_t window = 0;
  std::uint8_t visible = 0;
};
struct SetWindowFlag {  // 35
  std::uint64_t window = 0;
  std::uint8_t flag = 0;
};
struct SetAppActivity {  // 36
  std::uint8_t activity = 0;
};
struct SetAppState {  // 37
  std::uint8_t state = 0;
};
struct CalendarChanged {};  // 38
struct MemoryPressure {};   // 39
struct SetWindowMetrics {   // 40
  std::uint64_t window = 0;
  WindowMetrics metrics;
};
struct SetPaneWidth {  // 41
  std::uint64_t window = 0;
  std::uint64_t pane = 0;
  double width = 0;
};
struct SetFlowStep {  // 42
  std::uint64_t window = 0;
  std::string flow;
  std::string window_name;
  std::uint8_t flag = 0;
};
struct ShowWindowRecord {  // 43
  std::uint64_t window = 0;
  std::vector<json::JsonValue> items;
};
struct RouteByName {  // 44
  std::uint64_t window = 0;
  std::string route;
};
struct AccountScopeOpened {  // 45
  Boxed account;
};
struct AccountAdmitted {};    // 46
struct AccountScopeEnded {};  // 47
struct SessionScopeOpened {   // 48
  Boxed session;
  std::optional<std::vector<std::string>> page_order;
};
struct SessionScopeEnded {};  // 49
struct Close {};              // 50
struct WindowCommand {        // 51
  std::uint64_t window = 0;
  std::uint32_t command = 0;
  std::uint32_t argument = 0;
};
struct DefinitionDelivered {  // 52
  DeliveredDefinition delivered;
};
struct FinishAction {  // 53
  std::uint64_t action = 0;
  ActionOutcome outcome;
};
struct CueAction {  // 54
  std::uint64_t action = 0;
};
struct TimerFired {  // 55
  std::uint64_t timer = 0;
};
}  // namespace in

struct KernelInput {
  std::variant<in::ScreenDataAnswer, in::ScreenSourcesChanged, in::LoadForWaiter, in::RefreshScreenData,
               in::StartScopeSources, in::SetScreenDataLanguage, in::MountInstance, in::UnmountInstance,
               in::WindowInstanceTimers, in::InstanceConfirmationTimer, in::SetLocal, in::SetLocalAt, in::ReorderMove,
               in::ReorderEnd, in::SetInstanceSize, in::DeliverValue, in::RunInstanceAction, in::OpenLink,
               in::InstanceItems, in::UpdateEveryInstance, in::UpdateChatCard, in::CloseChatCard, in::ReleaseCardMount,
               in::SetSeenItems, in::NextPage, in::SetInstanceParams, in::SetInstanceVisibility, in::RegisterSource,
               in::SetInstanceSource, in::SetReducedMotion, in::SetTextScale, in::SetPanelPlaces, in::OpenWindow,
               in::CloseWindow, in::SetWindowVisible, in::SetWindowFlag, in::SetAppActivity, in::SetAppState,
               in::CalendarChanged, in::MemoryPressure, in::SetWindowMetrics, in::SetPaneWidth, in::SetFlowStep,
               in::ShowWindowRecord, in::RouteByName, in::AccountScopeOpened, in::AccountAdmitted,
               in::AccountScopeEnded, in::SessionScopeOpened, in::SessionScopeEnded, in::Close, in::WindowCommand,
               in::DefinitionDelivered, in::FinishAction, in::CueAction, in::TimerFired>
      value;
  [[nodiscard]] std::uint8_t kind() const noexcept { return static_cast<std::uint8_t>(value.index()); }
};

// ------------------------------------------------------------------ timers

namespace timer {
struct ActionContinuation {  // 0
  std::uint64_t action = 0;
};
struct LocalFallback {  // 1
  std::string local;
  std::uint64_t repeat_seconds = 0;
  std::uint32_t repeat_nanoseconds = 0;
  std::uint64_t instance = 0;
};
struct LocalRepeat {  // 2
  std::uint64_t instance = 0;
};
struct NavigationRefresh {  // 3
  std::uint64_t window = 0;
  std::uint64_t value = 0;
};
struct ScreenData {  // 4
  std::uint64_t value = 0;
};
struct WindowHold {  // 5
  std::uint64_t window = 0;
  std::uint8_t phase = 0;
};
struct RenderWake {};   // 6
struct SeenTick {};     // 7
struct InstanceTimer {  // 8
  std::string name;
  std::uint64_t instance = 0;
  json::JsonValue value;
};
}  // namespace timer

struct TimerEntry {
  std::variant<timer::ActionContinuation, timer::LocalFallback, timer::LocalRepeat, timer::NavigationRefresh,
               timer::ScreenData, timer::WindowHold, timer::RenderWake, timer::SeenTick, timer::InstanceTimer>
      value;
  [[nodiscard]] std::uint8_t entry_case() const noexcept { return static_cast<std::uint8_t>(value.index()); }
};

}  // namespace tavrin::interpreter::kernel
