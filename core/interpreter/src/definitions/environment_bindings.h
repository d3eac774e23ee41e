#pragma once

// The environment roots of expressions ("device", "keyboard", "session",
// "shell", "top_screen", "pane"): the fixed table of 23 bindings, each a
// field of one root whose value comes from the environment state, and the
// assembly of a root's object from a base object, an overlay object and the
// root's environment fields (later ones replace earlier members in place).
//
// Pure; the kernel's thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/base/json_value.h"

namespace tavrin::interpreter::binding {

inline constexpr std::uint8_t kEnvironmentBindings = 23;

// What the callers know of the environment. Which fields are present
// depends on the form: a complete state has all; one without a session lacks
// the session, shell, screen and pane fields; a bare one has only the screen
// size and the scene flag.
struct EnvironmentState {
  enum class Form : std::uint8_t { Complete, WithoutSession, Bare };
  Form form = Form::Bare;
  // Complete form only.
  std::string active_tab;
  std::optional<std::string> pane_route;
  json::JsonObject pane_params;
  json::JsonValue shell_tabs;
  double side_pane_width = 0;
  // 0..4.
  std::uint8_t call_state = 0;
  bool minimized_bar = false;
  bool drawer_root = false;
  bool conversation = false;
  // All but the bare form.
  double safe_area_top = 0;
  double head_band_leading = 0;
  // 0 macos, 1 windows.
  std::uint8_t platform = 1;
  bool custom_tab_request = false;
  // Always.
  double screen_width = 0;
  double screen_height = 0;
  bool scene_active = false;
};

// The binding's field name and value, when `root` is the binding's root
// (compared byte for byte) and the binding exists in the state's form.
[[nodiscard]] std::optional<std::pair<std::string_view, json::JsonValue>> environment_field(
    std::uint8_t binding, std::string_view root, const EnvironmentState& state);

// The root's value: the base object itself when the root has no
// environment fields and the overlay is absent or empty; otherwise a new
// object of the base's members, then the overlay's, then the environment
// fields in binding order.
[[nodiscard]] std::shared_ptr<const json::JsonObject> evaluate_in_scope(
    std::string_view root, std::shared_ptr<const json::JsonObject> base, const json::JsonObject* overlay,
    const EnvironmentState& state);

}  // namespace tavrin::interpreter::binding
