// The running program's side of its screen-data session: the inputs that
// reach the session, and the session's outputs carried out as kernel
// outputs (host requests, timers) and instance changes.

#include <memory>
#include <utility>

#include "core/interpreter/src/runtime/kernel/overload.h"
#include "core/interpreter/src/runtime/kernel/running.h"

namespace tavrin::interpreter::kernel {

namespace {

// The kernel instance that holds the session's instance.
std::optional<std::uint64_t> kernel_instance_of(const std::map<std::uint64_t, MountedScreen>& instances,
                                                std::uint64_t session_instance) {
  for (const auto& [id, mounted] : instances) {
    if (mounted.screen_data == session_instance) return id;
  }
  return std::nullopt;
}

}  // namespace

screen_data::Instant Running::session_instant(const InputContext& context) {
  const std::uint64_t carry = context.moment.mono_nanoseconds / 1'000'000'000;
  return screen_data::Instant{context.moment.mono_seconds + carry,
                              static_cast<std::uint32_t>(context.moment.mono_nanoseconds % 1'000'000'000)};
}

std::uint8_t Running::mount_screen_data(std::uint64_t instance, screen_data::ScreenDataMount mount,
                                        const expression::EvaluationScope& owner, const InputContext& context,
                                        InputEffects& effects) {
  const auto found = instances.find(instance);
  if (found == instances.end()) return 0;
  screen_data_moment = session_instant(context);
  if (found->second.screen_data) unmount_screen_data(instance, effects);
  auto [id, outputs] = screen_data->mount_instance(std::move(mount), owner, session_instant(context));
  instances.at(instance).screen_data = id;
  apply_session_outputs(std::move(outputs), effects);
  return 1;
}

void Running::unmount_screen_data(std::uint64_t instance, InputEffects& effects) {
  const auto found = instances.find(instance);
  if (found == instances.end() || !found->second.screen_data) return;
  const std::uint64_t id = *std::exchange(found->second.screen_data, std::nullopt);
  apply_session_outputs(screen_data->unmount_instance(id, screen_data_moment), effects);
}

bool Running::screen_data_pages(std::uint64_t instance) const {
  const auto found = instances.find(instance);
  return found != instances.end() && found->second.screen_data &&
         screen_data->has_next_page(*found->second.screen_data);
}

void Running::apply_session_outputs(screen_data::SessionOutputs outputs, InputEffects& effects) {
  namespace so = screen_data::session_output;
  const auto to_host = [&](screen_data::SessionOutput output) {
    // Session requests are the first case of the host requests.
    effects.outputs.push_back(
        KernelOutput{out::HostRequest{0, std::make_shared<const screen_data::SessionOutput>(std::move(output))}});
  };
  const auto touch = [&](std::uint64_t session_instance) -> MountedScreen* {
    const std::optional<std::uint64_t> id = kernel_instance_of(instances, session_instance);
    if (!id) return nullptr;
    MountedScreen& mounted = instances.at(*id);
    mounted.rerender = true;
    push_instance_changes(effects, *id, {});
    effects.touched_instances.insert(*id);
    return &mounted;
  };
  for (screen_data::SessionOutput& output : outputs) {
    std::visit(Overload{
                   [&](so::ArmTimer& arm) {
                     next_sequence(arm.delay.seconds, arm.delay.nanoseconds,
                                   TimerEntry{timer::ScreenData{arm.timer}}, effects);
                   },
                   [&](so::InstanceChanged& changed) { (void)touch(changed.instance); },
                   [&](so::InstanceLoaded& loaded) {
                     if (MountedScreen* mounted = touch(loaded.instance)) mounted->data_loaded = true;
                   },
                   // Nothing is done with the ledger's notes.
                   [](so::LedgerNote&) {},
                   // TODO: the action executor's reload steps and load holds
                   // wait on tickets and holds; until they do, nothing waits.
                   [](so::TicketDone&) {},
                   [](so::HoldReleased&) {},
                   // TODO: the instance's presentation joins the load timing
                   // once mounted instances keep their mount request.
                   [&](auto& request) { to_host(screen_data::SessionOutput(std::move(request))); },
               },
               output);
  }
}

std::uint8_t Running::screen_data_answer(in::ScreenDataAnswer& answer, const InputContext& context,
                                         InputEffects& effects) {
  const auto arrival = std::static_pointer_cast<const screen_data::ScreenDataArrival>(std::move(answer.answer));
  if (!arrival) return 0;
  apply_session_outputs(screen_data->documents_arrived(answer.key, *arrival, session_instant(context)), effects);
  return 1;
}

std::uint8_t Running::screen_sources_changed(in::ScreenSourcesChanged& changed, const InputContext& context,
                                             InputEffects& effects) {
  auto [generation, outputs] = screen_data->reload_sources(changed.sources, session_instant(context));
  (void)generation;
  apply_session_outputs(std::move(outputs), effects);
  if (changed.acknowledge) {
    // The change acknowledged, with the value the change carried.
    effects.outputs.push_back(KernelOutput{out::HostRequest{3, std::make_shared<const std::uint64_t>(changed.value)}});
  }
  return 1;
}

std::uint8_t Running::refresh_screen_data(const InputContext& context, InputEffects& effects) {
  apply_session_outputs(screen_data->reload_all(session_instant(context)), effects);
  return 1;
}

std::uint8_t Running::screen_data_next_page(const in::NextPage& page, const InputContext& context,
                                            InputEffects& effects) {
  if (!screen_data_pages(page.instance)) return 0;
  apply_session_outputs(screen_data->next_page(*instances.at(page.instance).screen_data, session_instant(context)),
                        effects);
  return 1;
}

std::uint8_t Running::screen_data_timer(const timer::ScreenData& timer, const InputContext& context,
                                        InputEffects& effects) {
  apply_session_outputs(screen_data->timer_fired(timer.value, session_instant(context)), effects);
  return 1;
}

}  // namespace tavrin::interpreter::kernel
