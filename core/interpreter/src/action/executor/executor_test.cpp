#include "core/interpreter/src/action/executor/executor.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

#include "core/base/json_text.h"
#include "core/interpreter/src/compile/compiler/compile_test_fixture.h"
#include "core/interpreter/src/expression/resolution.h"
#include "core/interpreter/src/runtime/instance/nested_nav.h"

namespace tavrin::interpreter::action {
namespace {

using compile::testing::json_of;
using expression::PathSegment;

// An instance with plain locals and switchable capabilities.
class TestHost final : public ActionHost {
 public:
  std::map<std::string, JsonValue> locals;
  std::set<std::uint8_t> capabilities{0, 1, 2, 3, 4, 5, 6, 7};
  JsonValue credits_exhausted;
  std::optional<std::uint64_t> chat;
  bool flag = false;
  ActionList mounted;
  std::map<std::string, double> motions;
  bool reload_queued = false;
  std::vector<ScrollRequest> scrolls;
  int scrolls_to_top = 0;
  mutable int provides_calls = 0;
  std::vector<std::pair<std::string, JsonValue>> writes;
  ChainScope chain_scope;
  LinkVerdict verdict;

  JsonValue read_path(const std::vector<PathSegment>& steps) const override {
    const auto* root = std::get_if<PathSegment::Field>(&steps.front().step);
    if (root && root->name == "credits") return credits_exhausted;
    if (!root || root->name != "local" || steps.size() < 2) return JsonValue();
    const auto* name = std::get_if<PathSegment::Field>(&steps[1].step);
    if (!name) return JsonValue();
    auto it = locals.find(name->name);
    return it == locals.end() ? JsonValue() : expression::resolve_path_from(it->second, steps, 2);
  }
  void set_local(const std::string& name, JsonValue value) override {
    writes.emplace_back(name, value);
    locals.insert_or_assign(name, std::move(value));
  }
  std::optional<double> motion_value(std::string_view group, std::string_view name) const override {
    auto it = motions.find(std::string(group) + "/" + std::string(name));
    return it == motions.end() ? std::nullopt : std::optional<double>(it->second);
  }
  ActionList mounted_actions() const override { return mounted; }
  bool provides(std::uint8_t capability) const override {
    ++provides_calls;
    return capabilities.contains(capability);
  }
  std::optional<std::uint64_t> current_chat() const override { return chat; }
  bool instance_flag() const override { return flag; }
  bool waits_for_overlay(std::string_view) const override { return false; }
  bool queue_reload(std::uint64_t, const ChainScope&) override { return !reload_queued; }
  void request_scroll(ScrollRequest request) override { scrolls.push_back(std::move(request)); }
  void request_scroll_to_top() override { ++scrolls_to_top; }
  ChainScope scope() const override { return chain_scope; }
  LinkVerdict check_link(std::string_view url, std::uint8_t) const override {
    LinkVerdict answer = verdict;
    answer.text = std::string(url);
    return answer;
  }
  std::optional<PhotoList> build_photo_list(const JsonValue& photos, const JsonValue& index,
                                            std::optional<std::string_view>,
                                            std::optional<std::string_view>) const override {
    const auto* array = photos.as_array();
    if (!array) return std::nullopt;
    return PhotoList{*array, static_cast<std::uint64_t>(index.as_number().value_or(0))};
  }

  [[nodiscard]] std::string text(const std::string& name) const {
    auto it = locals.find(name);
    if (it == locals.end()) return "<absent>";
    return json::to_text(it->second);
  }
};

class ActionExecutor : public ::testing::Test, public compile::testing::CompileFixture {
 protected:
  ActionExecutor() {
    auto owner = std::make_shared<compile::DefinitionOwner>();
    owner->overlays.insert("menu");
    owner->routes.insert("settings");
    owner->anchors.insert("top");
    scope.owner = owner;
  }

  ActionList list(std::string_view text) {
    const JsonValue value = json_of(text);
    auto compiled = compile::action::compile_list(context, *value.as_array(), scope, false);
    EXPECT_TRUE(compiled) << (compiled ? "" : compiled.error()) << "\n" << text;
    return compiled ? *compiled : nullptr;
  }
  // Top-level steps with a "catch" member write their failure text to the
  // local it names (the compiler takes "error_local" only where the
  // vocabulary declares it; the executor handles it on every step).
  ActionList list_catching(std::string_view text) {
    JsonValue value = json_of(text);
    std::vector<std::optional<std::string>> catches;
    json::JsonArray stripped;
    for (const auto& element : *value.as_array()) {
      json::JsonObject object;
      std::optional<std::string> caught;
      for (const auto& member : *element.as_object()) {
        if (member.key == "catch") {
          caught = std::string(*member.value.as_str());
        } else {
          object.insert(member.key, member.value);
        }
      }
      catches.push_back(caught);
      stripped.push_back(JsonValue::from_object(std::move(object)));
    }
    auto compiled = compile::action::compile_list(context, stripped, scope, false);
    EXPECT_TRUE(compiled) << (compiled ? "" : compiled.error()) << "\n" << text;
    if (!compiled) return nullptr;
    auto steps = **compiled;
    for (std::size_t i = 0; i < steps.size(); ++i) {
      if (catches[i]) steps[i].error_local = *catches[i];
    }
    return std::make_shared<const std::vector<CompiledAction>>(std::move(steps));
  }
  ExecutorRequests run(std::string_view text, std::optional<std::uint64_t> origin = std::nullopt) {
    ExecutorRequests out;
    if (origin) {
      actions.run_event(*origin, list_catching(text), nullptr, host, out);
    } else {
      actions.run_list(list_catching(text), nullptr, host, out);
    }
    return out;
  }
  ExecutorRequests resume(std::uint64_t id, ActionOutcome outcome) {
    ExecutorRequests out;
    actions.run_chain(id, std::move(outcome), host, out);
    return out;
  }
  static std::vector<std::size_t> cases(const ExecutorRequests& out) {
    std::vector<std::size_t> numbers;
    for (const auto& request : out) numbers.push_back(request.request_case());
    return numbers;
  }

  TestHost host;
  std::shared_ptr<std::atomic<std::uint64_t>> ids = make_request_ids();
  InstanceActions actions{ids};
};

TEST(AgentActionKinds, NamesRoundTripAndClasses) {
  std::set<std::string_view> names;
  for (std::size_t i = 0; i < kAgentActionKindCount; ++i) {
    const auto kind = static_cast<AgentActionKind>(i);
    const auto name = name_of(kind);
    EXPECT_FALSE(name.empty()) << i;
    EXPECT_EQ(parse_kind(name), kind) << name;
    names.insert(name);
  }
  EXPECT_EQ(names.size(), kAgentActionKindCount);
  EXPECT_EQ(parse_kind("Pop"), std::nullopt);
  EXPECT_EQ(parse_kind(""), std::nullopt);
  const std::pair<std::string_view, std::optional<std::uint8_t>> classes[] = {
      {"push_screen", std::nullopt}, {"system_action", 0}, {"reload", std::nullopt},
      {"open_url", 1},               {"retry_boot", 2},    {"onboarding_back", 3},
      {"secure_run", 4},             {"connection_disconnect", 5}, {"chat_search_step", 6},
      {"minimize_call", std::nullopt}, {"authenticate_device_owner", 7}, {"set_member", std::nullopt},
  };
  for (const auto& [name, capability] : classes) EXPECT_EQ(capability_of(*parse_kind(name)), capability) << name;
}

TEST_F(ActionExecutor, SequenceFailureRunsStepFailureThenAbortThenSequenceFailure) {
  host.capabilities.erase(0);
  const auto out = run(R"([{"action": "sequence", "catch": "seq_error",
      "steps": [
        {"action": "set_member", "name": "log", "value": "'first'", "member": "true"},
        {"action": "server_action", "name": "'save'",
         "on_failure": [{"action": "set_member", "name": "log", "value": "'step_failed'", "member": "true"}]},
        {"action": "set_member", "name": "log", "value": "'third'", "member": "true"}],
      "on_abort": [{"action": "set_member", "name": "log", "value": "'aborted'", "member": "true"}],
      "on_failure": [{"action": "set_member", "name": "log", "value": "'sequence_failed'", "member": "true"}],
      "on_success": [{"action": "set_member", "name": "log", "value": "'sequence_done'", "member": "true"}]}])");
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(host.text("log"), R"(["first","step_failed","aborted","sequence_failed"])");
  EXPECT_EQ(host.text("seq_error"), R"("unprovided")");
}

TEST_F(ActionExecutor, FailureInsideAnOnSuccessListDoesNotStopTheSequence) {
  host.capabilities.erase(0);
  run(R"([{"action": "sequence", "catch": "seq_error",
      "steps": [
        {"action": "set_local", "name": "a", "value": "1",
         "on_success": [{"action": "server_action", "name": "'x'"}]},
        {"action": "set_local", "name": "b", "value": "2"}]}])");
  EXPECT_EQ(host.text("b"), "2");
  EXPECT_EQ(host.text("seq_error"), R"("")");
}

TEST_F(ActionExecutor, WhenOtherThanTrueSkipsWithoutTrace) {
  host.locals["n"] = JsonValue::from_number(3);
  run(R"([{"action": "set_local", "name": "a", "value": "1", "when": "local.n", "busy_local": "busy"},
          {"action": "set_local", "name": "b", "value": "1", "when": "local.missing", "busy_local": "busy"},
          {"action": "set_local", "name": "c", "value": "1", "when": "local.n == 3", "busy_local": "busy"}])");
  EXPECT_EQ(host.text("a"), "<absent>");
  EXPECT_EQ(host.text("b"), "<absent>");
  EXPECT_EQ(host.text("c"), "1");
  // Only the third step touched busy: true, then false.
  ASSERT_EQ(host.writes.size(), 3u);
  EXPECT_EQ(host.writes[0].first, "busy");
  EXPECT_EQ(json::to_text(host.writes[0].second), "true");
  EXPECT_EQ(json::to_text(host.writes[2].second), "false");
}

TEST_F(ActionExecutor, ServerStepBeforePopSettlesFirst) {
  auto out = run(R"([{"action": "server_action", "name": "'save'", "result_local": "answer", "busy_local": "busy"},
                     {"action": "pop"}])",
                 7);
  ASSERT_EQ(cases(out), std::vector<std::size_t>{1});
  const auto first = *out[0].waiting_id();
  EXPECT_EQ(first, 1u);
  EXPECT_TRUE(actions.server_call_in_progress());
  EXPECT_EQ(host.text("busy"), "true");

  out = resume(first, ActionOutcome{ActionOutcome::Result{json_of(R"({"ok": 1})")}});
  ASSERT_EQ(cases(out), std::vector<std::size_t>{16});
  const auto settle = *out[0].waiting_id();
  EXPECT_NE(settle, first);
  EXPECT_EQ(host.text("answer"), R"({"ok":1})");
  EXPECT_EQ(host.text("busy"), "true");

  // The settle's own outcome is dropped: the stored result finishes the step.
  out = resume(settle, ActionOutcome{ActionOutcome::Failed{"ignored"}});
  EXPECT_EQ(cases(out), std::vector<std::size_t>{12});
  EXPECT_EQ(std::get<ScreenRequest>(out[0].value).request_case, 3u);
  EXPECT_EQ(host.text("busy"), "false");
  EXPECT_TRUE(actions.parked().empty());
  // Finished ids are gone.
  EXPECT_TRUE(resume(first, ActionOutcome{}).empty());
  EXPECT_TRUE(resume(settle, ActionOutcome{}).empty());

  // Only server steps settle: a delay before a pop goes straight on, and so
  // does a server step whose following steps stay on the surface.
  out = run(R"([{"action": "delay", "ms": 1}, {"action": "pop"}])");
  out = resume(*out[0].waiting_id(), ActionOutcome{});
  ASSERT_EQ(cases(out), std::vector<std::size_t>{12});
  out = run(R"([{"action": "server_action", "name": "'x'", "on_failure": [{"action": "pop"}]},
                {"action": "sequence", "steps": [{"action": "set_local", "name": "a", "value": "1"}]}])");
  EXPECT_TRUE(resume(*out[0].waiting_id(), ActionOutcome{}).empty());
  // A pop inside a later sequence counts.
  out = run(R"([{"action": "server_action", "name": "'x'"},
                {"action": "sequence", "steps": [{"action": "set_local", "name": "a", "value": "1"},
                                                 {"action": "close_surface"}]}])");
  out = resume(*out[0].waiting_id(), ActionOutcome{});
  ASSERT_EQ(cases(out), std::vector<std::size_t>{16});
}

TEST_F(ActionExecutor, MessageStepsAndTheirLabels) {
  auto out = run(R"([{"action": "tell_character", "text": "'hello'", "catch": "err"}])");
  ASSERT_EQ(cases(out), std::vector<std::size_t>{2});
  const auto& message = std::get<MessageRequest>(out[0].value);
  EXPECT_EQ(message.text, "hello");
  EXPECT_TRUE(message.detached);
  EXPECT_TRUE(std::holds_alternative<MessageTarget::None>(message.target.value));
  out = resume(message.id, ActionOutcome{ActionOutcome::Failed{"network"}});
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(host.text("err"), R"("message_not_started")");

  // Success emits the follow-up screen request.
  out = run(R"([{"action": "tell_character", "text": "'again'"}])");
  out = resume(*out[0].waiting_id(), ActionOutcome{});
  ASSERT_EQ(cases(out), std::vector<std::size_t>{12});
  EXPECT_EQ(std::get<ScreenRequest>(out[0].value).request_case, 5u);

  // Chat-side messages run the same steps.
  ExecutorRequests chat;
  actions.run_message(9, InstanceActions::TapPrompt{" ", "", "x", "extra"}, host, chat);
  ASSERT_EQ(cases(chat), std::vector<std::size_t>{4});
  EXPECT_EQ(std::get<PromptRequest>(chat[0].value).extra, "extra");
  chat.clear();
  actions.run_message(9, InstanceActions::TellCharacter{"  "}, host, chat);
  EXPECT_TRUE(chat.empty());
}

TEST_F(ActionExecutor, ValidationAndCapabilityOrder) {
  struct Case {
    const char* action;
    const char* expected_error;
    bool server;
    bool credits_exhausted;
  };
  const Case table[] = {
      {R"({"action": "tap_prompt", "text": "a", "label": "  ", "origin": "o", "catch": "err"})", "invalid_params",
       false, true},
      {R"({"action": "tap_prompt", "text": "a", "label": "b", "catch": "err"})", "invalid_params", false, true},
      {R"({"action": "tap_prompt", "text": "a", "label": "b", "origin": "o", "catch": "err"})", "unprovided",
       false, true},
      {R"({"action": "tap_prompt", "text": "a", "label": "b", "origin": "o", "catch": "err"})",
       "credits_exhausted", true, true},
      {R"({"action": "tell_character", "text": "' \t'", "catch": "err"})", "invalid_params", false, false},
      {R"({"action": "tell_character", "text": "'hi'", "catch": "err"})", "unprovided", false, false},
      {R"({"action": "attachment_retry", "id": "a1", "queue": "chat", "catch": "err"})", "", true, false},
      {R"({"action": "attachment_retry", "id": "a1", "catch": "err"})", "", true, false},
  };
  for (const auto& row : table) {
    host.capabilities = row.server ? std::set<std::uint8_t>{0} : std::set<std::uint8_t>{};
    host.credits_exhausted = JsonValue::from_bool(row.credits_exhausted);
    const auto out = run(std::string("[") + row.action + "]");
    EXPECT_TRUE(out.empty()) << row.action;
    EXPECT_EQ(host.text("err"), json::to_text(JsonValue::from_str(row.expected_error))) << row.action;
  }
  // Outside a chat message, answer_card fails before asking for the capability.
  host.provides_calls = 0;
  run(R"([{"action": "answer_card", "result": "'yes'", "catch": "err"}])");
  EXPECT_EQ(host.text("err"), R"("unprovided")");
  EXPECT_EQ(host.provides_calls, 0);
}

TEST_F(ActionExecutor, RequestsOfEachKind) {
  host.chat = 44;
  host.flag = true;
  struct Case {
    const char* action;
    std::size_t request_case;
    bool waits;
  };
  const Case table[] = {
      {R"({"action": "push_screen", "route": "settings", "presentation": "card"})", 12, true},
      {R"({"action": "replace_top", "route": "settings"})", 12, true},
      {R"({"action": "close_surface"})", 12, false},
      {R"({"action": "select_tab", "route": "home"})", 12, false},
      {R"({"action": "present_overlay", "name": "menu"})", 13, false},
      {R"({"action": "dismiss_overlay", "name": "menu"})", 14, false},
      {R"({"action": "system_action", "kind": "copy_text", "params": {"text": "'a'"}})", 0, true},
      {R"({"action": "send_text", "text": "'hi'"})", 2, true},
      {R"({"action": "answer_card", "result": "'yes'", "option_ids": "local.choice"})", 3, true},
      {R"({"action": "reload_embedded"})", 17, true},
      {R"({"action": "request_permission", "kind": "location"})", 5, true},
      {R"({"action": "os_sheet", "kind": "issue_media_picker"})", 5, true},
      {R"({"action": "open_update"})", 5, false},
      {R"({"action": "sign_in_google"})", 6, true},
      {R"({"action": "retry_boot"})", 6, false},
      {R"({"action": "onboarding_advance"})", 7, true},
      {R"({"action": "onboarding_choose_country", "country": "KR"})", 7, true},
      {R"({"action": "integration_disconnect", "provider": "p", "connection_id": "c"})", 9, true},
      {R"({"action": "hang_up_call"})", 10, true},
      {R"({"action": "choose_call_audio_device"})", 10, false},
      {R"({"action": "open_app_reference", "url": "'u'", "message_id": "'m'"})", 10, true},
      {R"({"action": "chat_search_step", "direction": "newer"})", 10, false},
      {R"({"action": "minimize_call"})", 12, false},
      {R"({"action": "secure_run", "procedure": "p"})", 8, true},
      {R"({"action": "authenticate_device_owner"})", 11, true},
  };
  host.locals["choice"] = json_of(R"({"b": true, "a": true, "c": false})");
  for (const auto& row : table) {
    const auto out = run(std::string("[") + row.action + "]", 3);
    ASSERT_EQ(out.size(), 1u) << row.action;
    EXPECT_EQ(out[0].request_case(), row.request_case) << row.action;
    const auto id = out[0].waiting_id();
    EXPECT_EQ(id.has_value(), row.waits) << row.action;
    EXPECT_EQ(id && actions.is_parked(*id), row.waits) << row.action;
    if (id) resume(*id, ActionOutcome{ActionOutcome::Failed{}});
  }
  EXPECT_TRUE(actions.parked().empty());

  // Fields that the table does not show.
  auto out = run(R"([{"action": "answer_card", "result": "'yes'", "option_ids": "local.choice"}])");
  const auto& answer = std::get<AnswerCardRequest>(out[0].value);
  EXPECT_EQ(answer.chat, 44u);
  EXPECT_EQ(answer.option_ids, (std::vector<std::string>{"a", "b"}));
  out = run(R"([{"action": "open_os_settings"}])");
  const auto& settings = std::get<OsRequest>(out[0].value);
  EXPECT_EQ(settings.request_case, 6u);
  EXPECT_EQ(std::get<OsRequest::Settings>(settings.fields).target, "app");
  EXPECT_FALSE(out[0].waiting_id());
  out = run(R"([{"action": "push_screen", "route": "settings", "result_local": "picked"}])");
  EXPECT_EQ(std::get<ScreenRequest>(out[0].value).request_case, 1u);
  out = run(R"([{"action": "send_text", "text": "'x'"}])");
  EXPECT_EQ(std::get<MessageTarget::ChatMessage>(std::get<MessageRequest>(out[0].value).target.value).key, 44u);

  // Without the capability nothing is emitted.
  host.capabilities.clear();
  out = run(R"([{"action": "sign_out", "catch": "err"}, {"action": "hang_up_call"}])");
  EXPECT_TRUE(out.empty());
}

TEST_F(ActionExecutor, OpenLinkByVerdict) {
  struct Case {
    std::uint8_t tag;
    std::uint64_t request_case;
    const char* error;
  };
  const Case table[] = {{0, 0, ""}, {1, 1, ""}, {2, 3, ""}, {4, 5, "\"\""}};
  for (const auto& row : table) {
    host.verdict.tag = row.tag;
    host.locals.erase("err");
    const auto out = run(R"([{"action": "open_url", "url": "https://example.org/a", "catch": "err"}])", 5);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(std::get<OsRequest>(out[0].value).request_case, row.request_case);
    EXPECT_EQ(host.text("err"), row.tag == 4 ? R"("")" : R"("")");
  }
  // A refused link without the capability emits nothing and still fails.
  host.capabilities.clear();
  EXPECT_TRUE(run(R"([{"action": "open_url", "url": "x", "catch": "err"}])").empty());
}

TEST_F(ActionExecutor, DelayDurations) {
  host.motions["press/hold"] = 0.2505;
  const std::pair<const char*, std::pair<std::uint64_t, std::uint32_t>> table[] = {
      {R"({"action": "delay", "ms": 1500})", {1, 500'000'000}},
      {R"({"action": "delay", "ms": -20})", {0, 0}},
      {R"({"action": "delay", "ms": 2.9})", {0, 2'000'000}},
      {R"({"action": "delay"})", {0, 0}},
      {R"({"action": "delay", "motion_scalar": "pressHold"})", {0, 0}},
      {R"({"action": "delay", "motion_scalar": "press.hold"})", {0, 251'000'000}},
      {R"({"action": "delay", "motion_scalar": "press.other"})", {0, 0}},
      {R"({"action": "delay", "ms": 1e30})", {18446744073709551ull, 615'000'000}},
  };
  for (const auto& [action, expected] : table) {
    const auto out = run(std::string("[") + action + "]");
    ASSERT_EQ(out.size(), 1u) << action;
    const auto& delay = std::get<DelayRequest>(out[0].value);
    EXPECT_EQ(delay.seconds, expected.first) << action;
    EXPECT_EQ(delay.nanoseconds, expected.second) << action;
  }
}

TEST_F(ActionExecutor, LocalWrites) {
  host.locals["tags"] = json_of(R"(["a", "b", "a"])");
  host.locals["form"] = json_of(R"({"x": 1, "y": 2})");
  run(R"([{"action": "set_member", "name": "tags", "value": "'c'", "member": "true"}])");
  EXPECT_EQ(host.text("tags"), R"(["a","b","a","c"])");
  // Already present with member true: nothing is written.
  host.writes.clear();
  run(R"([{"action": "set_member", "name": "tags", "value": "'b'", "member": "true"}])");
  EXPECT_TRUE(host.writes.empty());
  // Member other than true removes every copy.
  run(R"([{"action": "set_member", "name": "tags", "value": "'a'", "member": "false"}])");
  EXPECT_EQ(host.text("tags"), R"(["b","c"])");
  // Absent and member false writes an equal array.
  host.writes.clear();
  run(R"([{"action": "set_member", "name": "tags", "value": "'z'", "member": "1"}])");
  ASSERT_EQ(host.writes.size(), 1u);
  EXPECT_EQ(host.text("tags"), R"(["b","c"])");
  // A keyed write keeps the member's place.
  run(R"([{"action": "set_local", "name": "form", "key": "'x'", "value": "'new'"},
          {"action": "set_local", "name": "fresh", "key": "'k'", "value": "true"}])");
  EXPECT_EQ(host.text("form"), R"({"x":"new","y":2})");
  EXPECT_EQ(host.text("fresh"), R"({"k":true})");
  // Haptics and scrolls emit nothing.
  const auto out = run(R"([{"action": "haptic", "name": "selection"}, {"action": "scroll_to", "anchor": "top",
                            "align": "bottom"}, {"action": "scroll_to_top"}])");
  EXPECT_TRUE(out.empty());
  ASSERT_EQ(host.scrolls.size(), 1u);
  EXPECT_TRUE(host.scrolls[0].align_bottom);
  EXPECT_EQ(host.scrolls_to_top, 1);
}

TEST_F(ActionExecutor, UnknownKindFailsWithEmptyText) {
  auto step = compile::action::bare("teleport");
  step.error_local = "err";
  step.on_failure = list(R"([{"action": "set_local", "name": "ran", "value": "true"}])");
  auto actions_list = std::make_shared<const std::vector<CompiledAction>>(std::vector<CompiledAction>{step});
  ExecutorRequests out;
  actions.run_list(actions_list, nullptr, host, out);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(host.text("err"), R"("")");
  EXPECT_EQ(host.text("ran"), "true");
}

TEST_F(ActionExecutor, MountGenerationsAndRemount) {
  host.mounted = list(R"([{"action": "authenticate_device_owner"},
                          {"action": "set_local", "name": "after", "value": "true"}])");
  ExecutorRequests out;
  actions.run_mounted(host, out);
  ASSERT_EQ(cases(out), std::vector<std::size_t>{11});
  const auto first = *out[0].waiting_id();
  // An event chain parks beside it.
  const auto event = run(R"([{"action": "server_action", "name": "'x'"}])", 4);
  const auto event_id = *event[0].waiting_id();

  // A remount abandons the mounted chain (and cancels the authentication)
  // but keeps the event chain.
  out = run(R"([{"action": "remount"}])");
  ASSERT_EQ(cases(out), (std::vector<std::size_t>{19, 11, 11}));
  EXPECT_EQ(std::get<AbandonRequest>(out[0].value).id, first);
  EXPECT_EQ(std::get<DeviceOwnerRequest>(out[1].value).action, 1u);
  EXPECT_EQ(std::get<DeviceOwnerRequest>(out[2].value).action, 0u);
  EXPECT_TRUE(actions.is_parked(event_id));
  EXPECT_FALSE(actions.is_parked(first));
  EXPECT_EQ(actions.generation(), 2u);
  EXPECT_TRUE(resume(first, ActionOutcome{}).empty());

  // Remount inside the mounted list fails with the empty text.
  host.mounted = list_catching(R"([{"action": "remount", "catch": "err"}])");
  // Mounting again abandons the authentication the remount started.
  out.clear();
  actions.run_mounted(host, out);
  EXPECT_EQ(cases(out), (std::vector<std::size_t>{19, 11}));
  EXPECT_EQ(host.text("err"), R"("")");
  EXPECT_FALSE(actions.mounting());

  // Unmounting abandons the rest: the event chain.
  out.clear();
  actions.abandon_all(out);
  ASSERT_EQ(cases(out), (std::vector<std::size_t>{19}));
  EXPECT_EQ(std::get<AbandonRequest>(out[0].value).id, event_id);
  EXPECT_TRUE(actions.parked().empty());
}

TEST_F(ActionExecutor, ScopedChainsLeaveWithTheirEntry) {
  auto inside = std::make_shared<instance::DestinationInstance>();
  inside->id = 7;
  host.chain_scope = inside;
  const auto a = *run(R"([{"action": "server_action", "name": "'a'"}])")[0].waiting_id();
  host.chain_scope = nullptr;
  const auto b = *run(R"([{"action": "server_action", "name": "'b'"}])")[0].waiting_id();
  ExecutorRequests out;
  actions.abandon_scope(7, out);
  ASSERT_EQ(cases(out), std::vector<std::size_t>{19});
  EXPECT_EQ(std::get<AbandonRequest>(out[0].value).id, a);
  EXPECT_TRUE(actions.is_parked(b));
}

TEST_F(ActionExecutor, CueRunsTheWaitingStepsList) {
  const auto out = run(R"([{"action": "system_action", "kind": "copy_text", "params": {"text": "'a'"},
      "on_cue": [{"action": "set_local", "name": "cued", "value": "true"}]}])",
                       2);
  const auto id = *out[0].waiting_id();
  ExecutorRequests cue;
  actions.run_cue(id, host, cue);
  EXPECT_EQ(host.text("cued"), "true");
  EXPECT_TRUE(actions.is_parked(id));
}

// Random scripts of waiting chains, outcomes, cues and remounts: every id
// handed out for a wait is finished or abandoned exactly once, and nothing
// is left parked that nobody can finish.
TEST_F(ActionExecutor, EveryWaitEndsExactlyOnce) {
  const char* chains[] = {
      R"([{"action": "server_action", "name": "'a'"}, {"action": "pop"}])",
      R"([{"action": "sequence", "steps": [{"action": "delay", "ms": 5}, {"action": "secure_run", "procedure": "p"}],
          "on_abort": [{"action": "sign_out"}]}])",
      R"([{"action": "tell_character", "text": "'t'", "on_success": [{"action": "close_surface"}]}])",
      R"([{"action": "detach", "steps": [{"action": "delay", "ms": 1}]}, {"action": "authenticate_device_owner"}])",
      R"([{"action": "system_action", "kind": "copy_text", "params": {"text": "'a'"}},
          {"action": "dismiss_overlay", "name": "menu"}])",
  };
  host.mounted = list(R"([{"action": "delay", "ms": 3}, {"action": "server_action", "name": "'m'"}])");
  std::mt19937 random(1234);
  std::set<std::uint64_t> open;
  std::map<std::uint64_t, int> ended;
  auto account = [&](const ExecutorRequests& out) {
    for (const auto& request : out) {
      if (auto id = request.waiting_id()) {
        EXPECT_TRUE(open.insert(*id).second) << *id;
      }
      if (const auto* abandon = std::get_if<AbandonRequest>(&request.value)) {
        ++ended[abandon->id];
        open.erase(abandon->id);
      }
    }
  };
  for (int round = 0; round < 2000; ++round) {
    ExecutorRequests out;
    const auto choice = random() % 10;
    if (choice < 4) {
      actions.run_event(random() % 3, list(chains[random() % std::size(chains)]), nullptr, host, out);
    } else if (choice < 8 && !open.empty()) {
      auto it = open.begin();
      std::advance(it, random() % open.size());
      const auto id = *it;
      open.erase(it);
      ++ended[id];
      ActionOutcome outcome;
      if (random() % 3 == 0) outcome.value = ActionOutcome::Failed{"x"};
      actions.run_chain(id, std::move(outcome), host, out);
    } else if (choice == 8) {
      actions.run_mounted(host, out);
    } else if (!open.empty()) {
      actions.run_cue(*open.begin(), host, out);
    }
    account(out);
  }
  ExecutorRequests out;
  actions.abandon_all(out);
  account(out);
  for (const auto& [id, count] : ended) EXPECT_EQ(count, 1) << id;
  // Every id still open was one nobody waits for any more.
  for (auto id : open) EXPECT_FALSE(actions.is_parked(id)) << id;
  EXPECT_TRUE(actions.parked().empty());
}

}  // namespace
}  // namespace tavrin::interpreter::action
