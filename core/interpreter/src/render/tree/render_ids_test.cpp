#include "core/interpreter/src/render/tree/render_ids.h"

#include <gtest/gtest.h>

#include <limits>

#include "core/base/json_text.h"

namespace tavrin::interpreter::render {
namespace {

TEST(RenderIds, IdsSurviveARenderUnderTheSameKey) {
  auto counter = std::make_shared<std::uint64_t>(1);
  RenderIds first({}, counter);
  EXPECT_EQ(first.id_for("rows", 0, nullptr, {}), 1u);
  EXPECT_EQ(first.id_for("rows", 1, nullptr, {}), 2u);
  EXPECT_EQ(first.id_for_link("runs", 0, IdTarget{kLinkTarget, "https://a", "a"}), 3u);

  // A row inserted in front takes position 0's id; the old second row's key
  // now names the first row again; position 2 is new.
  RenderIds second(first.take_entries(), counter);
  EXPECT_EQ(second.id_for("rows", 0, nullptr, {}), 1u);
  EXPECT_EQ(second.id_for("rows", 1, nullptr, {}), 2u);
  EXPECT_EQ(second.id_for("rows", 2, nullptr, {}), 4u);
  EXPECT_EQ(second.id_for("other", 0, nullptr, {}), 5u);
  // A link keeps its id only with the same two texts.
  EXPECT_EQ(second.id_for_link("runs", 0, IdTarget{kLinkTarget, "https://a", "a"}), 3u);
  RenderIds third(second.take_entries(), counter);
  EXPECT_EQ(third.id_for_link("runs", 0, IdTarget{kLinkTarget, "https://b", "a"}), 6u);
  // Keys not asked for in a pass are forgotten with it.
  RenderIds fourth(third.take_entries(), counter);
  EXPECT_EQ(fourth.id_for("rows", 0, nullptr, {}), 7u);
  EXPECT_EQ(*counter, 8u);
}

TEST(DependencyKeys, ChangedParamsAndParts) {
  auto old_params = *json::parse(R"({"a": 1, "b": [1, 2], "c": null, "n": 0})")->as_object();
  auto new_params = *json::parse(R"({"n": -0.0, "a": 2, "b": [1, 2], "d": true})")->as_object();
  EXPECT_EQ(ids::dependency_keys(old_params, new_params),
            (DependencyKeySet{{"params", "a"}, {"params", "d"}}));
  auto nan = *json::parse(R"({"x": 1})")->as_object();
  json::JsonObject with_nan;
  with_nan.insert("x", json::JsonValue::from_number(std::numeric_limits<double>::quiet_NaN()));
  EXPECT_EQ(ids::dependency_keys(with_nan, with_nan), (DependencyKeySet{{"params", "x"}}));

  const DependencyKeySet collected = ids::collect_path(std::vector<DependencyKey>{
      {"overlay", "menu", "armed"}, {"local", "b"}, {"overlay", "menu"}, {"local", "b"}});
  EXPECT_EQ(std::vector<DependencyKey>(collected.begin(), collected.end()),
            (std::vector<DependencyKey>{{"local", "b"}, {"overlay", "menu"}, {"overlay", "menu", "armed"}}));
  EXPECT_TRUE(ids::collect_path(std::nullopt).empty());

  const DependencyKey widget{"widget", "timer", "laps"};
  EXPECT_TRUE(equals_parts(widget, {"widget", std::nullopt, "timer", "laps"}));
  EXPECT_FALSE(equals_parts(widget, {"widget", "timer"}));
  EXPECT_FALSE(equals_parts(widget, {"widget", "timer", "laps", "x"}));
  EXPECT_FALSE(equals_parts(widget, {"widget", "time", "laps"}));
}

}  // namespace
}  // namespace tavrin::interpreter::render
