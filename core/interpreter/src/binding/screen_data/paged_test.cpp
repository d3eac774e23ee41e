#include "core/interpreter/src/binding/screen_data/paged.h"

#include <gtest/gtest.h>

#include "core/base/json_text.h"

namespace tavrin::interpreter::screen_data {
namespace {

using json::JsonValue;

JsonValue paged_json(std::string_view text) {
  auto parsed = json::parse(text);
  EXPECT_TRUE(parsed.has_value()) << text;
  return parsed ? *parsed : JsonValue::null();
}

TEST(ScreenDataPagedDocument, AppendPageJoinsItemsSectionsAndCursor) {
  struct Case {
    const char* name;
    const char* held;
    const char* page;
    const char* merged;
  };
  const Case cases[] = {
      {"flat items are joined and the cursor moves on", R"({"items":[1,2],"cursor":"a","title":"t"})",
       R"({"items":[3],"cursor":"b"})", R"({"items":[1,2,3],"cursor":"b","title":"t"})"},
      {"a page without cursor ends the list", R"({"items":[1],"cursor":"a"})", R"({"items":[2]})",
       R"({"items":[1,2]})"},
      {"a null cursor is kept", R"({"items":[1],"cursor":"a"})", R"({"items":[2],"cursor":null})",
       R"({"items":[1,2],"cursor":null})"},
      {"sections with the same date label continue one section",
       R"({"sections":[{"date_label":"Mon","items":[1]},{"date_label":"Tue","items":[2]}]})",
       R"({"sections":[{"date_label":"Tue","items":[3]},{"date_label":"Wed","items":[4]}]})",
       R"({"sections":[{"date_label":"Mon","items":[1]},{"date_label":"Tue","items":[2,3]},{"date_label":"Wed","items":[4]}]})"},
      {"the key joins when both sections have one, even with other labels",
       R"({"sections":[{"key":7,"date_label":"x","items":[1]}]})",
       R"({"sections":[{"key":7.0,"date_label":"y","items":[2]}]})",
       R"({"sections":[{"key":7,"date_label":"x","items":[1,2]}]})"},
      {"different keys stay two sections although the labels match",
       R"({"sections":[{"key":"a","date_label":"x","items":[1]}]})",
       R"({"sections":[{"key":"b","date_label":"x","items":[2]}]})",
       R"({"sections":[{"key":"a","date_label":"x","items":[1]},{"key":"b","date_label":"x","items":[2]}]})"},
      {"a key on one side only falls back to the date label",
       R"({"sections":[{"key":"a","date_label":"x","items":[1]}]})",
       R"({"sections":[{"date_label":"x","items":[2]}]})",
       R"({"sections":[{"key":"a","date_label":"x","items":[1,2]}]})"},
      {"a key on one side only and no label on the other: no join",
       R"({"sections":[{"key":"a","date_label":"x","items":[1]}]})", R"({"sections":[{"items":[2]}]})",
       R"({"sections":[{"key":"a","date_label":"x","items":[1]},{"items":[2]}]})"},
      {"sections without items arrays are not joined", R"({"sections":[{"date_label":"x","items":{}}]})",
       R"({"sections":[{"date_label":"x","items":[2]}]})",
       R"({"sections":[{"date_label":"x","items":{}},{"date_label":"x","items":[2]}]})"},
      {"an empty held section is not joined", R"({"sections":[{}]})", R"({"sections":[{}]})",
       R"({"sections":[{},{}]})"},
      {"an empty page keeps the held sections", R"({"sections":[{"date_label":"x","items":[1]}]})",
       R"({"sections":[]})", R"({"sections":[{"date_label":"x","items":[1]}]})"},
      {"items that are not arrays on both sides are replaced", R"({"items":[1]})", R"({"items":"none"})",
       R"({"items":"none"})"},
      {"a held array is replaced by the page", R"([1,2])", R"({"items":[3]})", R"({"items":[3]})"},
      {"a held null is replaced by the page", R"(null)", R"({"items":[3]})", R"({"items":[3]})"},
      {"a page that is no object replaces the document", R"({"items":[1]})", R"([9])", R"([9])"},
  };
  for (const Case& c : cases) {
    const JsonValue merged = ScreenDataDocument::append_page(paged_json(c.held), paged_json(c.page));
    EXPECT_TRUE(JsonValue::eq(merged, paged_json(c.merged))) << c.name << ": " << json::to_text(merged);
  }
}

TEST(ScreenDataPagedDocument, AppendPageKeepsMemberOrderAndLeavesTheHeldDocumentAlone) {
  const JsonValue held = paged_json(R"({"title":"a","items":[1],"cursor":"c","extra":true})");
  const JsonValue merged = ScreenDataDocument::append_page(held, paged_json(R"({"cursor":"d","items":[2],"more":1})"));
  EXPECT_EQ(json::to_text(merged), R"({"title":"a","items":[1,2],"cursor":"d","extra":true,"more":1})");
  EXPECT_EQ(json::to_text(held), R"({"title":"a","items":[1],"cursor":"c","extra":true})");
}

TEST(ScreenDataPagedDocument, ItemCountAndPageKept) {
  struct Case {
    const char* document;
    std::uint64_t count;
  };
  const Case counts[] = {
      {R"({"items":[1,2],"sections":[{"items":[3,4,5]}]})", 2},
      {R"({"sections":[{"items":[1]},3,{"items":"x"},{"items":[2,3]}]})", 3},
      {R"({"items":"x","sections":[{"items":[1]}]})", 1},
      {R"([1,2,3])", 0},
  };
  for (const Case& c : counts) EXPECT_EQ(ScreenDataDocument::item_count(paged_json(c.document)), c.count) << c.document;

  struct Kept {
    const char* loaded;
    const char* held;
    bool kept;
  };
  const Kept kept[] = {
      {R"({"items":[1],"cursor":"a"})", R"({"items":[1,2,3]})", false},
      {R"({"items":[1,2,3],"cursor":"a"})", R"({"items":[1,2,3]})", true},
      {R"({"items":[1]})", R"({"items":[1,2,3]})", true},
      {R"({"items":[1],"cursor":null})", R"({"items":[1,2,3]})", true},
      {R"({"items":[1],"cursor":5})", R"({"items":[1,2,3]})", true},
  };
  for (const Kept& c : kept) {
    EXPECT_EQ(ScreenDataDocument::page_kept(paged_json(c.loaded), paged_json(c.held)), c.kept) << c.loaded;
  }
}

}  // namespace
}  // namespace tavrin::interpreter::screen_data
