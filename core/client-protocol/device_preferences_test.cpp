#include "core/client-protocol/device_preferences.h"

#include <gtest/gtest.h>

#include "core/base/json_text.h"
#include "core/runtime/testing/runtime_fixture.h"

namespace tavrin::client_protocol::storage::device_preferences {
namespace {

// A memory-only store holding one key with the given JSON text (none: the
// key is absent).
KeyedValues holding(std::string_view key, std::optional<std::string_view> json_text) {
  KeyedValues values;
  if (json_text) {
    auto locked = values.lock();
    locked.values().insert(std::string(key), *json::parse(*json_text));
  }
  return values;
}

TEST(DevicePreferences, EveryReaderFallsBackToItsDefault) {
  struct Case {
    const char* key;
    std::optional<std::string_view> stored;
    std::string expected;  // the reader's answer, spelt out
  };
  auto read = [](const KeyedValues& values, std::string_view key) -> std::string {
    if (key == "appearance.mode") return std::to_string(static_cast<int>(appearance_mode(values)));
    if (key == "window.pane_width") {
      const auto width = pane_width(values);
      return width ? std::to_string(*width) : "none";
    }
    if (key == "appearance.text_size_level") return std::to_string(text_size_level(values));
    if (key == "appearance.chat_bubble_color") return "'" + chat_bubble_color(values) + "'";
    if (key == "appearance.character_avatar_size") {
      return std::string(avatar_size_text(character_avatar_size(values)));
    }
    if (key == "appearance.text_size_follows_system") return text_size_follows_system(values) ? "true" : "false";
    if (key == "appearance.app_icon") {
      const auto icon = app_icon(values);
      return icon ? std::to_string(static_cast<int>(*icon)) : "none";
    }
    return content_hidden(values) ? "true" : "false";
  };
  const Case cases[] = {
      {"appearance.mode", R"("dark")", "2"},
      {"appearance.mode", R"("light")", "1"},
      {"appearance.mode", R"("Dark")", "0"},
      {"appearance.mode", R"("SYSTEM")", "0"},
      {"appearance.mode", "1", "0"},
      {"appearance.mode", std::nullopt, "0"},
      {"window.pane_width", "320", std::to_string(320.0)},
      {"window.pane_width", "320.5", std::to_string(320.5)},
      {"window.pane_width", "null", "none"},
      {"window.pane_width", R"("320")", "none"},
      {"appearance.text_size_level", "7.9", "7"},
      {"appearance.text_size_level", "0", "0"},
      {"appearance.text_size_level", "8", "2"},
      {"appearance.text_size_level", "-1", "2"},
      {"appearance.text_size_level", R"("3")", "2"},
      {"appearance.text_size_level", "true", "2"},
      {"appearance.chat_bubble_color", R"("A1B2C3")", "'A1B2C3'"},
      {"appearance.chat_bubble_color", R"("a1b2c3")", "''"},
      {"appearance.chat_bubble_color", R"("")", "''"},
      {"appearance.chat_bubble_color", R"("A1B2C")", "''"},
      {"appearance.character_avatar_size", R"("xlarge")", "xlarge"},
      {"appearance.character_avatar_size", R"("Large")", "normal"},
      {"appearance.character_avatar_size", std::nullopt, "normal"},
      {"appearance.text_size_follows_system", "true", "true"},
      {"appearance.text_size_follows_system", R"("true")", "false"},
      {"appearance.app_icon", R"("default")", "1"},
      {"appearance.app_icon", R"("character")", "0"},
      {"appearance.app_icon", R"("Default")", "none"},
      {"notification.content_hidden", "true", "true"},
      {"notification.content_hidden", "1", "false"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read(holding(c.key, c.stored), c.key), c.expected) << c.key << " " << c.stored.value_or("(absent)");
  }
}

TEST(DevicePreferences, WritersStoreWhatTheReadersRead) {
  runtime::testing::TestRuntime rt;
  KeyedValues values;
  rt.run([](KeyedValues& store) -> runtime::Async<void> {
    co_await set_appearance(store, TextSizeLevel{0});
    co_await set_appearance(store, AvatarSize::large);
    co_await set_appearance(store, AppIcon::standard);
    co_await set_appearance(store, AppearanceMode::dark);
    co_await set_appearance(store, std::string("00FF00"));
    co_await set_pane_width(store, std::nan(""));
    co_await set_content_hidden(store, true);
  }(values));
  EXPECT_DOUBLE_EQ(text_scale(values, 1.3), 0.8);
  EXPECT_EQ(text_size_level(values), 0);
  EXPECT_EQ(character_avatar_size(values), AvatarSize::large);
  EXPECT_EQ(app_icon(values), AppIcon::standard);
  EXPECT_EQ(appearance_mode(values), AppearanceMode::dark);
  EXPECT_EQ(chat_bubble_color(values), "00FF00");
  EXPECT_TRUE(values.get("window.pane_width")->is_null());
  EXPECT_TRUE(content_hidden(values));
  rt.run(set_appearance(values, TextSizeFollowsSystem{true}));
  EXPECT_DOUBLE_EQ(text_scale(values, 1.3), 1.3);
}

}  // namespace
}  // namespace tavrin::client_protocol::storage::device_preferences
