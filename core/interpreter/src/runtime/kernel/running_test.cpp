#include "core/interpreter/src/runtime/kernel/running.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavrin::interpreter::kernel {
namespace {

std::vector<int> kinds(const std::vector<KernelOutput>& outputs) {
  std::vector<int> result;
  for (const auto& output : outputs) result.push_back(output.kind());
  return result;
}

std::shared_ptr<DefinitionState> loaded() {
  auto state = std::make_shared<DefinitionState>();
  state->callbacks = std::make_shared<ProgramCallbacks>();
  state->has_delivery_callback = true;
  return state;
}

const InputContext kContext{{1'700'000'000'000, 10, 0}, nullptr};

TEST(InterpreterProgramOutputs, OneInputsOutputsComeInTheirGroupOrder) {
  for (const bool closing : {false, true}) {
    ProgramPorts ports;
    ports.delivery_moments = [](Running&) { return std::vector<DeliverySignal>{{6, 0}}; };
    ports.seen_tick = [](Running&, const ClockReading&) {
      return std::optional<std::pair<std::uint64_t, std::uint32_t>>({1, 0});
    };
    Running running(std::move(ports), loaded(), 5);
    running.windows[1].input_record = json::JsonValue::from_bool(true);
    running.panel_places.emplace("side", json::JsonValue());
    running.instances[3].pictures = {{std::make_shared<int>(1), 2}};

    InputEffects effects;
    effects.window_changes_after.push_back({1, nullptr, {1}});
    effects.outputs.push_back(KernelOutput{out::HostRequest{}});
    effects.departures.push_back(KernelOutput{out::InstanceDeparture{}});
    effects.render_outputs.push_back(KernelOutput{out::InstanceRender{}});
    effects.window_changes_before.push_back({1, nullptr, {0}});
    effects.window_outputs.push_back(KernelOutput{out::Arrival{}});
    effects.binding_outputs.push_back(KernelOutput{out::Dismissal{}});
    effects.root_outputs.push_back(KernelOutput{out::AccountScope{}});
    effects.faults.push_back(KernelFault{2, {}, "screen", {"a"}});
    effects.headline = KernelOutput{out::Announcement{}};
    effects.pictures_changed = true;

    const auto outputs = running.build_outputs(kContext, std::move(effects), closing);
    const std::vector<int> open_order = {0, 1, 3, 0, 15, 5, 6, 7, 8, 9, 10, 11, 12, 16, 13, 14};
    const std::vector<int> closing_order = {0, 1, 3, 0, 15, 5, 6, 8, 9, 11, 12, 16, 13, 14};
    EXPECT_EQ(kinds(outputs), closing ? closing_order : open_order) << "closing " << closing;
    // The seen-marks timer is the program's first timer, id 1.
    EXPECT_EQ(running.timers.begin()->first, 1u);
  }
}

TEST(InterpreterProgramOutputs, KeptStateIsReportedOnlyWhenItChanges) {
  ProgramPorts ports;
  ports.seen_tick = [](Running&, const ClockReading&) {
    return std::optional<std::pair<std::uint64_t, std::uint32_t>>({1, 0});
  };
  Running running(std::move(ports), loaded(), 5);
  auto picture = std::make_shared<int>(1);
  running.instances[3].pictures = {{picture, 2}};
  running.instances[4].pictures = {{picture, 2}};
  running.windows[1].input_record = json::JsonValue::from_number(1);
  running.windows[2].input_record = json::JsonValue::from_number(2);
  InputEffects first;
  first.pictures_changed = true;
  auto outputs = running.build_outputs(kContext, std::move(first), false);
  EXPECT_EQ(kinds(outputs), (std::vector<int>{5, 6, 7, 7}));
  // Two instances holding the same pair give one pair.
  EXPECT_EQ(std::get<out::Pictures>(outputs[1].value).pictures.size(), 1u);

  // Nothing changed: no pictures, no records, and no second seen-marks timer.
  InputEffects second;
  second.pictures_changed = true;
  EXPECT_TRUE(running.build_outputs(kContext, std::move(second), false).empty());

  // A removed window reports its record as gone and leaves the kept map.
  running.windows.erase(2);
  outputs = running.build_outputs(kContext, InputEffects{}, false);
  ASSERT_EQ(kinds(outputs), std::vector<int>{7});
  const auto& change = std::get<out::WindowInput>(outputs[0].value).change;
  EXPECT_EQ(change.window, 2u);
  EXPECT_FALSE(change.record.has_value());
  EXPECT_FALSE(running.window_input_records.contains(2));
}

TEST(InterpreterProgramSettle, AChangeThatKeepsFeedingItselfStopsAfterTheSharedBudget) {
  int handled = 0;
  ProgramPorts ports;
  ports.run_chain = [&](Running&, std::uint64_t, ActionOutcome) {
    ++handled;
    return std::vector<InstanceChange::Change>{InstanceChange::ScreenDataLoad{1}};
  };
  Running running(std::move(ports), loaded(), 5);
  running.instances[3];
  running.instances[4];
  running.instances[5];
  InputEffects effects;
  effects.mount_notes = {{3, 0, "home"}, {4, 0, "home"}, {5, 3, std::nullopt}, {3, 2, "banner"}, {9, 0, "gone"}};
  running.push_instance_changes(effects, 3, {InstanceChange::ScreenDataLoad{1}});
  running.push_instance_changes(effects, 5, {InstanceChange::ScreenDataLoad{1}});
  const auto outputs = running.build_outputs(kContext, std::move(effects), false);
  // Two moving chains: the first cycle and 32 more passes.
  EXPECT_EQ(handled, 2 * 33);
  ASSERT_EQ(kinds(outputs), std::vector<int>{12});
  const auto& fault = std::get<out::Fault>(outputs[0].value).fault;
  EXPECT_EQ(fault.fault_case, 0);
  using Notes = std::vector<std::pair<std::uint8_t, std::optional<std::string>>>;
  EXPECT_EQ(fault.notes, (Notes{{0, "home"}, {3, std::nullopt}, {2, "banner"}}));
}

TEST(InterpreterProgramSettle, ChainsWaitOnDelaysAndTheirEndsDropTheirTimers) {
  ProgramPorts ports;
  Running running(std::move(ports), loaded(), 5);
  running.instances[3];
  InputEffects effects;
  running.push_instance_changes(effects, 3,
                                {InstanceChange::Delay{70, 2, 500}, InstanceChange::Delay{71, 1, 0},
                                 InstanceChange::ActionRequest{72, InstanceEvent{}}, InstanceChange::ChainEnd{70}});
  const auto outputs = running.build_outputs(kContext, std::move(effects), false);
  ASSERT_EQ(kinds(outputs), (std::vector<int>{5, 5, 4}));
  const auto& first = std::get<out::TimerArm>(outputs[0].value);
  EXPECT_EQ(first.timer, 1u);
  EXPECT_EQ(first.seconds, 2u);
  EXPECT_EQ(first.nanoseconds, 500u);
  EXPECT_EQ(std::get<out::TimerArm>(outputs[1].value).timer, 2u);
  // The ended chain's continuation timer is gone; the other stays pending.
  EXPECT_EQ(running.timers.size(), 1u);
  EXPECT_TRUE(running.timers.contains(2));
  EXPECT_EQ(running.pending_actions, (std::map<std::uint64_t, std::uint64_t>{{71, 3}, {72, 3}}));

  // The timer fires: the chain goes on; an unknown or fired timer gives 0.
  int resumed = 0;
  running.ports.run_chain = [&](Running&, std::uint64_t instance, ActionOutcome) {
    EXPECT_EQ(instance, 3u);
    ++resumed;
    return std::vector<InstanceChange::Change>{};
  };
  InputEffects fired;
  EXPECT_EQ(running.apply_input(KernelInput{in::TimerFired{2}}, kContext, fired), 1);
  EXPECT_EQ(running.apply_input(KernelInput{in::TimerFired{2}}, kContext, fired), 0);
  EXPECT_EQ(running.apply_input(KernelInput{in::TimerFired{1}}, kContext, fired), 0);
  EXPECT_EQ(resumed, 1);
  EXPECT_FALSE(running.pending_actions.contains(71));
}

TEST(InterpreterProgramInputs, AFinishedActionLeavesPendingBeforeItsChainResumes) {
  ProgramPorts ports;
  bool pending_during_resume = true;
  Running* program = nullptr;
  ports.run_chain = [&](Running&, std::uint64_t, ActionOutcome) {
    pending_during_resume = program->pending_actions.contains(40);
    return std::vector<InstanceChange::Change>{};
  };
  Running running(std::move(ports), loaded(), 5);
  program = &running;
  running.instances[3];
  running.pending_actions[40] = 3;
  InputEffects effects;
  EXPECT_EQ(running.apply_input(KernelInput{in::FinishAction{40, {ActionOutcome::Failed{"x"}}}}, kContext, effects), 1);
  EXPECT_FALSE(pending_during_resume);
  // Finished before, or never handed out.
  EXPECT_EQ(running.apply_input(KernelInput{in::FinishAction{40, {}}}, kContext, effects), 0);
  EXPECT_EQ(running.apply_input(KernelInput{in::FinishAction{41, {}}}, kContext, effects), 0);
}

TEST(InterpreterProgramInputs, KindsThatNeedALoadedDefinitionOrATargetRefuseWithout) {
  struct Row {
    const char* name;
    bool with_definition;
    KernelInput input;
    std::uint8_t expected;
  };
  std::vector<Row> rows;
  rows.push_back({"open without definition", false, KernelInput{in::OpenWindow{1, {}, nullptr}}, 0});
  rows.push_back({"open", true, KernelInput{in::OpenWindow{1, {}, nullptr}}, 1});
  rows.push_back({"open existing", true, KernelInput{in::OpenWindow{7, {}, nullptr}}, 0});
  rows.push_back({"close missing", true, KernelInput{in::CloseWindow{1}}, 0});
  rows.push_back({"close", true, KernelInput{in::CloseWindow{7}}, 1});
  rows.push_back({"visible missing", true, KernelInput{in::SetWindowVisible{1, 1}}, 0});
  rows.push_back({"visible", true, KernelInput{in::SetWindowVisible{7, 1}}, 1});
  rows.push_back({"visible unchanged", true, KernelInput{in::SetWindowVisible{7, 0}}, 0});
  rows.push_back({"activity without definition", false, KernelInput{in::SetAppActivity{1}}, 0});
  rows.push_back({"local of missing instance", true, KernelInput{in::SetLocal{"a", {}, 9, 0}}, 0});
  rows.push_back({"local", true, KernelInput{in::SetLocal{"a", {}, 3, 0}}, 1});
  rows.push_back({"text scale", false, KernelInput{in::SetTextScale{2}}, 1});
  rows.push_back({"admitted without account", false, KernelInput{in::AccountAdmitted{}}, 1});
  rows.push_back({"cue unknown", true, KernelInput{in::CueAction{5}}, 0});
  rows.push_back({"timer unknown", true, KernelInput{in::TimerFired{5}}, 0});
  rows.push_back({"memory pressure without a step", true, KernelInput{in::MemoryPressure{}}, 0});
  for (auto& row : rows) {
    Running running(ProgramPorts{}, row.with_definition ? loaded() : nullptr, 5);
    running.windows[7];
    running.instances[3];
    InputEffects effects;
    EXPECT_EQ(running.apply_input(std::move(row.input), kContext, effects), row.expected) << row.name;
  }
}

TEST(InterpreterProgramInputs, DeliveredDefinitionsAreInstalledEveryWindowToldAndAnnounced) {
  std::vector<std::pair<std::uint64_t, std::uint8_t>> told;
  ProgramPorts ports;
  ports.plan_step = [&told](const Running&, std::uint64_t window, const WindowState&, const ShellEvent& event) {
    told.emplace_back(window, event.event_case);
    return std::optional<ShellStep>();
  };
  Running running(std::move(ports), nullptr, 5);
  // Nothing delivered: refused, and no loaded state is made.
  InputEffects none;
  EXPECT_EQ(running.apply_input(KernelInput{in::DefinitionDelivered{}}, kContext, none), 0);
  EXPECT_EQ(running.definition, nullptr);
  // The first one makes the loaded state.
  auto first = std::make_shared<int>(1);
  InputEffects effects;
  EXPECT_EQ(running.apply_input(KernelInput{in::DefinitionDelivered{{nullptr, first}}}, kContext, effects), 1);
  ASSERT_NE(running.definition, nullptr);
  EXPECT_EQ(running.definition->definition, first);
  ASSERT_TRUE(effects.headline.has_value());
  EXPECT_EQ(effects.headline->kind(), 11);
  EXPECT_TRUE(told.empty());
  // A second one replaces it, keeps the state's callbacks and tells every
  // window in ascending id order.
  running.definition->callbacks = std::make_shared<ProgramCallbacks>();
  const auto state = running.definition;
  running.windows[9];
  running.windows[4];
  auto second = std::make_shared<int>(2);
  InputEffects again;
  EXPECT_EQ(running.apply_input(KernelInput{in::DefinitionDelivered{{nullptr, second}}}, kContext, again), 1);
  EXPECT_EQ(running.definition, state);
  EXPECT_EQ(running.definition->definition, second);
  EXPECT_EQ(told, (std::vector<std::pair<std::uint64_t, std::uint8_t>>{{4, 22}, {9, 22}}));
  const auto& announcement = std::get<out::Announcement>(again.headline->value);
  EXPECT_EQ(announcement.callback, state->callbacks);
  EXPECT_EQ(announcement.payload, second);
}

TEST(InterpreterProgramInputs, ACalendarChangeCancelsTheClockTimer) {
  Running running(ProgramPorts{}, loaded(), 5);
  InputEffects effects;
  running.clock_timer = running.next_sequence(60, 0, TimerEntry{timer::RenderWake{}}, effects);
  EXPECT_EQ(running.apply_input(KernelInput{in::CalendarChanged{}}, kContext, effects), 1);
  EXPECT_TRUE(running.timers.empty());
  EXPECT_EQ(running.calendar_epoch, 1u);
  EXPECT_EQ(running.calendar_moment, kContext.moment);
  EXPECT_EQ(running.apply_input(KernelInput{in::TimerFired{1}}, kContext, effects), 0);
}

// A window step planned by a scripted shell.
struct StepHarness {
  std::vector<std::pair<std::uint64_t, ShellEvent>> events;
  std::vector<ShellStep> steps;
  Running running{ProgramPorts{}, loaded(), 5};
  InputEffects effects;
  PassBudget budget;

  StepHarness() {
    running.ports.plan_step = [this](const Running&, std::uint64_t window, const WindowState&,
                                     const ShellEvent& event) -> std::optional<ShellStep> {
      events.emplace_back(window, event);
      if (steps.empty()) return std::nullopt;
      auto step = std::move(steps.front());
      steps.erase(steps.begin());
      return step;
    };
    running.windows[1].record.kind = 0;
  }
};

TEST(InterpreterProgramWindowStep, MountsTakeTheirSlotsAndLateChangesFollowTheDepartures) {
  for (const bool late : {false, true}) {
    StepHarness harness;
    harness.running.instances[50].window = 1;
    ShellStep step;
    step.late = late;
    step.unmount_ids = {50};
    step.window_render = WindowRender{{1}, {{60, 5, {}}, {61, 2, {}}}, {9}};
    step.mount_requests = {{60, 0, "home", {}, 0}, {60, 3, "other", {}, 0}, {99, 0, "absent", {}, 0}};
    harness.running.apply_shell_step(1, std::move(step), kContext, harness.effects, harness.budget);
    // The second request for slot 60 replaced the first; slot 99 is not in
    // the render, so nothing mounted there and no note.
    EXPECT_EQ(harness.running.instances.at(60).screen, "other");
    EXPECT_FALSE(harness.running.instances.contains(99));
    ASSERT_EQ(harness.effects.mount_notes.size(), 2u);
    EXPECT_EQ(harness.effects.mount_notes[1].text, std::nullopt);
    EXPECT_TRUE(harness.running.instances.at(60).visible);
    EXPECT_EQ(harness.running.windows.at(1).slots, (std::vector<std::uint64_t>{60, 61}));
    const auto outputs = harness.effects.take_outputs();
    EXPECT_EQ(kinds(outputs), late ? (std::vector<int>{3, 0}) : (std::vector<int>{0, 3}));
  }
}

TEST(InterpreterProgramWindowStep, SightChangesMarkInstancesForReRendering) {
  struct Row {
    std::uint8_t before;
    std::uint8_t after;
    bool marked;
    bool visible;
  };
  const std::vector<Row> rows = {{1, 5, false, true}, {3, 6, true, true},  {5, 3, false, false},
                                 {2, 1, true, false}, {5, 4, true, false}, {0, 0, false, false}};
  for (const auto& row : rows) {
    StepHarness harness;
    harness.running.instances[60].sight = row.before;
    harness.running.instances[60].visible = true;
    ShellStep step;
    step.window_render = WindowRender{{}, {{60, row.after, {}}}, {}};
    harness.running.apply_shell_step(1, std::move(step), kContext, harness.effects, harness.budget);
    const auto& instance = harness.running.instances.at(60);
    EXPECT_EQ(instance.rerender, row.marked) << int(row.before) << "->" << int(row.after);
    EXPECT_EQ(instance.visible, row.visible) << int(row.before) << "->" << int(row.after);
  }
}

TEST(InterpreterProgramWindowStep, FollowUpsRunCompletelyBeforeDeliveredValuesAndOutcomesNeedAPendingId) {
  StepHarness harness;
  int resumed = 0;
  harness.running.ports.run_chain = [&](Running&, std::uint64_t, ActionOutcome) {
    ++resumed;
    return std::vector<InstanceChange::Change>{};
  };
  harness.running.ports.mount = [](Running&, std::uint64_t, const MountRequest& request, MountedScreen& screen) {
    screen.screen = request.text.value_or("");
    // The screen asks for an action as it mounts.
    return std::optional<std::vector<InstanceChange::Change>>(
        std::vector<InstanceChange::Change>{InstanceChange::ActionRequest{}});
  };
  harness.running.instances[5];
  harness.running.pending_actions[80] = 5;
  ShellStep outer;
  outer.window_render = WindowRender{{}, {{60, 0, {}}}, {}};
  outer.mount_requests = {{60, 0, "home", {}, 0}};
  outer.handler_ids = {77};
  outer.value_deliveries = {json::JsonValue::from_number(1)};
  outer.action_outcomes = {{80, {ActionOutcome::Done{}}}, {81, {ActionOutcome::Done{}}}};
  ShellStep follow;
  follow.outcome = 9;
  harness.steps = {std::move(follow)};
  harness.running.apply_shell_step(1, std::move(outer), kContext, harness.effects, harness.budget);
  // The mount asked for an action: follow-up (60, 1); the missing handler: (77, 0).
  ASSERT_EQ(harness.events.size(), 3u);
  EXPECT_EQ(harness.events[0].second.event_case, 26);
  EXPECT_EQ(harness.events[0].second.id, 60u);
  EXPECT_EQ(harness.events[0].second.flag, 1);
  EXPECT_EQ(harness.events[1].second.id, 77u);
  EXPECT_EQ(harness.events[1].second.flag, 0);
  EXPECT_EQ(harness.events[2].second.event_case, 15);
  // Only the pending request resumed a chain, and it left the pending map.
  EXPECT_EQ(resumed, 1);
  EXPECT_TRUE(harness.running.pending_actions.empty());
  EXPECT_EQ(harness.budget.passes, 31u);
}

TEST(InterpreterProgramWindowStep, AFollowUpLoopIsCutByTheBudget) {
  StepHarness harness;
  harness.running.ports.plan_step = [](const Running&, std::uint64_t, const WindowState&, const ShellEvent&) {
    ShellStep again;
    again.handler_ids = {70};
    return std::optional<ShellStep>(std::move(again));
  };
  harness.running.instances[70];
  harness.effects.mount_notes = {{70, 0, "loop"}};
  ShellStep first;
  first.handler_ids = {70};
  harness.running.apply_shell_step(1, std::move(first), kContext, harness.effects, harness.budget);
  ASSERT_TRUE(harness.budget.fault.has_value());
  EXPECT_EQ(harness.budget.passes, 0u);
  EXPECT_EQ(harness.budget.fault->fault_case, 0);
}

TEST(InterpreterProgramWindowStep, AStepForAMissingWindowChangesNothing) {
  StepHarness harness;
  ShellStep step;
  step.window_render = WindowRender{{}, {{60, 5, {}}}, {1}};
  step.mount_requests = {{60, 0, "home", {}, 0}};
  harness.running.apply_shell_step(2, std::move(step), kContext, harness.effects, harness.budget);
  EXPECT_TRUE(harness.running.instances.empty());
  EXPECT_TRUE(harness.effects.take_outputs().empty());
  EXPECT_TRUE(harness.effects.mount_notes.empty());
}

}  // namespace
}  // namespace tavrin::interpreter::kernel
