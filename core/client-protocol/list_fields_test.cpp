#include "core/client-protocol/list_fields.h"

#include <gtest/gtest.h>

#include <string>

#include "core/base/json_text.h"
#include "core/client-protocol/testing/parsed_json.h"

namespace tavrin::client_protocol::list_fields {
namespace {

json::JsonValue parsed(std::string_view text) { return testing::parsed_json(text); }

// The value of a member read that did not fail.
template <class T>
std::optional<T> read_value(const MemberRead<T>& read) {
  EXPECT_TRUE(read.has_value());
  return read.has_value() ? *read : std::nullopt;
}

TEST(ListFieldsTest, ListsStopAtTheFirstRefusalAndSkipLeftOuts) {
  const auto mixed = parsed(R"(["a", 3, "", "b"])");
  EXPECT_EQ(read_list<std::string>(*mixed.as_array(), text_element), std::nullopt);
  EXPECT_EQ(read_list<std::string>(*mixed.as_array(), text_or_left_out), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(read_list<std::string>(*mixed.as_array(), non_empty_text_or_left_out),
            (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(read_list<std::string>(*parsed("[]").as_array(), text_element), std::vector<std::string>{});
}

TEST(ListFieldsTest, KeyedListsKeepTextOrderAndMapsSortByKey) {
  const auto images = parsed(R"({"b":"x","a":""})");
  auto pairs = read_keyed_list<std::string>(
      *images.as_object(), [](const std::string&, const json::JsonValue& value) { return text_element(value); });
  ASSERT_TRUE(pairs.has_value());
  EXPECT_EQ(*pairs, (KeyedList<std::string>{{"b", "x"}, {"a", ""}}));
  auto map = map_member<std::string>(&images, read_text);
  ASSERT_TRUE(map.has_value() && map->has_value());
  EXPECT_EQ(**map, (std::map<std::string, std::string>{{"a", ""}, {"b", "x"}}));
  const auto number_value = parsed(R"({"a":1})");
  EXPECT_FALSE(map_member<std::string>(&number_value, read_text).has_value());

  const auto tickets = parsed(R"({"gift":2.9,"chat":0})");
  auto counts = map_member<std::uint32_t>(&tickets, read_count);
  ASSERT_TRUE(counts.has_value() && counts->has_value());
  EXPECT_EQ(**counts, (std::map<std::string, std::uint32_t>{{"chat", 0}, {"gift", 2}}));
  for (const char* refused : {R"({"gift":-1})", R"({"gift":2147483648})", R"({"gift":"1"})"}) {
    const auto value = parsed(refused);
    EXPECT_FALSE(map_member<std::uint32_t>(&value, read_count).has_value()) << refused;
  }
  EXPECT_EQ(read_keyed_list<std::string>(json::JsonObject{},
                                         [](const std::string&, const json::JsonValue& v) { return text_element(v); }),
            KeyedList<std::string>{});

  // The update feed's notes: keys of 1 to 16 letters, digits and "-".
  EXPECT_TRUE(is_note_key("ko-KR"));
  EXPECT_TRUE(is_note_key(std::string(16, 'a')));
  for (const std::string& refused : {std::string(), std::string(17, 'a'), std::string("en_US"), std::string("a b")}) {
    EXPECT_FALSE(is_note_key(refused)) << refused;
  }
}

TEST(ListFieldsTest, MemberRulesTellAbsentFromFailed) {
  const auto null_value = parsed("null");
  const auto object = parsed(R"({"a":1})");
  const auto array = parsed("[1.9, 0]");
  const auto strings = parsed(R"([1, "1"])");

  // Rule L.
  EXPECT_EQ(read_value(list_member<std::uint32_t>(nullptr, read_count)), std::optional<std::vector<std::uint32_t>>());
  EXPECT_EQ(read_value(list_member<std::uint32_t>(&null_value, read_count)),
            std::optional<std::vector<std::uint32_t>>());
  EXPECT_FALSE(list_member<std::uint32_t>(&object, read_count).has_value());
  EXPECT_FALSE(list_member<std::uint32_t>(&strings, read_count).has_value());
  EXPECT_EQ(read_value(list_member<std::uint32_t>(&array, read_count)),
            std::make_optional(std::vector<std::uint32_t>{1, 0}));
  // Rule M given an array fails; null is absent.
  EXPECT_FALSE(map_member<std::uint32_t>(&array, read_count).has_value());
  EXPECT_EQ(read_value(map_member<std::uint32_t>(&null_value, read_count)),
            (std::optional<std::map<std::string, std::uint32_t>>()));
  // Rule R.
  auto needs_a = [](const json::JsonValue& v) -> std::optional<int> {
    return v.get("a") != nullptr ? std::optional<int>(1) : std::nullopt;
  };
  EXPECT_EQ(read_value(record_member<int>(&null_value, needs_a)), std::optional<int>());
  EXPECT_EQ(read_value(record_member<int>(&object, needs_a)), std::optional<int>(1));
  EXPECT_FALSE(record_member<int>(&array, needs_a).has_value());
}

TEST(ListFieldsTest, ShapeChecksCountElements) {
  auto sources = [](std::string_view text) {
    const auto value = parsed(text);
    return count_shaped_objects(&value, {"source"}, {"label", "icon_asset", "auth_kind", "icon_image", "label_ko"});
  };
  EXPECT_EQ(read_value(sources(R"([{"source":"web","label":null},{"source":"mail","label":"Mail","x":1}])")),
            std::optional<std::size_t>(2));
  EXPECT_FALSE(sources(R"([{"label":"x"}])").has_value());
  EXPECT_FALSE(sources(R"([{"source":"web","label":3}])").has_value());
  EXPECT_FALSE(sources(R"([{"source":"web"}, "x"])").has_value());
  EXPECT_FALSE(sources(R"({"source":"web"})").has_value());
  EXPECT_EQ(read_value(sources("null")), std::optional<std::size_t>());

  const auto attachments = parsed(R"(["a", null, ""])");
  EXPECT_EQ(read_value(count_texts_or_nulls(&attachments)), std::optional<std::size_t>(3));
  const auto bad = parsed(R"(["a", 1])");
  EXPECT_FALSE(count_texts_or_nulls(&bad).has_value());
}

}  // namespace
}  // namespace tavrin::client_protocol::list_fields
