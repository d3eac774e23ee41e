// What a planned node reads: dependency keys, root masks and clock
// thresholds collected from expressions, and the wake time of a threshold
// against a device clock.

#include "core/interpreter/src/render/tree/dependencies.h"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace tree = tavrin::interpreter::render::tree;
namespace expression = tavrin::interpreter::expression;
using tavrin::json::JsonObject;
using tavrin::json::JsonValue;

expression::ExpressionBox parsed(std::string_view text) {
  auto tree = expression::parse(text);
  EXPECT_TRUE(tree) << text;
  return tree ? *tree : nullptr;
}

// A key as its dotted names, "[3]" for an index.
std::string key_text(const tree::DependencyKey& key) {
  std::string text;
  for (const auto& segment : key) {
    if (!text.empty()) text += ".";
    if (const auto* name = std::get_if<tree::PlanKey::Name>(&segment.segment)) {
      text += name->name;
    } else if (const auto* index = std::get_if<tree::PlanKey::Index>(&segment.segment)) {
      text += "[" + std::to_string(index->index) + "]";
    } else {
      text += "?";
    }
  }
  return text;
}

std::vector<std::string> keys_of(const tree::DependencySet& set) {
  std::vector<std::string> keys;
  for (const auto& key : set.keys) keys.push_back(key_text(key));
  return keys;
}

// A scope over one JSON object: fields and indexes walk into it.
class ObjectScope : public expression::EvaluationScope {
 public:
  explicit ObjectScope(JsonValue root) : root_(std::move(root)) {}
  JsonValue resolve_path(const std::vector<expression::PathSegment>& steps) const override {
    JsonValue at = root_;
    for (const auto& step : steps) {
      const auto* field = std::get_if<expression::PathSegment::Field>(&step.step);
      const JsonValue* next = field ? at.get(field->name) : nullptr;
      if (next == nullptr) return JsonValue::null();
      at = *next;
    }
    return at;
  }

 private:
  JsonValue root_;
};

JsonValue device_clock(JsonValue now, JsonValue deadline = JsonValue::null()) {
  JsonObject device;
  device.insert("now_epoch_ms", std::move(now));
  JsonObject root;
  root.insert("device", JsonValue::from_object(std::move(device)));
  root.insert("deadline", std::move(deadline));
  return JsonValue::from_object(std::move(root));
}

TEST(PlanDependencies, ClockComparisonGivesOneThresholdAndBothKeys) {
  tree::RootNameTable table;
  tree::DependencySet set;
  tree::dependencies::collect(set, *parsed("device.now_epoch_ms > deadline"), table);
  EXPECT_EQ(keys_of(set), (std::vector<std::string>{"device.now_epoch_ms", "deadline"}));
  ASSERT_EQ(set.thresholds.size(), 1u);
  EXPECT_TRUE(tree::expressions_equal(*set.thresholds[0].threshold, *parsed("deadline")));
  EXPECT_TRUE(set.thresholds[0].flips_after);
  EXPECT_EQ(set.root_mask, 0b11u);
}

TEST(PlanDependencies, FlipsAfterByOperatorAndSide) {
  const struct {
    const char* text;
    bool flips_after;
  } cases[] = {
      {"device.now_epoch_ms < x", false},  {"device.now_epoch_ms >= x", false},
      {"device.now_epoch_ms <= x", true},  {"device.now_epoch_ms > x", true},
      {"x < device.now_epoch_ms", true},   {"x >= device.now_epoch_ms", true},
      {"x <= device.now_epoch_ms", false}, {"x > device.now_epoch_ms", false},
      // Inside other operators the threshold still stands.
      {"!(device.now_epoch_ms < x + 5) && ok", false},
  };
  for (const auto& c : cases) {
    std::vector<tree::ClockThreshold> found;
    EXPECT_FALSE(expression::clock_thresholds(*parsed(c.text), found)) << c.text;
    ASSERT_EQ(found.size(), 1u) << c.text;
    EXPECT_EQ(found[0].flips_after, c.flips_after) << c.text;
    EXPECT_TRUE(expression::reads_clock(*parsed(c.text))) << c.text;
  }
}

TEST(PlanDependencies, ContinuousClockUseKeepsNoThreshold) {
  for (const char* text : {"device.now_epoch_ms - start > 60000", "device[k]", "device", "device.now_epoch_ms",
                           "device.now_epoch_ms < device.now_epoch_ms", "(device.now_epoch_ms > a) < b ? 1 : x[device]",
                           "'at ' + device.now_epoch_ms"}) {
    tree::RootNameTable table;
    tree::DependencySet set;
    tree::dependencies::collect(set, *parsed(text), table);
    EXPECT_TRUE(set.thresholds.empty()) << text;
    EXPECT_TRUE(expression::reads_clock(*parsed(text))) << text;
  }
  for (const char* text : {"a.b > 3", "device.screen_width > 600", "x ? device.locale : 'none'"}) {
    EXPECT_FALSE(expression::reads_clock(*parsed(text))) << text;
  }
}

TEST(PlanDependencies, KeysStopBeforeComputedStepsAndAreDeduplicated) {
  tree::RootNameTable table;
  tree::DependencySet set;
  tree::dependencies::collect(set, *parsed("items[i].title"), table);
  EXPECT_EQ(keys_of(set), (std::vector<std::string>{"items", "i"}));

  tree::dependencies::collect(set, *parsed("user.name + user.name + items[2].title"), table);
  tree::dependencies::collect(set, *parsed("user.name ?? i"), table);
  EXPECT_EQ(keys_of(set), (std::vector<std::string>{"items", "i", "user.name", "items.[2].title"}));
  EXPECT_EQ(table.size(), 3u);
}

TEST(PlanDependencies, LateRootNamesShareTheLastBit) {
  tree::RootNameTable table;
  tree::DependencySet set;
  for (int i = 0; i < 70; ++i) {
    tree::dependencies::collect(set, *parsed("name" + std::to_string(i) + ".x"), table);
  }
  EXPECT_EQ(table.find("name0"), 0u);
  EXPECT_EQ(table.find("name62"), 62u);
  for (int i = 63; i < 70; ++i) EXPECT_EQ(table.find("name" + std::to_string(i)), 63u) << i;
  EXPECT_EQ(set.root_mask, ~std::uint64_t{0});
  // Looking a name up never adds it.
  EXPECT_EQ(table.find("never"), std::nullopt);
  EXPECT_EQ(table.size(), 70u);
}

TEST(PlanDependencies, WakeTimesAgainstTheDeviceClock) {
  const struct {
    const char* name;
    JsonValue now;
    double threshold;
    bool flips_after;
    tree::ClockThreshold::Wake wake;
  } cases[] = {
      {"half past, flipping after", JsonValue::from_number(0), 1000.5, true, {true, 1001}},
      {"half past, flipping at it", JsonValue::from_number(0), 1000.5, false, {true, 1001}},
      {"whole, flipping after", JsonValue::from_number(0), 1000, true, {true, 1001}},
      {"whole, flipping at it", JsonValue::from_number(0), 1000, false, {true, 1000}},
      {"the clock truncates onto the wake time", JsonValue::from_number(1000.9), 1000, false, {false, 1000}},
      {"a negative threshold", JsonValue::from_number(-5000), -1000.5, false, {true, -1000}},
      {"no clock", JsonValue::from_str("soon"), 1000, true, {false, 0}},
      {"a clock beyond the bound", JsonValue::from_number(9e18), 1000, true, {false, 0}},
      {"a threshold beyond the bound", JsonValue::from_number(0), -9e18, false, {false, 0}},
  };
  for (const auto& c : cases) {
    const ObjectScope scope(device_clock(c.now, JsonValue::from_number(c.threshold)));
    const tree::ClockThreshold threshold{parsed("deadline"), c.flips_after};
    EXPECT_EQ(threshold.wake_time(scope), c.wake) << c.name;
  }
  const ObjectScope no_deadline(device_clock(JsonValue::from_number(0)));
  EXPECT_EQ((tree::ClockThreshold{parsed("deadline"), true}.wake_time(no_deadline)), (tree::ClockThreshold::Wake{}));
}

}  // namespace
