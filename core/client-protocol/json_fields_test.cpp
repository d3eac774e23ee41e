#include "core/client-protocol/json_fields.h"

#include <gtest/gtest.h>

#include "core/base/json_text.h"

namespace tavrin::client_protocol::json_fields {
namespace {

json::JsonValue value_of(const char* text) {
  auto parsed = json::parse(std::string_view(text));
  EXPECT_TRUE(parsed) << text;
  return *parsed;
}

template <class T>
std::string show(const Field<T>& field) {
  if (std::holds_alternative<WrongType>(field)) return "wrong";
  const auto& value = std::get<0>(field);
  if (!value) return "none";
  if constexpr (std::is_same_v<T, std::string>) {
    return "'" + *value + "'";
  } else {
    return std::to_string(*value);
  }
}

TEST(JsonFields, TableOfReadings) {
  struct Row {
    const char* json;  // nullptr: the member is absent
    const char* u32;
    const char* string;
    const char* text;
    const char* text_or_none;
  };
  for (const auto& row : {
           Row{nullptr, "none", "none", "none", "none"},
           Row{"null", "none", "none", "none", "none"},
           Row{R"("")", "wrong", "none", "''", "''"},
           Row{R"("5")", "wrong", "'5'", "'5'", "'5'"},
           Row{"5", "5", "wrong", "wrong", "none"},
           Row{"2147483647", "2147483647", "wrong", "wrong", "none"},
           Row{"2147483648", "wrong", "wrong", "wrong", "none"},
           Row{"3.9", "3", "wrong", "wrong", "none"},
           Row{"-1", "wrong", "wrong", "wrong", "none"},
           Row{"-0.5", "0", "wrong", "wrong", "none"},
           Row{"1e300", "wrong", "wrong", "wrong", "none"},
           Row{"18446744073709551616", "wrong", "wrong", "wrong", "none"},
           Row{"true", "wrong", "wrong", "wrong", "none"},
           Row{"[1]", "wrong", "wrong", "wrong", "none"},
           Row{R"({"a":1})", "wrong", "wrong", "wrong", "none"},
       }) {
    std::optional<json::JsonValue> value;
    if (row.json != nullptr) value = value_of(row.json);
    const json::JsonValue* member = value ? &*value : nullptr;
    const char* label = row.json != nullptr ? row.json : "(absent)";
    EXPECT_EQ(show(optional_u32(member)), row.u32) << label;
    EXPECT_EQ(show(optional_string(member)), row.string) << label;
    EXPECT_EQ(show(optional_text(member)), row.text) << label;
    const auto loose = text_or_none(member);
    EXPECT_EQ(loose ? "'" + *loose + "'" : "none", row.text_or_none) << label;
  }
  EXPECT_EQ(text::into_owned_or_empty(std::nullopt), "");
  EXPECT_EQ(text::into_owned_or_empty(std::string("x")), "x");
}

}  // namespace
}  // namespace tavrin::client_protocol::json_fields
