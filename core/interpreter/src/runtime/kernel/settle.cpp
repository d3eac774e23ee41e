// The settle pass and the window steps: queued instance changes are worked
// off in cycles, each cycle spending one pass of the input's budget, and a
// window's step unmounts, renders, mounts and follows up within the same
// budget.

#include <algorithm>

#include "core/interpreter/src/runtime/kernel/overload.h"
#include "core/interpreter/src/runtime/kernel/running.h"

namespace tavrin::interpreter::kernel {

namespace {

// The shell event of each navigation request case.
constexpr std::uint8_t kNavigationEvent[] = {0, 0, 3, 1, 16, 8, 4, 5, 37, 38, 35};

}  // namespace

bool PassBudget::spend(const InputEffects& effects) {
  if (passes == 0) {
    fault = KernelFault{0, effects.moving_mounts(), {}, {}};
    return false;
  }
  --passes;
  return true;
}

std::vector<std::pair<std::uint8_t, std::optional<std::string>>> InputEffects::moving_mounts() const {
  std::set<std::uint64_t> moving;
  for (const auto& record : instance_changes) moving.insert(record.instance);
  std::vector<std::pair<std::uint8_t, std::optional<std::string>>> notes;
  for (const auto& note : mount_notes) {
    if (!moving.contains(note.instance)) continue;
    const bool seen = std::any_of(notes.begin(), notes.end(), [&](const auto& kept) {
      return kept.first == note.kind && (note.kind == 3 || kept.second == note.text);
    });
    if (!seen) notes.emplace_back(note.kind, note.kind == 3 ? std::nullopt : note.text);
  }
  return notes;
}

void Running::settle(const InputContext& context, InputEffects& effects, PassBudget& budget) {
  for (;;) {
    auto taken = std::move(effects.instance_changes);
    effects.instance_changes.clear();
    for (auto& record : taken) handle_change(std::move(record), context, effects, budget);
    if (budget.fault) return;
    // TODO: the overlay stage and the screen-data stage (stale and missing
    // sub-part bindings, deliveries to waiting chains, re-derivations) run
    // here once the binding roots and the screen-data session exist.
    if (effects.instance_changes.empty()) return;
    if (!budget.spend(effects)) return;
  }
}

void Running::handle_change(InstanceChange record, const InputContext& context, InputEffects& effects,
                            PassBudget& budget) {
  const std::uint64_t target = record.instance;
  auto send = [&](std::optional<std::uint64_t> window, const ShellEvent& event) -> std::uint8_t {
    if (!definition || !window) return 255;
    return send_shell_event(*window, event, context, effects, budget);
  };
  std::visit(Overload{
                 [&](InstanceChange::Navigation& request) {
                   // TODO: cases 0, 1 and 3 open and close nested entries of the
                   // instance first, once its nested navigation is wired.
                   const auto window = window_of_node(target);
                   // TODO: a request of an instance that stands in its window's
                   // stack entries cannot be sent; the stack index joins here with
                   // the navigation shell.
                   if (!definition || !window || request.request_case > 10) {
                     if (request.request_case <= 2) {
                       resume_action_chain(target, ActionOutcome{ActionOutcome::Failed{}}, effects);
                     }
                     return;
                   }
                   ShellEvent event{kNavigationEvent[request.request_case], target, request.action};
                   event.name = std::move(request.name);
                   event.value = std::move(request.arguments);
                   if (request.request_case == 1) pending_actions.insert_or_assign(request.action, target);
                   const auto outcome = send_shell_event(*window, event, context, effects, budget);
                   if (request.request_case == 0 || request.request_case == 2) {
                     // The chain goes on with the shell's answer.
                     resume_action_chain(
                         target,
                         outcome == 9 ? ActionOutcome{ActionOutcome::Done{}} : ActionOutcome{ActionOutcome::Failed{}},
                         effects);
                   }
                 },
                 [&](InstanceChange::NodeEvent& node) {
                   ShellEvent event{9, target};
                   event.name = std::move(node.name);
                   event.value = std::move(node.arguments);
                   event.flag = node.flags;
                   send(window_of_node(target), event);
                 },
                 [&](InstanceChange::NamedValue& named) {
                   ShellEvent event{13, target};
                   event.name = std::move(named.name);
                   event.value = std::move(named.value);
                   send(window_of_node(target), event);
                 },
                 [&](InstanceChange::ActionRequest& request) {
                   if (request.answer_id) pending_actions.insert_or_assign(*request.answer_id, target);
                   effects.outputs.push_back(
                       KernelOutput{out::InstanceEventOut{record.place, target, 0, std::move(request.event)}});
                 },
                 // TODO: the screen-data session starts chain loads and serves
                 // followers; without it the waiting chain goes on at once.
                 [&](InstanceChange::ScreenDataLoad&) {
                   if (!definition) return;
                   resume_action_chain(target, ActionOutcome{ActionOutcome::Done{}}, effects);
                 },
                 [&](InstanceChange::FollowerDeliveries&) {
                   if (!definition) return;
                   resume_action_chain(target, ActionOutcome{ActionOutcome::Done{}}, effects);
                 },
                 [&](InstanceChange::Delay& delay) {
                   pending_actions.insert_or_assign(delay.action, target);
                   next_sequence(delay.seconds, delay.nanoseconds, TimerEntry{timer::ActionContinuation{delay.action}},
                                 effects);
                 },
                 [&](InstanceChange::ChainEnd& end) {
                   pending_actions.erase(end.action);
                   for (auto it = timers.begin(); it != timers.end();) {
                     const auto* continuation = std::get_if<timer::ActionContinuation>(&it->second.value);
                     it = continuation && continuation->action == end.action ? timers.erase(it) : std::next(it);
                   }
                 },
             },
             record.change);
}

std::optional<ShellStep> Running::plan_shell_step(std::uint64_t window, const ShellEvent& event) const {
  auto it = windows.find(window);
  if (it == windows.end()) return std::nullopt;
  return ports.plan_step(*this, window, it->second, event);
}

std::uint8_t Running::send_shell_event(std::uint64_t window, const ShellEvent& event, const InputContext& context,
                                       InputEffects& effects, PassBudget& budget) {
  auto step = plan_shell_step(window, event);
  if (!step) return 255;
  const std::uint8_t outcome = step->outcome;
  apply_shell_step(window, std::move(*step), context, effects, budget);
  return outcome;
}

void Running::apply_shell_step(std::uint64_t window, ShellStep step, const InputContext& context, InputEffects& effects,
                               PassBudget& budget) {
  if (!windows.contains(window)) return;
  if (step.call_phase) windows.at(window).call_phase = *step.call_phase;
  // Unmounts and their departures.
  for (auto id : step.unmount_ids) unmount_instance(id, effects);
  // The window's render and its change, before or after the departures.
  std::vector<SlotNode> slots;
  if (step.window_render) {
    slots = step.window_render->slots;
    store_render(window, *step.window_render, step.late, effects);
  }
  std::vector<std::pair<std::uint64_t, std::uint8_t>> follow_ups;
  // Mounts, each at a slot of the new render.
  for (auto& request : step.mount_requests) {
    const bool slot_present =
        std::any_of(slots.begin(), slots.end(), [&](const SlotNode& slot) { return slot.id == request.slot; });
    if (!slot_present || !definition) continue;
    MountedScreen screen;
    screen.window = window;
    auto first = ports.mount(*this, request.slot, request, screen);
    if (!first) continue;
    const bool asks_action = std::any_of(first->begin(), first->end(), [](const auto& change) {
      return std::holds_alternative<InstanceChange::ActionRequest>(change);
    });
    instances.insert_or_assign(request.slot, std::move(screen));
    push_instance_changes(effects, request.slot, std::move(*first));
    if (asks_action) follow_ups.emplace_back(request.slot, 1);
    effects.mount_notes.push_back(
        MountNote{request.slot, request.request_case, request.request_case == 3 ? std::nullopt : request.text});
  }
  // Standing instances take their slot's sight.
  for (const auto& slot : slots) {
    effects.touched_instances.insert(slot.id);
    auto it = instances.find(slot.id);
    if (it == instances.end()) continue;
    auto& instance = it->second;
    const std::uint8_t before = instance.sight;
    const std::uint8_t now = slot.sight;
    bool mark = false;
    if (now == 1 || now == 5) mark = before == 2 || before == 3;
    if (now == 0 || now == 4 || now == 6) mark = before == 1 || before == 2 || before == 3 || before == 5;
    if (mark) instance.rerender = true;
    instance.sight = now;
    instance.visible = now == 5 || now == 6;
    instance.params = slot.arguments;
  }
  // Action outcomes: a finished id leaves before its chain resumes.
  for (auto& [request, outcome] : step.action_outcomes) {
    auto pending = pending_actions.find(request);
    if (pending == pending_actions.end()) continue;
    const std::uint64_t instance = pending->second;
    pending_actions.erase(pending);
    resume_action_chain(instance, request, std::move(outcome), effects);
  }
  // Handlers that resume their pending chain.
  for (auto id : step.handler_ids) {
    if (!instances.contains(id)) {
      follow_ups.emplace_back(id, 0);
      continue;
    }
    auto changes = ports.run_chain(*this, id, ActionOutcome{ActionOutcome::Done{}});
    const bool asks_action = std::any_of(changes.begin(), changes.end(), [](const auto& change) {
      return std::holds_alternative<InstanceChange::ActionRequest>(change);
    });
    push_instance_changes(effects, id, std::move(changes));
    follow_ups.emplace_back(id, asks_action ? 1 : 0);
  }
  // Follow-ups into the same window; each recursive step spends a pass.
  for (const auto& [id, flag] : follow_ups) {
    if (budget.fault) break;
    ShellEvent event{26, id};
    event.flag = flag;
    auto next = plan_shell_step(window, event);
    if (!next) continue;
    if (!budget.spend(effects)) break;
    apply_shell_step(window, std::move(*next), context, effects, budget);
  }
  // Values handed back to the window.
  for (auto& value : step.value_deliveries) {
    if (budget.fault) break;
    ShellEvent event{15};
    event.value = std::move(value);
    auto next = plan_shell_step(window, event);
    if (!next) continue;
    if (!budget.spend(effects)) break;
    apply_shell_step(window, std::move(*next), context, effects, budget);
  }
  arm_hold_timer(window, context, effects, budget);
}

}  // namespace tavrin::interpreter::kernel
