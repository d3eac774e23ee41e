#include "core/app-binding/kernel_registries.h"

namespace tavrin::app_binding {

void KernelGate::kernel_changed(KernelPort& kernel) {
  for (const auto& listener : listeners_.live()) listener->kernel_changed(kernel);
}

void KernelGate::window_command(const WindowCommand& command) {
  for (const auto& listener : listeners_.live()) listener->window_command(command);
}

bool KernelGate::window_command_available(const WindowCommand& command) {
  for (const auto& listener : listeners_.live()) {
    if (listener->window_command_available(command)) return true;
  }
  return false;
}

void StandingListeners::notify(const StandingReport& report) {
  for (const auto& listener : listeners_.live()) listener->standing_changed(report);
}

void ArrivalListeners::notify(const ArrivalReport& report) {
  for (const auto& listener : listeners_.live()) listener->arrived(report);
}

void GateHook::kernel_changed() {
  // TODO: the link answers only a kernel that runs a program; a kernel that
  // exists with no program is not told either.
  const auto kernel = link_->open_kernel();
  if (!kernel) return;
  handler_->kernel_changed(*kernel);
  gate_->kernel_changed(*kernel);
}

void GateHook::output(GateOutput output) { handler_->output(std::move(output)); }

void route_window_command(const std::function<bool(const WindowCommand&)>& kernel_takes, SkipGate skip_gate,
                          KernelGate& gate, const WindowCommand& command) {
  if (kernel_takes(command) || skip_gate == SkipGate::yes) return;
  gate.window_command(command);
}

bool route_window_command_available(const std::function<bool(const WindowCommand&)>& kernel_available,
                                    SkipGate skip_gate, KernelGate& gate, const WindowCommand& command) {
  if (kernel_available(command)) return true;
  if (skip_gate == SkipGate::yes) return false;
  return gate.window_command_available(command);
}

}  // namespace tavrin::app_binding
