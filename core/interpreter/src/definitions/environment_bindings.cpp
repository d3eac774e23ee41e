#include "core/interpreter/src/definitions/environment_bindings.h"

#include <vector>

namespace tavrin::interpreter::binding {

namespace {

using json::JsonValue;
using Form = EnvironmentState::Form;

struct Binding {
  std::string_view root;
  std::string_view field;
  // The least complete form the binding exists in.
  Form least;
};

constexpr Binding kBindings[kEnvironmentBindings] = {
    {"device", "screen_width", Form::Bare},
    {"device", "screen_height", Form::Bare},
    {"device", "regular_width", Form::Bare},
    {"device", "safe_area_bottom", Form::Bare},
    {"keyboard", "inset", Form::Bare},
    {"device", "platform", Form::WithoutSession},
    {"device", "safe_area_top", Form::WithoutSession},
    {"device", "head_band_height", Form::WithoutSession},
    {"device", "head_band_center", Form::WithoutSession},
    {"device", "head_band_leading", Form::WithoutSession},
    {"session", "active_tab", Form::Complete},
    {"shell", "tabs", Form::Complete},
    {"top_screen", "drawer_root", Form::Complete},
    {"top_screen", "conversation", Form::Complete},
    {"session", "call_minimized", Form::Complete},
    {"session", "call_card_shown", Form::Complete},
    {"session", "call_card_folded", Form::Complete},
    {"session", "call_minimized_bar", Form::Complete},
    {"shell", "side_pane_width", Form::Complete},
    {"device", "custom_tab_request", Form::WithoutSession},
    {"device", "scene_active", Form::Bare},
    {"pane", "route", Form::Complete},
    {"pane", "params", Form::Complete},
};

// Forms from the most complete: a binding exists when the state's form is
// at least as complete as the binding's least form.
bool exists_in(Form least, Form form) { return static_cast<std::uint8_t>(form) <= static_cast<std::uint8_t>(least); }

JsonValue value_of(std::uint8_t binding, const EnvironmentState& state) {
  switch (binding) {
    case 0: return JsonValue::from_number(state.screen_width);
    case 1: return JsonValue::from_number(state.screen_height);
    // A width that is no number (NaN) is not regular.
    case 2: return JsonValue::from_bool(state.screen_width >= 576);
    case 3:
    case 4:
    case 7:
    case 8: return JsonValue::from_number(0);
    case 5: return JsonValue::from_str(state.platform == 0 ? "macos" : "windows");
    case 6: return JsonValue::from_number(state.safe_area_top);
    case 9: return JsonValue::from_number(state.head_band_leading);
    case 10: return JsonValue::from_str(state.active_tab);
    case 11: return state.shell_tabs;
    case 12: return JsonValue::from_bool(state.drawer_root);
    case 13: return JsonValue::from_bool(state.conversation);
    case 14: return JsonValue::from_bool(state.call_state >= 2);
    case 15: return JsonValue::from_bool(state.call_state >= 3);
    case 16: return JsonValue::from_bool(state.call_state == 4);
    case 17: return JsonValue::from_bool(state.call_state >= 4 && state.minimized_bar);
    case 18: return JsonValue::from_number(state.side_pane_width);
    case 19: return JsonValue::from_bool(state.custom_tab_request);
    case 20: return JsonValue::from_bool(state.scene_active);
    case 21: return state.pane_route ? JsonValue::from_str(*state.pane_route) : JsonValue();
    case 22: return state.pane_route ? JsonValue::from_object(state.pane_params) : JsonValue();
    default: return JsonValue();
  }
}

}  // namespace

std::optional<std::pair<std::string_view, JsonValue>> environment_field(std::uint8_t binding, std::string_view root,
                                                                        const EnvironmentState& state) {
  if (binding >= kEnvironmentBindings) return std::nullopt;
  const Binding& entry = kBindings[binding];
  if (entry.root != root || !exists_in(entry.least, state.form)) return std::nullopt;
  return std::pair{entry.field, value_of(binding, state)};
}

std::shared_ptr<const json::JsonObject> evaluate_in_scope(std::string_view root,
                                                          std::shared_ptr<const json::JsonObject> base,
                                                          const json::JsonObject* overlay,
                                                          const EnvironmentState& state) {
  std::vector<std::pair<std::string_view, JsonValue>> fields;
  for (std::uint8_t binding = 0; binding < kEnvironmentBindings; ++binding) {
    if (auto field = environment_field(binding, root, state)) fields.push_back(std::move(*field));
  }
  if (fields.empty() && (overlay == nullptr || overlay->empty())) {
    return base ? std::move(base) : std::make_shared<const json::JsonObject>();
  }
  json::JsonObject built = base ? *base : json::JsonObject();
  if (overlay != nullptr) {
    for (const auto& member : *overlay) built.insert(member.key, member.value);
  }
  for (auto& [name, value] : fields) built.insert(std::string(name), std::move(value));
  return std::make_shared<const json::JsonObject>(std::move(built));
}

}  // namespace tavrin::interpreter::binding
