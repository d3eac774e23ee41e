#pragma once

// The running program of the interpreter kernel: its windows, mounted screen
// instances, pending actions and timers, and the per-input collector of what
// an input changed (`InputEffects`). `Running::apply_input` is the input
// dispatcher; `Running::build_outputs` turns an input's effects into its
// ordered outputs, settling the queued instance changes within a budget of
// 32 passes; `Running::apply_shell_step` carries out one window step.
//
// The neighbouring components the program calls (the navigation shell, the
// render planner and message builder, the screen-instance binding, the seen
// marks, the delivery moments) are reached through `ProgramPorts`; each port
// has a stand-in that does only what it says.
//
// Owner: the kernel's thread, under the kernel's state lock.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/interpreter/src/binding/screen_data/session.h"
#include "core/interpreter/src/runtime/instance/mounted_tree.h"
#include "core/interpreter/src/runtime/kernel/kernel_types.h"

namespace tavrin::interpreter::render::wire {
struct InstanceMessage;
}  // namespace tavrin::interpreter::render::wire

namespace tavrin::interpreter::kernel {

class Running;
struct InputEffects;

struct InputContext {
  ClockReading moment;
  Kernel* kernel = nullptr;
};

// ------------------------------------------------------------ shell events

// An event addressed to one window's navigation shell.
struct ShellEvent {
  std::uint8_t event_case = 0;
  std::uint64_t id = 0;
  std::uint64_t action = 0;
  std::uint8_t flag = 0;
  std::string name = {};
  json::JsonValue value = {};
};

// One slot of a window's render that may hold a screen instance.
struct SlotNode {
  std::uint64_t id = 0;
  // The slot's sight byte (0..6; 5 and 6 are visible).
  std::uint8_t sight = 0;
  json::JsonObject arguments;
  // The slot's kind byte, as the shell gives it.
  std::uint8_t kind = 0;
};

// A window's render as the shell planned it: its node ids, its slots and
// the render-wire bytes of its window change.
struct WindowRender {
  std::set<std::uint64_t> nodes;
  std::vector<SlotNode> slots;
  std::vector<std::uint8_t> window_change;
};

struct MountRequest {
  std::uint64_t slot = 0;
  // 0 component, 1 device-owner lock (route), 2 overlay, 3 default component,
  // 4 call surface, 5 flow backdrop, 6 public mount.
  std::uint8_t request_case = 0;
  std::optional<std::string> text;
  json::JsonObject arguments;
  std::uint8_t presentation = 0;
};

struct ShellStep {
  std::optional<std::uint64_t> reselected;
  // The window's call-card phase after the step (0..5), when the shell
  // reports one.
  std::optional<std::uint8_t> call_phase;
  std::uint8_t outcome = 0;
  std::optional<WindowRender> window_render;
  bool late = false;
  std::vector<std::uint64_t> unmount_ids;
  std::vector<MountRequest> mount_requests;
  std::vector<std::pair<std::uint64_t, ActionOutcome>> action_outcomes;
  std::vector<std::uint64_t> refresh_ids;
  std::vector<json::JsonValue> value_deliveries;
  std::vector<std::uint64_t> handler_ids;
};

// How a window's navigation state reads a window command.
struct CommandReading {
  enum class Kind : std::uint8_t { shell_event_17, refresh, find, shell_event_6, text, help, other };
  Kind kind = Kind::other;
  std::uint64_t instance = 0;
  json::JsonValue payload = {};
  std::string text = {};
};

// Where a command that the window does not read falls back to: a tap on an
// instance, or a named tap (the instance's tap of that name).
struct FallbackTarget {
  std::uint64_t instance = 0;
  std::optional<std::string> name;
};

// What a window command means in the window's current state.
struct WindowCommandRoute {
  struct Nothing {};
  struct Shell {
    ShellEvent event;
  };
  struct InstanceCommand {
    std::string name;
    std::uint64_t instance = 0;
  };
  struct Tap {
    std::uint64_t instance = 0;
    json::JsonValue value;
  };
  std::variant<Nothing, Shell, InstanceCommand, Tap> value;
};

// ---------------------------------------------------------- instance state

// One queued change of one mounted instance.
struct InstanceChange {
  struct Navigation {  // 0
    std::uint8_t request_case = 0;
    std::string name;
    json::JsonValue arguments;
    std::uint64_t action = 0;
  };
  struct NodeEvent {  // 1
    std::string name;
    json::JsonValue arguments;
    std::uint8_t flags = 0;
  };
  struct NamedValue {  // 2
    std::string name;
    json::JsonValue value;
    std::string text;
  };
  struct ActionRequest {  // 3
    std::optional<std::uint64_t> answer_id;
    InstanceEvent event;
  };
  struct ScreenDataLoad {  // 4
    std::uint64_t chain = 0;
  };
  struct FollowerDeliveries {  // 5
    std::uint64_t chain = 0;
  };
  struct Delay {  // 6
    std::uint64_t action = 0;
    std::uint64_t seconds = 0;
    std::uint32_t nanoseconds = 0;
  };
  struct ChainEnd {  // 7
    std::uint64_t action = 0;
  };
  using Change = std::variant<Navigation, NodeEvent, NamedValue, ActionRequest, ScreenDataLoad, FollowerDeliveries,
                              Delay, ChainEnd>;

  std::shared_ptr<InstancePlace> place;
  std::optional<std::uint64_t> window;
  std::uint64_t instance = 0;
  std::uint8_t window_flag = 0;
  Change change;
};

// A mounted screen instance as the kernel keeps it.
// TODO: the screen-instance binding's mounted instance (value scope, binding
// roots, nested navigation, confirmation states) joins this record.
struct MountedScreen {
  std::string screen;
  // The window it stands in, none for an instance with a host of its own.
  std::optional<std::uint64_t> window;
  std::shared_ptr<InstancePlace> place;
  json::JsonObject params;
  std::map<std::string, json::JsonValue> locals;
  std::uint8_t sight = 0;
  bool visible = false;
  bool rerender = false;
  bool inactive = false;
  std::vector<std::pair<Boxed, std::uint32_t>> pictures;
  std::set<std::string> held_panel_places;
  // The language its texts are formatted in (0 en, 1 ko, 2 ja, 3 tr, 4 zh-Hant).
  std::uint8_t language = 0;
  // The runtime-path picture slots of its nodes, by (render id, slot): slot 0
  // of the prop "runtime_path", 1 of "badge_runtime_path". State 2 holds the
  // token of the picture the node asked for.
  struct RuntimePath {
    std::uint8_t state = 0;
    std::uint64_t token = 0;
  };
  std::map<std::pair<std::uint64_t, std::uint8_t>, RuntimePath> runtime_paths;
  // Chat-card sources registered with it, by registration id (from 1, never
  // given twice within the instance): the source and its description.
  std::map<std::uint64_t, std::pair<Boxed, std::string>> sources;
  std::uint64_t next_source = 1;
  // The action executor's state: its parked chains and mount generation.
  std::shared_ptr<action::InstanceActions> actions = nullptr;
  // Its instance in the program's screen-data session, when it declared
  // screen data.
  std::optional<std::uint64_t> screen_data;
  // Set once its screen data first arrived.
  bool data_loaded = false;
  // The mounted tree its render ids live in; none before it is planned.
  std::shared_ptr<const instance::MountedInstance> tree;
};

struct WindowState {
  WindowRecord record;
  std::shared_ptr<RenderSink> sink;
  bool visible = false;
  bool flag = false;
  std::optional<double> pane_width;
  std::set<std::uint64_t> nodes;
  std::vector<std::uint64_t> slots;
  // The kind byte of each slot of the current render.
  std::map<std::uint64_t, std::uint8_t> slot_kinds;
  // Whether the window lets its nodes take input now.
  bool takes_input = true;
  // The call-card phase: 0 no call, 1 the call screen alone, 2 minimized,
  // 3 shown, 4 folded, 5 expanded.
  std::uint8_t call_phase = 0;
  std::optional<json::JsonValue> input_record;
};

// ----------------------------------------------------------------- effects

struct PendingWindowChange {
  std::uint64_t window = 0;
  std::shared_ptr<RenderSink> sink;
  std::vector<std::uint8_t> bytes;
};

// The passes one input may spend settling, shared by the settle pass, the
// recursive window steps and the 'shown' cycles.
struct PassBudget {
  std::uint32_t passes = 32;
  std::optional<KernelFault> fault;
  // Takes one pass; false (and the did-not-settle fault) when none is left.
  bool spend(const InputEffects& effects);
};

struct InputEffects {
  std::optional<KernelOutput> headline;
  std::deque<InstanceChange> instance_changes;
  std::vector<PendingWindowChange> window_changes_before;
  std::vector<KernelOutput> render_outputs;
  std::vector<KernelOutput> departures;
  std::vector<PendingWindowChange> window_changes_after;
  std::vector<KernelOutput> outputs;
  std::vector<KernelOutput> root_outputs;
  std::vector<MountNote> mount_notes;
  std::vector<KernelFault> faults;
  std::vector<KernelOutput> window_outputs;
  std::vector<KernelOutput> binding_outputs;
  std::set<std::uint64_t> touched_instances;
  bool pictures_changed = false;

  // The distinct (kind, text) notes of the instances with changes waiting.
  [[nodiscard]] std::vector<std::pair<std::uint8_t, std::optional<std::string>>> moving_mounts() const;
  // Window changes before, render outputs, departures, window changes after,
  // outputs; each list left empty.
  [[nodiscard]] std::vector<KernelOutput> take_outputs();
};

// A hold as a timer delay: whole seconds and nanoseconds.
struct HoldDelay {
  std::uint64_t seconds = 0;
  std::uint32_t nanoseconds = 0;
  friend bool operator==(const HoldDelay&, const HoldDelay&) = default;
};

// Seconds as a hold delay: negative, not a number, too large for 64-bit
// seconds or below 2^-31 s give zero; the nanoseconds are the exact value
// rounded to nearest, ties to even, carried into the seconds.
[[nodiscard]] HoldDelay hold_delay_of(double seconds);

// The hold index of a call-card phase: 0 mount hold (phase 2), 1 short hold
// (phase 3), 2 expand hold (phase 5); none otherwise.
[[nodiscard]] std::optional<std::uint8_t> hold_index_of(std::uint8_t phase);

// ------------------------------------------------------------------- ports

struct ShownNotice {
  std::uint64_t instance = 0;
  std::uint64_t value = 0;
};

// The neighbours the program calls. Every member has a stand-in.
struct ProgramPorts {
  // The navigation shell's plan of one window for an event.
  // TODO: the navigation shell plans steps; the stand-in plans none.
  std::function<std::optional<ShellStep>(const Running&, std::uint64_t window, const WindowState&, const ShellEvent&)>
      plan_step;
  // The first render of a newly opened window.
  // TODO: the navigation shell's first plan; the stand-in plans none.
  std::function<std::optional<WindowRender>(const Running&, std::uint64_t window, const WindowState&)> first_render;
  // The render-wire builder of the changed instance trees; runs the settle
  // pass first. TODO: the render-wire writer adds its messages; the stand-in
  // settles and writes none.
  std::function<void(Running&, const InputContext&, InputEffects&, PassBudget&)> build_messages;
  // The render step of one mounted instance, called after the settle pass
  // for every mounted instance in ascending id: its whole tree the first
  // time, then a transaction when something changed, else null.
  // TODO: the screen-instance binding plans the instance's tree and yields
  // its messages; the stand-in renders nothing.
  std::function<std::shared_ptr<const render::wire::InstanceMessage>(Running&, std::uint64_t instance,
                                                                     MountedScreen&)>
      render_instance;
  // Opens the sink of an instance's render messages on its first message;
  // none drops them.
  std::shared_ptr<RenderSinkFactory> instance_sinks;
  // Mounts one screen; its first changes. TODO: the screen-instance binding
  // mounts the compiled component; the stand-in keeps the name and arguments.
  std::function<std::optional<std::vector<InstanceChange::Change>>(Running&, std::uint64_t id, const MountRequest&,
                                                                   MountedScreen&)>
      mount;
  // Resumes an action chain of a mounted instance; its changes.
  // TODO: the action executor runs the chain; the stand-in ends it.
  std::function<std::vector<InstanceChange::Change>(Running&, std::uint64_t instance, ActionOutcome)> run_chain;
  // Resumes the chain parked under request `action`, and runs the cue list
  // of the step waiting under it; their changes. The stand-ins hand the
  // outcome to `run_chain` and cue nothing.
  std::function<std::vector<InstanceChange::Change>(Running&, std::uint64_t instance, std::uint64_t action,
                                                    ActionOutcome)>
      finish_chain;
  std::function<std::vector<InstanceChange::Change>(Running&, std::uint64_t instance, std::uint64_t action)>
      cue_chain;
  // Hands an event to a mounted instance; its changes.
  // TODO: the screen-instance binding's event handling; the stand-in has none.
  std::function<std::vector<InstanceChange::Change>(Running&, std::uint64_t instance, const InstanceEvent&)>
      deliver_event;
  // The seen marks: notices now due, and the next tick.
  // TODO: the seen marks of the screen-data binding; the stand-in has none.
  std::function<std::vector<ShownNotice>(Running&, const std::set<std::uint64_t>& touched,
                                         const std::vector<ShownNotice>& delivered)>
      shown_notices;
  std::function<std::optional<std::pair<std::uint64_t, std::uint32_t>>(Running&, const ClockReading&)> seen_tick;
  // The delivery signals now due. TODO: the delivery-moment state machine;
  // the stand-in gives none.
  std::function<std::vector<DeliverySignal>(Running&)> delivery_moments;
  // The window's reading of a command, and its fallback target for a command
  // it does not read. TODO: the navigation shell reads commands; the
  // stand-ins read none and name no target.
  std::function<std::optional<CommandReading>(const Running&, std::uint64_t window, const WindowState&,
                                              std::uint32_t command, std::uint32_t argument)>
      command_target;
  std::function<std::optional<FallbackTarget>(const Running&, std::uint64_t window, const WindowState&, bool primary)>
      fallback_target;
  // Whether a mounted instance handles an event of that name, and the value
  // of its tap (its named tap when a name is given), if it takes one.
  // TODO: the screen-instance binding's handlers; the stand-ins handle none.
  std::function<bool(const Running&, std::uint64_t instance, std::string_view name)> handles_event;
  std::function<std::optional<json::JsonValue>(const Running&, std::uint64_t instance,
                                               const std::optional<std::string>& name)>
      takes_tap;
  // Runs an instance's handler for a command text; its changes.
  // TODO: the screen-instance binding's command handlers; the stand-in has none.
  std::function<std::vector<InstanceChange::Change>(Running&, std::uint64_t instance, std::string_view command)>
      run_command;

  // Fills every empty member with its stand-in.
  void fill_stand_ins();
};

// ----------------------------------------------------------------- program

class Running {
 public:
  Running(ProgramPorts ports, std::shared_ptr<DefinitionState> definition, std::uint8_t start_mode);

  // The input dispatcher: 1 taken, 0 refused; the payload is consumed.
  std::uint8_t apply_input(KernelInput input, const InputContext& context, InputEffects& effects);
  // Whether the pre-check keeps the input from the program.
  [[nodiscard]] bool refuses_input(const KernelInput& input) const;
  [[nodiscard]] bool refuses_target(std::uint64_t instance, std::uint64_t node) const;

  [[nodiscard]] std::vector<KernelOutput> build_outputs(const InputContext& context, InputEffects effects,
                                                        bool closing);
  void settle(const InputContext& context, InputEffects& effects, PassBudget& budget);
  // Renders every mounted instance through the render step and queues the
  // render-wire message of each that has one.
  void render_instances(InputEffects& effects);

  // The window-step machinery.
  [[nodiscard]] std::optional<ShellStep> plan_shell_step(std::uint64_t window, const ShellEvent& event) const;
  // The step's outcome; 255 when nothing was applied.
  std::uint8_t send_shell_event(std::uint64_t window, const ShellEvent& event, const InputContext& context,
                                InputEffects& effects, PassBudget& budget);
  void apply_shell_step(std::uint64_t window, ShellStep step, const InputContext& context, InputEffects& effects,
                        PassBudget& budget);

  void push_instance_changes(InputEffects& effects, std::uint64_t instance,
                             std::vector<InstanceChange::Change> changes) const;
  void resume_action_chain(std::uint64_t instance, ActionOutcome outcome, InputEffects& effects);
  // Resumes the chain waiting under request `action`.
  void resume_action_chain(std::uint64_t instance, std::uint64_t action, ActionOutcome outcome, InputEffects& effects);
  // Arms a program timer; its id. Ids start at 1 and are never reused.
  std::uint64_t next_sequence(std::uint64_t seconds, std::uint32_t nanoseconds, TimerEntry entry,
                              InputEffects& effects);
  void unmount_instance(std::uint64_t instance, InputEffects& effects);
  // Makes the window's hold timer match its call-card phase: cancels one no
  // longer wanted, keeps one for the same hold, else arms one; a zero hold
  // tells the window at once (ShellEvent 41), spending a pass.
  void arm_hold_timer(std::uint64_t window, const InputContext& context, InputEffects& effects, PassBudget& budget);
  // The "call-card-fold" motion's parameter of the loaded definition; zero
  // when there is nothing to read.
  [[nodiscard]] HoldDelay call_card_fold_duration(std::string_view parameter) const;
  bool close_window(std::uint64_t window, InputEffects& effects);
  [[nodiscard]] std::optional<std::uint64_t> window_of_node(std::uint64_t node) const;
  // What a window command means now; reads the program only.
  [[nodiscard]] WindowCommandRoute parse_window_command(std::uint64_t window, std::uint32_t command,
                                                        std::uint32_t argument) const;
  // Input 51.
  std::uint8_t window_command(std::uint64_t window, std::uint32_t command, std::uint32_t argument,
                              const InputContext& context, InputEffects& effects);
  // 3 for a reserved name or an instance that is not mounted, 255 when its
  // handlers answered with changes (recorded).
  std::uint8_t deliver_instance_event(const InstanceEvent& event, std::uint64_t instance, InputEffects& effects);
  // 1 when the instance is mounted (its command's changes are recorded).
  std::uint8_t run_instance_command(std::uint64_t instance, std::string_view command, InputEffects& effects);
  void open_window_step(std::uint64_t window, InputEffects& effects);
  // Input 52: installs the delivered definition, tells every window and
  // leaves the definition announcement as the input's headline.
  std::uint8_t definition_delivered(DeliveredDefinition delivered, const InputContext& context,
                                    InputEffects& effects);
  // The screen-data session's clock reading of the input's moment.
  [[nodiscard]] static screen_data::Instant session_instant(const InputContext& context);
  // Mounts the screen data a mounted instance declares; its parameters and
  // lookups are evaluated against `owner`. 0 when the instance is not
  // mounted. TODO: the screen-instance binding calls it for the compiled
  // screen's data declaration once the instance is stored; the mount port's
  // stand-in declares none, so until then no mounted instance loads.
  std::uint8_t mount_screen_data(std::uint64_t instance, screen_data::ScreenDataMount mount,
                                 const expression::EvaluationScope& owner, const InputContext& context,
                                 InputEffects& effects);
  // Whether the instance's screen data has a next page to ask for.
  [[nodiscard]] bool screen_data_pages(std::uint64_t instance) const;
  // Carries out the session's outputs in order: requests for the host,
  // timers, changed and loaded instances.
  void apply_session_outputs(screen_data::SessionOutputs outputs, InputEffects& effects);
  // The screen-data inputs (answers, changed sources, refreshes, language,
  // next page) and the session's timers.
  std::uint8_t screen_data_answer(in::ScreenDataAnswer& answer, const InputContext& context, InputEffects& effects);
  std::uint8_t screen_sources_changed(in::ScreenSourcesChanged& changed, const InputContext& context,
                                      InputEffects& effects);
  std::uint8_t refresh_screen_data(const InputContext& context, InputEffects& effects);
  std::uint8_t screen_data_next_page(const in::NextPage& page, const InputContext& context, InputEffects& effects);
  std::uint8_t screen_data_timer(const timer::ScreenData& timer, const InputContext& context, InputEffects& effects);
  // At the moment of the input being applied.
  void unmount_screen_data(std::uint64_t instance, InputEffects& effects);
  // Stores a planned render in the window and queues its window change.
  void store_render(std::uint64_t window, WindowRender& render, bool late, InputEffects& effects);

  // What the program keeps.
  std::shared_ptr<DefinitionState> definition;
  std::map<std::uint64_t, WindowState> windows;
  std::map<std::uint64_t, MountedScreen> instances;
  std::map<std::uint64_t, std::uint64_t> first_aliases;
  std::map<std::uint64_t, std::uint64_t> second_aliases;
  std::vector<std::pair<std::string, std::shared_ptr<const json::JsonValue>>> environment_roots;
  double text_scale = 1;
  std::uint32_t reduced_motion = 0;
  // 0 active, 1 inactive, 2 no program.
  std::uint8_t app_activity = 0;
  std::uint8_t app_state = 0;
  std::map<std::string, json::JsonValue> panel_places;
  std::map<std::uint64_t, TimerEntry> timers;
  std::map<std::uint64_t, std::uint64_t> pending_actions;
  std::optional<std::uint64_t> clock_timer;
  std::uint64_t calendar_epoch = 0;
  std::optional<ClockReading> calendar_moment;
  std::uint8_t start_mode = 0;
  Boxed account;
  Boxed session;
  std::optional<std::vector<std::string>> page_order;
  // The screen-data sources requests are routed to, and the session that
  // loads the mounted instances' screen data.
  std::shared_ptr<screen_data::RegisteredSources> screen_sources = std::make_shared<screen_data::RegisteredSources>();
  // TODO: the account scope's account name reaches the session's router once
  // the account moments carry it; until then requests carry none.
  std::unique_ptr<screen_data::ScreenDataSession> screen_data =
      std::make_unique<screen_data::ScreenDataSession>(screen_sources, std::string(), std::string("en"));
  // The monotonic moment of the input being applied, as the session reads it.
  screen_data::Instant screen_data_moment{};

  // Kept between inputs by output building.
  std::vector<std::pair<Boxed, std::uint32_t>> pictures;
  std::map<std::uint64_t, json::JsonValue> window_input_records;
  std::set<std::string> unheld_panel_places;

  ProgramPorts ports;

 private:
  std::uint64_t next_timer_ = 1;
  std::uint8_t timer_fired(std::uint64_t timer, const InputContext& context, InputEffects& effects);
  void handle_change(InstanceChange record, const InputContext& context, InputEffects& effects, PassBudget& budget);
};

}  // namespace tavrin::interpreter::kernel
