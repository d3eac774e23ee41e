#include "core/client-protocol/screen_sources.h"

#include <cmath>

namespace tavrin::client_protocol {
namespace {

// Sources read from a fixed path without a query.
struct FixedSource {
  std::string_view name;
  std::string_view path;
};
constexpr FixedSource kFixedSources[] = {
    {"vault", "api/vault"},
    {"character", "api/character"},
    {"character_colors", "api/character/colors"},
    {"character_settings", "api/character/settings"},
    {"notification_settings", "api/notification-settings"},
    {"character_avatar_history", "api/character/avatar/history"},
};

std::string parameter(const std::map<std::string, std::string>& parameters, const char* key) {
  const auto found = parameters.find(key);
  return found != parameters.end() ? found->second : std::string();
}

std::optional<std::string> text_member(const json::JsonValue& object, std::string_view key) {
  const json::JsonValue* value = object.get(key);
  if (value == nullptr) return std::nullopt;
  const auto text = value->as_str();
  if (!text) return std::nullopt;
  return std::string(*text);
}

// A non-negative integer that fits 64 bits; anything else is absent.
std::optional<std::uint64_t> millis_member(const json::JsonValue& object, std::string_view key) {
  const json::JsonValue* value = object.get(key);
  if (value == nullptr) return std::nullopt;
  const auto number = value->as_number();
  if (!number || !(*number >= 0) || *number >= 18446744073709551616.0 || std::floor(*number) != *number) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(*number);
}

std::optional<PhoneCallState> read_state(std::string_view text) {
  constexpr std::string_view kNames[] = {"planned", "running", "waiting", "done", "failed", "interrupted", "canceled"};
  for (std::size_t i = 0; i < std::size(kNames); ++i) {
    if (kNames[i] == text) return static_cast<PhoneCallState>(i);
  }
  return std::nullopt;
}

}  // namespace

std::optional<ScreenRequest> ScreenRequest::for_source(std::string_view source,
                                                       const std::map<std::string, std::string>& parameters,
                                                       std::string_view region) {
  for (const auto& fixed : kFixedSources) {
    if (source == fixed.name) return ScreenRequest{ApiPath::parse(fixed.path), {}};
  }
  if (source == "bubble") {
    auto path = ApiPath::push_path(ApiPath::parse("api/bubbles"), parameter(parameters, "path"));
    if (!path) return std::nullopt;
    return ScreenRequest{std::move(*path), {}};
  }
  if (source == "bubbles") {
    QueryPairs query;
    for (const char* key : {"cursor", "date"}) {
      std::string value = parameter(parameters, key);
      if (!value.empty()) query.emplace_back(key, std::move(value));
    }
    return ScreenRequest{ApiPath::parse("api/bubbles"), std::move(query)};
  }
  if (source == "profile") {
    return ScreenRequest{ApiPath::parse("api/profile"), {{"region", std::string(region)}}};
  }
  if (source == "phone_call") {
    auto path = ApiPath::push_segment(ApiPath::parse("api/phone-calls"), parameter(parameters, "call_id"));
    if (!path) return std::nullopt;
    return ScreenRequest{std::move(*path), {}};
  }
  if (source == "handle_check") {
    return ScreenRequest{ApiPath::parse("api/profile/handle/check"), {{"handle", parameter(parameters, "handle")}}};
  }
  auto path = ApiPath::push_segment(ApiPath::parse("api/screens"), source);
  if (!path) return std::nullopt;
  QueryPairs query;
  for (const auto& [key, value] : parameters) {
    if (!value.empty()) query.emplace_back(key, value);
  }
  return ScreenRequest{std::move(*path), std::move(query)};
}

std::optional<PhoneCallRecord> PhoneCallRecord::from_json(const json::JsonValue& object) {
  auto name = text_member(object, "name");
  if (!name) return std::nullopt;
  const auto state_text = text_member(object, "state");
  if (!state_text) return std::nullopt;
  const auto state = read_state(*state_text);
  if (!state) return std::nullopt;
  PhoneCallRecord record;
  record.name = std::move(*name);
  record.state = *state;
  record.title = text_member(object, "title");
  record.requested_at_ms = millis_member(object, "requested_at_epoch_ms");
  record.finished_at_ms = millis_member(object, "finished_at_epoch_ms");
  record.latest_log_text = text_member(object, "latest_log_text");
  if (record.latest_log_text) {
    record.latest_log_is_not_report = text_member(object, "latest_log_kind") != std::optional<std::string>("report");
  }
  record.phone_call_id = text_member(object, "phone_call_id");
  return record;
}

}  // namespace tavrin::client_protocol
