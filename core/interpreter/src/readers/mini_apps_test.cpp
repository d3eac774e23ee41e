#include "core/interpreter/src/readers/mini_apps.h"

#include <gtest/gtest.h>

#include "core/base/json_text.h"

namespace tavrin::interpreter {
namespace {

std::vector<MiniAppEntry> read(std::string_view document) {
  auto parsed = json::parse(document);
  EXPECT_TRUE(parsed) << document;
  return mini_apps::read_list(*parsed);
}

std::vector<std::string> ids(const std::vector<MiniAppEntry>& entries) {
  std::vector<std::string> out;
  for (const MiniAppEntry& entry : entries) out.push_back(entry.id);
  return out;
}

TEST(MiniApps, WhichElementsBecomeEntries) {
  const auto entries = read(R"({"mini_apps": [
      {"id": "a/b", "at": 1}, {"id": "", "at": 1}, {"id": "..", "at": 1}, {"id": ".", "at": 1},
      {"id": "...", "at": 1}, {"id": "sp ace", "at": 1}, {"id": "nbsp\u00a0x", "at": 1},
      {"id": "zero", "at": 0}, {"id": "negative", "at": -1}, {"id": "negzero", "at": -0.0},
      {"id": "tiny", "at": 1e-320}, {"id": "text_at", "at": "5"}, {"id": 7, "at": 1}, 3, "x",
      {"id": "twice", "at": 1, "title": "first"}, {"id": "twice", "at": 2, "title": "second"}
  ]})");
  EXPECT_EQ(ids(entries), (std::vector<std::string>{"...", "tiny", "twice"}));
  EXPECT_EQ(entries[2].title, "first");
  EXPECT_EQ(entries[2].reference_text(), "mini-app:twice");
  EXPECT_TRUE(read(R"({"mini_apps": {}})").empty());
  EXPECT_TRUE(read(R"({"other": []})").empty());
  EXPECT_TRUE(read(R"([1, 2])").empty());
  EXPECT_TRUE(mini_apps::is_reference("mini-app:" + std::string(200, 'x')));
  EXPECT_FALSE(mini_apps::is_reference("mini-app:" + std::string(201, 'x')));
  // 200 code points of two bytes each are still 200.
  std::string wide;
  for (int i = 0; i < 200; ++i) wide += "\xC3\xA9";
  EXPECT_TRUE(mini_apps::is_reference("mini-app:" + wide));
}

TEST(MiniApps, EntryFields) {
  std::string sixty_one;
  for (int i = 0; i < 61; ++i) sixty_one += "\xF0\x9F\x98\x80";
  const std::string document = R"({"mini_apps": [
      {"id": "a", "at": 5, "title": "  word \n", "icon": " x", "icon_url": "http://x.example/i.png",
       "role": "Owner", "in_tabs": "true"},
      {"id": "b", "at": 6, "title": ")" + sixty_one + R"(", "icon": "ab", "icon_url": "https://", "role": "owner",
       "in_tabs": true},
      {"id": "c", "at": 7, "icon": "\ud83d\udc68\u200d\ud83d\udc69\u200d\ud83d\udc67 family", "in_tabs": false},
      {"id": "d", "at": 8, "icon": "\u0007"}
  ]})";
  const auto entries = read(document);
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].title, "word");
  EXPECT_EQ(entries[0].icon, "\xF0\x9F\xA7\xA9");
  EXPECT_EQ(entries[0].icon_url, std::nullopt);
  EXPECT_FALSE(entries[0].is_owner);
  EXPECT_TRUE(entries[0].outside_tabs);
  EXPECT_EQ(entries[0].at, 5);

  std::string sixty;
  for (int i = 0; i < 60; ++i) sixty += "\xF0\x9F\x98\x80";
  EXPECT_EQ(entries[1].title, sixty);
  EXPECT_EQ(entries[1].icon, "a");
  EXPECT_EQ(entries[1].icon_url, "https://");
  EXPECT_TRUE(entries[1].is_owner);
  EXPECT_FALSE(entries[1].outside_tabs);

  // A family emoji joined by zero-width joiners is one cluster of five code points.
  EXPECT_EQ(entries[2].icon, "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7");
  EXPECT_EQ(entries[2].title, "");
  EXPECT_TRUE(entries[2].outside_tabs);
  EXPECT_EQ(entries[3].icon, "\xF0\x9F\xA7\xA9");
}

TEST(MiniApps, ReadsAtMostThirteenHundred) {
  std::string document = R"({"mini_apps": [)";
  for (int i = 0; i < 5000; ++i) {
    if (i > 0) document += ",";
    document += R"({"id": "app)" + std::to_string(i) + R"(", "at": 1})";
  }
  document += "]}";
  const auto entries = read(document);
  ASSERT_EQ(entries.size(), mini_apps::kMaxEntries);
  EXPECT_EQ(entries.back().id, "app1299");
}

TEST(LaunchStamp, ReadAndWrite) {
  auto stamp = LaunchStamp::read(*json::parse(R"({"build":"b1","vocabulary":"v1","x":0})"));
  ASSERT_TRUE(stamp);
  EXPECT_EQ(stamp->vocabulary, "v1");
  EXPECT_EQ(stamp->build, "b1");
  EXPECT_EQ(json::to_text(stamp->to_json()), R"({"vocabulary":"v1","build":"b1"})");
  EXPECT_FALSE(LaunchStamp::read(*json::parse(R"({"build":3,"vocabulary":"v1"})")));
  EXPECT_FALSE(LaunchStamp::read(*json::parse(R"({"vocabulary":"v1"})")));
  EXPECT_FALSE(LaunchStamp::read(*json::parse(R"("v1")")));
}

}  // namespace
}  // namespace tavrin::interpreter
