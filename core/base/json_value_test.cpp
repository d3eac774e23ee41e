#include "core/base/json_value.h"

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/base/json_text.h"

namespace tavrin::json {
namespace {

JsonValue number(double value) { return JsonValue::from_number(value); }

JsonValue read(std::string_view text) {
  auto value = parse(text);
  if (!value.has_value()) {
    ADD_FAILURE() << text << ": " << value.error();
    return JsonValue();
  }
  return std::move(*value);
}

TEST(JsonValueTest, CasesCarryTheirTags) {
  EXPECT_EQ(static_cast<int>(JsonValue().kind()), 0);
  EXPECT_EQ(static_cast<int>(JsonValue::from_bool(true).kind()), 1);
  EXPECT_EQ(static_cast<int>(number(1).kind()), 2);
  EXPECT_EQ(static_cast<int>(JsonValue::from_str("x").kind()), 3);
  EXPECT_EQ(static_cast<int>(JsonValue::from_vec({}).kind()), 4);
  EXPECT_EQ(static_cast<int>(JsonValue::from_object({}).kind()), 5);
  EXPECT_EQ(JsonValue::from_str("x").as_number(), std::nullopt);
  EXPECT_EQ(number(2).as_str(), std::nullopt);
  EXPECT_EQ(JsonValue().as_array(), nullptr);
  EXPECT_EQ(JsonValue::from_bool(false).as_bool(), std::optional<bool>(false));
}

TEST(JsonValueTest, CopiesShareThePayload) {
  const JsonValue text = JsonValue::from_string(std::string(100, 'a'));
  const JsonValue text_copy = text;
  EXPECT_EQ(text.shared_text(), text_copy.shared_text());
  EXPECT_EQ(text.as_str()->data(), text_copy.as_str()->data());

  const JsonValue list = JsonValue::from_vec({number(1), text});
  const JsonValue list_copy = list;
  EXPECT_EQ(list.as_array(), list_copy.as_array());
  EXPECT_EQ((*list.as_array())[1].as_str()->data(), text.as_str()->data());

  const JsonValue object = JsonValue::from_object({{"k", list}});
  JsonValue object_copy;
  object_copy = object;
  EXPECT_EQ(object.as_object(), object_copy.as_object());
}

TEST(JsonValueTest, MovedFromValueIsNull) {
  JsonValue list = JsonValue::from_vec({number(1)});
  JsonValue moved = std::move(list);
  EXPECT_TRUE(list.is_null());  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(moved.as_array()->size(), 1u);
  JsonValue target = JsonValue::from_str("old");
  target = std::move(moved);
  EXPECT_TRUE(moved.is_null());  // NOLINT(bugprone-use-after-move)
  EXPECT_TRUE(target.is_array());
}

TEST(JsonValueTest, AssigningFromWithinItsOwnTreeKeepsTheValue) {
  JsonValue tree = JsonValue::from_vec({JsonValue::from_vec({JsonValue::from_str("leaf")})});
  // Copied out of the payload the assignment drops.
  tree = (*tree.as_array())[0];
  ASSERT_TRUE(tree.is_array());
  tree = JsonValue((*tree.as_array())[0]);
  EXPECT_EQ(tree.as_str(), "leaf");
  JsonValue& same = tree;
  tree = std::move(same);
  EXPECT_EQ(tree.as_str(), "leaf");
  const JsonValue& alias = tree;
  tree = alias;
  EXPECT_EQ(tree.as_str(), "leaf");
  JsonValue number = JsonValue::from_integer_text(7);
  number = std::move(tree);
  EXPECT_EQ(number.as_str(), "leaf");
  EXPECT_TRUE(tree.is_null());  // NOLINT(bugprone-use-after-move)
}

TEST(JsonValueTest, SharedPayloadsOutliveTheirValue) {
  std::shared_ptr<const std::string> text;
  std::shared_ptr<const JsonArray> items;
  std::shared_ptr<const JsonObject> object;
  {
    const JsonValue value = JsonValue::from_object({{"list", JsonValue::from_vec({JsonValue::from_str("kept")})}});
    object = value.shared_object();
    items = value.get("list")->shared_array();
    text = (*items)[0].shared_text();
    EXPECT_EQ(value.shared_array(), nullptr);
    EXPECT_EQ(value.shared_text(), nullptr);
    EXPECT_EQ(object.get(), value.as_object());
  }
  EXPECT_EQ(*text, "kept");
  EXPECT_EQ(items->size(), 1u);
  EXPECT_EQ(object->size(), 1u);
  EXPECT_EQ(JsonValue::from_shared_text(text).as_str()->data(), text->data());
}

TEST(JsonValueTest, FromStrCopiesTheBorrowedText) {
  std::string source = "before";
  const JsonValue value = JsonValue::from_str(source);
  source[0] = 'X';
  EXPECT_EQ(value.as_str(), std::optional<std::string_view>("before"));
}

TEST(JsonValueTest, GetAnswersOnlyForObjects) {
  const JsonValue object = read(R"({"a":1,"B":[2]})");
  ASSERT_NE(object.get("a"), nullptr);
  EXPECT_EQ(object.get("a")->as_number(), 1.0);
  EXPECT_EQ(object.get("b"), nullptr);  // case-sensitive
  EXPECT_EQ(object.get(""), nullptr);
  for (const char* other : {R"([{"a":1}])", R"("a")", "null", "true", "1"}) {
    const JsonValue value = read(other);
    EXPECT_EQ(value.get("a"), nullptr) << other;
    EXPECT_EQ(value.get("0"), nullptr) << other;
  }
}

TEST(JsonObjectTest, KeysAreExactBytes) {
  // "é" precomposed and decomposed are different keys.
  JsonObject object{{"\xC3\xA9", number(1)}, {"e\xCC\x81", number(2)}, {std::string("a\0b", 3), number(3)}};
  EXPECT_EQ(object.size(), 3u);
  EXPECT_EQ(object.get("\xC3\xA9")->as_number(), 1.0);
  EXPECT_EQ(object.get("e\xCC\x81")->as_number(), 2.0);
  EXPECT_EQ(object.get(std::string_view("a\0b", 3))->as_number(), 3.0);
  EXPECT_EQ(object.get("a"), nullptr);
  EXPECT_TRUE(object.contains_key(std::string_view("a\0b", 3)));
}

TEST(JsonObjectTest, RepeatedKeyKeepsFirstPlaceAndLastValue) {
  JsonObject object{{"a", number(1)}, {"b", number(2)}, {"a", number(3)}};
  ASSERT_EQ(object.size(), 2u);
  EXPECT_EQ(object.at_position(0).key, "a");
  EXPECT_EQ(object.at_position(0).value.as_number(), 3.0);
  EXPECT_EQ(object.at_position(1).key, "b");
}

TEST(JsonObjectTest, FromMembersMatchesInsertingOneByOne) {
  // Sizes on both sides of the index, with keys given again, including
  // enough repeats to bring a large list down to a small object.
  const std::vector<std::vector<std::string>> key_lists = {
      {},
      {"a"},
      {"a", "b", "a"},
      {"k0", "k1", "k2", "k3", "k4", "k5", "k6", "k7", "k8"},
      {"k0", "k1", "k2", "k3", "k0", "k1", "k2", "k3", "k0", "k1", "k2", "k3"},
      {"x", "x", "x", "x", "x", "x", "x", "x", "x", "x", "y"},
  };
  for (const auto& keys : key_lists) {
    std::vector<JsonMember> members;
    JsonObject expected;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      members.push_back(JsonMember{keys[i], number(static_cast<double>(i))});
      expected.insert(keys[i], number(static_cast<double>(i)));
    }
    JsonObject built = JsonObject::from_members(members);
    ASSERT_EQ(built.size(), expected.size());
    for (std::size_t i = 0; i < built.size(); ++i) {
      EXPECT_EQ(built.at_position(i).key, expected.at_position(i).key);
      EXPECT_EQ(built.at_position(i).value, expected.at_position(i).value);
      EXPECT_EQ(built.get(built.at_position(i).key), &built.at_position(i).value);
    }
    EXPECT_EQ(built.get("absent"), nullptr);
    if (!keys.empty()) {
      EXPECT_TRUE(built.remove(keys.front()).has_value());
      EXPECT_EQ(built.get(keys.front()), nullptr);
      built.insert("added", JsonValue());
      EXPECT_NE(built.get("added"), nullptr);
    }
  }
}

TEST(JsonObjectTest, RemoveKeepsTheOrderOfTheRest) {
  JsonObject object{{"a", number(1)}, {"b", number(2)}, {"c", number(3)}};
  const std::optional<JsonValue> removed = object.remove("b");
  ASSERT_TRUE(removed.has_value());
  EXPECT_EQ(removed->as_number(), 2.0);
  EXPECT_EQ(to_text(JsonValue::from_object(object)), R"({"a":1,"c":3})");
  EXPECT_FALSE(object.remove("b").has_value());
  EXPECT_FALSE(object.remove("z").has_value());
}

// Past a handful of members the object answers through its hash index; every
// key must stay reachable through inserts, replacements and removals.
TEST(JsonObjectTest, LargeObjectsStayConsistent) {
  JsonObject object;
  constexpr int kCount = 2000;
  for (int i = 0; i < kCount; ++i) object.insert("key" + std::to_string(i), number(i));
  for (int i = 0; i < kCount; i += 3) object.insert("key" + std::to_string(i), number(-i));
  for (int i = 0; i < kCount; i += 7) ASSERT_TRUE(object.remove("key" + std::to_string(i)));
  std::size_t expected_size = 0;
  for (int i = 0; i < kCount; ++i) {
    const std::string key = "key" + std::to_string(i);
    const JsonValue* value = object.get_by_string(key);
    if (i % 7 == 0) {
      EXPECT_EQ(value, nullptr) << key;
      continue;
    }
    ++expected_size;
    ASSERT_NE(value, nullptr) << key;
    EXPECT_EQ(value->as_number(), i % 3 == 0 ? -i : i) << key;
  }
  EXPECT_EQ(object.size(), expected_size);
  // Order is still insertion order.
  int previous = -1;
  for (const JsonMember& member : object) {
    const int index = std::stoi(member.key.substr(3));
    EXPECT_GT(index, previous);
    previous = index;
  }
  // Shrinking back under the direct-search size keeps lookups right.
  JsonObject small;
  for (int i = 0; i < 12; ++i) small.insert(std::to_string(i), number(i));
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(small.remove(std::to_string(i)));
  EXPECT_EQ(small.get("11")->as_number(), 11.0);
  EXPECT_EQ(small.get("3"), nullptr);
  small.insert("3", number(33));
  EXPECT_EQ(to_text(JsonValue::from_object(small)), R"({"10":10,"11":11,"3":33})");
}

TEST(JsonValueTest, Equality) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* left;
    const char* right;
    bool equal;
  };
  const Case cases[] = {
      {R"({"a":1,"b":2})", R"({"b":2,"a":1})", true},
      {"[1,2]", "[2,1]", false},
      {"{}", "{}", true},
      {"[]", "[]", true},
      {"[]", "{}", false},
      {"1", R"("1")", false},
      {"1", "true", false},
      {"0", "false", false},
      {"null", "null", true},
      {"null", "false", false},
      {"-0", "0", true},
      {"1.0", "1", true},
      {R"("a")", R"("a")", true},
      {R"("a")", R"("a ")", false},
      {R"({"a":1})", R"({"a":1,"b":2})", false},
      {R"({"a":1,"b":2})", R"({"a":1,"c":2})", false},
      {R"({"a":[1,{"x":null}]})", R"({"a":[1,{"x":null}]})", true},
      {R"({"a":[1,{"x":null}]})", R"({"a":[1,{"x":false}]})", false},
      {"[1,[2,[3]]]", "[1,[2,[3,4]]]", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JsonValue::eq(read(c.left), read(c.right)), c.equal) << c.left << " vs " << c.right;
    EXPECT_EQ(JsonValue::eq(read(c.right), read(c.left)), c.equal) << c.right << " vs " << c.left;
  }
  const JsonValue not_a_number = number(nan);
  EXPECT_FALSE(not_a_number == not_a_number);
  const JsonValue holds_nan = JsonValue::from_vec({number(nan)});
  EXPECT_FALSE(holds_nan == holds_nan);
  const JsonValue text = JsonValue::from_str("shared");
  EXPECT_TRUE(text == JsonValue(text));
  EXPECT_TRUE(JsonObject::eq(*read(R"({"a":1,"b":2})").as_object(), *read(R"({"b":2,"a":1})").as_object()));
}

// Walks over very deep trees (built by code, not read) copy, compare, write
// and free without recursing on the stack.
TEST(JsonValueTest, VeryDeepTreesAreSafe) {
  constexpr int kDepth = 200'000;
  JsonValue deep_list = number(7);
  JsonValue deep_object = number(7);
  for (int i = 0; i < kDepth; ++i) {
    deep_list = JsonValue::from_vec({std::move(deep_list)});
    deep_object = JsonValue::from_object({{"k", std::move(deep_object)}});
  }
  JsonValue other = number(7);
  for (int i = 0; i < kDepth; ++i) other = JsonValue::from_vec({std::move(other)});
  EXPECT_TRUE(deep_list == other);
  EXPECT_FALSE(deep_list == deep_object);

  const std::string text = to_text(deep_list);
  EXPECT_EQ(text.size(), 2u * kDepth + 1);
  EXPECT_EQ(text.substr(kDepth - 2, 5), "[[7]]");
  EXPECT_EQ(to_text(deep_object).substr(0, 12), R"({"k":{"k":{")");
  // A copy outliving the original: freeing one reference frees nothing.
  JsonValue kept = deep_object;
  deep_object = JsonValue();
  EXPECT_TRUE(kept.is_object());
}

TEST(JsonValueTest, TreesAreSharedAcrossThreads) {
  const JsonValue tree = read(R"({"list":[1,"two",{"three":[3]}],"text":"shared"})");
  const std::string expected = to_text(tree);
  std::vector<std::thread> threads;
  std::vector<int> matches(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([tree, &expected, &matches, t] {
      for (int i = 0; i < 500; ++i) {
        JsonValue copy = tree;
        JsonValue list = *copy.get("list");
        if (to_text(copy) == expected && list.as_array()->size() == 3) ++matches[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int count : matches) EXPECT_EQ(count, 500);
}

}  // namespace
}  // namespace tavrin::json
