#include "core/interpreter/src/action/executor/executor.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/base/panic.h"
#include "core/interpreter/src/compile/compiler/compile.h"
#include "core/interpreter/src/expression/evaluate.h"
#include "core/interpreter/src/expression/resolution.h"
#include "core/interpreter/src/runtime/instance/nested_nav.h"

namespace tavrin::interpreter::action {
namespace {

using compile::ActionParamValue;
using expression::PathSegment;

const ActionList& empty_list() {
  static const ActionList list = std::make_shared<const std::vector<CompiledAction>>();
  return list;
}

std::vector<PathSegment> path_of(std::initializer_list<std::string_view> names) {
  std::vector<PathSegment> steps;
  for (auto name : names) steps.push_back(PathSegment{PathSegment::Field{std::string(name)}});
  return steps;
}

// What a chain's expressions are evaluated against: the chain's named values
// first (the latest binding of a name wins), then the instance.
class ChainEnvironment final : public expression::EvaluationScope {
 public:
  ChainEnvironment(const ActionHost& host, const ChainBindings& bindings) : host_(host), bindings_(bindings) {}

  [[nodiscard]] JsonValue resolve_path(const std::vector<PathSegment>& steps) const override {
    if (bindings_ && !steps.empty()) {
      if (const auto* root = std::get_if<PathSegment::Field>(&steps.front().step)) {
        for (auto it = bindings_->rbegin(); it != bindings_->rend(); ++it) {
          if (it->first == root->name) return expression::resolve_path_from(it->second, steps, 1);
        }
      }
    }
    return host_.read_path(steps);
  }

 private:
  const ActionHost& host_;
  const ChainBindings& bindings_;
};

// The parameter readers of one step.
class Params {
 public:
  Params(const CompiledAction& action, const ChainEnvironment& environment)
      : action_(action), environment_(environment) {}

  // A text literal.
  [[nodiscard]] std::optional<std::string> literal(std::string_view name) const {
    auto text = compile::action::text_param(action_, name);
    return text ? std::optional<std::string>(std::string(*text)) : std::nullopt;
  }
  // An evaluated value; none when the parameter is absent.
  [[nodiscard]] std::optional<JsonValue> value(std::string_view name) const {
    const ActionParamValue* param = action_.params.find(name);
    if (param == nullptr) return std::nullopt;
    if (auto tree = compile::action::expression_param(action_, name)) return expression::evaluate(*tree, environment_);
    if (const auto* number = std::get_if<double>(&param->value)) return JsonValue::from_number(*number);
    if (const auto* text = std::get_if<std::string>(&param->value)) return JsonValue::from_str(*text);
    return std::nullopt;
  }
  // The display text of an evaluated parameter; none when absent.
  [[nodiscard]] std::optional<std::string> text(std::string_view name) const {
    auto evaluated = value(name);
    if (!evaluated) return std::nullopt;
    return expression::to_display_text(*evaluated);
  }
  [[nodiscard]] std::string text_or_empty(std::string_view name) const { return text(name).value_or(std::string()); }
  // A parameter map evaluated into an object; none when absent.
  [[nodiscard]] std::optional<JsonObject> object(std::string_view name) const {
    const ActionParamValue* param = action_.params.find(name);
    const auto* map = param ? std::get_if<ActionParamValue::Map>(&param->value) : nullptr;
    if (map == nullptr) return std::nullopt;
    JsonObject object;
    if (const auto* params = std::get_if<compile::ParamsMap>(&map->map)) {
      for (const auto& [key, entry] : *params) {
        if (const bool* flag = std::get_if<bool>(&entry.value)) {
          object.insert(key, JsonValue::from_bool(*flag));
        } else if (const auto& tree = std::get<expression::ExpressionBox>(entry.value)) {
          object.insert(key, expression::evaluate(*tree, environment_));
        }
      }
    } else if (const auto* payload = std::get_if<compile::PayloadMap>(&map->map)) {
      for (const auto& [key, tree] : *payload) {
        if (tree) object.insert(key, expression::evaluate(*tree, environment_));
      }
    }
    return object;
  }
  [[nodiscard]] JsonObject object_or_empty(std::string_view name) const { return object(name).value_or(JsonObject{}); }
  [[nodiscard]] std::optional<double> number(std::string_view name) const {
    return compile::action::number_param(action_, name);
  }
  [[nodiscard]] ActionList list(std::string_view name) const {
    const ActionParamValue* param = action_.params.find(name);
    const auto* list = param ? std::get_if<ActionList>(&param->value) : nullptr;
    return list && *list ? *list : nullptr;
  }
  [[nodiscard]] expression::ExpressionBox expression(std::string_view name) const {
    return compile::action::expression_param(action_, name);
  }

 private:
  const CompiledAction& action_;
  const ChainEnvironment& environment_;
};

ScreenRequest screen_request(std::uint64_t request_case) {
  ScreenRequest request;
  request.request_case = request_case;
  return request;
}

bool is_blank(std::string_view text) { return expression::trim_white_space(text).empty(); }

// Milliseconds as a non-negative whole number: rounded half away from zero
// or truncated, clamped to 0..2^64-1, NaN as 0.
std::uint64_t clamp_ms(double ms) {
  if (!(ms > 0)) return 0;
  if (ms >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(ms);
}

bool leaves_surface(const CompiledAction& action) {
  return action.name == "pop" || action.name == "close_surface" || action.name == "dismiss_overlay";
}

// Whether a step that leaves the surface is among `list` from `from` on,
// looking into nested "steps" lists and on_success lists.
bool leaving_follows(const ActionList& list, std::size_t from, int depth = 0) {
  if (!list || depth > 64) return false;
  for (std::size_t i = from; i < list->size(); ++i) {
    const CompiledAction& action = (*list)[i];
    if (leaves_surface(action)) return true;
    if (const auto* param = action.params.find("steps")) {
      if (const auto* steps = std::get_if<ActionList>(&param->value); steps && leaving_follows(*steps, 0, depth + 1)) {
        return true;
      }
    }
    if (leaving_follows(action.on_success, 0, depth + 1)) return true;
  }
  return false;
}

// The option ids of an answer: the texts of an array in order, or the keys
// of an object whose value is true, in ascending byte order.
std::optional<std::vector<std::string>> option_ids_of(const std::optional<JsonValue>& value) {
  if (!value) return std::nullopt;
  std::vector<std::string> ids;
  if (const auto* array = value->as_array()) {
    for (const auto& element : *array) {
      if (auto text = element.as_str()) ids.emplace_back(*text);
    }
    return ids;
  }
  if (const auto* object = value->as_object()) {
    for (const auto& member : *object) {
      if (member.value.as_bool() == true) ids.push_back(member.key);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::uint64_t> ExecutorRequest::waiting_id() const {
  struct Visitor {
    std::optional<std::uint64_t> operator()(const SystemActionRequest& r) const { return r.id; }
    std::optional<std::uint64_t> operator()(const ServerActionRequest& r) const { return r.id; }
    std::optional<std::uint64_t> operator()(const MessageRequest& r) const { return r.id; }
    std::optional<std::uint64_t> operator()(const AnswerCardRequest& r) const { return r.id; }
    std::optional<std::uint64_t> operator()(const PromptRequest& r) const { return r.id; }
    std::optional<std::uint64_t> operator()(const OsRequest& r) const {
      if (const auto* permission = std::get_if<OsRequest::Permission>(&r.fields)) return permission->id;
      if (const auto* settings = std::get_if<OsRequest::Settings>(&r.fields)) {
        return settings->completes_on_return ? std::optional<std::uint64_t>(settings->id) : std::nullopt;
      }
      if (const auto* sheet = std::get_if<OsRequest::Sheet>(&r.fields)) return sheet->id;
      return std::nullopt;
    }
    std::optional<std::uint64_t> operator()(const AccountRequest& r) const {
      return r.request_case <= 5 ? std::optional<std::uint64_t>(r.id) : std::nullopt;
    }
    std::optional<std::uint64_t> operator()(const OnboardingRequest& r) const {
      return std::visit([](const auto& c) -> std::optional<std::uint64_t> { return c.id; }, r.value);
    }
    std::optional<std::uint64_t> operator()(const SecureRunRequest& r) const { return r.id; }
    std::optional<std::uint64_t> operator()(const ConnectionRequest& r) const {
      return std::visit([](const auto& c) -> std::optional<std::uint64_t> { return c.id; }, r.value);
    }
    std::optional<std::uint64_t> operator()(const ChromeRequest& r) const {
      if (const auto* c = std::get_if<ChromeRequest::HangUp>(&r.value)) return c->id;
      if (const auto* c = std::get_if<ChromeRequest::ToggleMute>(&r.value)) return c->id;
      if (const auto* c = std::get_if<ChromeRequest::OpenAppReference>(&r.value)) return c->id;
      if (const auto* c = std::get_if<ChromeRequest::OpenPhotoViewer>(&r.value)) return c->id;
      return std::nullopt;
    }
    std::optional<std::uint64_t> operator()(const DeviceOwnerRequest& r) const {
      return r.action == 0 ? std::optional<std::uint64_t>(r.id) : std::nullopt;
    }
    std::optional<std::uint64_t> operator()(const ScreenRequest& r) const {
      return r.request_case <= 2 ? std::optional<std::uint64_t>(r.id) : std::nullopt;
    }
    std::optional<std::uint64_t> operator()(const OverlayPresentRequest&) const { return std::nullopt; }
    std::optional<std::uint64_t> operator()(const OverlayDismissRequest& r) const {
      return r.waits ? std::optional<std::uint64_t>(r.id) : std::nullopt;
    }
    std::optional<std::uint64_t> operator()(const KernelReserved&) const { return std::nullopt; }
    std::optional<std::uint64_t> operator()(const SettleRequest& r) const { return r.id; }
    std::optional<std::uint64_t> operator()(const EmbeddedReloadRequest& r) const { return r.id; }
    std::optional<std::uint64_t> operator()(const DelayRequest& r) const { return r.id; }
    std::optional<std::uint64_t> operator()(const AbandonRequest&) const { return std::nullopt; }
  };
  return std::visit(Visitor{}, value);
}

std::shared_ptr<std::atomic<std::uint64_t>> make_request_ids() {
  return std::make_shared<std::atomic<std::uint64_t>>(1);
}

// ------------------------------------------------------------------ steps

struct StepOutcome {
  struct Finished {
    // None for success.
    std::optional<std::string> failure;
  };
  struct Waiting {
    std::uint64_t id = 0;
    std::optional<ScreenRequest> follow_up;
    std::optional<std::string> failure_label;
  };
  struct EnterSteps {};
  std::variant<Finished, Waiting, EnterSteps> value;
};

namespace {
StepOutcome done() { return {StepOutcome::Finished{}}; }
StepOutcome failed(std::string text) { return {StepOutcome::Finished{std::move(text)}}; }
StepOutcome waiting(std::uint64_t id) { return {StepOutcome::Waiting{id, std::nullopt, std::nullopt}}; }
const std::string kUnprovided = "unprovided";
const std::string kInvalidParams = "invalid_params";
}  // namespace

struct StepRunner {
  InstanceActions& actions;
  ActionChain& chain;
  const CompiledAction& action;
  AgentActionKind kind;
  ActionHost& host;
  ExecutorRequests& out;

  void emit(auto request) { out.push_back(ExecutorRequest{std::move(request)}); }
  std::uint64_t new_id() { return actions.next_id(); }

  StepOutcome tell_character(std::string text, JsonObject context) {
    if (is_blank(text)) return failed(kInvalidParams);
    if (!host.provides(capability::server)) return failed(kUnprovided);
    const auto id = new_id();
    emit(MessageRequest{std::move(text), std::move(context), MessageTarget{MessageTarget::None{}}, true, id});
    return {StepOutcome::Waiting{id, screen_request(5), "message_not_started"}};
  }

  StepOutcome tap_prompt(PromptRequest request) {
    if (!host.provides(capability::server)) return failed(kUnprovided);
    if (host.read_path(path_of({"credits", "exhausted"})).as_bool() == true) return failed("credits_exhausted");
    request.id = new_id();
    const auto id = request.id;
    emit(std::move(request));
    return {StepOutcome::Waiting{id, screen_request(5), std::nullopt}};
  }

  StepOutcome run() {
    const ChainEnvironment environment(host, chain.bindings);
    const Params params(action, environment);
    const auto provided = [&](std::uint8_t capability) { return host.provides(capability); };
    using K = AgentActionKind;
    switch (kind) {
      // Navigation, overlays and call chrome.
      case K::push_screen: {
        const auto id = new_id();
        ScreenRequest request;
        request.request_case = params.literal("result_local") ? 1 : 0;
        request.id = id;
        request.route = params.literal("route").value_or("");
        request.params = params.object_or_empty("params");
        const auto presentation = params.literal("presentation");
        request.presentation = presentation == "card" ? 1 : presentation == "push" ? 2 : 0;
        emit(std::move(request));
        return waiting(id);
      }
      case K::replace_top: {
        const auto id = new_id();
        ScreenRequest request;
        request.request_case = 2;
        request.id = id;
        request.route = params.literal("route").value_or("");
        request.params = params.object_or_empty("params");
        emit(std::move(request));
        return waiting(id);
      }
      case K::pop: {
        ScreenRequest request;
        request.request_case = 3;
        request.result = params.object("result");
        emit(std::move(request));
        return done();
      }
      case K::close_surface:
        emit(screen_request(4));
        return done();
      case K::select_tab:
      case K::select_tab_id: {
        ScreenRequest request;
        request.request_case = kind == K::select_tab ? 6 : 7;
        request.route = params.text_or_empty(kind == K::select_tab ? "route" : "id");
        emit(std::move(request));
        return done();
      }
      case K::minimize_call:
        emit(screen_request(8));
        return done();
      case K::expand_call:
        emit(screen_request(9));
        return done();
      case K::present_overlay:
        emit(OverlayPresentRequest{params.literal("name").value_or(""), params.object_or_empty("params")});
        return done();
      case K::dismiss_overlay: {
        auto name = params.literal("name").value_or("");
        if (host.waits_for_overlay(name)) {
          const auto id = new_id();
          emit(OverlayDismissRequest{true, id, std::move(name)});
          return waiting(id);
        }
        emit(OverlayDismissRequest{false, 0, std::move(name)});
        return done();
      }

      // Server class.
      case K::system_action: {
        auto request_kind = params.literal("kind").value_or("");
        auto object = params.object_or_empty("params");
        if (!provided(capability::server)) return failed(kUnprovided);
        const auto id = new_id();
        emit(SystemActionRequest{chain.origin, std::move(request_kind), std::move(object), id});
        return waiting(id);
      }
      case K::server_action: {
        auto name = params.text_or_empty("name");
        auto object = params.object_or_empty("params");
        if (!provided(capability::server)) return failed(kUnprovided);
        const auto id = new_id();
        emit(ServerActionRequest{std::move(name), std::move(object), id});
        return waiting(id);
      }
      case K::send_text: {
        auto text = params.text_or_empty("text");
        MessageTarget target{MessageTarget::None{}};
        if (auto chat = host.current_chat()) {
          target.value = MessageTarget::ChatMessage{*chat};
        } else if (auto room = params.text("room_id"); room && !room->empty()) {
          target.value = MessageTarget::Room{std::move(*room)};
        }
        auto context = params.object_or_empty("context");
        const auto detached = params.value("detached");
        if (!provided(capability::server)) return failed(kUnprovided);
        const auto id = new_id();
        emit(MessageRequest{std::move(text), std::move(context), std::move(target),
                            detached && detached->as_bool() == true, id});
        return waiting(id);
      }
      case K::answer_card: {
        const auto chat = host.current_chat();
        if (!chat || !host.instance_flag()) return failed(kUnprovided);
        AnswerCardRequest request;
        request.result = params.text_or_empty("result");
        request.option_id = params.text("option_id");
        request.option_ids = option_ids_of(params.value("option_ids"));
        request.value = params.text("value");
        request.item_dataset = params.text("item_dataset");
        request.item_name = params.text("item_name");
        request.chat = *chat;
        if (!provided(capability::server)) return failed(kUnprovided);
        request.id = new_id();
        const auto id = request.id;
        emit(std::move(request));
        return waiting(id);
      }
      case K::tell_character:
        return tell_character(params.text_or_empty("text"), params.object_or_empty("context"));
      case K::tap_prompt: {
        auto text = params.text_or_empty("text");
        auto label = params.text_or_empty("label");
        auto origin = params.text_or_empty("origin");
        if (is_blank(text) || is_blank(label) || is_blank(origin)) return failed(kInvalidParams);
        return tap_prompt(PromptRequest{std::move(text), std::move(label), std::move(origin), std::nullopt, 0});
      }
      case K::reload: {
        const auto id = new_id();
        if (host.queue_reload(id, chain.scope)) return done();
        return waiting(id);
      }
      case K::reload_embedded: {
        const auto id = new_id();
        emit(EmbeddedReloadRequest{id});
        return waiting(id);
      }

      // OS class.
      case K::request_permission: {
        auto permission = params.literal("kind").value_or("");
        if (!provided(capability::os)) return failed(kUnprovided);
        const auto id = new_id();
        emit(OsRequest{2, OsRequest::Permission{std::move(permission), id}});
        return waiting(id);
      }
      case K::open_url: {
        const auto url = params.text("url");
        if (!url || url->empty()) return failed("");
        const std::uint8_t mode = compile::action::open_url_check(action);
        LinkVerdict verdict = host.check_link(*url, mode == 255 ? 2 : mode);
        switch (verdict.tag) {
          case 0:
          case 1: {
            if (!provided(capability::os)) return failed(kUnprovided);
            const std::uint64_t request_case = verdict.tag;
            emit(OsRequest{request_case, OsRequest::OpenLink{std::move(verdict), chain.origin}});
            return done();
          }
          case 2:
            if (!provided(capability::os)) return failed(kUnprovided);
            emit(OsRequest{3, OsRequest::OpenChecked{std::move(verdict.text)}});
            return done();
          default:
            if (provided(capability::os)) emit(OsRequest{5, OsRequest::Refused{chain.origin}});
            return failed("");
        }
      }
      case K::open_os_settings: {
        auto target = params.literal("target").value_or("app");
        const bool on_return = params.literal("completes") == "on_return";
        if (!provided(capability::os)) return failed(kUnprovided);
        if (on_return) {
          const auto id = new_id();
          emit(OsRequest{6, OsRequest::Settings{true, id, std::move(target)}});
          return waiting(id);
        }
        emit(OsRequest{6, OsRequest::Settings{false, 0, std::move(target)}});
        return done();
      }
      case K::os_sheet: {
        auto sheet = params.literal("kind").value_or("");
        if (!provided(capability::os)) return failed(kUnprovided);
        const auto id = new_id();
        emit(OsRequest{7, OsRequest::Sheet{chain.origin, std::move(sheet), id}});
        return waiting(id);
      }
      case K::open_required_update:
      case K::open_update:
        if (!provided(capability::os)) return failed(kUnprovided);
        emit(OsRequest{kind == K::open_required_update ? 8u : 9u, std::monostate{}});
        return done();

      // Account class.
      case K::sign_in_apple:
      case K::sign_in_google:
      case K::sign_in_kakao:
      case K::sign_in_line:
      case K::sign_out:
      case K::delete_account: {
        if (!provided(capability::account)) return failed(kUnprovided);
        const std::uint64_t request_case =
            static_cast<std::uint64_t>(kind) - static_cast<std::uint64_t>(K::sign_in_apple);
        const auto id = new_id();
        emit(AccountRequest{request_case, id, request_case <= 3 ? chain.origin : std::nullopt});
        return waiting(id);
      }
      case K::retry_boot:
        if (!provided(capability::account)) return failed(kUnprovided);
        emit(AccountRequest{6, 0, std::nullopt});
        return done();

      // Onboarding class.
      case K::onboarding_submit: {
        auto field = params.literal("field").value_or("");
        auto value = params.text_or_empty("value");
        if (!provided(capability::onboarding)) return failed(kUnprovided);
        const auto id = new_id();
        emit(OnboardingRequest{OnboardingRequest::Submit{std::move(field), std::move(value), id}});
        return waiting(id);
      }
      case K::onboarding_advance: {
        auto from = params.text("from");
        if (from && from->empty()) from.reset();
        if (!provided(capability::onboarding)) return failed(kUnprovided);
        const auto id = new_id();
        emit(OnboardingRequest{OnboardingRequest::Advance{std::move(from), id}});
        return waiting(id);
      }
      case K::onboarding_back: {
        if (!provided(capability::onboarding)) return failed(kUnprovided);
        const auto id = new_id();
        emit(OnboardingRequest{OnboardingRequest::Back{id}});
        return waiting(id);
      }
      case K::onboarding_choose_country: {
        auto country = params.text_or_empty("country");
        if (!provided(capability::onboarding)) return failed(kUnprovided);
        const auto id = new_id();
        emit(OnboardingRequest{OnboardingRequest::ChooseCountry{std::move(country), id}});
        return waiting(id);
      }

      // Local kinds.
      case K::set_local: {
        const auto name = params.literal("name");
        auto value = params.value("value");
        if (!name || !value) return done();
        if (const auto key = params.text("key")) {
          const JsonValue current = host.read_path(path_of({"local", *name}));
          JsonObject object = current.as_object() ? *current.as_object() : JsonObject{};
          object.insert(*key, std::move(*value));
          host.set_local(*name, JsonValue::from_object(std::move(object)));
        } else {
          host.set_local(*name, std::move(*value));
        }
        return done();
      }
      case K::set_member: {
        const auto name = params.literal("name");
        const auto value = params.value("value");
        const auto member = params.value("member");
        if (!name || !value || !member) return done();
        const JsonValue current = host.read_path(path_of({"local", *name}));
        json::JsonArray kept;
        bool removed = false;
        if (const auto* array = current.as_array()) {
          for (const auto& element : *array) {
            if (JsonValue::eq(element, *value)) {
              removed = true;
            } else {
              kept.push_back(element);
            }
          }
        }
        if (member->as_bool() == true) {
          if (removed) return done();
          kept.push_back(*value);
        }
        host.set_local(*name, JsonValue::from_vec(std::move(kept)));
        return done();
      }
      case K::haptic:
        return done();
      case K::scroll_to: {
        ScrollRequest request;
        request.anchor = params.text_or_empty("anchor");
        request.align_bottom = params.literal("align") == "bottom";
        request.margin = params.expression("margin");
        request.bindings = chain.bindings;
        request.scope = chain.scope;
        host.request_scroll(std::move(request));
        return done();
      }
      case K::scroll_to_top:
        host.request_scroll_to_top();
        return done();
      case K::delay: {
        std::uint64_t ms = 0;
        if (const auto scalar = params.text("motion_scalar")) {
          const auto dot = scalar->find('.');
          if (dot != std::string::npos) {
            if (auto seconds = host.motion_value(std::string_view(*scalar).substr(0, dot),
                                                 std::string_view(*scalar).substr(dot + 1))) {
              ms = clamp_ms(std::round(*seconds * 1000));
            }
          }
        } else if (const auto literal = params.number("ms")) {
          ms = clamp_ms(std::trunc(*literal));
        }
        const auto id = new_id();
        emit(DelayRequest{id, ms / 1000, static_cast<std::uint32_t>((ms % 1000) * 1'000'000)});
        return waiting(id);
      }
      case K::detach: {
        if (auto steps = params.list("steps")) {
          ActionChain detached;
          detached.origin = chain.origin;
          detached.bindings = chain.bindings;
          detached.scope = chain.scope;
          detached.frames.emplace_back(ListFrame{std::move(steps), 0});
          actions.run(std::move(detached), host, out);
        }
        return done();
      }
      case K::sequence:
        return {StepOutcome::EnterSteps{}};
      case K::remount:
        if (!host.mounted_actions() || actions.mounting()) return failed("");
        actions.remount(host, out);
        return done();

      // Connections class.
      case K::integration_disconnect: {
        auto provider = params.text_or_empty("provider");
        auto connection = params.text_or_empty("connection_id");
        if (!provided(capability::connections)) return failed(kUnprovided);
        const auto id = new_id();
        emit(ConnectionRequest{ConnectionRequest::Integration{std::move(provider), std::move(connection), id}});
        return waiting(id);
      }
      case K::connection_disconnect: {
        auto source = params.text_or_empty("source");
        if (!provided(capability::connections)) return failed(kUnprovided);
        const auto id = new_id();
        emit(ConnectionRequest{ConnectionRequest::Source{std::move(source), id}});
        return waiting(id);
      }

      // Chrome class.
      case K::hang_up_call:
      case K::toggle_call_mute: {
        if (!provided(capability::chrome)) return failed(kUnprovided);
        const auto id = new_id();
        if (kind == K::hang_up_call) {
          emit(ChromeRequest{ChromeRequest::HangUp{id}});
        } else {
          emit(ChromeRequest{ChromeRequest::ToggleMute{id}});
        }
        return waiting(id);
      }
      case K::choose_call_audio_device:
        if (!provided(capability::chrome)) return failed(kUnprovided);
        emit(ChromeRequest{ChromeRequest::ChooseAudioDevice{chain.origin}});
        return done();
      case K::attachment_cancel:
      case K::attachment_retry: {
        auto id = params.text_or_empty("id");
        if (params.text("queue") != "issue" || id.empty()) return failed("");
        if (!provided(capability::chrome)) return failed(kUnprovided);
        if (kind == K::attachment_cancel) {
          emit(ChromeRequest{ChromeRequest::CancelAttachment{std::move(id)}});
        } else {
          emit(ChromeRequest{ChromeRequest::RetryAttachment{std::move(id)}});
        }
        return done();
      }
      case K::open_app_reference: {
        ChromeRequest::OpenAppReference request;
        request.url = params.text_or_empty("url");
        if (auto chat = host.current_chat()) {
          request.message = *chat;
        } else if (auto message = params.text("message_id")) {
          request.message = std::move(*message);
        }
        request.origin = chain.origin;
        if (!provided(capability::chrome)) return failed(kUnprovided);
        request.id = new_id();
        const auto id = request.id;
        emit(ChromeRequest{std::move(request)});
        return waiting(id);
      }
      case K::open_photo_viewer: {
        const auto photos = params.value("photos");
        if (!photos) return failed(kUnprovided);
        const auto path = params.text("path");
        const auto path_field = params.text("path_field");
        auto list = host.build_photo_list(*photos, params.value("index").value_or(JsonValue()),
                                          path ? std::optional<std::string_view>(*path) : std::nullopt,
                                          path_field ? std::optional<std::string_view>(*path_field) : std::nullopt);
        if (!list) return failed("");
        if (!provided(capability::chrome)) return failed(kUnprovided);
        const auto id = new_id();
        emit(ChromeRequest{ChromeRequest::OpenPhotoViewer{id, std::move(*list), host.current_chat(), chain.origin}});
        return waiting(id);
      }
      case K::chat_search_step: {
        const auto direction = params.literal("direction");
        std::uint8_t code = 0;
        if (direction == "older") {
          code = 0;
        } else if (direction == "newer") {
          code = 1;
        } else {
          return failed("");
        }
        if (!provided(capability::chrome)) return failed(kUnprovided);
        emit(ChromeRequest{ChromeRequest::SearchStep{code}});
        return done();
      }

      // Secure class.
      case K::secure_run: {
        auto procedure = params.text_or_empty("procedure");
        auto args = params.object_or_empty("args");
        if (!provided(capability::secure)) return failed(kUnprovided);
        const auto id = new_id();
        emit(SecureRunRequest{std::move(procedure), std::move(args), id});
        return waiting(id);
      }

      // Device owner class.
      case K::authenticate_device_owner: {
        if (!provided(capability::device_owner)) return failed(kUnprovided);
        const auto id = new_id();
        emit(DeviceOwnerRequest{0, id});
        return {StepOutcome::Waiting{id, screen_request(10), std::nullopt}};
      }
    }
    return failed("");
  }
};

// -------------------------------------------------------------- executor

InstanceActions::InstanceActions(std::shared_ptr<std::atomic<std::uint64_t>> ids) : ids_(std::move(ids)) {
  TAVRIN_CHECK(ids_ != nullptr);
}

std::uint64_t InstanceActions::next_id() {
  const std::uint64_t id = ids_->fetch_add(1);
  TAVRIN_CHECK(id != 0 && id != std::numeric_limits<std::uint64_t>::max());
  return id;
}

bool InstanceActions::is_parked(std::uint64_t id) const {
  return std::any_of(parked_.begin(), parked_.end(), [&](const auto& entry) { return entry.first == id; });
}

bool InstanceActions::server_call_in_progress() const {
  return std::any_of(parked_.begin(), parked_.end(), [](const auto& entry) {
    return entry.second.chain.origin && entry.second.chain.ran_server_step;
  });
}

void InstanceActions::run_list(const ActionList& list, ChainBindings bindings, ActionHost& host,
                               ExecutorRequests& out) {
  if (!list) return;
  ActionChain chain;
  chain.bindings = std::move(bindings);
  chain.scope = host.scope();
  chain.frames.emplace_back(ListFrame{list, 0});
  run(std::move(chain), host, out);
}

void InstanceActions::run_event(std::uint64_t node, const ActionList& list, ChainBindings bindings, ActionHost& host,
                                ExecutorRequests& out) {
  if (!list) return;
  ActionChain chain;
  chain.origin = node;
  chain.bindings = std::move(bindings);
  chain.scope = host.scope();
  chain.frames.emplace_back(ListFrame{list, 0});
  run(std::move(chain), host, out);
}

void InstanceActions::remount(ActionHost& host, ExecutorRequests& out) {
  const ActionList list = host.mounted_actions();
  if (!list) return;
  ++generation_;
  std::vector<std::pair<std::uint64_t, ParkedChain>> kept;
  for (auto& entry : parked_) {
    if (entry.second.chain.generation) {
      abandon(entry.first, entry.second, out);
    } else {
      kept.push_back(std::move(entry));
    }
  }
  parked_ = std::move(kept);
  mounting_ = true;
  ActionChain chain;
  chain.generation = generation_;
  chain.frames.emplace_back(ListFrame{list, 0});
  run(std::move(chain), host, out);
  mounting_ = false;
}

void InstanceActions::run_mounted(ActionHost& host, ExecutorRequests& out) { remount(host, out); }

void InstanceActions::run_cue(std::uint64_t id, ActionHost& host, ExecutorRequests& out) {
  auto it = std::find_if(parked_.begin(), parked_.end(), [&](const auto& entry) { return entry.first == id; });
  if (it == parked_.end() || it->second.resolved) return;
  const auto* param = it->second.step.action().params.find("on_cue");
  const auto* list = param ? std::get_if<ActionList>(&param->value) : nullptr;
  if (list == nullptr || !*list) return;
  ActionChain chain;
  chain.origin = it->second.chain.origin;
  chain.bindings = it->second.chain.bindings;
  chain.scope = it->second.chain.scope;
  chain.frames.emplace_back(ListFrame{*list, 0});
  run(std::move(chain), host, out);
}

void InstanceActions::run_message(std::optional<std::uint64_t> origin,
                                  const std::variant<TellCharacter, TapPrompt>& message, ActionHost& host,
                                  ExecutorRequests& out) {
  const bool tell = std::holds_alternative<TellCharacter>(message);
  const AgentActionKind kind = tell ? AgentActionKind::tell_character : AgentActionKind::tap_prompt;
  auto list = std::make_shared<const std::vector<CompiledAction>>(
      std::vector<CompiledAction>{compile::action::bare(name_of(kind))});
  ActionChain chain;
  chain.origin = origin;
  chain.scope = host.scope();
  chain.frames.emplace_back(ListFrame{list, 1});
  StepRef step{list, 0, kind};
  StepRunner runner{*this, chain, step.action(), kind, host, out};
  StepOutcome outcome;
  if (const auto* text = std::get_if<TellCharacter>(&message)) {
    outcome = runner.tell_character(text->text, JsonObject{});
  } else {
    const auto& prompt = std::get<TapPrompt>(message);
    outcome = runner.tap_prompt(PromptRequest{prompt.text, prompt.label, prompt.origin, prompt.extra, 0});
  }
  if (auto* waits = std::get_if<StepOutcome::Waiting>(&outcome.value)) {
    park(waits->id, ParkedChain{std::move(chain), std::move(waits->follow_up), std::move(waits->failure_label),
                                std::nullopt, std::move(step)},
         out);
    return;
  }
  finish_step(chain, step, std::get<StepOutcome::Finished>(outcome.value).failure, host);
  run(std::move(chain), host, out);
}

void InstanceActions::run(ActionChain chain, ActionHost& host, ExecutorRequests& out) {
  while (!chain.frames.empty()) {
    std::optional<StepRef> step;
    std::visit(
        [&](auto& frame) {
          if (frame.steps && frame.next < frame.steps->size()) step = StepRef{frame.steps, frame.next++, std::nullopt};
        },
        chain.frames.back());
    if (!step) {
      ChainFrame frame = std::move(chain.frames.back());
      chain.frames.pop_back();
      if (auto* sequence = std::get_if<SequenceFrame>(&frame)) {
        finish_step(chain, sequence->parent, sequence->failure, host);
        if (sequence->failure) {
          const auto* param = sequence->parent.action().params.find("on_abort");
          const auto* abort = param ? std::get_if<ActionList>(&param->value) : nullptr;
          if (abort && *abort && !(*abort)->empty()) chain.frames.emplace_back(ListFrame{*abort, 0});
        }
      }
      continue;
    }
    const CompiledAction& action = step->action();
    if (action.when) {
      const ChainEnvironment environment(host, chain.bindings);
      if (!expression::evaluate_to_bool(*action.when, environment)) continue;
    }
    if (action.busy_local) host.set_local(*action.busy_local, JsonValue::from_bool(true));
    step->kind = parse_kind(action.name);
    if (!step->kind) {
      finish_step(chain, *step, std::string(), host);
      continue;
    }
    if (is_server_step(*step->kind)) chain.ran_server_step = true;
    StepRunner runner{*this, chain, action, *step->kind, host, out};
    StepOutcome outcome = runner.run();
    if (auto* finished = std::get_if<StepOutcome::Finished>(&outcome.value)) {
      finish_step(chain, *step, finished->failure, host);
    } else if (std::holds_alternative<StepOutcome::EnterSteps>(outcome.value)) {
      const auto* param = action.params.find("steps");
      const auto* steps = param ? std::get_if<ActionList>(&param->value) : nullptr;
      chain.frames.emplace_back(SequenceFrame{std::nullopt, steps && *steps ? *steps : empty_list(), 0, *step});
    } else {
      auto& waits = std::get<StepOutcome::Waiting>(outcome.value);
      park(waits.id, ParkedChain{std::move(chain), std::move(waits.follow_up), std::move(waits.failure_label),
                                 std::nullopt, std::move(*step)},
           out);
      return;
    }
  }
}

void InstanceActions::finish_step(ActionChain& chain, const StepRef& step, const std::optional<std::string>& failure,
                                  ActionHost& host) {
  const CompiledAction& action = step.action();
  if (action.error_local) host.set_local(*action.error_local, JsonValue::from_str(failure ? *failure : ""));
  if (action.busy_local) host.set_local(*action.busy_local, JsonValue::from_bool(false));
  if (failure && !chain.frames.empty()) {
    if (auto* sequence = std::get_if<SequenceFrame>(&chain.frames.back()); sequence && !sequence->failure) {
      sequence->next = sequence->steps ? sequence->steps->size() : 0;
      sequence->failure = *failure;
    }
  }
  const ActionList& next = failure ? action.on_failure : action.on_success;
  if (next && !next->empty()) chain.frames.emplace_back(ListFrame{next, 0});
}

void InstanceActions::park(std::uint64_t id, ParkedChain parked, ExecutorRequests& out) {
  if (parked.chain.generation && *parked.chain.generation != generation_) {
    abandon(id, parked, out);
    return;
  }
  parked_.emplace_back(id, std::move(parked));
}

void InstanceActions::abandon(std::uint64_t id, const ParkedChain& parked, ExecutorRequests& out) const {
  out.push_back(ExecutorRequest{AbandonRequest{id}});
  if (parked.step.kind == AgentActionKind::authenticate_device_owner) {
    out.push_back(ExecutorRequest{DeviceOwnerRequest{1, id}});
  }
}

void InstanceActions::run_chain(std::uint64_t id, ActionOutcome outcome, ActionHost& host, ExecutorRequests& out) {
  auto it = std::find_if(parked_.begin(), parked_.end(), [&](const auto& entry) { return entry.first == id; });
  if (it == parked_.end()) return;
  ParkedChain parked = std::move(it->second);
  parked_.erase(it);
  const StepRef& step = parked.step;
  if (parked.resolved) {
    outcome = std::move(*parked.resolved);
  } else {
    auto* failure = std::get_if<ActionOutcome::Failed>(&outcome.value);
    if (failure && parked.failure_label) failure->text = *parked.failure_label;
    if (!failure) {
      if (auto result_local = compile::action::text_param(step.action(), "result_local")) {
        const auto* result = std::get_if<ActionOutcome::Result>(&outcome.value);
        const JsonObject* object = result ? result->value.as_object() : nullptr;
        host.set_local(std::string(*result_local), JsonValue::from_object(object ? *object : JsonObject{}));
      }
      bool leaving = false;
      if (step.kind && is_server_step(*step.kind)) {
        leaving = leaving_follows(step.action().on_success, 0);
        for (const auto& frame : parked.chain.frames) {
          if (leaving) break;
          std::visit([&](const auto& f) { leaving = leaving_follows(f.steps, f.next); }, frame);
        }
      }
      if (leaving) {
        const auto settle = next_id();
        out.push_back(ExecutorRequest{SettleRequest{settle}});
        parked.resolved = std::move(outcome);
        park(settle, std::move(parked), out);
        return;
      }
    }
  }
  const bool failed = std::holds_alternative<ActionOutcome::Failed>(outcome.value);
  if (!failed && parked.follow_up) out.push_back(ExecutorRequest{std::move(*parked.follow_up)});
  std::optional<std::string> failure;
  if (failed) failure = std::get<ActionOutcome::Failed>(outcome.value).text;
  ActionChain chain = std::move(parked.chain);
  finish_step(chain, parked.step, failure, host);
  run(std::move(chain), host, out);
}

void InstanceActions::abandon_scope(std::uint64_t scope_id, ExecutorRequests& out) {
  std::vector<std::pair<std::uint64_t, ParkedChain>> kept;
  for (auto& entry : parked_) {
    const auto& scope = entry.second.chain.scope;
    if (scope && scope->id == scope_id) {
      abandon(entry.first, entry.second, out);
    } else {
      kept.push_back(std::move(entry));
    }
  }
  parked_ = std::move(kept);
}

void InstanceActions::abandon_all(ExecutorRequests& out) {
  auto parked = std::move(parked_);
  parked_.clear();
  for (const auto& entry : parked) abandon(entry.first, entry.second, out);
}

}  // namespace tavrin::interpreter::action
