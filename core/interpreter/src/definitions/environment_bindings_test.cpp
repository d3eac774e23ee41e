#include "core/interpreter/src/definitions/environment_bindings.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/base/json_text.h"

namespace tavrin::interpreter::binding {
namespace {

using json::JsonValue;
using Form = EnvironmentState::Form;

EnvironmentState complete_state() {
  EnvironmentState state;
  state.form = Form::Complete;
  state.active_tab = "chat";
  state.shell_tabs = json::parse(R"([{"id":"chat"}])").value();
  state.side_pane_width = 320;
  state.call_state = 4;
  state.minimized_bar = true;
  state.safe_area_top = 28;
  state.head_band_leading = 72;
  state.platform = 1;
  state.screen_width = 1024;
  state.screen_height = 768;
  state.scene_active = true;
  return state;
}

std::string root_text(std::string_view root, const EnvironmentState& state,
                      std::shared_ptr<const json::JsonObject> base = nullptr,
                      const json::JsonObject* overlay = nullptr) {
  return json::to_text(JsonValue::from_shared_object(evaluate_in_scope(root, std::move(base), overlay, state)));
}

TEST(EnvironmentBindings, RootsByForm) {
  const EnvironmentState state = complete_state();
  EXPECT_EQ(root_text("device", state),
            R"({"screen_width":1024,"screen_height":768,"regular_width":true,"safe_area_bottom":0,)"
            R"("platform":"windows","safe_area_top":28,"head_band_height":0,"head_band_center":0,)"
            R"("head_band_leading":72,"custom_tab_request":false,"scene_active":true})");
  EXPECT_EQ(root_text("session", state),
            R"({"active_tab":"chat","call_minimized":true,"call_card_shown":true,"call_card_folded":true,)"
            R"("call_minimized_bar":true})");
  EXPECT_EQ(root_text("shell", state), R"({"tabs":[{"id":"chat"}],"side_pane_width":320})");
  EXPECT_EQ(root_text("top_screen", state), R"({"drawer_root":false,"conversation":false})");
  // A pane without a route has null route and params.
  EXPECT_EQ(root_text("pane", state), R"({"route":null,"params":null})");
  EnvironmentState routed = state;
  routed.pane_route = "profile";
  routed.pane_params.insert("b", JsonValue::from_number(2));
  routed.pane_params.insert("a", JsonValue::from_number(1));
  EXPECT_EQ(root_text("pane", routed), R"({"route":"profile","params":{"b":2,"a":1}})");

  EnvironmentState bare;
  bare.form = Form::Bare;
  bare.screen_width = 575.9;
  EXPECT_EQ(root_text("device", bare),
            R"({"screen_width":575.9,"screen_height":0,"regular_width":false,"safe_area_bottom":0,)"
            R"("scene_active":false})");
  EXPECT_EQ(root_text("keyboard", bare), R"({"inset":0})");
  bare.screen_width = std::nan("");
  EXPECT_EQ(*environment_field(2, "device", bare)->second.as_bool(), false) << "a width that is no number";
  EnvironmentState without = state;
  without.form = Form::WithoutSession;
  EXPECT_EQ(root_text("session", without), "{}");
  EXPECT_EQ(environment_field(5, "device", without)->second, JsonValue::from_str("windows"));
  EXPECT_EQ(environment_field(5, "device", bare), std::nullopt);
  EXPECT_EQ(environment_field(23, "device", state), std::nullopt);
}

TEST(EnvironmentBindings, BaseAndOverlay) {
  const EnvironmentState state = complete_state();
  EnvironmentState without = state;
  without.form = Form::WithoutSession;
  auto base = std::make_shared<const json::JsonObject>(json::JsonObject{{"kept", JsonValue::from_bool(true)}});
  // No fields and no overlay: the base object itself.
  EXPECT_EQ(evaluate_in_scope("session", base, nullptr, without), base);
  const json::JsonObject empty;
  EXPECT_EQ(evaluate_in_scope("session", base, &empty, without), base);
  // A root name that names no binding leaves the base as it is.
  EXPECT_EQ(evaluate_in_scope("Device", base, nullptr, state), base);
  // The overlay's member keeps its place when the environment replaces it.
  const json::JsonObject overlay{{"screen_width", JsonValue::from_number(1)}, {"extra", JsonValue::from_str("x")}};
  const std::string device = root_text("device", state, base, &overlay);
  EXPECT_TRUE(device.starts_with(R"({"kept":true,"screen_width":1024,"extra":"x","screen_height":768,)")) << device;
}

}  // namespace
}  // namespace tavrin::interpreter::binding
