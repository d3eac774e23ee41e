#include "core/interpreter/src/runtime/node_events.h"

#include <gtest/gtest.h>

#include "core/base/json_text.h"
#include "core/interpreter/src/compile/compiler/compile_test_fixture.h"

namespace tavrin::interpreter::runtime {
namespace {

using compile::testing::json_of;
using json::JsonValue;

// Locals only; every capability is taken.
class LocalsHost final : public action::ActionHost {
 public:
  std::map<std::string, JsonValue> locals;
  JsonValue read_path(const std::vector<expression::PathSegment>&) const override { return JsonValue(); }
  void set_local(const std::string& name, JsonValue value) override { locals.insert_or_assign(name, value); }
  std::optional<double> motion_value(std::string_view, std::string_view) const override { return std::nullopt; }
  action::ActionList mounted_actions() const override { return nullptr; }
  bool provides(std::uint8_t) const override { return true; }
  std::optional<std::uint64_t> current_chat() const override { return std::nullopt; }
  bool instance_flag() const override { return false; }
  bool waits_for_overlay(std::string_view) const override { return false; }
  bool queue_reload(std::uint64_t, const action::ChainScope&) override { return true; }
  void request_scroll(action::ScrollRequest) override {}
  void request_scroll_to_top() override {}
  action::ChainScope scope() const override { return nullptr; }
  action::LinkVerdict check_link(std::string_view url, std::uint8_t) const override {
    return action::LinkVerdict{2, 0, false, true, std::string(url)};
  }
  std::optional<action::PhotoList> build_photo_list(const JsonValue&, const JsonValue&,
                                                    std::optional<std::string_view>,
                                                    std::optional<std::string_view>) const override {
    return std::nullopt;
  }
};

// A stack (1) holding a tappable stack (2, disabled while `disabled` is
// set) whose text carries a link (20), and a plain stack (3).
class NodeEvents : public ::testing::Test, public compile::testing::CompileFixture {
 protected:
  NodeEvents() {
    auto root = mounted(1, R"({"type": "stack", "props": {"axis": "v"}})");
    auto button = mounted(2, R"({"type": "stack", "props": {"axis": "v"},
        "on": {"tap": [{"action": "set_member", "name": "log", "value": "'tap'", "member": "true"},
                       {"action": "server_action", "name": "'go'"}],
               "seen": [{"action": "set_member", "name": "log", "value": "'seen'", "member": "true"}]}})");
    button->inline_targets.push_back(instance::InlineTarget{20, 254, "https://example.org/terms", "Terms", nullptr});
    button_ = button.get();
    root->children.push_back(std::move(button));
    root->children.push_back(mounted(3, R"({"type": "stack", "props": {"axis": "h"}})"));
    tree.root.content = std::move(root);
    target.tree = &tree;
    target.vocabulary = context.vocabulary.get();
  }

  std::unique_ptr<instance::MountedNode> mounted(std::uint64_t id, std::string_view text) {
    auto planned = std::make_shared<instance::PlannedNode>();
    planned->compiled = node(text);
    auto made = std::make_unique<instance::MountedNode>();
    made->render_id = id;
    made->planned = std::move(planned);
    made->props.emplace();
    return made;
  }
  void set_disabled(bool disabled) { button_->props->insert("disabled", JsonValue::from_bool(disabled)); }
  std::variant<EventRun, std::uint8_t> dispatch(std::string name, std::uint64_t node, PressToken token) {
    NodeEvent event;
    event.name = std::move(name);
    event.node = node;
    return dispatch_event(target, event, token, actions, host);
  }
  std::string log() {
    auto it = host.locals.find("log");
    return it == host.locals.end() ? "[]" : json::to_text(it->second);
  }

  instance::MountedInstance tree;
  instance::MountedNode* button_ = nullptr;
  EventTarget target;
  LocalsHost host;
  action::InstanceActions actions{action::make_request_ids()};
  const PressToken press = Instant{5, 0};
};

TEST_F(NodeEvents, StatusesBeforeAnythingRuns) {
  set_disabled(true);
  struct Case {
    const char* name;
    std::uint64_t node;
    bool token;
    std::uint8_t status;  // 255: it ran
  };
  const Case table[] = {
      {"tap", 2, true, dispatch_status::disabled},
      // A user gesture without a press token reads the disabled prop too.
      {"tap", 2, false, dispatch_status::disabled},
      // An internal event without a token does not.
      {"seen", 2, false, 255},
      {"tap", 3, true, dispatch_status::nothing_to_run},
      {"tap", 99, true, dispatch_status::nothing_to_run},
  };
  for (const auto& row : table) {
    const auto result = dispatch(row.name, row.node, row.token ? press : std::nullopt);
    if (row.status == 255) {
      EXPECT_TRUE(std::holds_alternative<EventRun>(result)) << row.name << " " << row.node;
    } else {
      ASSERT_TRUE(std::holds_alternative<std::uint8_t>(result)) << row.name << " " << row.node;
      EXPECT_EQ(std::get<std::uint8_t>(result), row.status) << row.name << " " << row.node;
    }
  }
  EXPECT_EQ(log(), R"(["seen"])");
  target.closing = true;
  EXPECT_EQ(std::get<std::uint8_t>(dispatch("seen", 2, std::nullopt)), dispatch_status::closed);
}

TEST_F(NodeEvents, AnAllowedTapRunsItsTriggerWithTheNodeAsOrigin) {
  set_disabled(false);
  const auto result = dispatch("tap", 2, press);
  ASSERT_TRUE(std::holds_alternative<EventRun>(result));
  const auto& run = std::get<EventRun>(result);
  EXPECT_EQ(log(), R"(["tap"])");
  ASSERT_EQ(run.requests.size(), 1u);
  EXPECT_TRUE(actions.server_call_in_progress());
  EXPECT_EQ(actions.parked().front().second.chain.origin, 2u);
}

TEST_F(NodeEvents, GesturesLinksAndConfirmations) {
  NodeEvent event;
  event.node = 2;
  event.name = "surface_press";
  EXPECT_TRUE(is_user_gesture(target, event));
  event.name = "swipe_left";
  EXPECT_TRUE(is_user_gesture(target, event));
  event.name = "seen";
  EXPECT_FALSE(is_user_gesture(target, event));

  // Link presses run only where the owner allows links.
  event.kind = 1;
  event.link = &button_->inline_targets.front();
  EXPECT_TRUE(is_user_gesture(target, event));
  EXPECT_EQ(std::get<std::uint8_t>(dispatch_event(target, event, press, actions, host)),
            dispatch_status::nothing_to_run);
  target.links_allowed = true;
  auto result = dispatch_event(target, event, press, actions, host);
  ASSERT_TRUE(std::holds_alternative<EventRun>(result));
  EXPECT_EQ(std::get<EventRun>(result).link->text, "https://example.org/terms");
  EXPECT_EQ(std::get<EventRun>(result).link_node, 2u);

  // A confirmation that holds the node decides after the disabled check.
  std::vector<std::uint8_t> seen;
  target.confirmation = [&](std::uint64_t, const PressToken& token, std::uint8_t status) {
    seen.push_back(status);
    return token ? status : dispatch_status::confirmation_refused;
  };
  EXPECT_EQ(std::get<std::uint8_t>(dispatch("tap", 2, std::nullopt)), dispatch_status::confirmation_refused);
  EXPECT_TRUE(std::holds_alternative<EventRun>(dispatch("tap", 2, press)));
  EXPECT_EQ(seen, (std::vector<std::uint8_t>{255, 255}));

  EXPECT_EQ(press_token(5, 4294967295u), std::nullopt);
  EXPECT_EQ(press_token(5, 7), (PressToken{Instant{5, 7}}));
}

}  // namespace
}  // namespace tavrin::interpreter::runtime
