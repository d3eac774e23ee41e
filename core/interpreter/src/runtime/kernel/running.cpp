#include "core/interpreter/src/runtime/kernel/running.h"

#include <algorithm>
#include <limits>
#include <type_traits>

#include "core/base/panic.h"
#include "core/interpreter/src/render/wire/wire_records.h"
#include "core/interpreter/src/runtime/kernel/overload.h"

namespace tavrin::interpreter::kernel {

namespace {

std::uint8_t bit(bool value) { return value ? 1 : 0; }

}  // namespace

void ProgramPorts::fill_stand_ins() {
  if (!plan_step) {
    plan_step = [](const Running&, std::uint64_t, const WindowState&, const ShellEvent&) -> std::optional<ShellStep> {
      return std::nullopt;
    };
  }
  if (!first_render) {
    first_render = [](const Running&, std::uint64_t, const WindowState&) -> std::optional<WindowRender> {
      return std::nullopt;
    };
  }
  if (!build_messages) {
    build_messages = [](Running& running, const InputContext& context, InputEffects& effects, PassBudget& budget) {
      running.settle(context, effects, budget);
      if (!budget.fault) running.render_instances(effects);
    };
  }
  if (!render_instance) {
    render_instance = [](Running&, std::uint64_t,
                         MountedScreen&) -> std::shared_ptr<const render::wire::InstanceMessage> { return nullptr; };
  }
  if (!mount) {
    mount = [](Running&, std::uint64_t, const MountRequest& request,
               MountedScreen& screen) -> std::optional<std::vector<InstanceChange::Change>> {
      screen.screen = request.text.value_or(std::string());
      screen.params = request.arguments;
      return std::vector<InstanceChange::Change>{};
    };
  }
  if (!run_chain) {
    run_chain = [](Running&, std::uint64_t, ActionOutcome) { return std::vector<InstanceChange::Change>{}; };
  }
  if (!finish_chain) {
    finish_chain = [](Running& running, std::uint64_t instance, std::uint64_t, ActionOutcome outcome) {
      return running.ports.run_chain(running, instance, std::move(outcome));
    };
  }
  if (!cue_chain) {
    cue_chain = [](Running&, std::uint64_t, std::uint64_t) { return std::vector<InstanceChange::Change>{}; };
  }
  if (!deliver_event) {
    deliver_event = [](Running&, std::uint64_t, const InstanceEvent&) { return std::vector<InstanceChange::Change>{}; };
  }
  if (!shown_notices) {
    shown_notices = [](Running&, const std::set<std::uint64_t>&, const std::vector<ShownNotice>&) {
      return std::vector<ShownNotice>{};
    };
  }
  if (!seen_tick) {
    seen_tick = [](Running&, const ClockReading&) -> std::optional<std::pair<std::uint64_t, std::uint32_t>> {
      return std::nullopt;
    };
  }
  if (!delivery_moments) {
    delivery_moments = [](Running&) { return std::vector<DeliverySignal>{}; };
  }
  if (!command_target) {
    command_target = [](const Running&, std::uint64_t, const WindowState&, std::uint32_t,
                        std::uint32_t) -> std::optional<CommandReading> { return std::nullopt; };
  }
  if (!fallback_target) {
    fallback_target = [](const Running&, std::uint64_t, const WindowState&, bool) -> std::optional<FallbackTarget> {
      return std::nullopt;
    };
  }
  if (!handles_event) {
    handles_event = [](const Running&, std::uint64_t, std::string_view) { return false; };
  }
  if (!takes_tap) {
    takes_tap = [](const Running&, std::uint64_t, const std::optional<std::string>&) -> std::optional<json::JsonValue> {
      return std::nullopt;
    };
  }
  if (!run_command) {
    run_command = [](Running&, std::uint64_t, std::string_view) { return std::vector<InstanceChange::Change>{}; };
  }
}

Running::Running(ProgramPorts program_ports, std::shared_ptr<DefinitionState> loaded, std::uint8_t mode)
    : definition(std::move(loaded)), start_mode(mode), ports(std::move(program_ports)) {
  ports.fill_stand_ins();
}

// ------------------------------------------------------------ pre-check

bool Running::refuses_input(const KernelInput& input) const {
  return std::visit(
      Overload{
          [&](const in::SetLocalAt& set) { return refuses_target(set.instance, set.word); },
          [&](const in::ReorderMove& move) { return move.tag != 3 && refuses_target(move.instance, move.word); },
          [&](const in::ReorderEnd& end) { return refuses_target(end.instance, end.word); },
          [&](const in::DeliverValue& value) { return refuses_target(value.instance, value.word); },
          [&](const in::RunInstanceAction& run) { return refuses_target(run.instance, run.action); },
          [](const auto&) { return false; },
      },
      input.value);
}

bool Running::refuses_target(std::uint64_t instance, std::uint64_t node) const {
  (void)instance;
  if (!definition) return false;
  // TODO: the mounted instance's name for the node joins the question once
  // the screen-instance binding keeps its node names.
  std::uint64_t id = node;
  if (auto it = first_aliases.find(id); it != first_aliases.end()) {
    id = it->second;
  } else if (auto second = second_aliases.find(id); second != second_aliases.end()) {
    id = second->second;
  }
  for (const auto& [window_id, window] : windows) {
    if (window.nodes.contains(id)) return !window.takes_input;
  }
  return false;
}

std::optional<std::uint64_t> Running::window_of_node(std::uint64_t node) const {
  std::uint64_t id = node;
  if (auto it = first_aliases.find(id); it != first_aliases.end()) {
    id = it->second;
  } else if (auto second = second_aliases.find(id); second != second_aliases.end()) {
    id = second->second;
  }
  for (const auto& [window_id, window] : windows) {
    if (window.nodes.contains(id)) return window_id;
  }
  if (auto it = instances.find(node); it != instances.end() && it->second.window) {
    if (windows.contains(*it->second.window)) return it->second.window;
  }
  return std::nullopt;
}

// ------------------------------------------------------------ timers

std::uint64_t Running::next_sequence(std::uint64_t seconds, std::uint32_t nanoseconds, TimerEntry entry,
                                     InputEffects& effects) {
  if (next_timer_ == std::numeric_limits<std::uint64_t>::max()) base::panic("the program ran out of timer ids");
  const std::uint64_t id = next_timer_++;
  timers.insert_or_assign(id, std::move(entry));
  effects.outputs.push_back(KernelOutput{out::TimerArm{seconds, nanoseconds, id}});
  return id;
}

std::uint8_t Running::timer_fired(std::uint64_t timer_id, const InputContext& context, InputEffects& effects) {
  auto found = timers.find(timer_id);
  if (found == timers.end()) return 0;
  TimerEntry entry = std::move(found->second);
  timers.erase(found);
  if (clock_timer == timer_id) clock_timer.reset();
  PassBudget budget;
  return std::visit(
      Overload{
          [&](timer::ActionContinuation& continuation) -> std::uint8_t {
            auto pending = pending_actions.find(continuation.action);
            if (pending == pending_actions.end()) return 0;
            const std::uint64_t instance = pending->second;
            pending_actions.erase(pending);
            if (!instances.contains(instance)) return 0;
            resume_action_chain(instance, continuation.action, ActionOutcome{ActionOutcome::Done{}}, effects);
            return 1;
          },
          [&](timer::LocalFallback& fallback) -> std::uint8_t {
            auto it = instances.find(fallback.instance);
            if (it == instances.end()) return 0;
            it->second.locals.insert_or_assign(fallback.local, json::JsonValue::from_bool(false));
            if (fallback.repeat_seconds != 0 || fallback.repeat_nanoseconds != 0) {
              const auto window = it->second.window;
              if (window && windows.contains(*window) &&
                  std::count(windows.at(*window).slots.begin(), windows.at(*window).slots.end(), fallback.instance) !=
                      0) {
                next_sequence(fallback.repeat_seconds, fallback.repeat_nanoseconds,
                              TimerEntry{timer::LocalRepeat{fallback.instance}}, effects);
              }
            }
            return 1;
          },
          [](timer::LocalRepeat&) -> std::uint8_t { return 1; },
          [&](timer::NavigationRefresh& refresh) -> std::uint8_t {
            ShellEvent event{24, refresh.value};
            return bit(send_shell_event(refresh.window, event, context, effects, budget) != 255);
          },
          [&](timer::ScreenData& timer) -> std::uint8_t { return screen_data_timer(timer, context, effects); },
          // The hold is over: the window is told with the hold index.
          [&](timer::WindowHold& hold) -> std::uint8_t {
            if (!windows.contains(hold.window)) return 0;
            ShellEvent event{41};
            event.flag = hold.phase;
            (void)send_shell_event(hold.window, event, context, effects, budget);
            return 1;
          },
          [](timer::RenderWake&) -> std::uint8_t { return 1; },
          [&](timer::SeenTick&) -> std::uint8_t {
            for (auto& [id, instance] : instances) effects.touched_instances.insert(id);
            return 1;
          },
          // TODO: the instance timer requests of the screen-data binding.
          [&](timer::InstanceTimer& request) -> std::uint8_t { return bit(instances.contains(request.instance)); },
      },
      entry.value);
}

// ---------------------------------------------------------- dispatcher

std::uint8_t Running::apply_input(KernelInput input, const InputContext& context, InputEffects& effects) {
  const bool loaded = definition != nullptr;
  screen_data_moment = session_instant(context);
  PassBudget budget;
  auto mounted = [&](std::uint64_t id) { return instances.find(id); };
  auto touch = [&](std::uint64_t id) {
    // An instance the input reached is looked at again.
    push_instance_changes(effects, id, {});
    effects.touched_instances.insert(id);
  };
  auto send_to_all = [&](std::uint8_t event_case) {
    std::vector<std::uint64_t> ids;
    for (const auto& [id, window] : windows) ids.push_back(id);
    bool taken = false;
    for (auto id : ids) {
      if (!windows.contains(id)) continue;
      taken |= send_shell_event(id, ShellEvent{event_case}, context, effects, budget) == 9;
    }
    return taken;
  };

  return std::visit(
      Overload{
          // Screen data. TODO: waiter loads and the scope's sources reach the
          // session once the account scope names its sources and waiters.
          [&](in::ScreenDataAnswer& answer) -> std::uint8_t { return screen_data_answer(answer, context, effects); },
          [&](in::ScreenSourcesChanged& changed) -> std::uint8_t {
            return screen_sources_changed(changed, context, effects);
          },
          [](in::LoadForWaiter&) -> std::uint8_t { return 0; },
          [&](in::RefreshScreenData&) -> std::uint8_t { return refresh_screen_data(context, effects); },
          [](in::StartScopeSources&) -> std::uint8_t { return 1; },
          [&](in::SetScreenDataLanguage& language) -> std::uint8_t {
            screen_data->set_language(std::move(language.language));
            return 1;
          },

          // Instances.
          [&](in::MountInstance& mount) -> std::uint8_t {
            MountedScreen screen;
            MountRequest request{mount.instance, 6, std::nullopt, {}, 0};
            auto first = ports.mount(*this, mount.instance, request, screen);
            if (!first) return 0;
            instances.insert_or_assign(mount.instance, std::move(screen));
            effects.mount_notes.push_back(MountNote{mount.instance, 6, std::string()});
            push_instance_changes(effects, mount.instance, std::move(*first));
            effects.touched_instances.insert(mount.instance);
            return 1;
          },
          [&](in::UnmountInstance& unmount) -> std::uint8_t {
            if (!instances.contains(unmount.instance)) return 0;
            unmount_instance(unmount.instance, effects);
            return 1;
          },
          // Kept for the confirmations of consequential actions.
          // TODO: the screen-data binding's timer requests and confirmation
          // states arm timers of case 8 here.
          [](in::WindowInstanceTimers&) -> std::uint8_t { return 0; },
          [](in::InstanceConfirmationTimer&) -> std::uint8_t { return 0; },
          [&](in::SetLocal& set) -> std::uint8_t {
            auto it = mounted(set.instance);
            if (it == instances.end()) return 0;
            // TODO: dotted names set a path inside the local's value.
            it->second.locals.insert_or_assign(std::move(set.name), std::move(set.value));
            touch(set.instance);
            return 1;
          },
          [&](in::SetLocalAt& set) -> std::uint8_t {
            auto it = mounted(set.instance);
            if (it == instances.end()) return 0;
            it->second.locals.insert_or_assign(std::move(set.name), std::move(set.value));
            touch(set.instance);
            return 1;
          },
          // TODO: the reorder state of the mounted instance.
          [&](in::ReorderMove& move) -> std::uint8_t { return bit(instances.contains(move.instance)); },
          [&](in::ReorderEnd& end) -> std::uint8_t { return bit(instances.contains(end.instance)); },
          // TODO: only pane-sized instances take a size; none is known yet.
          [](in::SetInstanceSize&) -> std::uint8_t { return 0; },
          // TODO: the instance's binding answers values with changes.
          [](in::DeliverValue&) -> std::uint8_t { return 0; },
          // TODO: compiled actions of the instance.
          [](in::RunInstanceAction&) -> std::uint8_t { return 0; },
          // TODO: the link check and the app port of the loaded definition.
          [](in::OpenLink&) -> std::uint8_t { return 0; },
          [&](in::InstanceItems& items) -> std::uint8_t { return bit(instances.contains(items.instance)); },
          [&](in::UpdateEveryInstance&) -> std::uint8_t { return 1; },
          // TODO: chat cards.
          [](in::UpdateChatCard&) -> std::uint8_t { return 0; },
          [](in::CloseChatCard&) -> std::uint8_t { return 0; },
          [](in::ReleaseCardMount&) -> std::uint8_t { return 0; },
          [&](in::SetSeenItems& seen) -> std::uint8_t {
            if (!instances.contains(seen.instance)) return 0;
            effects.touched_instances.insert(seen.instance);
            return 1;
          },
          [&](in::NextPage& page) -> std::uint8_t { return screen_data_next_page(page, context, effects); },
          [&](in::SetInstanceParams& params) -> std::uint8_t {
            auto it = mounted(params.instance);
            if (it == instances.end()) return 0;
            it->second.params = std::move(params.params);
            touch(params.instance);
            return 1;
          },
          [&](in::SetInstanceVisibility& visibility) -> std::uint8_t {
            effects.touched_instances.insert(visibility.instance);
            auto it = mounted(visibility.instance);
            if (it == instances.end()) return 0;
            it->second.visible = visibility.hidden == 0;
            push_instance_changes(effects, visibility.instance, {});
            return 1;
          },

          // Environment.
          [&](in::RegisterSource& source) -> std::uint8_t {
            for (auto& [name, value] : environment_roots) {
              if (name == source.name) {
                value = std::move(source.source);
                return 1;
              }
            }
            environment_roots.emplace_back(std::move(source.name), std::move(source.source));
            return 1;
          },
          [&](in::SetInstanceSource& source) -> std::uint8_t { return bit(instances.contains(source.instance)); },
          [&](in::SetReducedMotion& motion) -> std::uint8_t {
            reduced_motion = motion.flag;
            return 1;
          },
          [&](in::SetTextScale& scale) -> std::uint8_t {
            text_scale = scale.scale;
            return 1;
          },
          [&](in::SetPanelPlaces& places) -> std::uint8_t {
            panel_places = std::move(places.places);
            return 1;
          },

          // Windows.
          [&](in::OpenWindow& open) -> std::uint8_t {
            if (!loaded) return 0;
            if (windows.contains(open.window)) return 0;
            WindowState window;
            window.record = open.record;
            window.sink = std::move(open.sink);
            windows.emplace(open.window, std::move(window));
            open_window_step(open.window, effects);
            return 1;
          },
          [&](in::CloseWindow& close) -> std::uint8_t { return bit(close_window(close.window, effects)); },
          [&](in::SetWindowVisible& visible) -> std::uint8_t {
            if (!loaded) return 0;
            auto it = windows.find(visible.window);
            if (it == windows.end()) return 0;
            const bool now = visible.visible != 0;
            if (it->second.visible == now) return 0;
            it->second.visible = now;
            for (auto id : it->second.slots) {
              if (instances.contains(id)) effects.touched_instances.insert(id);
            }
            return 1;
          },
          [&](in::SetWindowFlag& flag) -> std::uint8_t {
            if (!loaded) return 0;
            auto it = windows.find(flag.window);
            if (it == windows.end()) return 0;
            const bool negated = flag.flag == 0;
            if (it->second.flag == negated) return 0;
            it->second.flag = negated;
            for (auto id : it->second.slots) {
              if (instances.contains(id)) effects.touched_instances.insert(id);
            }
            return 1;
          },
          [&](in::SetAppActivity& activity) -> std::uint8_t {
            if (!loaded) return 0;
            app_activity = activity.activity;
            for (auto& [id, instance] : instances) {
              const bool inactive = app_activity != 0;
              if (instance.inactive != inactive) {
                instance.inactive = inactive;
                push_instance_changes(effects, id, {});
              }
              effects.touched_instances.insert(id);
            }
            return 1;
          },
          [&](in::SetAppState& state) -> std::uint8_t {
            if (app_state == state.state) return 0;
            app_state = state.state;
            for (auto& [id, instance] : instances) effects.touched_instances.insert(id);
            return 1;
          },
          [&](in::CalendarChanged&) -> std::uint8_t {
            if (clock_timer) {
              timers.erase(*clock_timer);
              clock_timer.reset();
            }
            ++calendar_epoch;
            calendar_moment = context.moment;
            return 1;
          },
          [&](in::MemoryPressure&) -> std::uint8_t {
            if (!loaded) return 0;
            return bit(send_to_all(25));
          },
          [&](in::SetWindowMetrics& metrics) -> std::uint8_t {
            auto it = windows.find(metrics.window);
            if (it == windows.end()) return 0;
            it->second.record.metrics = metrics.metrics;
            ShellEvent event{27};
            return bit(send_shell_event(metrics.window, event, context, effects, budget) != 255);
          },
          [&](in::SetPaneWidth& pane) -> std::uint8_t {
            auto it = windows.find(pane.window);
            if (it == windows.end()) return 0;
            it->second.pane_width = pane.width;
            ShellEvent event{28, pane.pane};
            event.value = json::JsonValue::from_number(pane.width);
            return bit(send_shell_event(pane.window, event, context, effects, budget) != 255);
          },
          // TODO: flows, presentation records and named routes of the
          // loaded definition's navigation.
          [&](in::SetFlowStep&) -> std::uint8_t { return 0; },
          [&](in::ShowWindowRecord&) -> std::uint8_t { return 0; },
          [&](in::RouteByName& route) -> std::uint8_t {
            if (!loaded || !windows.contains(route.window)) return 0;
            ShellEvent event{32};
            event.name = std::move(route.route);
            return bit(send_shell_event(route.window, event, context, effects, budget) == 9);
          },

          // Root scope.
          [&](in::AccountScopeOpened& opened) -> std::uint8_t {
            account = opened.account;
            effects.root_outputs.push_back(
                KernelOutput{out::AccountScope{{AccountScopeEvent::Kind::opened, std::move(opened.account)}}});
            return 1;
          },
          [&](in::AccountAdmitted&) -> std::uint8_t {
            effects.root_outputs.push_back(KernelOutput{out::AccountScope{{AccountScopeEvent::Kind::admitted, {}}}});
            return 1;
          },
          [&](in::AccountScopeEnded&) -> std::uint8_t {
            account.reset();
            effects.root_outputs.push_back(KernelOutput{out::AccountScope{{AccountScopeEvent::Kind::released, {}}}});
            return 1;
          },
          [&](in::SessionScopeOpened& opened) -> std::uint8_t {
            session = std::move(opened.session);
            if (!loaded) return 0;
            page_order = std::move(opened.page_order);
            return 1;
          },
          [&](in::SessionScopeEnded&) -> std::uint8_t {
            std::vector<std::uint64_t> ids;
            for (const auto& [id, window] : windows) ids.push_back(id);
            for (auto id : ids) {
              if (!windows.contains(id)) continue;
              const std::uint8_t event_case = windows.at(id).record.kind < 2 ? 33 : 34;
              send_shell_event(id, ShellEvent{event_case}, context, effects, budget);
            }
            session.reset();
            if (!loaded) return 0;
            const bool had = page_order.has_value();
            page_order.reset();
            return bit(had);
          },
          [&](in::Close&) -> std::uint8_t {
            if (loaded) {
              std::vector<std::uint64_t> ids;
              for (const auto& [id, window] : windows) ids.push_back(id);
              for (auto id : ids) close_window(id, effects);
            }
            return 1;
          },
          [&](in::WindowCommand& command) -> std::uint8_t {
            return window_command(command.window, command.command, command.argument, context, effects);
          },
          [&](in::DefinitionDelivered& delivered) -> std::uint8_t {
            return definition_delivered(std::move(delivered.delivered), context, effects);
          },
          [&](in::FinishAction& finish) -> std::uint8_t {
            auto pending = pending_actions.find(finish.action);
            if (pending == pending_actions.end()) return 0;
            // The id leaves before its chain resumes: a chain that asks again
            // under the same id is pending anew.
            const std::uint64_t instance = pending->second;
            pending_actions.erase(pending);
            if (!instances.contains(instance)) return 0;
            resume_action_chain(instance, finish.action, std::move(finish.outcome), effects);
            return 1;
          },
          // The waiting chain stays parked; its step's cue list runs.
          [&](in::CueAction& cue) -> std::uint8_t {
            auto pending = pending_actions.find(cue.action);
            if (pending == pending_actions.end()) return 0;
            const std::uint64_t instance = pending->second;
            if (!instances.contains(instance)) return 0;
            push_instance_changes(effects, instance, ports.cue_chain(*this, instance, cue.action));
            return 1;
          },
          [&](in::TimerFired& fired) -> std::uint8_t { return timer_fired(fired.timer, context, effects); },
      },
      input.value);
}

// ------------------------------------------------------ instances, windows

void Running::push_instance_changes(InputEffects& effects, std::uint64_t instance,
                                    std::vector<InstanceChange::Change> changes) const {
  if (changes.empty()) return;
  std::shared_ptr<InstancePlace> place;
  std::optional<std::uint64_t> window;
  if (auto it = instances.find(instance); it != instances.end()) {
    place = it->second.place;
    window = it->second.window;
  }
  // TODO: the window flag is the navigation shell's refresh of the window.
  const std::uint8_t flag = 0;
  for (auto& change : changes) {
    effects.instance_changes.push_back(InstanceChange{place, window, instance, flag, std::move(change)});
  }
}

void Running::resume_action_chain(std::uint64_t instance, ActionOutcome outcome, InputEffects& effects) {
  if (!instances.contains(instance)) return;
  auto changes = ports.run_chain(*this, instance, std::move(outcome));
  push_instance_changes(effects, instance, std::move(changes));
}

void Running::resume_action_chain(std::uint64_t instance, std::uint64_t action, ActionOutcome outcome,
                                  InputEffects& effects) {
  if (!instances.contains(instance)) return;
  auto changes = ports.finish_chain(*this, instance, action, std::move(outcome));
  push_instance_changes(effects, instance, std::move(changes));
}

void Running::unmount_instance(std::uint64_t instance, InputEffects& effects) {
  auto it = instances.find(instance);
  if (it == instances.end()) return;
  // Cards standing for the instance leave first.
  std::vector<std::uint64_t> cards;
  for (const auto& [card, host] : first_aliases) {
    if (host == instance) cards.push_back(card);
  }
  for (auto card : cards) {
    first_aliases.erase(card);
    unmount_instance(card, effects);
  }
  it = instances.find(instance);
  if (it == instances.end()) return;
  if (!it->second.pictures.empty()) effects.pictures_changed = true;
  unmount_screen_data(instance, effects);
  it = instances.find(instance);
  instances.erase(it);
  for (auto pending = pending_actions.begin(); pending != pending_actions.end();) {
    pending = pending->second == instance ? pending_actions.erase(pending) : std::next(pending);
  }
  if (definition && definition->callbacks) {
    effects.departures.push_back(KernelOutput{out::InstanceDeparture{definition->callbacks, instance}});
  }
}

bool Running::close_window(std::uint64_t window, InputEffects& effects) {
  auto it = windows.find(window);
  if (it == windows.end()) return false;
  std::vector<std::uint64_t> standing;
  for (const auto& [id, instance] : instances) {
    if (instance.window == window) standing.push_back(id);
  }
  windows.erase(it);
  for (auto id : standing) unmount_instance(id, effects);
  // A closed window keeps no hold timer.
  PassBudget budget;
  arm_hold_timer(window, InputContext{}, effects, budget);
  return true;
}

void Running::store_render(std::uint64_t window, WindowRender& render, bool late, InputEffects& effects) {
  auto it = windows.find(window);
  if (it == windows.end()) return;
  it->second.nodes = render.nodes;
  it->second.slots.clear();
  it->second.slot_kinds.clear();
  for (const auto& slot : render.slots) {
    it->second.nodes.insert(slot.id);
    it->second.slots.push_back(slot.id);
    it->second.slot_kinds.insert_or_assign(slot.id, slot.kind);
  }
  if (render.window_change.empty()) return;
  PendingWindowChange change{window, it->second.sink, std::move(render.window_change)};
  (late ? effects.window_changes_after : effects.window_changes_before).push_back(std::move(change));
}

std::uint8_t Running::definition_delivered(DeliveredDefinition delivered, const InputContext& context,
                                          InputEffects& effects) {
  if (!delivered.compiled && !delivered.announcement) return 0;
  // Without a loaded definition the first delivered one creates the loaded
  // state (else the program's first definition would be dropped); a later
  // one replaces the compiled definition and keeps the rest of the state.
  if (!definition) definition = std::make_shared<DefinitionState>();
  definition->definition = delivered.announcement ? std::move(delivered.announcement) : Boxed(delivered.compiled);
  definition->compiled = std::move(delivered.compiled);
  const auto callbacks = definition->callbacks;
  const auto announced = definition->definition;
  // Every window learns of the new definition (ShellEvent 22), in ascending
  // id order; a window that left meanwhile gets nothing.
  std::vector<std::uint64_t> ids;
  for (const auto& [id, window] : windows) ids.push_back(id);
  PassBudget budget;
  for (const auto id : ids) {
    if (!definition || !windows.contains(id)) continue;
    (void)send_shell_event(id, ShellEvent{22}, context, effects, budget);
  }
  // TODO: the navigation entry and artifact tabs are refreshed, flow windows
  // show their flow again from the new definition, and every window is
  // re-planned in the new context, once the navigation shell and the
  // definition's flow table exist.
  effects.headline = KernelOutput{out::Announcement{callbacks, announced}};
  return 1;
}

void Running::open_window_step(std::uint64_t window, InputEffects& effects) {
  auto it = windows.find(window);
  if (it == windows.end()) return;
  auto render = ports.first_render(*this, window, it->second);
  if (!render) return;
  store_render(window, *render, false, effects);
}

}  // namespace tavrin::interpreter::kernel
