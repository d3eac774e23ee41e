#include "core/client-protocol/device_preferences.h"

#include <cmath>

namespace tavrin::client_protocol::storage::device_preferences {

using json::JsonValue;

namespace {

std::optional<std::string> text_at(const KeyedValues& values, std::string_view key) {
  const auto value = values.get(key);
  const auto text = value ? value->as_str() : std::nullopt;
  if (!text) return std::nullopt;
  return std::string(*text);
}

bool true_at(const KeyedValues& values, std::string_view key) {
  const auto value = values.get(key);
  return value && value->as_bool() == std::optional<bool>(true);
}

constexpr std::string_view kAvatarSizes[] = {"hidden", "small", "normal", "large", "xlarge"};

}  // namespace

AppearanceMode appearance_mode(const KeyedValues& values) {
  const auto text = text_at(values, "appearance.mode");
  if (text == "light") return AppearanceMode::light;
  if (text == "dark") return AppearanceMode::dark;
  return AppearanceMode::system;
}

std::optional<double> pane_width(const KeyedValues& values) {
  const auto value = values.get("window.pane_width");
  return value ? value->as_number() : std::nullopt;
}

std::uint8_t text_size_level(const KeyedValues& values) {
  const auto value = values.get("appearance.text_size_level");
  const auto number = value ? value->as_number() : std::nullopt;
  if (!number || std::isnan(*number) || *number < 0 || std::trunc(*number) >= 8) return kDefaultTextSizeLevel;
  return static_cast<std::uint8_t>(std::trunc(*number));
}

std::string chat_bubble_color(const KeyedValues& values) {
  const auto text = text_at(values, "appearance.chat_bubble_color");
  if (!text) return {};
  return parse_bubble_color(*text).value_or(std::string());
}

AvatarSize character_avatar_size(const KeyedValues& values) {
  const auto text = text_at(values, "appearance.character_avatar_size");
  if (!text) return AvatarSize::normal;
  return parse_avatar_size(*text).value_or(AvatarSize::normal);
}

bool text_size_follows_system(const KeyedValues& values) {
  return true_at(values, "appearance.text_size_follows_system");
}

std::optional<AppIcon> app_icon(const KeyedValues& values) {
  const auto value = values.get("appearance.app_icon");
  return parse_app_icon(value ? &*value : nullptr);
}

bool content_hidden(const KeyedValues& values) { return true_at(values, "notification.content_hidden"); }

double text_scale(const KeyedValues& values, double system_scale) {
  if (text_size_follows_system(values)) return system_scale;
  return (text_size_level(values) + 8) / 10.0;
}

std::optional<AvatarSize> parse_avatar_size(std::string_view text) {
  for (std::size_t i = 0; i < std::size(kAvatarSizes); ++i) {
    if (text == kAvatarSizes[i]) return static_cast<AvatarSize>(i);
  }
  return std::nullopt;
}

std::optional<std::string> parse_bubble_color(std::string_view text) {
  if (text.empty()) return std::string();
  if (text.size() != 6) return std::nullopt;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return std::nullopt;
  }
  return std::string(text);
}

std::optional<AppIcon> parse_app_icon(const JsonValue* value) {
  const auto text = value ? value->as_str() : std::nullopt;
  if (text == "default") return AppIcon::standard;
  if (text == "character") return AppIcon::character;
  return std::nullopt;
}

std::string_view avatar_size_text(AvatarSize size) { return kAvatarSizes[static_cast<std::size_t>(size)]; }

runtime::Async<void> set_appearance(const KeyedValues& values, AppearanceChoice choice) {
  std::string key;
  JsonValue value;
  if (const auto* level = std::get_if<TextSizeLevel>(&choice)) {
    key = "appearance.text_size_level";
    value = JsonValue::from_number(static_cast<double>(level->level));
  } else if (const auto* follows = std::get_if<TextSizeFollowsSystem>(&choice)) {
    key = "appearance.text_size_follows_system";
    value = JsonValue::from_bool(follows->follows);
  } else if (const auto* size = std::get_if<AvatarSize>(&choice)) {
    key = "appearance.character_avatar_size";
    value = JsonValue::from_str(std::string(avatar_size_text(*size)));
  } else if (const auto* icon = std::get_if<AppIcon>(&choice)) {
    key = "appearance.app_icon";
    value = JsonValue::from_str(*icon == AppIcon::standard ? "default" : "character");
  } else if (const auto* mode = std::get_if<AppearanceMode>(&choice)) {
    key = "appearance.mode";
    value = JsonValue::from_str(*mode == AppearanceMode::light ? "light"
                                : *mode == AppearanceMode::dark ? "dark"
                                                                : "system");
  } else {
    key = "appearance.chat_bubble_color";
    value = JsonValue::from_str(std::get<std::string>(choice));
  }
  co_await values.set(std::move(key), std::move(value));
}

runtime::Async<void> set_pane_width(const KeyedValues& values, double width) {
  co_await values.set("window.pane_width", std::isfinite(width) ? JsonValue::from_number(width) : JsonValue());
}

runtime::Async<void> set_content_hidden(const KeyedValues& values, bool hidden) {
  co_await values.set("notification.content_hidden", JsonValue::from_bool(hidden));
}

}  // namespace tavrin::client_protocol::storage::device_preferences
