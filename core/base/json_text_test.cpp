#include "core/base/json_text.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <boost/json/src.hpp>
#include <gtest/gtest.h>

namespace tavrin::json {
namespace {

JsonValue read(std::string_view text) {
  auto value = parse(text);
  if (!value.has_value()) {
    ADD_FAILURE() << text << ": " << value.error();
    return JsonValue();
  }
  return std::move(*value);
}

std::string fault_of(std::string_view text) {
  auto value = parse(text);
  if (value.has_value()) return "(no fault: " + to_text(*value) + ")";
  return value.error().message;
}

std::string fixture_path(const std::string& name) {
  const char* root = std::getenv("TAVRIN_SOURCE_DIR");
  return std::string(root ? root : ".") + "/core/base/testdata/json_python/" + name;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << path;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::uint64_t bits_of(double value) { return std::bit_cast<std::uint64_t>(value); }

TEST(JsonParseTest, FaultTexts) {
  struct Case {
    std::string input;
    std::string message;
  };
  const std::string nested_128 = std::string(128, '[');
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"  \n\t ", "EOF while parsing a value at line 2 column 2"},
      {"[1,2,]", "trailing comma at line 1 column 6"},
      {R"({"a":1,})", "trailing comma at line 1 column 8"},
      {"[1 , \n ]", "trailing comma at line 2 column 2"},
      {"[1,\n\n  ]", "trailing comma at line 3 column 3"},
      {"1 2", "trailing characters at line 1 column 3"},
      {"{} x", "trailing characters at line 1 column 4"},
      {"1x", "trailing characters at line 1 column 2"},
      {"0x10", "trailing characters at line 1 column 2"},
      {"01", "invalid number at line 1 column 2"},
      {"-01", "invalid number at line 1 column 3"},
      {"1.x", "invalid number at line 1 column 3"},
      {"1.e5", "invalid number at line 1 column 3"},
      {"1ex", "invalid number at line 1 column 3"},
      {"1e+x", "invalid number at line 1 column 4"},
      {"-x", "invalid number at line 1 column 2"},
      {"[-]", "invalid number at line 1 column 3"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"1e", "EOF while parsing a value at line 1 column 2"},
      {"1E-", "EOF while parsing a value at line 1 column 3"},
      {"[", "EOF while parsing a list at line 1 column 1"},
      {"[1", "EOF while parsing a list at line 1 column 2"},
      {"[1,", "EOF while parsing a value at line 1 column 3"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {R"({"a")", "EOF while parsing an object at line 1 column 4"},
      {R"({"a":)", "EOF while parsing a value at line 1 column 5"},
      {R"({"a":1)", "EOF while parsing an object at line 1 column 6"},
      {R"({"a":1,)", "EOF while parsing a value at line 1 column 7"},
      {R"("abc)", "EOF while parsing a string at line 1 column 4"},
      {R"("a\)", "EOF while parsing a string at line 1 column 3"},
      {R"("\u12)", "EOF while parsing a string at line 1 column 5"},
      {R"("\ud83d)", "EOF while parsing a string at line 1 column 7"},
      {R"("\ud83d\)", "EOF while parsing a string at line 1 column 8"},
      {"\"\xE2\x82", "EOF while parsing a string at line 1 column 3"},
      {"+1", "expected value at line 1 column 1"},
      {"NaN", "expected value at line 1 column 1"},
      {"Infinity", "expected value at line 1 column 1"},
      {".5", "expected value at line 1 column 1"},
      {"'a'", "expected value at line 1 column 1"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"[,1]", "expected value at line 1 column 2"},
      {"[1,,2]", "expected value at line 1 column 4"},
      {"/* c */ 1", "expected value at line 1 column 1"},
      {"\f1", "expected value at line 1 column 1"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"nulx", "expected ident at line 1 column 4"},
      {"True", "expected value at line 1 column 1"},
      {"tru", "EOF while parsing a value at line 1 column 3"},
      {"trUe", "expected ident at line 1 column 3"},
      {"fals", "EOF while parsing a value at line 1 column 4"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"[1}", "expected `,` or `]` at line 1 column 3"},
      {R"({"a":1 "b":2})", "expected `,` or `}` at line 1 column 8"},
      {R"({"a":1])", "expected `,` or `}` at line 1 column 7"},
      {R"({"a" 1})", "expected `:` at line 1 column 6"},
      {R"({a:1})", "key must be a string at line 1 column 2"},
      {R"({,})", "key must be a string at line 1 column 2"},
      {R"({"a":1,,})", "key must be a string at line 1 column 8"},
      {R"({1:1})", "key must be a string at line 1 column 2"},
      {R"("\x")", "invalid escape at line 1 column 3"},
      {R"("\U0041")", "invalid escape at line 1 column 3"},
      {R"("\u00g1")", "invalid escape at line 1 column 6"},
      {R"("\ude00")", "lone leading surrogate in hex escape at line 1 column 7"},
      {R"("\ud83d\u0041")", "lone leading surrogate in hex escape at line 1 column 13"},
      {R"("\ud83d\ud83d")", "lone leading surrogate in hex escape at line 1 column 13"},
      {R"("\ud83d")", "unexpected end of hex escape at line 1 column 8"},
      {R"("\ud83dx")", "unexpected end of hex escape at line 1 column 8"},
      {R"("\ud83d\n")", "unexpected end of hex escape at line 1 column 9"},
      {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {std::string("\"\0\"", 3), "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 2"},
      {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
      {"\"\x7F\"", "(no fault: \"\x7F\")"},
      {"\"\xFF\"", "invalid unicode code point at line 1 column 2"},
      {"\"ab\x80\"", "invalid unicode code point at line 1 column 4"},
      {"\"\xC0\x80\"", "invalid unicode code point at line 1 column 2"},        // overlong NUL
      {"\"\xE0\x80\xAF\"", "invalid unicode code point at line 1 column 2"},    // overlong slash
      {"\"\xED\xA0\x80\"", "invalid unicode code point at line 1 column 2"},    // encoded surrogate
      {"\"\xF4\x90\x80\x80\"", "invalid unicode code point at line 1 column 2"},// above U+10FFFF
      {"\"\xF5\x80\x80\x80\"", "invalid unicode code point at line 1 column 2"},
      {"\"x\xE2\x82z\"", "invalid unicode code point at line 1 column 3"},      // cut short
      {"[\"ok\",\n\"\xC3\"]", "invalid unicode code point at line 2 column 2"},
      {"1e400", "number out of range at line 1 column 5"},
      {"-1e400", "number out of range at line 1 column 6"},
      {"[1.8e308]", "number out of range at line 1 column 8"},
      {"1" + std::string(400, '0'), "number out of range at line 1 column 401"},
      {"1e99999999999", "number out of range at line 1 column 13"},
      {"0.001e2147483648", "number out of range at line 1 column 16"},
      {nested_128, "recursion limit exceeded at line 1 column 128"},
      {std::string(127, '[') + "{", "recursion limit exceeded at line 1 column 128"},
      {std::string(300, '{'), "key must be a string at line 1 column 2"},
      {"\n\n  [1,\n   x]", "expected value at line 4 column 4"},
      {"\r\n{\"a\"\r\n:}", "expected value at line 3 column 2"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fault_of(c.input), c.message) << "input: " << c.input;
  }
}

TEST(JsonParseTest, NestingLimit) {
  const std::string deepest = std::string(127, '[') + std::string(127, ']');
  const JsonValue value = read(deepest);
  EXPECT_EQ(to_text(value), deepest);
  std::string objects;
  for (int i = 0; i < 127; ++i) objects += "{\"k\":";
  objects += "1" + std::string(127, '}');
  EXPECT_EQ(to_text(read(objects)), objects);
  // Depth is the number open at once, not the total.
  std::string wide;
  for (int i = 0; i < 1000; ++i) wide += "[[[]]],";
  wide = "[" + wide + "1]";
  EXPECT_EQ(to_text(read(wide)), wide);
  // A far deeper input fails at the limit without exhausting the stack.
  EXPECT_EQ(fault_of(std::string(1'000'000, '[')), "recursion limit exceeded at line 1 column 128");
}

TEST(JsonParseTest, WhitespaceIsExactlyFourBytes) {
  EXPECT_EQ(read(" \r\n\t1 \r\n\t").as_number(), 1.0);
  EXPECT_EQ(to_text(read(" {\t\"a\" :\r\n[ 1 ,\n2 ] , \"b\" : { } } ")), R"({"a":[1,2],"b":{}})");
  EXPECT_EQ(fault_of("\v1"), "expected value at line 1 column 1");
  EXPECT_EQ(fault_of("1\v"), "trailing characters at line 1 column 2");
  EXPECT_EQ(fault_of("1\xC2\xA0"), "trailing characters at line 1 column 2");
}

TEST(JsonParseTest, RepeatedKeysKeepFirstPlaceAndLastValue) {
  const JsonValue value = read(R"({"a":1,"b":2,"a":3})");
  EXPECT_EQ(to_text(value), R"({"a":3,"b":2})");
  // Also past the size at which the object uses its index.
  std::string text = "{";
  for (int i = 0; i < 20; ++i) text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  text += "\"k3\":\"again\",\"k19\":null}";
  const JsonValue large = read(text);
  EXPECT_EQ(large.as_object()->size(), 20u);
  EXPECT_EQ(large.as_object()->at_position(3).value.as_str(), "again");
  EXPECT_TRUE(large.as_object()->at_position(19).value.is_null());
}

// The reader and the writer pass over runs of plain bytes eight at a time;
// a byte that needs a second look must be found at any place in such a run,
// including the last one and the bytes after it.
TEST(JsonParseTest, SpecialBytesAtEveryOffsetOfARun) {
  struct Case {
    std::string special;   // as written inside the quotes
    std::string decoded;   // the text read, when it is valid
    std::string reason;    // the fault, when it is not
  };
  const Case cases[] = {
      {"\\\"", "\"", ""},
      {"\\\\", "\\", ""},
      {"\\u00e9", "\xC3\xA9", ""},
      {"\xC3\xA9", "\xC3\xA9", ""},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", ""},
      {"\x7F", "\x7F", ""},
      {" ", " ", ""},
      {"\x1F", "", "control character (\\u0000-\\u001F) found while parsing a string"},
      {std::string("\0", 1), "", "control character (\\u0000-\\u001F) found while parsing a string"},
      {"\xC0\x80", "", "invalid unicode code point"},
      {"\xFF", "", "invalid unicode code point"},
  };
  for (const Case& c : cases) {
    for (std::size_t before = 0; before < 18; ++before) {
      const std::string head(before, 'a');
      const std::string tail(17 - before, 'b');
      const std::string input = "\"" + head + c.special + tail + "\"";
      if (c.reason.empty()) {
        const JsonValue value = read(input);
        EXPECT_EQ(value.as_str(), head + c.decoded + tail) << before << " " << input;
      } else {
        // The fault is at the special byte: column of the opening quote (1),
        // the bytes before it, then the byte itself.
        EXPECT_EQ(fault_of(input), c.reason + " at line 1 column " + std::to_string(before + 2))
            << before << " " << input;
      }
    }
  }
}

TEST(JsonWriteTest, EscapesAtEveryOffsetOfARun) {
  struct Case {
    std::string special;
    std::string written;
  };
  const Case cases[] = {
      {"\"", "\\\""}, {"\\", "\\\\"}, {"\n", "\\n"}, {"\x1F", "\\u001f"},
      {std::string("\0", 1), "\\u0000"}, {" ", " "}, {"\x7F", "\x7F"}, {"\xC3\xA9", "\xC3\xA9"},
  };
  for (const Case& c : cases) {
    for (std::size_t before = 0; before < 18; ++before) {
      const std::string head(before, 'a');
      const std::string tail(17 - before, 'b');
      const std::string text = head + c.special + tail;
      const std::string expected = "\"" + head + c.written + tail + "\"";
      EXPECT_EQ(to_text(JsonValue::from_string(text)), expected) << before;
      // The same bytes as a key, with a member before it.
      JsonObject object{{"first", JsonValue()}, {text, JsonValue::from_bool(true)}};
      EXPECT_EQ(to_text(JsonValue::from_object(std::move(object))), "{\"first\":null," + expected + ":true}")
          << before;
      EXPECT_EQ(read(to_text(JsonValue::from_string(text))).as_str(), text) << before;
    }
  }
}

TEST(JsonParseTest, StringsAndEscapes) {
  struct Case {
    const char* input;
    std::string text;
  };
  const Case cases[] = {
      {R"("")", ""},
      {R"("plain")", "plain"},
      {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
      {R"("\u0041\u00e9\u00E9\u4e2D")", "A\xC3\xA9\xC3\xA9\xE4\xB8\xAD"},
      {R"("\u0000")", std::string("\0", 1)},
      {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
      {R"("\uD83D\uDE00x")", "\xF0\x9F\x98\x80x"},
      {R"("\udbff\udfff")", "\xF4\x8F\xBF\xBF"},
      {"\"\xF0\x9F\x98\x80 \xE2\x82\xAC \xC3\xA9\"", "\xF0\x9F\x98\x80 \xE2\x82\xAC \xC3\xA9"},
      {"\"\xEF\xBF\xBF\xF4\x8F\xBF\xBF\"", "\xEF\xBF\xBF\xF4\x8F\xBF\xBF"},
      {R"("a\nb" )", "a\nb"},
  };
  for (const Case& c : cases) {
    const JsonValue value = read(c.input);
    ASSERT_TRUE(value.is_string()) << c.input;
    EXPECT_EQ(*value.as_str(), c.text) << c.input;
  }
  // Escaped keys are decoded too.
  const JsonValue object = read(R"({"\u0061\nb":1,"a\nb":2})");
  EXPECT_EQ(object.as_object()->size(), 1u);
  EXPECT_EQ(object.get("a\nb")->as_number(), 2.0);
}

TEST(JsonParseTest, NumbersAreNearestDoubles) {
  struct Case {
    const char* input;
    double value;
    bool integer_text;
  };
  const Case cases[] = {
      {"0", 0.0, true},
      {"-0", -0.0, true},
      {"-0.0", -0.0, false},
      {"-0e5", -0.0, false},
      {"0e-99999999999", 0.0, false},
      {"-0.000e99999999999", -0.0, false},
      {"1e-400", 0.0, false},
      {"-1e-400", -0.0, false},
      {"1e-99999999999", 0.0, false},
      {"9007199254740993", 9007199254740992.0, true},
      {"9007199254740995", 9007199254740996.0, true},
      {"18446744073709551615", 18446744073709551616.0, true},
      {"-9223372036854775809", -9223372036854775808.0, true},
      {"123456789012345678901234567890", 1.2345678901234568e29, true},
      {"1.7976931348623157e308", 1.7976931348623157e308, false},
      {"1.7976931348623158e308", 1.7976931348623157e308, false},
      {"4.9406564584124654e-324", 5e-324, false},
      {"2.4703282292062328e-324", 5e-324, false},
      {"2.4703282292062327e-324", 0.0, false},
      {"0.1", 0.1, false},
      {"1E2", 100.0, false},
      {"1e+2", 100.0, false},
      {"12.5e-1", 1.25, false},
  };
  for (const Case& c : cases) {
    const JsonValue value = read(c.input);
    ASSERT_TRUE(value.is_number()) << c.input;
    EXPECT_EQ(bits_of(*value.as_number()), bits_of(c.value)) << c.input;
    EXPECT_EQ(value.has_integer_text(), c.integer_text) << c.input;
  }
  // Numbers made in code carry no integer mark, the mark costs no size, and
  // equality ignores it.
  EXPECT_FALSE(JsonValue::from_number(1).has_integer_text());
  EXPECT_FALSE(JsonValue::from_str("1").has_integer_text());
  EXPECT_TRUE(JsonValue::eq(read("1"), read("1.0")));
  static_assert(sizeof(JsonValue) <= 3 * sizeof(void*));
  // Thousands of digits still round correctly.
  const std::string long_one = "1." + std::string(5000, '0') + "1";
  EXPECT_EQ(read(long_one).as_number(), 1.0);
  const std::string just_above_half_ulp = "1.00000000000000011102230246251565404236316680908203125" +
                                          std::string(3000, '0') + "1";
  EXPECT_EQ(bits_of(*read(just_above_half_ulp).as_number()), bits_of(1.0000000000000002));
}

// Python's float() is an independent correctly rounded reader and its repr
// gives the shortest round-trip digits.
TEST(JsonParseTest, NumbersAgreeWithPython) {
  std::istringstream lines(read_file(fixture_path("numbers.txt")));
  std::string text, hex, repr;
  int checked = 0;
  while (lines >> text >> hex >> repr) {
    auto parsed = parse(text);
    const double expected = std::strtod(hex.c_str(), nullptr);
    if (std::isinf(expected)) {
      ASSERT_FALSE(parsed.has_value()) << text;
      EXPECT_EQ(parsed.error().message.rfind("number out of range at line 1 column ", 0), 0u) << text;
      continue;
    }
    ASSERT_TRUE(parsed.has_value()) << text << ": " << parsed.error();
    EXPECT_EQ(bits_of(*parsed->as_number()), bits_of(expected)) << text;
    // The same significant digits as Python's shortest repr.
    auto digits_of = [](std::string s) {
      std::string digits;
      for (char c : s) {
        if (c == 'e' || c == 'E') break;
        if (c >= '0' && c <= '9') digits.push_back(c);
      }
      const auto first = digits.find_first_not_of('0');
      if (first == std::string::npos) return std::string("0");
      digits.erase(0, first);
      while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
      return digits;
    };
    const std::string written = to_text(*parsed);
    EXPECT_EQ(digits_of(written), digits_of(repr)) << text << " written as " << written;
    ++checked;
  }
  EXPECT_GT(checked, 300);
}

TEST(JsonParseTest, TextWrittenByPython) {
  const JsonValue indented = read(read_file(fixture_path("document_indented.json")));
  const JsonValue compact = read(read_file(fixture_path("document_compact.json")));
  EXPECT_TRUE(indented == compact);
  EXPECT_EQ(to_text(indented), to_text(compact));
  const JsonValue* account = indented.get("account");
  ASSERT_NE(account, nullptr);
  EXPECT_EQ(account->get("display_name")->as_str(), "Zo\xC3\xAB \xC3\x85ngstr\xC3\xB6m");
  EXPECT_EQ(account->get("greeting")->as_str(),
            "\xEC\x95\x88\xEB\x85\x95\xED\x95\x98\xEC\x84\xB8\xEC\x9A\x94 \xF0\x9F\x91\x8B "
            "\"quoted\" back\\slash / slash");
  EXPECT_EQ(account->get("controls")->as_str(),
            std::string("tab\tline\nreturn\rbell\x07nul\0unit\x1f", 30));
  EXPECT_EQ(bits_of(*account->get("limits")->get("tiny")->as_number()), bits_of(5e-324));
  EXPECT_EQ(indented.get("big_integer")->as_number(), 12345678901234567890.0);
  EXPECT_EQ(bits_of(*indented.get("negative_zero")->as_number()), bits_of(-0.0));
  EXPECT_EQ(indented.get("rooms")->as_array()->size(), 12u);
  // Member order is the document's.
  std::vector<std::string> keys;
  for (const JsonMember& member : *indented.as_object()) keys.push_back(member.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"account", "rooms", "empty_object", "empty_list", "nested",
                                            "big_integer", "negative", "negative_zero"}));
  EXPECT_EQ(to_text(*account->get("controls")),
            R"("tab\tline\nreturn\rbell\u0007nul\u0000unit\u001f")");
}

TEST(JsonWriteTest, Numbers) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {3.0, "3"},
      {-42.0, "-42"},
      {0.0, "0"},
      {-0.0, "0"},
      {0.1, "0.1"},
      {0.1 + 0.2, "0.30000000000000004"},
      {123.45, "123.45"},
      {-0.5, "-0.5"},
      {1e15, "1000000000000000"},
      {9007199254740991.0, "9007199254740991"},
      {-9007199254740991.0, "-9007199254740991"},
      {9007199254740992.0, "9007199254740992.0"},
      {-9007199254740992.0, "-9007199254740992.0"},
      {1e16, "1e+16"},
      {1.5e16, "1.5e+16"},
      {123456789012345680.0, "1.2345678901234568e+17"},
      {1.2345678901234568e20, "1.2345678901234568e+20"},
      {18446744073709551616.0, "1.8446744073709552e+19"},
      {1e21, "1e+21"},
      {0.00001, "0.00001"},
      {0.00001234, "0.00001234"},
      {0.000001, "1e-6"},
      {1.5e-7, "1.5e-7"},
      {5e-324, "5e-324"},
      {-5e-324, "-5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {2.2250738585072014e-308, "2.2250738585072014e-308"},
      {1234567.0625, "1234567.0625"},
      {999999999999999.9, "999999999999999.9"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(to_text(JsonValue::from_number(c.value)), c.text) << c.text;
  }
}

// The plain form of a number's shortest digits, placed from its scientific
// form: what the writer must give for decimal exponents -5..15.
std::string plain_from_scientific(double x) {
  char buffer[40];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::scientific);
  EXPECT_EQ(error, std::errc());
  std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
  std::string sign;
  if (text.front() == '-') {
    sign = "-";
    text.remove_prefix(1);
  }
  const auto e = text.find('e');
  std::string digits;
  for (const char c : text.substr(0, e)) {
    if (c != '.') digits.push_back(c);
  }
  const int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
  if (exponent < 0) return sign + "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  const auto whole = static_cast<std::size_t>(exponent) + 1;
  if (digits.size() <= whole) return sign + digits + std::string(whole - digits.size(), '0');
  return sign + digits.substr(0, whole) + "." + digits.substr(whole);
}

TEST(JsonWriteTest, FractionsNearTheEdgesOfThePlainForm) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {std::nextafter(0.00001, 0.0), "9.999999999999999e-6"},
      {-std::nextafter(0.00001, 0.0), "-9.999999999999999e-6"},
      {std::nextafter(0.00001, 1.0), "0.000010000000000000003"},
      {4503599627370495.5, "4503599627370495.5"},
      {-4503599627370495.5, "-4503599627370495.5"},
      {std::nextafter(4503599627370496.0, 0.0), "4503599627370495.5"},
      {0.1 + 0.7, "0.7999999999999999"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(to_text(JsonValue::from_number(c.value)), c.text) << c.text;
  }
  // Fractions spread over every binade of the plain range, against their
  // shortest digits placed by hand.
  std::mt19937_64 random(20261217);
  std::uniform_real_distribution<double> exponent(-5.0, 15.96);
  std::uniform_real_distribution<double> sign(-1.0, 1.0);
  for (int i = 0; i < 20000; ++i) {
    double x = std::pow(10.0, exponent(random));
    if (sign(random) < 0) x = -x;
    if (std::trunc(x) == x || std::fabs(x) < 0.00001 || std::fabs(x) >= 9007199254740992.0) continue;
    ASSERT_EQ(to_text(JsonValue::from_number(x)), plain_from_scientific(x)) << i;
  }
}

TEST(JsonWriteTest, StringsEscapeOnlyQuoteBackslashAndControlBytes) {
  const JsonValue value = JsonValue::from_str("\n\t\x01\"\\/\xC3\xA9\xF0\x9F\x98\x80");
  EXPECT_EQ(to_text(value), "\"\\n\\t\\u0001\\\"\\\\/\xC3\xA9\xF0\x9F\x98\x80\"");
  std::string all_controls;
  for (int b = 0; b < 0x20; ++b) all_controls.push_back(static_cast<char>(b));
  all_controls += "\x7F";
  EXPECT_EQ(to_text(JsonValue::from_string(all_controls)),
            "\"\\u0000\\u0001\\u0002\\u0003\\u0004\\u0005\\u0006\\u0007\\b\\t\\n\\u000b\\f\\r"
            "\\u000e\\u000f\\u0010\\u0011\\u0012\\u0013\\u0014\\u0015\\u0016\\u0017\\u0018\\u0019"
            "\\u001a\\u001b\\u001c\\u001d\\u001e\\u001f\x7F\"");
}

TEST(JsonWriteTest, CompactStructures) {
  JsonObject inner{{"x", JsonValue::from_bool(false)}, {"a", JsonValue()}};
  JsonObject outer;
  outer.insert("z", JsonValue::from_vec({}));
  outer.insert("list", JsonValue::from_vec({JsonValue::from_number(1), JsonValue::from_str("two"),
                                            JsonValue::from_object(std::move(inner)),
                                            JsonValue::from_object({})}));
  outer.insert("k\"ey", JsonValue::from_bool(true));
  EXPECT_EQ(to_text(JsonValue::from_object(std::move(outer))),
            R"({"z":[],"list":[1,"two",{"x":false,"a":null},{}],"k\"ey":true})");
  EXPECT_EQ(to_text(JsonValue()), "null");
  EXPECT_EQ(write_text(JsonValue::from_bool(true)), "true");
}

TEST(JsonParseTest, ParseTextIsTheSameReader) {
  EXPECT_EQ(parse_text("[1,2,]").error().message, "trailing comma at line 1 column 6");
  const std::uint8_t bytes[] = {'[', '1', ']'};
  EXPECT_EQ(to_text(*parse(std::span<const std::uint8_t>(bytes))), "[1]");
}

TEST(JsonParseTest, ErrorDebugForm) {
  const JsonParseError error = parse("\"\t\"").error();
  EXPECT_EQ(error.debug_text(),
            "JsonParseError { message: \"control character (\\\\u0000-\\\\u001F) found while "
            "parsing a string at line 1 column 2\" }");
  EXPECT_EQ(JsonParseError{"x"}.debug_text(), "JsonParseError { message: \"x\" }");
}

// Written text reads back to an equal value; random doubles keep their bits.
TEST(JsonRoundTripTest, RandomNumbersKeepTheirBits) {
  std::mt19937_64 random(7);
  int checked = 0;
  for (int i = 0; i < 200'000; ++i) {
    const double value = std::bit_cast<double>(random());
    if (!std::isfinite(value)) continue;
    const std::string text = to_text(JsonValue::from_number(value));
    const auto back = parse(text);
    ASSERT_TRUE(back.has_value()) << text;
    const double expected = value == 0 ? 0.0 : value;
    ASSERT_EQ(bits_of(*back->as_number()), bits_of(expected)) << text;
    ++checked;
  }
  EXPECT_GT(checked, 100'000);
  // Integral values around 2^53 and small integers too.
  for (double base : {9007199254740992.0, 1e15, 0.0}) {
    for (int offset = -3000; offset <= 3000; ++offset) {
      const double value = base + offset;
      const auto back = parse(to_text(JsonValue::from_number(value)));
      ASSERT_EQ(*back->as_number(), value);
    }
  }
}

TEST(JsonRoundTripTest, NanAndInfinityComeBackAsNull) {
  const JsonValue value = JsonValue::from_vec({JsonValue::from_number(std::nan("")),
                                               JsonValue::from_number(-HUGE_VAL),
                                               JsonValue::from_number(-0.0)});
  EXPECT_EQ(to_text(value), "[null,null,0]");
  EXPECT_EQ(to_text(read(to_text(value))), "[null,null,0]");
}

// Boost.JSON as the outside peer: text it writes reads to the same tree, and
// text written here reads back in it to the same tree.
TEST(JsonCrossTest, BoostJsonPeer) {
  boost::json::value peer = {
      {"name", "Ïñtérnâtiônàlizætiøn \xF0\x9F\x98\x80"},
      {"controls", std::string("a\x01\x1f\x7f\"\\/", 7)},
      {"numbers", {0, -1, 3.25, 1e-7, 1e300, -2.5e-310, 123456789012345678.0, 0.1}},
      {"nested", {{"list", {true, false, nullptr, boost::json::object{}, boost::json::array{}}}}},
  };
  const std::string peer_text = boost::json::serialize(peer);
  const JsonValue ours = read(peer_text);
  EXPECT_EQ(ours.get("name")->as_str(), "Ïñtérnâtiônàlizætiøn \xF0\x9F\x98\x80");
  EXPECT_EQ(ours.get("controls")->as_str(), std::string("a\x01\x1f\x7f\"\\/", 7));
  const JsonArray& numbers = *ours.get("numbers")->as_array();
  const std::vector<double> expected{0, -1, 3.25, 1e-7, 1e300, -2.5e-310, 123456789012345678.0, 0.1};
  ASSERT_EQ(numbers.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(bits_of(*numbers[i].as_number()), bits_of(expected[i])) << i;
  }

  const std::string our_text = to_text(ours);
  boost::system::error_code error;
  const boost::json::value back = boost::json::parse(our_text, error);
  ASSERT_FALSE(error) << error.message();
  // Boost keeps integers as integers; compare through numbers as doubles.
  EXPECT_EQ(back.as_object().at("name"), peer.as_object().at("name"));
  EXPECT_EQ(back.as_object().at("controls"), peer.as_object().at("controls"));
  EXPECT_EQ(back.as_object().at("nested"), peer.as_object().at("nested"));
  const boost::json::array& back_numbers = back.as_object().at("numbers").as_array();
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(boost::json::value_to<double>(back_numbers[i]), expected[i]) << i;
  }
}

}  // namespace
}  // namespace tavrin::json
