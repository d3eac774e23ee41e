#include "core/client-protocol/account_event.h"

#include <algorithm>
#include <cmath>

#include "core/base/json_text.h"
#include "core/client-protocol/json_fields.h"
#include "core/client-protocol/record_fields.h"

namespace tavrin::client_protocol::client_runtime {

namespace {

using json::JsonValue;

std::optional<std::string> text(const JsonValue& object, std::string_view key) {
  return json_fields::text_or_none(object.get(key));
}

std::optional<std::string> non_empty(const JsonValue& object, std::string_view key) {
  auto found = json_fields::text_or_none(object.get(key));
  return found && !found->empty() ? found : std::nullopt;
}

using record_fields::count;
using record_fields::revision_number;

// The text elements of an array (others skipped); empty when absent.
std::vector<std::string> text_elements(const JsonValue& object, std::string_view key) {
  const JsonValue* value = object.get(key);
  const auto* items = value == nullptr ? nullptr : value->as_array();
  std::vector<std::string> out;
  if (items == nullptr) return out;
  for (const auto& item : *items) {
    if (const auto found = item.as_str()) out.emplace_back(*found);
  }
  return out;
}

// An array whose elements are all texts; none otherwise.
std::optional<std::vector<std::string>> all_texts(const JsonValue& object, std::string_view key) {
  const JsonValue* value = object.get(key);
  const auto* items = value == nullptr ? nullptr : value->as_array();
  if (items == nullptr) return std::nullopt;
  std::vector<std::string> out;
  out.reserve(items->size());
  for (const auto& item : *items) {
    const auto found = item.as_str();
    if (!found) return std::nullopt;
    out.emplace_back(*found);
  }
  return out;
}

std::optional<AccountEvent> wrap(auto value) { return AccountEvent{std::move(value)}; }

std::optional<AccountEvent> usage(const JsonValue& body, std::string_view kind) {
  if (kind == "credits") {
    auto credits = CreditsRecord::from_json(body);
    if (!credits) return std::nullopt;
    return wrap(EventUsage{UsageCredits{std::move(*credits)}});
  }
  if (kind == "plan") {
    auto plan = non_empty(body, "plan");
    if (!plan) return std::nullopt;
    UsagePlan out;
    out.plan = std::move(*plan);
    out.plan_rank = count(body.get("plan_rank")).value_or(0);
    if (const JsonValue* credits = body.get("credits")) out.credits = CreditsRecord::from_json(*credits);
    return wrap(EventUsage{std::move(out)});
  }
  return std::nullopt;
}

std::optional<AccountEvent> notify(const JsonValue& body, std::string_view) {
  auto path = text(body, "path");
  const auto kind = text(body, "kind");
  if (!path || !kind) return std::nullopt;
  EventNotify out;
  if (*kind == "created") {
    out.kind = NotifyKind::created;
  } else if (*kind == "updated") {
    out.kind = NotifyKind::updated;
  } else if (*kind == "deleted") {
    out.kind = NotifyKind::deleted;
  } else if (*kind == "meta") {
    out.kind = NotifyKind::meta;
  } else {
    return std::nullopt;
  }
  out.path = std::move(*path);
  out.screens = text_elements(body, "screens");
  return wrap(std::move(out));
}

std::optional<AccountEvent> phone_transcript(const JsonValue& body, std::string_view) {
  auto call_id = non_empty(body, "call_id");
  const auto speaker = text(body, "speaker");
  auto said = text(body, "text");
  const JsonValue* final_value = body.get("final");
  const auto is_final = final_value == nullptr ? std::nullopt : final_value->as_bool();
  if (!call_id || !speaker || !said || !is_final) return std::nullopt;
  EventPhoneTranscript out;
  if (*speaker == "them") {
    out.speaker = Speaker::them;
  } else if (*speaker == "me") {
    out.speaker = Speaker::me;
  } else {
    return std::nullopt;
  }
  if (*is_final) {
    const JsonValue* seq_value = body.get("seq");
    const auto seq_number = seq_value == nullptr ? std::nullopt : seq_value->as_number();
    // A whole number from 0 to 2^63-1.
    if (!seq_number || !std::isfinite(*seq_number) || *seq_number < 0 || std::trunc(*seq_number) != *seq_number ||
        *seq_number >= 9223372036854775808.0) {
      return std::nullopt;
    }
    out.final_part = TranscriptFinal{non_empty(body, "keys"), static_cast<std::uint64_t>(*seq_number)};
  }
  out.call_id = std::move(*call_id);
  out.text = std::move(*said);
  return wrap(std::move(out));
}

std::optional<AccountEvent> widget(const JsonValue& body, std::string_view kind) {
  auto widget_id = text(body, "widget");
  if (!widget_id) return std::nullopt;
  EventWidget out;
  out.widget_id = std::move(*widget_id);
  if (kind == "state" || kind == "saved") {
    const auto revision = count(body.get("revision"));
    if (!revision) return std::nullopt;
    if (kind == "saved") {
      out.change = WidgetSaved{*revision};
    } else {
      const JsonValue* data = body.get("data");
      out.change = WidgetState{*revision, data != nullptr && data->is_object() ? std::optional(*data) : std::nullopt};
    }
  } else if (kind == "command") {
    auto command_id = text(body, "command_id");
    auto command = text(body, "command");
    if (!command_id || !command) return std::nullopt;
    out.change = WidgetCommand{std::move(*command_id), std::move(*command)};
  } else if (kind == "error") {
    auto code = text(body, "code");
    if (!code) return std::nullopt;
    out.change = WidgetError{std::move(*code)};
  } else {
    return std::nullopt;
  }
  return wrap(std::move(out));
}

std::optional<AccountEvent> view(const JsonValue& body, std::string_view kind) {
  if (kind == "present") {
    auto overlay = non_empty(body, "overlay");
    if (!overlay) return std::nullopt;
    const JsonValue* params = body.get("params");
    JsonValue kept = params != nullptr && params->is_object() ? *params : JsonValue::from_object(json::JsonObject{});
    return wrap(EventView{ViewPresent{std::move(*overlay), std::move(kept)}});
  }
  if (kind == "open") {
    auto path = text(body, "path");
    if (!path) return std::nullopt;
    return wrap(EventView{ViewOpen{std::move(*path)}});
  }
  return std::nullopt;
}

std::optional<AccountEvent> call(const JsonValue& body, std::string_view kind) {
  if (kind == "attached") return wrap(EventCall{CallAttached{}});
  auto call_id = text(body, "call_id");
  if (!call_id) return std::nullopt;
  if (kind == "answered") return wrap(EventCall{CallAnswered{std::move(*call_id)}});
  if (kind == "ended") {
    auto reason = text(body, "reason");
    if (!reason) return std::nullopt;
    return wrap(EventCall{CallEnded{std::move(*call_id), std::move(*reason)}});
  }
  return std::nullopt;
}

std::optional<AccountEvent> social(const JsonValue& body, std::string_view kind) {
  if (kind != "changed") return std::nullopt;
  return wrap(EventSocial{text_elements(body, "screens"), all_texts(body, "scopes")});
}

std::optional<AccountEvent> sync(const JsonValue& body, std::string_view) {
  const auto rev = revision_number(body.get("rev"));
  if (!rev) return std::nullopt;
  return wrap(EventSync{*rev});
}

std::optional<AccountEvent> status(const JsonValue& body, std::string_view) {
  auto read = CharacterStatus::from_json(&body);
  if (!read) return std::nullopt;
  return wrap(EventStatus{std::move(*read)});
}

}  // namespace

std::optional<AccountEvent> AccountEvent::decode(std::string_view kind, std::string_view body) {
  using Reader = std::optional<AccountEvent> (*)(const JsonValue&, std::string_view);
  struct Entry {
    std::string_view kind;
    Reader reader;
    bool needs_kind;  // the body's "kind" selects the form
  };
  static constexpr Entry kReaders[] = {
      {"view", &view, true},         {"call", &call, true},       {"sync", &sync, false},
      {"usage", &usage, true},       {"status", &status, false},  {"notify", &notify, false},
      {"widget", &widget, true},     {"social", &social, true},   {"phone_transcript", &phone_transcript, false},
  };
  const Entry* entry = nullptr;
  for (const auto& candidate : kReaders) {
    if (candidate.kind == kind) entry = &candidate;
  }
  if (entry == nullptr) return std::nullopt;
  auto parsed = json::parse(body);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const JsonValue* version = parsed->get("v");
  const auto version_number = version == nullptr ? std::nullopt : version->as_number();
  if (!version_number || *version_number != 1.0) return std::nullopt;
  std::string body_kind;
  if (entry->needs_kind) {
    auto found = text(*parsed, "kind");
    if (!found) return std::nullopt;
    body_kind = std::move(*found);
  }
  return entry->reader(*parsed, body_kind);
}

const std::vector<std::string>* AccountEvent::screens() const {
  if (const auto* notify_event = std::get_if<EventNotify>(&value)) return &notify_event->screens;
  if (const auto* social_event = std::get_if<EventSocial>(&value)) return &social_event->screens;
  return nullptr;
}

std::optional<std::string> AccountEvent::phone_call_id() const {
  static constexpr std::string_view kPrefix = "phone-calls/";
  const auto* notify_event = std::get_if<EventNotify>(&value);
  if (notify_event == nullptr || notify_event->path.size() <= kPrefix.size()) return std::nullopt;
  if (!notify_event->path.starts_with(kPrefix)) return std::nullopt;
  return notify_event->path.substr(kPrefix.size());
}

std::optional<std::uint8_t> session_values_kind(const AccountEvent& event) {
  if (std::holds_alternative<EventUsage>(event.value)) return kSessionValuesUsage;
  if (std::holds_alternative<EventStatus>(event.value)) return kSessionValuesStatus;
  return std::nullopt;
}

std::optional<CallSessionEventInput> call_session_input(const AccountEvent& event) {
  if (std::holds_alternative<EventResync>(event.value)) return CallSessionEventInput{16, {}, {}};
  const auto* call_event = std::get_if<EventCall>(&event.value);
  if (call_event == nullptr) return std::nullopt;
  if (std::holds_alternative<CallAttached>(call_event->call)) return CallSessionEventInput{16, {}, {}};
  if (const auto* answered = std::get_if<CallAnswered>(&call_event->call)) {
    return CallSessionEventInput{14, answered->call_id, {}};
  }
  const auto& ended = std::get<CallEnded>(call_event->call);
  return CallSessionEventInput{15, ended.call_id, ended.reason};
}

}  // namespace tavrin::client_protocol::client_runtime
