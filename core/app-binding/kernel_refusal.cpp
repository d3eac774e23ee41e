#include "core/app-binding/kernel_refusal.h"

namespace tavrin::app_binding {

std::string to_text(InputRefusal refusal) {
  switch (refusal) {
    case InputRefusal::ItemTakesNoInput:
      return "ItemTakesNoInput";
  }
  return "ItemTakesNoInput";
}

std::string to_text(NavigationRefusal refusal) {
  switch (refusal) {
    case NavigationRefusal::UnwiredRoute:
      return "UnwiredRoute";
    case NavigationRefusal::NoTabWithRoute:
      return "NoTabWithRoute";
    case NavigationRefusal::UnsupportedEntry:
      return "UnsupportedEntry";
    case NavigationRefusal::OnboardingStandsOnlyCards:
      return "OnboardingStandsOnlyCards";
    case NavigationRefusal::SurfaceDoesNotTake:
      return "SurfaceDoesNotTake";
    case NavigationRefusal::UnknownOnboardingStep:
      return "UnknownOnboardingStep";
    case NavigationRefusal::InstanceNotStanding:
      return "InstanceNotStanding";
    case NavigationRefusal::CallPresentedInAnotherWindow:
      return "CallPresentedInAnotherWindow";
    case NavigationRefusal::CallSurfaceRoute:
      return "CallSurfaceRoute";
  }
  return "UnwiredRoute";
}

std::string to_text(const KernelRefusal& refusal) {
  switch (refusal.which) {
    case KernelRefusal::Case::WindowNotOpen:
      return "WindowNotOpen";
    case KernelRefusal::Case::InstanceStandsInNoWindow:
      return "InstanceStandsInNoWindow";
    case KernelRefusal::Case::NodeNotStanding:
      return "NodeNotStanding";
    case KernelRefusal::Case::Input:
      return "Input(" + to_text(refusal.input) + ")";
    case KernelRefusal::Case::KernelClosed:
      return "KernelClosed";
    case KernelRefusal::Case::Navigation:
      return "Navigation(" + to_text(refusal.navigation) + ")";
  }
  return "KernelClosed";
}

std::string to_text(const OfferOutcome& outcome) {
  switch (outcome.which) {
    case OfferOutcome::Case::Performed:
      return "Performed";
    case OfferOutcome::Case::Ignored:
      return "Ignored";
    case OfferOutcome::Case::Refused:
      return "Refused(" + to_text(outcome.refusal) + ")";
  }
  return "Ignored";
}

std::string to_text(const ShellPlace& place) {
  if (const auto* page = std::get_if<PagePlace>(&place)) {
    return "Page { instance: ScreenInstanceId(" + std::to_string(page->instance.value) + "), node: RenderNodeId(" +
           std::to_string(page->node.value) + ") }";
  }
  return "MainShell";
}

}  // namespace tavrin::app_binding
