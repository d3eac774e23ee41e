#include "core/interpreter/src/text_input/runtime_values.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/base/json_text.h"
#include "core/phone-numbers/phone_metadata_table.h"

namespace tavrin::interpreter::text_input {
namespace {

using json::JsonValue;

JsonValue json_of(std::string_view text) { return *json::parse(text); }

TEST(RuntimeValuesDataWatch, OncePerTickAndByKind) {
  struct Case {
    std::optional<JsonValue> current;
    JsonValue compared;
    bool changed;
  };
  const std::vector<Case> cases{
      {std::nullopt, JsonValue::null(), false},
      {JsonValue::null(), JsonValue::null(), false},
      {JsonValue::from_number(1.0), JsonValue::from_number(1.0), false},
      {JsonValue::from_number(NAN), JsonValue::from_number(NAN), true},
      {JsonValue::from_number(0), JsonValue::from_str("0"), true},
      {json_of(R"({"a":[1,2],"b":true})"), json_of(R"({"b":true,"a":[1,2]})"), false},
      {json_of("[1,2]"), json_of("[1,2,3]"), true},
  };
  for (const Case& c : cases) {
    DataWatch watch{c.current, c.compared, 0};
    EXPECT_EQ(watch.changed(1), c.changed);
    EXPECT_FALSE(watch.changed(1));  // the same tick answers once
  }
}

TEST(RuntimeValuesLocals, OnlyDeclaredLocalsThatReallyChange) {
  std::map<std::string, JsonValue> locals{{"count", JsonValue::from_number(1)}};
  EXPECT_FALSE(set_local_if_changed(locals, "other", JsonValue::from_number(2)));
  EXPECT_EQ(locals.size(), 1u);
  EXPECT_FALSE(set_local_if_changed(locals, "count", JsonValue::from_number(1)));
  EXPECT_TRUE(set_local_if_changed(locals, "count", JsonValue::from_number(2)));
  EXPECT_EQ(locals["count"], JsonValue::from_number(2));
}

TEST(RuntimeValuesPaging, CountsMergesAndCursors) {
  EXPECT_EQ(item_count(json_of(R"({"sections":[{"items":[1,2]},{"items":[3]},{}]})")), 3);
  EXPECT_EQ(item_count(json_of(R"({"items":[],"sections":[{"items":[1]}]})")), 0);
  EXPECT_EQ(item_count(json_of(R"({"items":{}})")), 0);

  // Pages append their items; the cursor is the latest page's.
  const PageMerge merge = [](const JsonValue& document, const JsonValue& page) {
    json::JsonArray items;
    for (const JsonValue* from : {document.get("items"), page.get("items")}) {
      if (from && from->is_array()) items.insert(items.end(), from->as_array()->begin(), from->as_array()->end());
    }
    json::JsonObject merged{{"items", JsonValue::from_vec(std::move(items))}};
    if (const JsonValue* cursor = page.get("cursor")) merged.insert("cursor", *cursor);
    return JsonValue::from_object(std::move(merged));
  };
  PagedDocument paged;
  paged.merge_page(json_of(R"({"items":[1,2],"cursor":"c2"})"), merge);
  EXPECT_EQ(paged.highest_count, 2);
  EXPECT_EQ(paged.next_cursor(json_of(R"({"items":[1,2,3]})")), std::optional<std::string>("c2"));
  EXPECT_FALSE(paged.next_cursor(json_of(R"({"items":[1,2]})")));
  EXPECT_FALSE(paged.next_cursor(std::nullopt));
  paged.merge_page(json_of(R"({"items":[],"cursor":"c3"})"), merge);
  EXPECT_TRUE(paged.exhausted);
  EXPECT_FALSE(paged.next_cursor(json_of(R"({"items":[1,2,3,4,5]})")));
}

TEST(RuntimeValuesPhoneTable, LoadedOnce) {
  EXPECT_EQ(&phone_table(), &phone_table());
}

}  // namespace
}  // namespace tavrin::interpreter::text_input
