#include "core/interpreter/src/binding/screen_data/cache.h"

#include <gtest/gtest.h>

#include "core/base/json_text.h"

namespace tavrin::interpreter::screen_data {
namespace {

using json::JsonValue;

JsonValue number(double n) { return JsonValue::from_number(n); }

SharedTransform adding(double amount) {
  return std::make_shared<const SourceTransform>(
      [amount](const JsonValue& value) { return number(value.as_number().value_or(0) + amount); });
}

SharedTransform keeping() {
  return std::make_shared<const SourceTransform>([](const JsonValue& value) { return value; });
}

TEST(ScreenDataCacheKeys, ParamsInUtf16OrderWithDisplayTexts) {
  json::JsonObject forward{{"b", number(2)}, {"a", JsonValue::from_str("x y")}};
  json::JsonObject backward{{"a", JsonValue::from_str("x y")}, {"b", number(2)}};
  EXPECT_EQ(load_key_text("feed", forward), "feed|a=x y|b=2");
  EXPECT_EQ(load_key_text("feed", forward), load_key_text("feed", backward));
  EXPECT_EQ(load_key_text("feed", json::JsonObject{{"n", JsonValue::null()}}), "feed|n=");
  EXPECT_EQ(load_key_text("feed", json::JsonObject{}), "feed");
  EXPECT_EQ(load_key_text("s", json::JsonObject{{"\xEF\xBC\xA1", number(1)}, {"\xF0\x9F\x98\x80", number(2.5)}}),
            "s|\xF0\x9F\x98\x80=2.5|\xEF\xBC\xA1=1");
}

TEST(ScreenDataCacheStore, OverlaysVersionsExpiryAndTransforms) {
  ScreenDataCache cache(ScreenDataCache::kKernelLimit);
  cache.overlays() = {
      SourceOverlay{std::nullopt, "feed", keeping(), 900},   // unchanged value: no version
      SourceOverlay{100, "feed", adding(1), 50},             // expires exactly now: applies
      SourceOverlay{99, "feed", adding(100), 999},           // expired
      SourceOverlay{std::nullopt, "other", adding(1000), 999},
  };
  auto stored = cache.store("feed", "feed", number(1), 100, false);
  EXPECT_EQ(stored.value, number(2));
  EXPECT_EQ(stored.version, 100u);  // the changing overlay is older than now
  EXPECT_TRUE(stored.stored);

  cache.overlays().push_back(SourceOverlay{std::nullopt, "feed", adding(10), 400});
  stored = cache.store("feed", "feed", number(1), 100, false);
  EXPECT_EQ(stored.value, number(12));
  EXPECT_EQ(stored.version, 400u);

  // The registered source object's transform applies after the overlays.
  cache.transforms().insert("feed", std::make_shared<const SourceTransform>(
                                        [](const JsonValue& v) { return JsonValue::from_vec({v}); }));
  stored = cache.store("feed", "feed", number(1), 100, true);
  EXPECT_EQ(json::to_text(stored.value), "[12]");
  EXPECT_FALSE(stored.stored);
  EXPECT_EQ(cache.get("feed")->value, number(12));
}

TEST(ScreenDataCacheStore, AnOlderValueIsReturnedButNotStored) {
  ScreenDataCache cache(ScreenDataCache::kKernelLimit);
  ASSERT_TRUE(cache.store("k", "s", number(1), 50, false).stored);
  const auto older = cache.store("k", "s", number(2), 49, false);
  EXPECT_EQ(older.value, number(2));
  EXPECT_FALSE(older.stored);
  const auto held = cache.get("k");
  EXPECT_EQ(held->value, number(1));
  EXPECT_EQ(held->version, 50u);
  EXPECT_TRUE(cache.store("k", "s", number(3), 50, false).stored);
  EXPECT_FALSE(cache.get("missing"));
}

TEST(ScreenDataCacheTrim, OnlyFreeKeysLeaveOldestFirst) {
  ScreenDataCache cache(ScreenDataCache::kKernelLimit);
  for (int i = 0; i < 70; ++i) cache.store("k" + std::to_string(i), "s", number(i), 1, false);
  const auto free_three = [](std::string_view key) { return key == "k3" || key == "k60" || key == "k10"; };
  cache.trim(free_three);
  EXPECT_EQ(cache.values().size(), 67u);
  EXPECT_FALSE(cache.values().find("k60"));

  // With more free keys than needed, the least recently used go first.
  ScreenDataCache small(2);
  for (const char* key : {"a", "b", "c", "d"}) small.store(key, "s", number(0), 1, false);
  ASSERT_TRUE(small.get("a"));
  small.trim([](std::string_view) { return true; });
  EXPECT_TRUE(small.values().find("a"));
  EXPECT_TRUE(small.values().find("d"));
  EXPECT_EQ(small.values().size(), 2u);
}

TEST(ScreenDataCacheOverlays, NewerThanAVersionInListOrder) {
  ScreenDataCache cache(ScreenDataCache::kKernelLimit);
  cache.overlays() = {SourceOverlay{1, "s", keeping(), 5}, SourceOverlay{std::nullopt, "t", keeping(), 9},
                      SourceOverlay{std::nullopt, "s", keeping(), 3}, SourceOverlay{std::nullopt, "s", keeping(), 7}};
  const auto found = cache.overlays_after("s", 4);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].version, 5u);  // expired, still listed
  EXPECT_EQ(found[1].version, 7u);
}

}  // namespace
}  // namespace tavrin::interpreter::screen_data
