#pragma once

// The vocabulary in which the interpreter kernel answers an offered input and
// names where something stands, with the text forms that log lines print:
// "Performed", "Ignored", "Refused(<refusal>)"; a refusal case with a value
// prints as its name followed by the value's text in parentheses, for example
// "Navigation(UnwiredRoute)"; places print as "MainShell" or
// "Page { instance: ScreenInstanceId(<n>), node: RenderNodeId(<n>) }".
//
// Plain values; no thread affinity.

#include <cstdint>
#include <string>
#include <variant>

namespace tavrin::app_binding {

enum class InputRefusal : std::uint8_t { ItemTakesNoInput };

enum class NavigationRefusal : std::uint8_t {
  UnwiredRoute,
  NoTabWithRoute,
  UnsupportedEntry,
  OnboardingStandsOnlyCards,
  SurfaceDoesNotTake,
  UnknownOnboardingStep,
  InstanceNotStanding,
  CallPresentedInAnotherWindow,
  CallSurfaceRoute,
};

// The cases in order: WindowNotOpen, InstanceStandsInNoWindow, NodeNotStanding,
// Input, KernelClosed, Navigation.
struct KernelRefusal {
  enum class Case : std::uint8_t {
    WindowNotOpen,
    InstanceStandsInNoWindow,
    NodeNotStanding,
    Input,
    KernelClosed,
    Navigation,
  };
  Case which = Case::WindowNotOpen;
  InputRefusal input = InputRefusal::ItemTakesNoInput;        // for Input
  NavigationRefusal navigation = NavigationRefusal::UnwiredRoute;  // for Navigation

  static KernelRefusal of(Case which) { return {which, {}, {}}; }
  static KernelRefusal of_input(InputRefusal refusal) { return {Case::Input, refusal, {}}; }
  static KernelRefusal of_navigation(NavigationRefusal refusal) { return {Case::Navigation, {}, refusal}; }
  friend bool operator==(const KernelRefusal&, const KernelRefusal&) = default;
};

struct OfferOutcome {
  enum class Case : std::uint8_t { Performed, Ignored, Refused };
  Case which = Case::Performed;
  KernelRefusal refusal;  // for Refused

  static OfferOutcome performed() { return {Case::Performed, {}}; }
  static OfferOutcome ignored() { return {Case::Ignored, {}}; }
  static OfferOutcome refused(KernelRefusal refusal) { return {Case::Refused, refusal}; }
  friend bool operator==(const OfferOutcome&, const OfferOutcome&) = default;
};

struct ScreenInstanceId {
  std::uint64_t value = 0;
  friend bool operator==(const ScreenInstanceId&, const ScreenInstanceId&) = default;
};
struct RenderNodeId {
  std::uint64_t value = 0;
  friend bool operator==(const RenderNodeId&, const RenderNodeId&) = default;
};

struct MainShellPlace {
  friend bool operator==(const MainShellPlace&, const MainShellPlace&) = default;
};
struct PagePlace {
  ScreenInstanceId instance;
  RenderNodeId node;
  friend bool operator==(const PagePlace&, const PagePlace&) = default;
};
using ShellPlace = std::variant<MainShellPlace, PagePlace>;

[[nodiscard]] std::string to_text(InputRefusal refusal);
[[nodiscard]] std::string to_text(NavigationRefusal refusal);
[[nodiscard]] std::string to_text(const KernelRefusal& refusal);
[[nodiscard]] std::string to_text(const OfferOutcome& outcome);
[[nodiscard]] std::string to_text(const ShellPlace& place);

}  // namespace tavrin::app_binding
