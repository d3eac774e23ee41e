#pragma once

// The device's appearance, window and notification choices, kept in the
// device values ("device.json"): each key's reader with its default, the
// parsers the settings actions share, and the writers. Readers never fail:
// a missing key, another JSON type or an unknown text reads as the default.
//
// Readers: any thread. Writers: a task of the core's runtime (they await
// the store's save; a failed write keeps the value in memory).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/base/json_value.h"
#include "core/client-protocol/keyed_values.h"
#include "core/runtime/async.h"

namespace tavrin::client_protocol::storage::device_preferences {

enum class AppearanceMode : std::uint8_t { system = 0, light = 1, dark = 2 };
enum class AvatarSize : std::uint8_t { hidden = 0, small = 1, normal = 2, large = 3, xlarge = 4 };
enum class AppIcon : std::uint8_t { character = 0, standard = 1 };

inline constexpr std::uint8_t kDefaultTextSizeLevel = 2;

[[nodiscard]] AppearanceMode appearance_mode(const KeyedValues& values);
[[nodiscard]] std::optional<double> pane_width(const KeyedValues& values);
// 0..7; 2 by default.
[[nodiscard]] std::uint8_t text_size_level(const KeyedValues& values);
// Empty: no colour chosen.
[[nodiscard]] std::string chat_bubble_color(const KeyedValues& values);
[[nodiscard]] AvatarSize character_avatar_size(const KeyedValues& values);
[[nodiscard]] bool text_size_follows_system(const KeyedValues& values);
[[nodiscard]] std::optional<AppIcon> app_icon(const KeyedValues& values);
[[nodiscard]] bool content_hidden(const KeyedValues& values);

// The app's text scale: the system's when the system size is followed,
// else (level + 8) / 10.
[[nodiscard]] double text_scale(const KeyedValues& values, double system_scale);

// "hidden", "small", "normal", "large", "xlarge", exactly.
[[nodiscard]] std::optional<AvatarSize> parse_avatar_size(std::string_view text);
// The text when it is empty or six characters of 0-9 and A-F.
[[nodiscard]] std::optional<std::string> parse_bubble_color(std::string_view text);
// Only a JSON text "default" or "character".
[[nodiscard]] std::optional<AppIcon> parse_app_icon(const json::JsonValue* value);

[[nodiscard]] std::string_view avatar_size_text(AvatarSize size);

// One appearance choice, each writing one key.
struct TextSizeLevel {
  std::uint8_t level = kDefaultTextSizeLevel;
};
struct TextSizeFollowsSystem {
  bool follows = false;
};
using AppearanceChoice =
    std::variant<TextSizeLevel, TextSizeFollowsSystem, AvatarSize, AppIcon, AppearanceMode, std::string>;

// Writes the key of the choice (a text is the chat bubble colour, as given).
[[nodiscard]] runtime::Async<void> set_appearance(const KeyedValues& values, AppearanceChoice choice);
// A width that is not finite is stored as null.
[[nodiscard]] runtime::Async<void> set_pane_width(const KeyedValues& values, double width);
[[nodiscard]] runtime::Async<void> set_content_hidden(const KeyedValues& values, bool hidden);

}  // namespace tavrin::client_protocol::storage::device_preferences
